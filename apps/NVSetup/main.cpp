// NVSetup: the installer (and, with "AppInstallType=uninstall" in its package, the uninstaller).
// Without a window for now: --silent runs the whole install or uninstall with progress on the terminal.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "foundation/text.h"
#include "setup/setup_app.h"

namespace {

// Exit codes (docs/setup.md).
constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
constexpr int kExitPackage = 2;
constexpr int kExitFailed = 3;
constexpr int kExitRefused = 4;
constexpr int kExitNoWindow = 5;

// Terminal view for silent runs. Each status line starts with the percentage from the last
// SetProgress. On a terminal each status overwrites the previous one using a carriage return and
// the erase-line escape; otherwise each status gets its own line. No question is really asked: Ask
// prints the question with the preset answer and returns that answer.
class TTerminalView : public nv::setup::ISetupView {
 public:
  explicit TTerminalView(bool aQuiet) : FQuiet(aQuiet), FTty(::isatty(STDOUT_FILENO) == 1) {}
  void ShowStatus(const std::string& aText, int) override {
    // Repeated text is dropped, so a progress change alone never reprints the same status.
    if (FQuiet || aText == FLast) return;
    FLast = aText;
    // The percentage comes from the last SetProgress, not from this call's second argument, which
    // is ignored. For example, position 3 of 12 gives 3*100/12 = 25, and before any maximum is set
    // it shows 0.
    const int pct = FMax > 0 ? FPos * 100 / FMax : 0;
    if (FTty)
      std::printf("\r\033[K[%3d%%] %s", pct, aText.c_str());
    else
      std::printf("[%3d%%] %s\n", pct, aText.c_str());
    std::fflush(stdout);
  }
  void SetProgress(int aPosition, int aMax) override {
    FPos = aPosition;
    FMax = aMax;
  }
  bool Ask(const std::string& aTitle, const std::string& aText, bool aSilentAnswer) override {
    Line(aTitle + "：" + aText + " -> " + (aSilentAnswer ? "是" : "否"));
    return aSilentAnswer;
  }
  void Inform(const std::string& aTitle, const std::string& aText) override { Line(aTitle + "：" + aText); }
  void Wait(int aMs) override { std::this_thread::sleep_for(std::chrono::milliseconds(aMs)); }
  // Closes an overwritten status line with a newline so later output starts on a fresh line. This
  // is only needed on a terminal, where statuses carry no newline.
  void Done() {
    if (FTty && !FQuiet && !FLast.empty()) std::printf("\n");
  }

