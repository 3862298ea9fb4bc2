// The client program's start and stop sequence. The window build shows the database dialog, the
// login dialog and the main window; headless mode runs the same sequence without windows: it logs
// in with the saved account and serves the platforms until SIGTERM.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace nv {

class IUiBridge;

struct TClientOptions {
  bool Headless = false;
  bool Help = false;
  // Saves the account for headless start: the id from the command line, the password read from
  // standard input (never from the command line, where other users could see it).
  std::string SaveAccount;
  // Saves the SQL Server password of the docked product ([<SoftVer>] DBPswd, encrypted), read from
  // standard input.
  bool SaveDBPassword = false;
  // "--download-dishes PLAT" / "--upload-dishes PLAT": log in with the saved account, download
  // the platform's dishes or upload the changed menu and pictures once, and end.
  // "--copy-items": copy every POS item of the branch (with its category and pictures) into the
  // shop's menu, as the item window's copy does, and end.
  std::string DishAction;  // "download", "upload" or "copy"
  int DishPlat = 0;
  // The window build: its UI bridge (used in place of the headless queue) and the part that runs
  // the windows once the core exists; it returns the exit code. Unset: no windows in this program.
  IUiBridge* UiBridge = nullptr;
  std::function<int()> GuiMain;
};

// The dish command of TClientOptions in a logged-in core (GO2O exists): 0 done, 1 failed.
int RunDishCommand(const std::string& aAction, int aPlatId);

// Reads the command line; unknown arguments are reported in aErro.
bool ParseClientArgs(const std::vector<std::string>& aArgs, TClientOptions& aOptions, std::string& aErro);

// Runs the program; the result is the process exit code (0 normal end, 2 cannot continue without
// a window, 1 start-up failure).
int RunClient(const TClientOptions& aOptions);

// The steps of headless mode between the core's creation and the message loop (GO2O exists).
// HeadlessLogin: the login sequence the login dialog drives, with the saved account in place of the
// dialog's fields and the saved operator in place of the operator dialog; false ends the program
// with aCode. HeadlessStart: the main window's start (parameters, today's totals, the order puller,
// the upload stamps, and the shops of the platforms that loaded at login are opened).
bool HeadlessLogin(int& aCode);
void HeadlessStart();

// The application title and the main window caption.
extern const char* const kAppTitle;     // "青禾外卖平台助手"
extern const char* const kMainCaption;  // "青禾O2O服务"

}  // namespace nv
