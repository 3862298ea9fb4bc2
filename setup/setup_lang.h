// TnvLang: the setup engine's texts. A built-in key=text list, each key overridable by the package's
// optional "app_lang_config" resource (lines key=text).
#pragma once

#include <map>
#include <string>

namespace nv::setup {

class TnvLang {
 public:
  TnvLang();
  // Lines key=text (UTF-8) that override built-in texts.
  void LoadOverrides(const std::string& aText);
  // Concatenates the texts of a comma-separated key list; an unknown key adds nothing.
  std::string Text(const std::string& aKeys) const;
  // The key's text with each "%s" replaced by the next argument.
  std::string Fmt(const std::string& aKey, const std::string& aArg1, const std::string& aArg2 = "",
                  const std::string& aArg3 = "") const;

 private:
  std::map<std::string, std::string> FTexts;
  std::map<std::string, std::string> FOverrides;
};

}  // namespace nv::setup