 private:
  // Prints a whole line for Ask and Inform. On a terminal an open status line is ended first.
  // Clearing FLast makes the next status print even if it repeats the one before.
  void Line(const std::string& aText) {
    if (FTty && !FLast.empty()) std::printf("\n");
    FLast.clear();
    std::printf("%s\n", aText.c_str());
    std::fflush(stdout);
  }
  bool FQuiet;
  bool FTty;
  int FPos = 0;
  int FMax = 0;
  // The last status text shown; empty means no status line is open.
  std::string FLast;
};

void Usage(const char* aProg) {
  std::printf(
      "%s --silent [options]\n\n"
      "  --silent          install (or, for the uninstaller, uninstall) without a window\n"
      "  --dir PATH        install folder (default: the installed one, else the package's default)\n"
      "  --mode MODE       install, change, repair or uninstall (default: install, or repair when installed;\n"
      "                    the uninstaller always uninstalls)\n"
      "  --modules A,B     the modules to install (or to remove); others are left out (or kept)\n"
      "  --no-desktop      no desktop shortcuts\n"
      "  --no-startmenu    no menu entries\n"
      "  --set NAME=VALUE  a configuration value the package asks for\n"
      "  --no-finish       do not run the finish actions (starting the program...)\n"
      "  --deep            uninstall: also remove the folders the install created, whole (configuration\n"
      "                    and logs included); files of a folder that was there before are kept\n"
      "  --into-existing   install into an existing folder that already holds other files (they are\n"
      "                    kept by every uninstall); without it such a folder is refused\n"
      "  --quiet           no progress lines\n\n"
      "Exit codes: 0 done, 1 bad arguments (also a value that is not valid UTF-8), 2 the installer's\n"
      "package is missing or damaged,\n"
      "3 the install or uninstall failed, 4 refused by a safety check, 5 no window (use --silent).\n",
      aProg);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool silent = false, quiet = false, deep = false, noFinish = false, noDesktop = false, noMenu = false,
       intoExisting = false;
  std::string dir, mode, modules;
  std::map<std::string, std::string> sets;
  // Options that take a value read the next argument through next. A missing value falls through
  // to the bad-argument branch. A repeated option overwrites the earlier value.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto next = [&](std::string& aOut) {
      if (i + 1 >= args.size()) return false;
      aOut = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      Usage(argv[0]);
      return kExitOk;
    } else if (a == "--silent") {
      silent = true;
    } else if (a == "--quiet") {
      quiet = true;
    } else if (a == "--deep") {
      deep = true;
    } else if (a == "--into-existing") {
      intoExisting = true;
    } else if (a == "--no-finish") {
      noFinish = true;
    } else if (a == "--no-desktop") {
      noDesktop = true;
    } else if (a == "--no-startmenu") {
      noMenu = true;
    } else if (a == "--dir" && next(dir)) {
    } else if (a == "--mode" && next(mode)) {
    } else if (a == "--modules" && next(modules)) {
    } else if (a == "--set" && next(v) && v.find('=') != std::string::npos) {
      // Split at the first '=', so --set A=b=c stores A as b=c; a --set without '=' is a usage
      // error.
      sets[v.substr(0, v.find('='))] = v.substr(v.find('=') + 1);
    } else {
      std::fprintf(stderr, "%s: bad argument %s\n", argv[0], a.c_str());
      Usage(argv[0]);
      return kExitUsage;
    }
  }
  // Paths and values are UTF-8 text: anything else is refused before a single file is written.
  bool text = nv::IsValidUtf8(dir) && nv::IsValidUtf8(mode) && nv::IsValidUtf8(modules);
  // Every --set key and value is checked as well; one bad value refuses the whole run.
  for (const auto& [k, v] : sets) text = text && nv::IsValidUtf8(k) && nv::IsValidUtf8(v);
  if (!text) {
    std::fprintf(stderr, "%s: --dir, --mode, --modules and --set take UTF-8 text only\n", argv[0]);
    return kExitUsage;
  }
  // The UTF-8 check above runs first, so bad arguments report a usage error even without --silent.
  if (!silent) {
    std::fprintf(stderr, "%s: the setup window is not available yet; run with --silent (see --help)\n", argv[0]);
    return kExitNoWindow;
  }
  TTerminalView view(quiet);
  nv::setup::TSetupOptions o;
  o.InstallDir = dir;
  o.IntoExistingDir = intoExisting;
  o.View = &view;
  o.Interactive = false;
  nv::setup::TnvApp app;
  std::string erro;
  // Init failing means the installer's own package could not be used, hence kExitPackage.
  if (!app.Init(o, erro)) {
    std::fprintf(stderr, "%s: %s\n", argv[0], erro.c_str());
    return kExitPackage;
  }
  // Default mode: the uninstaller uninstalls, an installer repairs an existing install, and
  // otherwise it installs.
  int runMode = app.IsUninstaller() ? nv::setup::rmUninstall
                : app.Installed()   ? nv::setup::rmRepair
                                    : nv::setup::rmInstall;
  // The uninstaller ignores --mode; an unknown mode in an installer is a usage error.
  if (!mode.empty() && !app.IsUninstaller()) {
    if (mode == "install")
      runMode = nv::setup::rmInstall;
    else if (mode == "change")
      runMode = nv::setup::rmChange;
    else if (mode == "repair")
      runMode = nv::setup::rmRepair;
    else if (mode == "uninstall")
      runMode = nv::setup::rmUninstall;
    else {
      std::fprintf(stderr, "%s: bad mode %s\n", argv[0], mode.c_str());
      return kExitUsage;
    }
  }
  // Every module of the package is set on or off. A module is on when nv::SameText matches its
  // name against any trimmed comma-separated entry, so "core, docs" tries "core" and "docs". Names
  // that match no module are ignored.
  if (!modules.empty()) {
    const auto chosen = nv::SplitString(modules, ",");
    for (const auto& m : app.Modules()) {
      bool on = false;
      for (const auto& c : chosen) on = on || nv::SameText(nv::Trim(c), m.Name);
      // Modules nobody may choose are always installed; an uninstall keeps those not named.
      if (!m.CanSelect && runMode != nv::setup::rmUninstall) on = true;
      app.SetModuleSelected(m.Name, on);
    }
  } else if (runMode == nv::setup::rmUninstall && !app.IsUninstaller()) {
    for (const auto& m : app.Modules()) app.SetModuleSelected(m.Name, m.Installed);
  }
  app.SetDesktop(!noDesktop);
  app.SetStartMenu(!noMenu);
  bool ok;
  if (runMode == nv::setup::rmUninstall) {
    ok = app.Uninstall(erro);
  } else {
    ok = app.Install(erro, runMode);
    // Config values are written only after a successful install. A failed write the app marks as
    // refused exits with kExitRefused; other write errors are printed and the run goes on.
    if (ok && !app.WriteConfigValues(sets, erro)) {
      std::fprintf(stderr, "%s: %s\n", argv[0], erro.c_str());
      if (app.Refused()) return kExitRefused;
    }
  }
  if (!ok) {
    // Done comes first so the error does not land on an open status line.
    view.Done();
    std::fprintf(stderr, "%s: %s\n", argv[0], erro.c_str());
    // When a refusal's text carries that phrase, a hint to --into-existing follows.
    if (app.Refused() && erro.find("有其他文件") != std::string::npos)
      std::fprintf(stderr, "%s: see --into-existing (--help)\n", argv[0]);
    return app.Refused() ? kExitRefused : kExitFailed;
  }
  // The finish list is cleared and rebuilt for this run mode before it runs.
  if (!noFinish) {
    app.ClearFinishActions();
    app.ListAllFinishActions(runMode);
    app.RunFinishActions(runMode);
  }
  // Self-delete runs only after an uninstall that left nothing installed. Its failure is printed,
  // but the exit code stays 0; --deep decides what is removed.
  if (runMode == nv::setup::rmUninstall && !app.Installed()) {
    if (!app.SelfDelete(deep, erro)) std::fprintf(stderr, "%s: %s\n", argv[0], erro.c_str());
  }
  view.Done();
  if (!quiet) std::printf("%s\n", runMode == nv::setup::rmUninstall ? "卸载完成" : "安装完成");
  return kExitOk;
}
