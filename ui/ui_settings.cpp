/*
 * Reads trimmed settings for the windows and starts the configured host refresh command as a
 * detached process, with a fixed argument appended last.
 */
#include "ui/ui_settings.h"

#include <vector>

#include "foundation/nv_lib.h"
#include "foundation/text.h"
#include "platform/process.h"

namespace nv {

std::string UiSetting(const TSetting& aKey) {
  return Trim(ReadSetting(aKey));
}

bool NotifyHostApp(std::string& aErro) {
  const std::string command = UiSetting(kHostAppRefreshCommand);
  if (command.empty()) return true;
  std::vector<std::string> argv;
  // Runs of blanks give empty words, which are dropped; no quoting is understood, so no argument
  // can hold a blank.
  for (const std::string& word : SplitString(command, " ")) {
    if (!word.empty()) argv.push_back(word);
  }
  argv.push_back("1074");
  platform::TSpawnOptions options;
  options.Detached = true;
  int pid = 0;
  return platform::StartProcess(argv, options, pid, aErro);
}

}  // namespace nv
