/*
 * Entry point of the takeaway client. --print-test goes to the print test before any other
 * parsing; the rest is parsed into client options and help is printed on request. Then either the
 * Qt window program or the windowless client starts. The script commands (headless, saving the
 * account or database password, the dish commands) never open a window, while the window program
 * needs a graphical desktop. Ticket printing is installed on both paths, but the window program
 * gets it as a callback so it runs after the window application exists.
 */
#include <iostream>
#include <string>
#include <vector>

#include "core/client_app.h"
#include "printing/print_module.h"
#include "ui/qt/gui_app.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // --print-test works only as the first argument; the arguments after it go to the print test
  // unparsed.
  if (!args.empty() && args[0] == "--print-test") return nv::RunPrintTest({args.begin() + 1, args.end()});
  nv::TClientOptions options;
  std::string err;
  if (!nv::ParseClientArgs(args, options, err)) {
    std::cerr << err << "\n";
    // Parse errors exit with 2, the same code as a missing desktop.
    return 2;
  }
  if (options.Help) {
    std::cout << "NVWMClient " << nv::kAppTitle << "\n\n"
              << "  (none)       the window program: database settings when needed, login, main window\n"
              << "  --headless   run without windows: log in with the saved account ([Option] WMID/WMKEY,\n"
              << "               BranchNo, PosNo, OperId in NVWMConfig.ini) and serve the platforms until\n"
              << "               SIGTERM; hints, reminders and speech go to the log and standard output\n"
              << "  --download-dishes PLAT\n"
              << "               log in with the saved account, store the dishes of platform PLAT\n"
              << "               (1 Meituan, 2 Eleme) for mapping, and end\n"
              << "  --upload-dishes PLAT\n"
              << "               log in with the saved account, upload the changed pictures and menu to\n"
              << "               platform PLAT once, and end (exit code 1 when the upload failed)\n"
              << "  --copy-items log in with the saved account, copy every POS item of the branch (with its\n"
              << "               category and pictures) into the shop's menu for the next upload, and end\n"
              << "  --save-account WMID\n"
              << "               save the account for headless start; the password is read from standard\n"
              << "               input and stored encrypted\n"
              << "  --save-db-password\n"
              << "               save the SQL Server password of the docked product ([<SoftVer>] DBPswd,\n"
              << "               encrypted); the password is read from standard input\n"
              << "  --print-test KIND WIDTH [--printer NAME | --pdf FILE | --escpos FILE]\n"
              << "               print the test order: KIND 1..5 (Possales Produce Customer Express\n"
              << "               Label), WIDTH 50, 58 or 80 mm; to a CUPS queue (default: the default\n"
              << "               printer) or to a PDF or ESC/POS file\n"
              << "  --help       this text\n\n"
              << "The program folder (configuration, log/, data/) is the executable's folder, or $NV_APPDIR.\n";
    return 0;
  }
  // The commands for scripts (saving the account or password, the dish commands) run without windows.
  if (!options.Headless && options.SaveAccount.empty() && !options.SaveDBPassword && options.DishAction.empty()) {
    // Checked only for the window program; without a desktop it exits with 2 and a message that
    // suggests --headless.
    if (!nv::HasDesktop()) {
      std::cerr << "没有图形桌面（未设置 DISPLAY 或 WAYLAND_DISPLAY），请在桌面上运行，或使用 --headless 运行\n";
      return 2;
    }
    // The window application must exist before the ticket printing looks for one.
    return nv::RunGuiClient(argc, argv, options, nv::InstallTicketPrinting);
  }
  // Without windows there is no window application to wait for, so ticket printing is installed
  // directly.
  nv::InstallTicketPrinting();
  return nv::RunClient(options);
}
