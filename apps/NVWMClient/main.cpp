#include <iostream>
#include <string>
#include <vector>

#include "core/client_app.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  nv::TClientOptions options;
  std::string err;
  if (!nv::ParseClientArgs(args, options, err)) {
    std::cerr << err << "\n";
    return 2;
  }
  if (options.Help) {
    std::cout << "NVWMClient " << nv::kAppTitle << "\n\n"
              << "  --headless   run without windows: log in with the saved account ([Option] WMID/WMKEY,\n"
              << "               BranchNo, PosNo, OperId in NVWMConfig.ini) and serve the platforms until\n"
              << "               SIGTERM; hints, reminders and speech go to the log and standard output\n"
              << "  --save-account WMID\n"
              << "               save the account for headless start; the password is read from standard\n"
              << "               input and stored encrypted\n"
              << "  --save-db-password\n"
              << "               save the SQL Server password of the docked product ([<SoftVer>] DBPswd,\n"
              << "               encrypted); the password is read from standard input\n"
              << "  --help       this text\n\n"
              << "The program folder (configuration, log/, data/) is the executable's folder, or $NV_APPDIR.\n";
    return 0;
  }
  return nv::RunClient(options);
}
