// Program actions of the setup package: closing programs and stopping services before files are
// replaced, registering components, installing fonts, running command lines, starting programs and
// services, start-up entries; the framework check and the upgrade service's restart.
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>

#include "foundation/text.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "setup/setup_app.h"

namespace fs = std::filesystem;

namespace nv::setup {

namespace {

// Decides which "sys_type" records are skipped: "32" records in a 64-bit build and "64" records in
// a 32-bit build; any other value runs in both.
constexpr bool kIs64Bit = sizeof(void*) == 8;

// Accepts both kinds of slash: "C:\app\b.exe" gives "b.exe". Text with no slash comes back whole.
std::string BaseNameOf(const std::string& aPath) {
  std::string s = ReplaceAll(aPath, "\\", "/");
  size_t slash = s.rfind('/');
  return slash == std::string::npos ? s : s.substr(slash + 1);
}

std::string Quoted(const std::string& aText) {
  return "\"" + aText + "\"";
}

std::string Outcome(bool aOk) {
  return aOk ? "[成功]" : "[失败]";
}

}  // namespace

// Merges the records of the sections in the order given. A record whose name matches an earlier
// one (case-insensitive) overwrites it in its earlier position. Records for the other word size
// are dropped before the merge, so they neither add nor overwrite.
std::vector<std::pair<std::string, std::string>> TnvApp::GatherActions(
    const std::vector<std::string>& aSections) const {
  std::vector<std::pair<std::string, std::string>> list;
  for (const std::string& section : aSections) {
    for (const auto& [name, rec] : FConfig.Section(section)) {
      const std::string sys = Trim(RecField(rec, "sys_type"));
      if ((sys == "32" && kIs64Bit) || (sys == "64" && !kIs64Bit)) continue;
      bool replaced = false;
      for (auto& [n, r] : list) {
        if (SameText(n, name)) {
          r = rec;
          replaced = true;
        }
      }
      if (!replaced) list.emplace_back(name, rec);
    }
  }
  return list;
}

// True when a file record of the package targets aSrcFile. The target is dst_path with a trailing
// separator added, then dst_filename, compared as text. The first match decides through
// ShouldWrite with mode 3; with no match the result is false.
bool TnvApp::PackWritesFile(const std::string& aSrcFile) const {
  const std::string want = Trim(aSrcFile);
  for (const auto& [group, grec] : FConfig.Section("file_group")) {
    for (const auto& [key, rec] : FConfig.Section(group + "_files")) {
      std::string dst = RecField(rec, "dst_path");
      if (dst.empty() || (dst.back() != '\\' && dst.back() != '/')) dst += "\\";
      const std::string dstName = RecField(rec, "dst_filename");
      if (!SameText(dst + dstName, want)) continue;
      // An empty dst_filename takes the base name of the wanted path.
      const std::string name = Trim(dstName).empty() ? BaseNameOf(want) : dstName;
      const std::string target = ResolvePath(RecField(rec, "dst_path"), true) + name;
      return ShouldWrite(rec, target, 3);
    }
  }
  return false;
}

bool TnvApp::RunAction(const std::string& aName, int aMode, const std::string& aRecord, std::string& aMsg) {
  aMsg = FLang.Text("IDS_INSTALLTITLE,IDS_TASK,IDS_FIALED");
  // RecField returns the first field when a tag is missing, so this find keeps that field from
  // being read as a style. An empty style has no positions, so StyleRunsInMode treats it as not
  // running.
  const std::string style = aRecord.find("setup_style") != std::string::npos ? RecField(aRecord, "setup_style") : "";
  if (!StyleRunsInMode(style, aMode)) return true;
  const std::string sys = Trim(RecField(aRecord, "sys_type"));
  if ((sys == "32" && kIs64Bit) || (sys == "64" && !kIs64Bit)) return true;
  // With "is_setup_can_todo" the action runs only when the package will write its source file in
  // this run.
  if (RecFlag(aRecord, "is_setup_can_todo") && !PackWritesFile(RecField(aRecord, "src_file"))) return true;
  const std::string path = ResolvePath(RecField(aRecord, "src_file"), false);
  const std::string kind = Trim(RecField(aRecord, "exec_type"));
  const bool service = RecFlag(aRecord, "is_service");
  bool ok = true;
  // exec_type 7 closes or stops, 8 starts, 9 adds an autostart entry, 6 runs a command, 2 installs
  // a font and 1 registers a component. Only 7 can refuse; any other value does nothing but still
  // pauses and logs.
  if (kind == "7") {
    ok = service ? ActionStop(aRecord, path, aMsg) : ActionClose(aRecord, path, aMsg);
  } else if (kind == "8") {
    if (service)
      ActionStartService(aRecord, path);
    else
      ActionStart(aRecord, path);
  } else if (kind == "9") {
    ActionAutorun(aRecord, path);
  } else if (kind == "6") {
    ActionCommand(aRecord);
  } else if (kind == "2") {
    ActionFont(aRecord, path);
  } else if (kind == "1") {
    ActionRegister(aRecord, path);
  }
  Pause(600);
  SetupLog("执行任务：" + aName + (ok ? "" : "，拒绝：" + aMsg));
  return ok;
}

// Start actions come from "<module>_exec_0" of each module flagged "setup", then from the shared
// "_exec_0", so a shared record overrides a module record of the same name. A refusal stops the
// run and returns its message. When uninstalling, refusals are ignored and every action runs.
bool TnvApp::RunStartActions(int aMode, std::string& aMsg) {
  std::vector<std::string> sections;
  for (const auto& [name, rec] : FModules) {
    if (RecFlag(rec, "setup")) sections.push_back(name + "_exec_0");
  }
  sections.push_back("_exec_0");
  for (const auto& [name, rec] : GatherActions(sections)) {
    std::string msg;
    if (!RunAction(name, aMode, rec, msg) && aMode != rmUninstall) {
      aMsg = msg;
      return false;
    }
  }
  return true;
}

void TnvApp::RunFileActions(int aMode, const std::string& aGroupName, const std::string& aTarget, int aStep) {
  std::string section = aGroupName + "_exec_" + std::to_string(aStep);
  // A group-specific step section is used when it has lines; otherwise the shared "_exec_<step>"
  // is used.
  if (FConfig.Section(section).empty()) section = "_exec_" + std::to_string(aStep);
  for (const auto& [name, rec] : FConfig.Section(section)) {
    // Only records whose resolved src_file names this target run, and their refusals are ignored.
    if (!SameText(ResolvePath(RecField(rec, "src_file"), false), aTarget)) continue;
    std::string msg;
    RunAction(name, aMode, rec, msg);
  }
}

void TnvApp::ListFinishActions(const std::string& aModule, int aMode) {
  // Finish actions come from "_exec_1" when installing and "_exec_3" when uninstalling.
  const std::string section = aModule + "_exec_" + (aMode == rmUninstall ? "3" : "1");
  for (const auto& [name, rec] : GatherActions({section})) {
    TFinishAction a;
    a.Name = name;
    // The record's "is_select" starts as "is_def_select", so the record carries the current choice
    // that RunFinishActions later reads.
    a.Record = RecSetField(rec, "is_select", RecFlag(rec, "is_def_select") ? "1" : "0");
    a.Label = RecField(rec, "exec_name");
    a.CanSelect = RecFlag(rec, "is_can_select");
    a.Selected = RecFlag(rec, "is_def_select");
    bool replaced = false;
    for (auto& f : FFinish) {
      if (SameText(f.Name, name)) {
        f = a;
        replaced = true;
      }
    }
    // FFinish grows across calls; a later entry with the same name replaces an earlier one in
    // place.
    if (!replaced) FFinish.push_back(a);
  }
}

void TnvApp::ListAllFinishActions(int aMode) {
  for (const auto& [name, rec] : FModules) {
    if (RecFlag(rec, "setup")) ListFinishActions(name, aMode);
  }
  // The shared section comes last, so its entries override module entries of the same name.
  ListFinishActions("", aMode);
}

std::vector<TFinishAction> TnvApp::FinishActions() const {
  return FFinish;
}

void TnvApp::SetFinishSelected(const std::string& aName, bool aSelected) {
  for (auto& f : FFinish) {
    if (SameText(f.Name, aName)) {
      f.Selected = aSelected;
      // Selected and the record's "is_select" are changed together, because RunFinishActions reads
      // only the record.
      f.Record = RecSetField(f.Record, "is_select", aSelected ? "1" : "0");
    }
  }
}

bool TnvApp::RunFinishActions(int aMode) {
  // In update mode the only finish step is restarting the upgrade service; the listed actions are
  // not run, and the result is false.
  if (FUpdateMode) {
    RestartUpgradeService();
    return false;
  }
  for (const auto& f : FFinish) {
    if (!StyleRunsInMode(RecField(f.Record, "setup_style"), aMode)) continue;
    // An action runs when it is selected, or when it cannot be selected and defaults to on.
    const bool chosen = RecFlag(f.Record, "is_select") || (!f.CanSelect && RecFlag(f.Record, "is_def_select"));
    if (!chosen) continue;
    std::string msg;
    RunAction(f.Name, aMode, f.Record, msg);
  }
  return true;
}

bool TnvApp::WaitUserClosed(const std::string& aRecord, const std::string& aPath, bool aService,
                            const std::string& aName, std::string& aMsg) {
  const std::string what = FLang.Text(aService ? "IDS_SERVICE" : "IDS_APP");
  FView->Inform("消息", FLang.Fmt("IDS_MSG_INSTALL_CHECKISRUNING", what) + "," +
                            FLang.Text(aService ? "IDS_PLEASE,IDS_STOP,IDS_SERVICE" : "IDS_PLEASE,IDS_CLOSE,IDS_APP") +
                            "“" + aName + "”!");
  // Returns true as soon as the process is seen, and false after aTests checks one second apart in
  // which it never is.
  auto runsWithin = [&](int aTests) {
    for (int i = 0; i < aTests; ++i) {
      if (IsProcessRunning(aPath)) return true;
      FView->Wait(1000);
    }
    return false;
  };
  // Asks the user to confirm only when the process is still seen within about four seconds. It
  // then checks up to six more times, and refuses if the process is still seen.
  if (runsWithin(4))
    FView->Ask(
        FLang.Text("IDS_DAILOG_QUERY"),
        FLang.Text(aService ? "IDS_IS,IDS_STOPED,IDS_SERVICE" : "IDS_IS,IDS_CLOSED,IDS_APP") + "“" + aName + "”?",
        true);
  const std::string word = aService ? "停止服务：" : "关闭程序：";
  if (runsWithin(6)) {
    SetupLog(word + "提示需要手动停止，但检测到进程还未关闭-" + aName + "-" + aPath);
    aMsg = FLang.Text("IDS_APP") + "“" + aName + "”" +
           FLang.Text(aService ? "IDS_HAVENOT,IDS_STOP" : "IDS_HAVENOT,IDS_CLOSE") + "," +
           FLang.Text("IDS_CANNOT,IDS_INSTALL") + "!";
    return false;
  }
  SetupLog(word + "提示需要手动停止，检测到进程已关闭OK-" + aName + "-" + aPath);
  (void)aRecord;
  return true;
}

bool TnvApp::ActionClose(const std::string& aRecord, const std::string& aPath, std::string& aMsg) {
  const std::string title = RecField(aRecord, "window_title");
  const std::string name = Trim(title).empty() ? "[" + BaseNameOf(aPath) + "]" : title;
  ShowStatus(FLang.Text("IDS_CLOSING,IDS_APP") + Quoted(name) + "," + FLang.Text("IDS_PLEASEWAITING") + "...", 300);
  if (RecFlag(aRecord, "is_not_autorun") && IsProcessRunning(aPath)) {
    if (!WaitUserClosed(aRecord, aPath, false, name, aMsg)) return false;
  }
  // A program here has no window to ask: it is asked to end with SIGTERM, as a quit message would.
  if (!Trim(title).empty()) {
    for (int i = 0; i < 6 && IsProcessRunning(aPath); ++i) {
      auto pids = FindProcesses(aPath);
      for (int pid : pids) ::kill(pid, SIGTERM);
      SetupLog("关闭程序：发出退出消息到窗口-" + title + Outcome(!pids.empty()));
      if (!IsProcessRunning(aPath)) break;
      FView->Wait(600);
    }
  }
  if (IsProcessRunning(aPath)) {
    bool ended = true;
    // EndProcess comes before "&& ended", so it is still called for every pid after one of them
    // fails.
    for (int pid : FindProcesses(aPath)) ended = EndProcess(pid, 1000) && ended;
    SetupLog("关闭程序：发出退出消息到窗口-" + title + "后，进程还存在，强制结束进程" + Outcome(ended));
  }
  if (RecFlag(aRecord, "is_must_close") && IsProcessRunning(aPath)) {
    SetupLog("关闭程序：必须关闭退出才能继续安装" + name + "-" + aPath);
    aMsg = FLang.Text("IDS_APP") + "“" + name + "”" + FLang.Text("IDS_HAVENOT") + FLang.Text("IDS_CLOSE") + "," +
           FLang.Text("IDS_CANNOT") + FLang.Text("IDS_INSTALL") + "!";
    return false;
  }
  return true;
}

bool TnvApp::ActionStop(const std::string& aRecord, const std::string& aPath, std::string& aMsg) {
  const std::string title = RecField(aRecord, "service_title");
  const std::string name = Trim(title).empty() ? "[" + BaseNameOf(aPath) + "]" : title;
  ShowStatus(FLang.Text("IDS_STOPING,IDS_SERVICE") + Quoted(name) + "," + FLang.Text("IDS_PLEASEWAITING") + "...", 300);
  if (RecFlag(aRecord, "is_not_autorun") && IsProcessRunning(aPath)) {
    if (!WaitUserClosed(aRecord, aPath, true, name, aMsg)) return false;
  }
  // The service is stopped by its "service_name"; the result is only logged, and a refusal comes
  // only from "is_must_close" while the process still runs.
  TServiceControl services(FPlaces);
  std::string erro;
  const bool stopped = services.Stop(Trim(RecField(aRecord, "service_name")), erro);
  SetupLog("停止服务：TnvLib.StopService OK-" + name + "-" + aPath + Outcome(stopped));
  if (RecFlag(aRecord, "is_must_close") && IsProcessRunning(aPath)) {
    SetupLog("停止服务：设置必须停止服务才可继续安装，检测到服务进程还存在-" + name + "-" + aPath);
    aMsg = FLang.Text("IDS_APP") + "“" + name + "”" + FLang.Text("IDS_HAVENOT") + FLang.Text("IDS_CLOSE") + "," +
           FLang.Text("IDS_CANNOT") + FLang.Text("IDS_INSTALL") + "!";
    return false;
  }
  return true;
}

namespace {

// Checks up to ten times, 100 ms apart, so a file has about a second to appear before the action
// gives up.
bool ExistsWithin(ISetupView& aView, const std::string& aPath) {
  for (int i = 0; i < 10; ++i) {
    if (FileExists(aPath)) return true;
    aView.Wait(100);
  }
  return false;
}

}  // namespace

void TnvApp::ActionStart(const std::string& aRecord, const std::string& aPath) {
  const std::string title = RecField(aRecord, "window_title");
  const std::string name = Trim(title).empty() ? "[" + BaseNameOf(aPath) + "]" : title;
  ShowStatus(FLang.Text("IDS_STARTING,IDS_APP") + Quoted(name) + "," + FLang.Text("IDS_PLEASEWAITING") + "...", 300);
  const bool wait = RecFlag(aRecord, "is_wait_finshed");
  bool ok = false;
  if (ExistsWithin(*FView, aPath)) {
    std::vector<std::string> argv{aPath};
    for (const std::string& a : SplitCommandLine(RecField(aRecord, "exec_params")))
      argv.push_back(a.find('<') != std::string::npos ? ResolvePath(a, false) : a);
    TRunOptions o;
    o.Wait = wait;
    o.WorkDir = fs::path(aPath).parent_path().string();
    int code = 0;
    std::string erro;
    ok = RunProgram(argv, o, code, erro);
    if (!ok) SetupLog("启动程序出错：" + erro);
  }
  // A failed start is only logged; ActionStart does not refuse the installation.
  SetupLog("启动程序：" + name + "-" + aPath + (wait ? "等待完成ShellExecOK" : "不等待ShellExec") + Outcome(ok));
}

void TnvApp::ActionStartService(const std::string& aRecord, const std::string& aPath) {
  const std::string title = RecField(aRecord, "service_title");
  const std::string serviceName = Trim(RecField(aRecord, "service_name"));
  const std::string name = Trim(title).empty() ? "[" + BaseNameOf(aPath) + "]" : title;
  ShowStatus(FLang.Text("IDS_STARTING,IDS_SERVICE") + Quoted(name) + "," + FLang.Text("IDS_PLEASEWAITING") + "...",
             300);
  bool ok = false;
  std::string erro;
  if (ExistsWithin(*FView, aPath)) {
    TServiceControl services(FPlaces);
    ok = true;
    // A missing service is installed first and recorded as "service:<name>" under "Added"; if that
    // install fails, Start is not tried.
    if (!services.Exists(serviceName)) {
      ok = services.Install(serviceName, title, aPath, RecField(aRecord, "exec_params"), erro);
      if (ok) AddListed("Added", "service:" + serviceName);
    }
    if (ok) ok = services.Start(serviceName, erro);
  }
  SetupLog("启动服务：TnvLib.InstallService-" + serviceName + "-" + title + Outcome(ok) +
           (erro.empty() ? "" : "：" + erro));
}

void TnvApp::ActionAutorun(const std::string& aRecord, const std::string& aPath) {
  // The entry name falls back from service_name to service_title, then window_title, then the
  // file's base name.
  std::string entry = Trim(RecField(aRecord, "service_name"));
  if (entry.empty()) entry = Trim(RecField(aRecord, "service_title"));
  if (entry.empty()) entry = Trim(RecField(aRecord, "window_title"));
  if (entry.empty()) entry = BaseNameOf(aPath);
  bool ok = false;
  if (FileExists(aPath)) {
    ShowStatus(FLang.Text("IDS_CONFIGING,IDS_APP") + Quoted(entry) + "," +
                   FLang.Text("IDS_STARTUP_AUTORUN,IDS_PLEASEWAITING") + "...",
               300);
    // The entry becomes "<name>.desktop" in the autostart folder and is recorded under "Added".
    const std::string file = DesktopFileName(entry) + ".desktop";
    std::string erro;
    ok = WriteDesktopEntry(FPlaces.AutostartPath + file, entry, "", aPath, RecField(aRecord, "exec_params"), "", false,
                           erro);
    if (ok)
      AddListed("Added", "autostart:" + file);
    else
      SetupLog("开机启动出错：" + erro);
  }
  SetupLog("开机启动：" + aPath + "-" + Outcome(ok));
}

void TnvApp::ActionCommand(const std::string& aRecord) {
  const std::string params = RecField(aRecord, "exec_params");
  ShowStatus(FLang.Text("IDS_RUNNING,IDS_PARAMS") + Quoted(params) + "," + FLang.Text("IDS_PLEASEWAITING") + "...",
             300);
  std::vector<std::string> argv;
  // The whole command comes from exec_params; its first word is the program to run.
  for (const std::string& a : SplitCommandLine(params))
    argv.push_back(a.find('<') != std::string::npos ? ResolvePath(a, false) : a);
  TRunOptions o;
  o.Wait = RecFlag(aRecord, "is_wait_finshed");
  o.Hidden = true;
  int code = 0;
  std::string erro;
  bool ok = RunProgram(argv, o, code, erro);
  // A waited command counts as done when it ends with 0.
  if (ok && o.Wait) ok = code == 0;
  SetupLog("执行命令：" + params + Outcome(ok) + (erro.empty() ? "" : "：" + erro));
}

void TnvApp::ActionFont(const std::string& aRecord, const std::string& aPath) {
  const std::string title = RecField(aRecord, "window_title");
  ShowStatus(FLang.Text("IDS_INSTALLING,IDS_FONT") + Quoted(title + BaseNameOf(aPath)) + "," +
                 FLang.Text("IDS_PLEASEWAITING") + "...",
             300);
  bool ok = false;
  std::string erro;
  // The font file is installed into FPlaces.FontsPath, after waiting for it to appear.
  if (ExistsWithin(*FView, aPath)) ok = InstallFontFile(aPath, FPlaces.FontsPath, erro);
  SetupLog("安装字体：" + title + "-" + aPath + Outcome(ok) + (erro.empty() ? "" : "：" + erro));
}

void TnvApp::ActionRegister(const std::string& aRecord, const std::string& aPath) {
  const std::string title = RecField(aRecord, "window_title");
  ShowStatus(FLang.Text("IDS_INSTALLING,IDS_COMPONENT") + Quoted(title + BaseNameOf(aPath)) + "," +
                 FLang.Text("IDS_PLEASEWAITING") + "...",
             300);
  bool ok = false;
  std::string erro;
  if (ExistsWithin(*FView, aPath)) ok = RegisterComponent(aPath, erro);
  SetupLog("注册组件：" + aPath + Outcome(ok) + (erro.empty() ? "" : "：" + erro));
}

bool TnvApp::RestartUpgradeService() {
  const std::string name = Trim(FMain.AppUpgradeServiceName);
  // With no upgrade service named, there is nothing to restart, and the result is true.
  if (name.empty()) return true;
  ShowStatus(FLang.Text("IDS_RESETING,IDS_SERVICE") + Quoted(name) + "," + FLang.Text("IDS_PLEASEWAITING") + "...",
             300);
  TServiceControl services(FPlaces);
  std::string erro;
  // A service that is not running is only started. Otherwise it is stopped, then checked up to 11
  // times 600 ms apart before it is started again; if it never stops, the result is false.
  if (!services.IsRunning(name)) return services.Start(name, erro);
  services.Stop(name, erro);
  for (int i = 0; i < 11; ++i) {
    if (!services.IsRunning(name)) return services.Start(name, erro);
    FView->Wait(600);
  }
  return false;
}

bool TnvApp::CheckDotNetFramework(std::string& aErro) {
  // "35" selects v3.5; any other value selects v4.0.
  const std::string ver = FMain.AppDotNetVer == "35" ? "v3.5" : "v4.0";
  const std::string key =
      std::string("SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\") + (ver == "v3.5" ? "v3.5" : "v4\\Full");
  platform::TRegistry reg(platform::THive::LocalMachine);
  uint32_t install = 0;
  uint32_t sp = 0;
  // The framework counts as present when the key opens, "Install" reads 1 and the "SP" or
  // "Servicing" value can be read.
  if (reg.OpenKeyReadOnly(key) && reg.ReadInteger("Install", install) && install == 1 &&
      reg.ReadInteger(ver == "v3.5" ? "SP" : "Servicing", sp))
    return true;
  // Unless the style is "down", the bundled installer is extracted to the cache, made executable,
  // run and waited for. The result is then true whether or not that worked.
  if (!SameText(FMain.AppDotNetSetupStyle, "down")) {
    std::string target = FCacheDir + BaseNameOf(FMain.AppDotNetSetupFile);
    std::string erro;
    if (ExtractAppFile(FMain.AppDotNetSetupFile, erro, false, "", target)) {
      ShowStatus(FLang.Text("IDS_WAIT,IDS_INSTALL") + ".NetFramework" + FLang.Text("IDS_FINISH") + "," +
                     FLang.Text("IDS_PLEASEWAITING") + "...",
                 0);
      ::chmod(target.c_str(), 0700);
      TRunOptions o;
      o.Wait = true;
      int code = 0;
      if (!RunProgram({target}, o, code, erro)) SetupLog("运行框架安装程序出错：" + erro);
    } else {
      SetupLog("提取框架安装程序出错：" + erro);
    }
    return true;
  }
  // In "down" style the user is asked. Yes opens AppDotNetSetupFile and fails with a retry
  // message; no fails with a message that the installation cannot continue.
  if (FView->Ask(FLang.Text("IDS_DAILOG_QUERY"),
                 FLang.Text("IDS_SYSTEM,IDS_RUN,IDS_NEED") + ".NetFramework " + ver + "," +
                     FLang.Text("IDS_IS,IDS_DOWNLOAD,IDS_INSTALL") + "?",
                 false)) {
    std::string erro;
    platform::ShellOpen(FMain.AppDotNetSetupFile, erro);
    aErro = FLang.Text("IDS_DOWNLOAD,IDS_INSTALL") + ".NetFramework " + ver + FLang.Text("IDS_FINISH") + "," +
            FLang.Text("IDS_PLEASERETRY");
    return false;
  }
  aErro = FLang.Text("IDS_HAVENOT,IDS_INSTALL") + ".NetFramework " + ver + FLang.Text("IDS_CANNOTCONTINUE,IDS_INSTALL");
  return false;
}

}  // namespace nv::setup
