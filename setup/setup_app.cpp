/*
 * Installs and uninstalls a product whose configuration and file archives are carried as resources
 * inside the running executable. Init must run first: it sets FView, makes a private cache folder,
 * reads the configuration into FModules and starts a background extraction of the app archive.
 * Install checks the folder and targets, then waits for the pack archive and moves each selected
 * group's files into FInstallPath. It then writes the registry entry and the lists in the
 * uninstall record. Uninstall removes only listed files of deselected modules, and SelfDelete
 * hands the uninstaller's own removal to a shell script. FInstallPath always ends in "/" when set,
 * and several methods cut that last character to get the bare folder.
 */
#include "setup/setup_app.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "foundation/date_time.h"
#include "foundation/text.h"
#include "platform/app_dir.h"
#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "setup/value_cipher.h"

namespace fs = std::filesystem;

namespace nv::setup {

namespace {

// A name for a message: bytes that are not text shown as "?".
std::string PrintableName(const std::string& aName) {
  std::string out;
  // Control bytes below 0x20 and every byte from 0x80 up become "?", so "a\tb" gives "a?b" and
  // each byte of a multi-byte UTF-8 character gives its own "?".
  for (unsigned char c : aName) out += c < 0x20 || c >= 0x80 ? '?' : static_cast<char>(c);
  return out;
}

std::string WithSlash(std::string aDir) {
  // An empty folder stays empty, so callers can still tell "no folder" apart from the root "/".
  if (!aDir.empty() && aDir.back() != '/') aDir += '/';
  return aDir;
}

// Case-insensitive replacement of every occurrence.
std::string ReplaceText(const std::string& aText, const std::string& aFrom, const std::string& aTo) {
  // An empty pattern would be found at the same position forever, because the search position
  // would never advance.
  if (aFrom.empty()) return aText;
  // Positions found in the lowered copy are used to cut the original text, so both must have the
  // same length; the text between matches keeps its own case.
  const std::string lower = LowerCase(aText);
  const std::string from = LowerCase(aFrom);
  std::string out;
  size_t at = 0;
  while (true) {
    size_t p = lower.find(from, at);
    if (p == std::string::npos) break;
    out += aText.substr(at, p - at) + aTo;
    // The search resumes after the inserted text, so a replacement that contains the pattern is
    // not scanned again: "<a>" replaced by "<a><a>" yields "<a><a>" once.
    at = p + from.size();
  }
  return out + aText.substr(at);
}

std::string BaseName(const std::string& aPath) {
  // Backslashes become slashes and trailing slashes are dropped, so "dir\sub\file.txt" gives
  // "file.txt" and "/opt/app/" gives "app"; a name with no slash is returned whole.
  std::string s = ReplaceAll(aPath, "\\", "/");
  while (!s.empty() && s.back() == '/') s.pop_back();
  size_t slash = s.rfind('/');
  return slash == std::string::npos ? s : s.substr(slash + 1);
}

std::string NewGuid() {
  std::string id;
  // The kernel hands out a new random UUID on each read; it is trimmed and upper-cased, and a
  // fixed id is returned when nothing could be read.
  std::ifstream in("/proc/sys/kernel/random/uuid");
  std::getline(in, id);
  id = UpperCase(Trim(id));
  return id.empty() ? "6367967D-89C7-468D-98CE-AC2509D8F2DF" : id;
}

// "yyyy-MM-dd hh:mm:ss" (local) as Unix seconds; false when it is not such a time.
bool ParseFileTime(const std::string& aText, int64_t& aOut) {
  TDateTime dt = 0;
  // A non-positive day count is treated as unparsable, as is text that is not a date and time.
  if (!TryStrToDateTime(Trim(aText), dt) || dt <= 0) return false;
  aOut = ToTimeT(dt);
  return true;
}

// INI values are one line: line breaks from the package are taken out, not turned into blanks.
std::string NoLineBreaks(const std::string& aText) {
  std::string s;
  for (char c : aText) {
    // "a\r\nb" becomes "ab", which keeps a value from breaking the line-based INI format.
    if (c != '\r' && c != '\n') s += c;
  }
  return s;
}

platform::THive HiveOf(const std::string& aName) {
  // Matching ignores case and surrounding blanks; any name not listed, including a misspelled one,
  // falls through to LocalMachine.
  const std::string n = UpperCase(Trim(aName));
  if (n == "HKEY_CLASSES_ROOT") return platform::THive::ClassesRoot;
  if (n == "HKEY_CURRENT_USER") return platform::THive::CurrentUser;
  if (n == "HKEY_USERS") return platform::THive::Users;
  if (n == "HKEY_CURRENT_CONFIG") return platform::THive::CurrentConfig;
  // HKEY_LOCAL_MACHINE, and the performance and dynamic-data roots that have no stand-in.
  return platform::THive::LocalMachine;
}

std::string RelativeTo(const std::string& aPath, const std::string& aFolder) {
  // This is a plain, case-sensitive prefix cut: "/opt/app/bin/x" with "/opt/app/" gives "bin/x",
  // and a path outside the folder comes back unchanged.
  if (StartsWith(aPath, aFolder)) return aPath.substr(aFolder.size());
  return aPath;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// TZipThread

TZipThread::TZipThread(const TPayloadReader& aPayload, std::string aResource, std::string aTarget,
                       std::atomic<int>& aState, TnvApp& aApp) {
  // The state is 1 while the thread runs, 3 when saving failed and 2 when it finished; it is set
  // before the thread starts, so a reader never sees an older value. OpenArchive stops waiting on
  // 3, and WaitForPack ends on any value above 1.
  aState = 1;
  // The payload, the state and the app are captured by reference, so they must outlive the thread;
  // the destructor joins it, and TnvApp clears FThreads before its own members go.
  FThread = std::thread([&aPayload, &aState, &aApp, res = std::move(aResource), target = std::move(aTarget)] {
    aApp.SetupLog("提取资源包[" + res + "]" + target + "...");
    std::string erro;
    // Writing to "<target>.tmp" first means the final name only appears after the rename.
    // OpenArchive polls for that final name, so it never opens a half-written archive.
    const bool ok = aPayload.SaveToFile(res, target + ".tmp", erro);
    aApp.SetupLog("提取资源包[" + res + "]到临时文件：" + target + ".tmp" + " " + (ok ? "成功" : "出错：" + erro));
    if (!ok) {
      aState = 3;
      return;
    }
    const bool renamed = std::rename((target + ".tmp").c_str(), target.c_str()) == 0;
    // The rename outcome only reaches the log. A later OpenArchive finds the archive only if it
    // now exists under its final name.
    aApp.SetupLog("提取资源包[" + res + "]重命名临时文件" + (renamed ? "成功" : "失败") + "：" + target + ".tmp" +
                  "->" + target);
    aState = 2;
    aApp.SetupLog("提取资源包[" + res + "]完成.");
  });
}

TZipThread::~TZipThread() {
  // The join ensures the thread has ended before the references it captured can go away.
  if (FThread.joinable()) FThread.join();
}

// ---------------------------------------------------------------------------------------------------
// Start-up

TnvApp::TnvApp() = default;

TnvApp::~TnvApp() {
  // Clearing here joins every extraction thread while the payload, the state counters and the log
  // path are still alive, because members are destroyed only after this body.
  FThreads.clear();
}

void TnvApp::Pause(int aMs) {
  // Pauses only happen in interactive runs and for positive durations, so unattended runs never
  // slow down for status messages.
  if (aMs > 0 && FOptions.Interactive) FView->Wait(aMs);
}

void TnvApp::ShowStatus(const std::string& aText, int aPauseMs) {
  FView->ShowStatus(aText, aPauseMs);
  Pause(aPauseMs);
}

void TnvApp::SetupLog(const std::string& aText) {
  // Nothing is logged before Init has set the log path.
  if (FSetupLog.empty()) return;
  // One function-level mutex serializes writers, because extraction threads log at the same time
  // as the main thread; the file is reopened in append mode for each line.
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  if (FILE* f = std::fopen(FSetupLog.c_str(), "a")) {
    std::fprintf(f, "[%s]  %s\n", FormatDateTime("yyyy-MM-dd hh:nn:ss", Now()).c_str(), aText.c_str());
    std::fclose(f);
  }
}

void TnvApp::InstallLog(const std::string& aCaption, const std::string& aText) {
  // Calls made before the install folder exists are dropped, so the first lines of a fresh install
  // only go to the setup log.
  if (FInstallPath.empty() || !DirExists(FInstallPath)) return;
  if (FILE* f = std::fopen((FInstallPath + kInstallLogName).c_str(), "a")) {
    std::fprintf(f, "[%s][%s]  %s\n", FormatDateTime("yyyy-MM-dd hh:nn:ss", Now()).c_str(), aCaption.c_str(),
                 aText.c_str());
    std::fclose(f);
  }
}

bool TnvApp::SaveResource(const std::string& aName, const std::string& aFile, std::string& aErro) {
  if (!FPayload.Has(aName)) {
    aErro = "未找到资源" + aName;
    return false;
  }
  // Parent folders are made first, so a resource can be saved into a folder that does not yet
  // exist.
  ForceDirectories(fs::path(aFile).parent_path().string());
  return FPayload.SaveToFile(aName, aFile, aErro);
}

bool TnvApp::Init(const TSetupOptions& aOptions, std::string& aErro) {
  FOptions = aOptions;
  // From here on FView is never null, and every other method uses it without a check, which is why
  // Init must run before them.
  FView = aOptions.View ? aOptions.View : &FNullView;
  FExeFile = aOptions.ExeFile.empty() ? platform::ExePath() : aOptions.ExeFile;
  FPlaces = TSetupPlaces::Detect();

  // The cache: a folder of this run alone, made private and new.
  FCacheRoot = FPlaces.CacheBase + "NVInstCache/";
  ForceDirectories(FCacheRoot);
  std::string exeName = BaseName(FExeFile);
  // The name is cut at its first dot, so "setup.x86.bin" gives the log "setup.log".
  if (size_t dot = exeName.find('.'); dot != std::string::npos) exeName = exeName.substr(0, dot);
  FSetupLog = FCacheRoot + exeName + ".log";
  // Now() counts days, so subtracting the epoch's day number and multiplying by 86400 gives
  // seconds; a fixed 28800 seconds is then taken off.
  const int64_t stamp = static_cast<int64_t>((Now() - kUnixEpochDays) * 86400.0) - 28800;
  std::string erro;
  // Up to 100 names are tried: "<stamp>/", then "<stamp>-1/" and so on. The loop stops at the
  // first folder made or at any error other than "already exists", and it relies on MakePrivateDir
  // leaving errno set.
  for (int i = 0; i < 100 && FCacheDir.empty(); ++i) {
    const std::string dir = FCacheRoot + std::to_string(stamp) + (i ? "-" + std::to_string(i) : "") + "/";
    if (MakePrivateDir(dir.substr(0, dir.size() - 1), erro))
      FCacheDir = dir;
    else if (errno != EEXIST)
      break;
  }
  if (FCacheDir.empty()) {
    aErro = "创建安装缓存文件夹失败：" + erro;
    SetupLog(aErro);
    return false;
  }

  // The executable's own file is opened as the payload, and every resource read below comes from
  // it.
  if (!FPayload.Open(FExeFile, aErro)) {
    SetupLog(aErro);
    return false;
  }
  FConfigFile = FCacheDir + "nvinst.ini";
  // The configuration resource is copied into this run's cache and loaded from there; if either
  // step fails, Init fails.
  if (!SaveResource("SOFT_CONFIG", FConfigFile, aErro) || !FConfig.LoadFile(FConfigFile, true, aErro)) {
    SetupLog("读取安装配置出错：" + aErro);
    return false;
  }
  FMain = ReadSetupMain(FConfig, NewGuid());
  if (FPayload.Has("app_lang_config")) {
    std::string text;
    // The language overrides are applied only when the resource reads; a read error is silently
    // ignored.
    if (FPayload.Read("app_lang_config", text, erro)) FLang.LoadOverrides(AnsiToUtf8(text));
  }
  // A skin given as a file name is written into the cache under that (bare) name for the window.
  if (FMain.AppSkin.find('.') != std::string::npos && FPayload.Has("APP_SKIN")) {
    // Only the base name of the configured skin is used, and it is saved only when IsSafeEntryName
    // accepts it; a rejected name is skipped without a log line.
    std::string skin = BaseName(FMain.AppSkin);
    std::string why;
    if (IsSafeEntryName(skin, why) && !SaveResource("APP_SKIN", FCacheDir + skin, erro)) SetupLog(erro);
  }
  // FModules is a working copy of the "module" section: selection changes and uninstall marks are
  // made on it, never on FConfig.
  FModules = FConfig.Section("module");

  // The pack slot's archive name depends on whether this executable is the uninstaller; its
  // extraction starts only in Install. The app archive's extraction starts at once, below.
  FPack = std::make_unique<TArchiveSlot>();
  FPack->File = FCacheDir + (IsUninstaller() ? "uninst_files.zip" : "inst_files.zip");
  FPack->IndexResource = "SOFT_PACK_FILES_CFG";
  FPack->Folder = "inst_files";
  FPack->OtherFolder = "uninst_files";
  FPack->State = &FPackState;
  FApp = std::make_unique<TArchiveSlot>();
  FApp->File = FCacheDir + "app_files.zip";
  FApp->IndexResource = "SOFT_APP_FILES_CFG";
  FApp->Folder = "app_inst_files";
  FApp->OtherFolder = "app_uninst_files";
  FApp->State = &FAppState;
  // The app archive is extracted in the background while the window starts, and ExtractFrom waits
  // up to about a minute for it.
  FThreads.push_back(std::make_unique<TZipThread>(FPayload, "SOFT_APP_FILES", FApp->File, FAppState, *this));

  // This needs FMain for the product GUID. The install folder is then taken from the option first,
  // then from an earlier install, then from the default.
  FindInstallLocation();
  if (!aOptions.InstallDir.empty()) {
    SetInstallPath(aOptions.InstallDir);
  } else if (!FInstalledPath.empty()) {
    SetInstallPath(FInstalledPath);
  } else {
    SetInstallPath(DefaultInstallPath());
  }
  // This runs after the install folder is set, and it fills FSaved with the module records of the
  // last install.
  LoadSavedSelection();
  if (IsUninstaller()) {
    // The uninstaller offers what the last install left installed.
    for (auto& [name, rec] : FModules) {
      std::string saved;
      for (const auto& [n, v] : FSaved) {
        if (SameText(n, name)) saved = v;
      }
      rec = RecSetField(rec, "setup", RecFlag(saved, "setup") ? "1" : "0");
    }
  }
  SetupLog("启动：" + FExeFile + "，安装目录：" + FInstallPath);
  return true;
}

void TnvApp::SetInstallPath(const std::string& aPath) {
  std::string p = ReplaceAll(aPath, "\\", "/");
  // "~/x" becomes the home folder plus "x", and a relative path is made absolute against the
  // working folder. If that fails, the path becomes empty and FInstallPath is cleared.
  if (StartsWith(p, "~/")) p = FPlaces.Home + p.substr(2);
  if (!p.empty() && p[0] != '/') {
    std::error_code ec;
    p = fs::absolute(p, ec).string();
  }
  if (!p.empty()) {
    // Canonical once: the folders above it resolved, the folder itself kept as named (a link there
    // is refused by the install and the uninstall, never followed).
    fs::path normal = fs::path(p).lexically_normal();
    // After normalizing, "/opt/app/" keeps its trailing slash and so has no file name; taking the
    // parent gives "/opt/app".
    if (!normal.has_filename()) normal = normal.parent_path();
    std::error_code ec;
    // Only the parent is resolved through links, so CheckInstallFolder and CheckUninstallFolder
    // can lstat the last part and refuse a link there. If resolving fails, the lexical path is
    // kept.
    const fs::path parent = fs::weakly_canonical(normal.parent_path(), ec);
    if (!ec && normal.has_filename()) normal = parent / normal.filename();
    p = normal.string();
  }
  // For example, "/opt//x/../app" gives FInstallPath "/opt/app/" and FTempPath "/opt/app/temp/".
  FInstallPath = p.empty() ? p : WithSlash(p);
  FTempPath = FInstallPath.empty() ? "" : FInstallPath + "temp/";
}

std::string TnvApp::DefaultInstallPath() const {
  std::string def = ReplaceAll(FMain.AppDefPath, "\\", "/");
  // Three forms are accepted: placeholders resolved as a folder, a path under "~/", or an absolute
  // path mapped under the system root. Anything else, including a bare "/", is dropped for the
  // fallback.
  if (!def.empty() && def[0] == '<')
    def = ResolvePath(def, true);
  else if (StartsWith(def, "~/"))
    def = FPlaces.Home + def.substr(2);
  else if (def.size() > 1 && def[0] == '/')
    def = UnderRoot(FPlaces.SysRoot, def);
  else
    def.clear();
  if (!def.empty()) {
    // Usable when the nearest folder that exists can be written.
    fs::path probe(def);
    while (!probe.empty() && !DirExists(probe.string()) && probe != probe.parent_path()) probe = probe.parent_path();
    // access() checks this process's right to create entries there; a default that cannot be
    // written falls back below.
    if (!probe.empty() && ::access(probe.c_str(), W_OK | X_OK) == 0) return WithSlash(def);
  }
  // The fallback is a folder under the home folder named after the title without spaces, so "My
  // App" gives ".../MyApp/".
  return FPlaces.Home + "禾川软件/" + ReplaceAll(FMain.AppTitle, " ", "") + "/";
}

void TnvApp::FindInstallLocation() {
  // Four sources are tried in order until one gives a path: the 32-bit registry view, the 64-bit
  // view, the record in the default folder, and the uninstaller's own folder. The path is kept
  // only if that folder exists.
  FInstalledPath.clear();
  const std::string key = std::string(kUninstallKey) + "{" + FMain.AppGuid + "}";
  std::string path;
  {
    // The braces close this registry handle before the second view is opened.
    platform::TRegistry reg(platform::THive::LocalMachine, platform::TRegView::View32);
    if (reg.OpenKeyReadOnly(key))
      reg.ReadString("InstallLocation", path);
    else
      SetupLog("读取注册表安装路径时，打开注册表键失败：" + key);
  }
  if (path.empty()) {
    platform::TRegistry reg(platform::THive::LocalMachine, platform::TRegView::View64);
    const bool ok = reg.OpenKeyReadOnly(key) && reg.ReadString("InstallLocation", path);
    SetupLog("读取注册表安装路径时，再次读取：" + key + (ok ? "成功" : "失败") + "：Path=" + path);
  }
  if (path.empty()) {
    platform::TIniFile dat(DefaultInstallPath() + kUninstallDat);
    path = dat.ReadString("Uninstall", "InstallLocation", "");
  }
  // The uninstaller lives in the folder it removes.
  if (path.empty() && IsUninstaller()) {
    const std::string own = WithSlash(fs::path(FExeFile).parent_path().string());
    // The uninstaller's own folder counts only if it holds the uninstall record.
    if (FileExists(own + kUninstallDat)) path = own;
  }
  if (!path.empty() && DirExists(path)) FInstalledPath = WithSlash(path);
}

void TnvApp::LoadSavedSelection() {
  FSaved.clear();
  std::string items;
  platform::TIniFile dat(UninstallDatFile());
  // The record in the install folder comes first, and the registry is read only when it has no
  // items.
  items = dat.ReadString("Uninstall", "InstallItems", "");
  if (items.empty()) {
    platform::TRegistry reg(platform::THive::LocalMachine);
    const std::string key = std::string(kUninstallKey) + "{" + FMain.AppGuid + "}";
    if (reg.OpenKeyReadOnly(key))
      reg.ReadString("InstallItems", items);
    else
      SetupLog("读取注册表安装信息时，打开注册表键失败：" + key);
  }
  // The comma text decodes into (module name, record) pairs, which Modules, Install and Uninstall
  // compare case-insensitively.
  FSaved = CommaTextDecode(items);
}

TStartKind TnvApp::StartKind() const {
  // The uninstaller always uninstalls; otherwise an existing install means maintenance.
  if (IsUninstaller()) return TStartKind::Uninstall;
  return Installed() ? TStartKind::Maintain : TStartKind::Install;
}

bool TnvApp::ChoiceMode() const {
  for (const auto& [name, rec] : FModules) {
    // This is a plain text search in each raw record, not a RecFlag test, so only the exact form
    // "can_select:1" counts.
    if (rec.find("can_select:1") != std::string::npos) return true;
  }
  return false;
}

std::vector<std::string> TnvApp::ModuleGroups(const std::string& aModule) const {
  std::vector<std::string> groups;
  // Groups come from "<module>_filegroup"; a blank group_id is skipped, and duplicates are kept.
  for (const auto& [k, v] : FConfig.Section(aModule + "_filegroup")) {
    std::string g = Trim(RecField(v, "group_id"));
    if (!g.empty()) groups.push_back(g);
  }
  return groups;
}

std::vector<TModuleInfo> TnvApp::Modules() const {
  std::vector<TModuleInfo> list;
  for (const auto& [name, rec] : FModules) {
    TModuleInfo m;
    m.Name = name;
    m.Title = RecFirstField(rec);
    m.Group = RecField(rec, "item_group");
    m.Desc = RecField(rec, "item_desc");
    m.CanSelect = RecFlag(rec, "can_select");
    m.Selected = RecFlag(rec, "setup");
    for (const auto& [n, v] : FSaved) {
      // When a name is saved twice, the last saved record decides Installed.
      if (SameText(n, name)) m.Installed = RecFlag(v, "setup");
    }
    for (const std::string& g : ModuleGroups(name)) {
      // Size adds up the "filesize" of each of the module's groups; a missing or non-numeric size
      // counts as 0.
      m.Size += StrToInt64Def(RecField(FConfig.Read("file_group", g), "filesize"), 0);
    }
    list.push_back(m);
  }
  return list;
}

void TnvApp::SetModuleSelected(const std::string& aName, bool aSelected) {
  for (auto& [name, rec] : FModules) {
    // Every case-insensitive match is updated, and an unknown name changes nothing.
    if (SameText(name, aName)) rec = RecSetField(rec, "setup", aSelected ? "1" : "0");
  }
}

std::vector<std::string> TnvApp::SelectedGroups() const {
  std::vector<std::string> groups;
  for (const auto& [name, rec] : FModules) {
    if (!RecFlag(rec, "setup")) continue;
    for (const std::string& g : ModuleGroups(name)) {
      bool seen = false;
      // Groups are deduplicated case-insensitively and keep the order in which they were first
      // seen.
      for (const std::string& h : groups) seen = seen || SameText(h, g);
      if (!seen) groups.push_back(g);
    }
  }
  return groups;
}

// ---------------------------------------------------------------------------------------------------
// Paths

std::string TnvApp::ResolveProduct(const std::string& aText) const {
  std::string s = aText;
  // Replacements run in this order, so a placeholder that appears inside an earlier value is
  // replaced as well.
  s = ReplaceText(s, "<app_guid>", FMain.AppGuid);
  s = ReplaceText(s, "<app_name>", FMain.AppName);
  s = ReplaceText(s, "<app_title>", FMain.AppTitle);
  s = ReplaceText(s, "<app_version>", FMain.AppVersion);
  s = ReplaceText(s, "<app_company>", FMain.AppCompany);
  s = ReplaceText(s, "<app_homepage>", FMain.AppHomepage);
  return s;
}

std::string TnvApp::ResolvePath(const std::string& aText, bool aFolder) const {
  std::string s = aText;
  // "<updata_path>" is empty unless Install chose update mode, and both program placeholders map
  // to the same folder.
  s = ReplaceText(s, "<updata_path>", FUpdataPath);
  s = ReplaceText(s, "<app_path>", FInstallPath);
  s = ReplaceText(s, "<sys_path>", FPlaces.SysPath);
  s = ReplaceText(s, "<win_path>", FPlaces.WinPath);
  s = ReplaceText(s, "<program_path>", FPlaces.ProgramPath);
  s = ReplaceText(s, "<program64_path>", FPlaces.ProgramPath);
  s = ReplaceText(s, "<desktop_path>", FPlaces.DesktopPath);
  s = ReplaceText(s, "<start_menu_path>", FPlaces.StartMenuPath);
  s = ReplaceAll(s, "\\", "/");
  while (s.find("//") != std::string::npos) s = ReplaceAll(s, "//", "/");
  // Programs here have no extension, so only a folder gets the trailing separator.
  if (aFolder) s = WithSlash(s);
  return s;
}

std::string TnvApp::ResolveValue(const std::string& aText) const {
  std::string s = ResolveProduct(aText);
  // Only a value that names a place is read as a path; others (addresses) keep their separators.
  const std::string lower = LowerCase(s);
  // The placeholders are matched against the lowered text, because ResolvePath replaces them
  // case-insensitively; one match is enough, since ResolvePath then replaces all of them.
  for (const char* p : {"<app_path>", "<updata_path>", "<sys_path>", "<win_path>", "<program_path>", "<program64_path>",
                        "<desktop_path>", "<start_menu_path>"}) {
    if (lower.find(p) != std::string::npos) return ResolvePath(s, false);
  }
  return s;
}

// ---------------------------------------------------------------------------------------------------
// Archives

bool TnvApp::OpenArchive(TArchiveSlot& aSlot, int aWaitChecks, std::string& aErro) {
  // An opened slot stays open, so later calls return at once.
  if (aSlot.Opened) return true;
  const std::string failed =
      FLang.Text("IDS_OUTPUT,IDS_INSTALL,IDS_PACKAGE,IDS_FIALED") + "," + FLang.Text("IDS_PLEASERETRY") + "...";
  // The extraction thread may still be writing it.
  for (int i = 0; i < aWaitChecks && !FileExists(aSlot.File); ++i) {
    if (aSlot.State && *aSlot.State == 3) break;
    FView->Wait(100);
  }
  if (!FileExists(aSlot.File)) {
    aErro = failed;
    return false;
  }
  ShowStatus(FLang.Text("IDS_READ,IDS_INSTALL,IDS_PACKAGE") + "," + FLang.Text("IDS_PLEASEWAITING") + "...", 300);
  std::string erro;
  // Up to 11 open attempts are made, 300 ms apart, to ride out a file that is still being
  // finished.
  for (int attempt = 0; attempt < 11 && !aSlot.Opened; ++attempt) {
    if (attempt > 0) FView->Wait(300);
    aSlot.Opened = aSlot.Zip.Open(aSlot.File, erro);
    // An archive refused for its content does not get better by trying again.
    if (!aSlot.Opened && erro.find("拒绝") != std::string::npos) break;
  }
  if (!aSlot.Opened) {
    // An error text containing "拒绝" also sets FRefused, so the caller can tell a refusal from a
    // plain failure.
    if (erro.find("拒绝") != std::string::npos) FRefused = true;
    aErro = erro;
    SetupLog("打开压缩包出错：" + erro);
    return false;
  }
  const std::string cfg = aSlot.File + ".cfg";
  // The index sits beside the archive as "<archive>.cfg" and is saved from its resource only once;
  // if it is missing, that is only logged and the archive still counts as opened.
  if (!FileExists(cfg) && !SaveResource(aSlot.IndexResource, cfg, erro))
    SetupLog("读取压缩包配置GetRCData(" + LowerCase(aSlot.IndexResource) + ")出错:" + erro);
  if (FileExists(cfg)) aSlot.Zip.LoadIndex(cfg, erro);
  return true;
}

bool TnvApp::ExtractPackFile(const std::string& aSource, std::string& aErro, bool aQuick, const std::string& aPrefix,
                             std::string& aTarget) {
  return ExtractFrom(*FPack, true, aSource, aErro, aQuick, aPrefix, aTarget);
}

bool TnvApp::ExtractAppFile(const std::string& aSource, std::string& aErro, bool aQuick, const std::string& aPrefix,
                            std::string& aTarget) {
  return ExtractFrom(*FApp, false, aSource, aErro, aQuick, aPrefix, aTarget);
}

bool TnvApp::ExtractFrom(TArchiveSlot& aSlot, bool aPack, const std::string& aSource, std::string& aErro, bool aQuick,
                         const std::string& aPrefix, std::string& aTarget) {
  std::string erro;
  // The pack file has already been waited for by Install, so 60 checks are enough; the app archive
  // may still be extracting from Init, so it gets 600.
  if (!OpenArchive(aSlot, aPack ? 60 : 600, erro)) {
    aErro = FLang.Text("IDS_READ,IDS_INSTALL,IDS_PACKAGE,IDS_FIALED") + "：" + erro;
    return false;
  }
  const std::string entry = aSlot.Zip.EntryNameFor(aSource, aSlot.Folder, aSlot.OtherFolder);
  const std::string fileName = BaseName(entry.empty() ? aSource : entry);
  // A quick read gets one attempt; a normal read gets three, 300 ms apart.
  const int attempts = aQuick ? 1 : 3;
  const int pause = aQuick ? 1 : 300;
  std::string data;
  bool read = false;
  if (!entry.empty() && aSlot.Zip.Entry(entry)) {
    for (int i = 0; i < attempts && !read; ++i) {
      if (i > 0) FView->Wait(pause);
      read = aSlot.Zip.ReadEntry(entry, data, erro);
    }
    if (!read) {
      aErro = aPrefix + FLang.Text("IDS_FILE") + entry + FLang.Text("IDS_OUTPUT,IDS_FIALED") + "：" + erro + "," +
              FLang.Text("IDS_PLEASERETRY");
      return false;
    }
  } else {
    aErro = aPrefix + FLang.Text("IDS_FILE") + fileName + FLang.Text("IDS_OUTPUT,IDS_FIALED") + "1[0]," +
            FLang.Text("IDS_PLEASERETRY") + "...";
    return false;
  }
  std::string why;
  // The name is checked after reading and before anything is written; a rejected name sets
  // FRefused.
  if (!IsSafeEntryName(fileName, why)) {
    FRefused = true;
    aErro = "压缩包文件名不安全（" + why + "）：" + fileName;
    return false;
  }
  // An empty target means the temp folder, and the chosen path is handed back through aTarget,
  // which InstallGroup uses as its temporary file.
  if (aTarget.empty()) aTarget = FTempPath + fileName;
  const std::string dir = fs::path(aTarget).parent_path().string();
  if (!ForceDirectories(dir)) {
    aErro = aPrefix + FLang.Text("IDS_FILE") + fileName + FLang.Text("IDS_CREATE,IDS_FOLDER,IDS_FIALED") + "：" + dir +
            "," + FLang.Text("IDS_PLEASERETRY") + "...";
    return false;
  }
  if (!platform::WriteFileAtomic(aTarget, data, erro)) {
    aErro = aPrefix + FLang.Text("IDS_FILE") + fileName + FLang.Text("IDS_OUTPUT,IDS_SAVE,IDS_FIALED") + "1：" + erro +
            "," + FLang.Text("IDS_PLEASERETRY");
    return false;
  }
  const TArchiveEntry* info = aSlot.Zip.Entry(entry);
  // Installed files never let the group or others write them.
  ::chmod(aTarget.c_str(), info && info->Mode ? (info->Mode & 0755) : 0644);
  // Only pack files carry an index record with a write time to apply.
  if (!aPack) return true;
  std::string record;
  aSlot.Zip.IndexRecord(aSource, record);
  int64_t when = 0;
  bool parsed = ParseFileTime(RecField(record, "lastwritetime"), when);
  for (int i = 2; i <= 3 && !parsed; ++i) {
    SetupLog("提取安装文件时，提取文件时间" + std::to_string(i) + "：" + RecField(record, "lastwritetime") +
             "，文件：" + aSource);
    parsed = ParseFileTime(RecField(record, "lastwritetime"), when);
  }
  // An unparsable write time counts as a failed extraction: the written file is deleted and the
  // caller gets an error.
  if (!parsed) {
    SetupLog("提取安装文件时，提取文件时间失败：" + RecField(record, "lastwritetime") + "，文件：" + aSource);
    std::remove(aTarget.c_str());
    aErro = aPrefix + FLang.Text("IDS_FILE") + fileName + FLang.Text("IDS_OUTPUT,IDS_SAVE,IDS_FIALED") + "3," +
            FLang.Text("IDS_PLEASERETRY") + "...";
    return false;
  }
  // A time at or before the Unix epoch keeps the file but leaves its modification time unchanged.
  if (when <= 0) {
    SetupLog("提取安装文件时，未能修改文件时间，时间数据有误，文件：" + aTarget + "，时间：" +
             RecField(record, "lastwritetime"));
    return true;
  }
  bool stamped = false;
  // Stamping is tried up to four times, and a failure is only logged.
  for (int i = 0; i < 4 && !stamped; ++i) stamped = SetFileMTime(aTarget, when);
  if (!stamped)
    SetupLog("提取安装文件时，修改文件时间出错：" + std::string(std::strerror(errno)) + "，文件：" + aTarget +
             "，时间：" + RecField(record, "lastwritetime"));
  return true;
}

bool TnvApp::WaitForPack(std::string& aErro) {
  // About 36 minutes at most, as long as a window would wait.
  const int passes = 3600;
  // In an interactive run each pass waits 300 ms plus ShowStatus's own 300-ms pause, so 3600
  // passes take 2160 s. In an unattended run 108000 passes of 20 ms also take 2160 s, and status
  // is shown every 30 passes.
  const int sleepMs = FOptions.Interactive ? 300 : 20;
  const int factor = FOptions.Interactive ? 1 : 30;
  int dots = 0;
  for (int i = 0; i < passes * factor; ++i) {
    FView->Wait(sleepMs);
    // Any value above 1 ends the wait, including the thread's failure value 3; the OpenArchive
    // that follows then finds no archive and fails.
    if (FPackState > 1) {
      ShowStatus(FLang.Text("IDS_INSTALL,IDS_PACKAGE,IDS_OUTPUT,IDS_SUCCESS") + ".", 300);
      return true;
    }
    if (i % factor == 0) {
      ShowStatus(FLang.Text("IDS_OUTPUTING,IDS_INSTALL,IDS_PACKAGE") + "," + FLang.Text("IDS_PLEASEWAITING") +
                     std::string(static_cast<size_t>(dots), '.'),
                 300);
      // The trailing dots cycle from 0 to 6.
      dots = dots >= 6 ? 0 : dots + 1;
    }
  }
  aErro = FLang.Text("IDS_OUTPUT,IDS_INSTALL,IDS_PACKAGE,IDS_FIALED") + "," + FLang.Text("IDS_PLEASERETRY") + "...";
  return false;
}

// ---------------------------------------------------------------------------------------------------
// Install

bool TnvApp::ShouldWrite(const std::string& aRecord, const std::string& aTarget, int aTries) const {
  bool exists = false;
  // Existence is checked up to aTries times, 30 ms apart.
  for (int i = 0; i < aTries && !exists; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    exists = FileExists(aTarget);
  }
  if (!exists) return true;
  // "1" always overwrites, and "2" overwrites only when the packed time is newer than the file on
  // disk. Any other value, or an unparsable time, keeps the existing file.
  const std::string replace = Trim(RecField(aRecord, "tag_replace"));
  if (replace == "1") return true;
  if (replace != "2") return false;
  int64_t when = 0;
  if (!ParseFileTime(RecField(aRecord, "lastwritetime"), when)) return false;
  return when > FileMTime(aTarget);
}

bool TnvApp::InstallGroup(const std::string& aGroup, const std::string& aWord, int aMode, std::string& aErro) {
  const std::string groupRec = FConfig.Read("file_group", aGroup);
  const std::string groupName = RecField(groupRec, "group_name");
  const std::string title = RecField(groupRec, "group_title");
  for (const auto& [key, rec] : FConfig.Section(aGroup + "_files")) {
    // Update mode installs only files tagged "tag_updata".
    if (FUpdateMode && !RecFlag(rec, "tag_updata")) continue;
    const std::string src = RecFirstField(key);
    std::string name = RecField(rec, "dst_filename");
    // A missing or blank destination name falls back to the source's base name.
    if (!RecHasField(rec, "dst_filename") || Trim(name).empty()) name = BaseName(src);
    std::string why;
    // For example, dst_path "<app_path>bin" and name "tool" give "/opt/app/bin/tool".
    const std::string target = ResolvePath(RecField(rec, "dst_path"), true) + ReplaceAll(name, "\\", "/");
    // The first target outside the install folder stops the whole install; files already placed by
    // earlier entries stay.
    if (!IsSafeEntryName(name, why) || !IsInsideFolder(target, FInstallPath)) {
      FRefused = true;
      aErro = aWord + title + "：目标文件不在安装目录内，拒绝安装：" + target;
      SetupLog(aErro);
      return false;
    }
    const std::string rel = RelativeTo(target, FInstallPath);
    // File actions for this target run at stage 2 before it is written and at stage 3 after.
    RunFileActions(aMode, groupName, target, 2);
    ShowStatus(aWord + title + FLang.Text("IDS_FILE") + "：" + rel + "...", 0);
    std::string temp;
    std::string erro;
    // An empty temp makes ExtractFrom write into the temp folder and report the path it used.
    if (!ExtractPackFile(src, erro, false, aWord + title, temp)) {
      ShowStatus(erro, 0);
      SetupLog(aWord + title + "提取文件：" + src + "，失败：" + erro);
      aErro = erro;
      return false;
    }
    if (ShouldWrite(rec, target, 1)) {
      if (platform::IsProgramFile(target) && IsProcessRunning(target)) {
        // Only the first matching process is ended, and only when the user agrees.
        if (FView->Ask(FLang.Text("IDS_DAILOG_QUERY"), FLang.Fmt("IDS_MSG_INSTALL_EXE_FILE_ISRUNING", target), true)) {
          auto pids = FindProcesses(target);
          if (!pids.empty()) EndProcess(pids.front());
        }
      }
      // MakeDirs also records in FCreatedDirs each folder it creates inside the install folder.
      MakeDirs(fs::path(target).parent_path().string());
      // A rename replaces the file whole (a running program keeps its old image).
      bool ok = std::rename(temp.c_str(), target.c_str()) == 0;
      // When rename fails, the file is copied instead, and the temp file's mode (masked to 0755)
      // and modification time are carried over.
      if (!ok) {
        std::string data;
        ok = platform::ReadWholeFile(temp, data) && platform::WriteFileAtomic(target, data, erro);
        if (ok) {
          struct stat st {};
          if (::stat(temp.c_str(), &st) == 0) {
            ::chmod(target.c_str(), st.st_mode & 0755);
            SetFileMTime(target, st.st_mtime);
          }
        }
      }
      if (ok) {
        ShowStatus(aWord + title + FLang.Text("IDS_FILE") + "：" + rel, 0);
        InstallLog(aWord + title, aWord + FLang.Text("IDS_FILE,IDS_SUCCESS") + "：" + rel);
        // Only files tagged "tag_uninstall" enter FWritten, stored relative to the install folder;
        // Uninstall later deletes only files on that list.
        if (RecFlag(rec, "tag_uninstall")) FWritten.insert(rel);
      } else {
        ShowStatus(aWord + title + FLang.Text("IDS_FILE") + FLang.Text("IDS_FIALED") + "：" + rel, 0);
        SetupLog(aWord + title + "安装文件失败！临时文件：" + temp + "，目标文件：" + target);
      }
    }
    // The temp file is deleted whether or not the target was written, with up to three attempts.
    for (int i = 0; i < 3 && FileExists(temp); ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(30));
      std::remove(temp.c_str());
    }
    RunFileActions(aMode, groupName, target, 3);
    // Progress counts every entry, including the ones ShouldWrite skipped, so it matches the
    // totals summed in Install and Uninstall.
    FView->SetProgress(++FProgress, FProgressMax);
    if (FMain.AppInstalFileSleeptime > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(FMain.AppInstalFileSleeptime));
  }
  return true;
}

bool TnvApp::Install(std::string& aErro, int aMode) {
  FRefused = false;
  FWritten.clear();
  const std::string word = FLang.Text(aMode == rmChange   ? "IDS_CHANGE"
                                      : aMode == rmRepair ? "IDS_REPAIR"
                                                          : "IDS_INSTALL");
  if (aMode == rmRepair) {
    // A repair reinstalls what is installed.
    for (auto& [name, rec] : FModules) {
      bool installed = false;
      for (const auto& [n, v] : FSaved) installed = installed || (SameText(n, name) && RecFlag(v, "setup"));
      rec = RecSetField(rec, "setup", installed ? "1" : "0");
    }
  }
  // These checks come before anything is written, and CheckInstallFolder relies on the non-empty
  // path to cut its last character.
  if (FInstallPath.empty()) {
    aErro = FLang.Text("IDS_MSG_INSTALLPATHCANNOTNULL");
    return false;
  }
  if (!IsValidUtf8(FInstallPath)) {
    FRefused = true;
    aErro = "安装目录名不是有效的UTF-8文本，拒绝安装";
    return false;
  }
  if (IsProtectedFolder(FInstallPath, FPlaces)) {
    FRefused = true;
    aErro = "安装目录不能是系统文件夹或主目录：" + FInstallPath;
    return false;
  }
  if (!CheckInstallFolder(aMode, aErro) || !CheckConfigTargets(aErro)) {
    SetupLog(aErro);
    return false;
  }
  // When this run creates the install folder itself, MakeDirs records it as ".", which SelfDelete
  // later reads as leave to remove the whole folder.
  if (!MakeDirs(FInstallPath) || !MakeDirs(FTempPath)) {
    aErro = FLang.Text("IDS_MSG_INSTALLPATHCANNOTACCESS") + "\n" + FInstallPath;
    return false;
  }
  {
    // Marked as this product's folder at once, with the folders made for it: a retry after a failed
    // install is not refused, and a deep uninstall knows what it may remove.
    platform::TIniFile dat(UninstallDatFile());
    // The GUID is written only when none is stored, so an existing record keeps its own.
    if (Trim(dat.ReadString("Uninstall", "ProductGuid", "")).empty())
      dat.WriteString("Uninstall", "ProductGuid", FMain.AppGuid);
    std::set<std::string> dirs = ReadListed("Dirs");
    dirs.insert(FCreatedDirs.begin(), FCreatedDirs.end());
    std::string erro;
    if (!WriteListed("Dirs", dirs, erro)) SetupLog("写入卸载信息失败：" + erro);
  }
  FProgress = 0;
  FProgressMax = 0;
  FView->SetProgress(0, 0);
  ShowStatus(FLang.Text("IDS_OUTPUTING,IDS_INSTALL,IDS_PACKAGE") + "," + FLang.Text("IDS_PLEASEWAITING"), 300);
  if (!FPack->Opened) {
    // The state is reset first so that WaitForPack cannot act on a value left by an earlier run.
    // An archive already in this run's cache is marked finished at once.
    FPackState = -1;
    if (!FileExists(FPack->File))
      FThreads.push_back(std::make_unique<TZipThread>(FPayload, "SOFT_PACK_FILES", FPack->File, FPackState, *this));
    else
      FPackState = 2;
    if (!WaitForPack(aErro)) return false;
    if (!OpenArchive(*FPack, 60, aErro)) return false;
  }

  FUpdateMode = false;
  // Update mode needs the configuration value "1", a configured main program that is running, and
  // the user's consent; it skips the framework check and the start actions, and it filters groups
  // and files.
  if (FMain.AppUpdataModel == "1" && !FMain.AppMainSvrFileName.empty()) {
    const std::string mainSvr = ResolvePath(FMain.AppMainSvrFileName, false);
    if (IsProcessRunning(mainSvr) &&
        FView->Ask(FLang.Text("IDS_DAILOG_QUERY"), FLang.Text("IDS_ISUSEUPDATAMODEL"), false)) {
      FUpdateMode = true;
      FUpdataPath = ResolvePath(FMain.AppUpdataPath, true);
    }
  }
  if (!FUpdateMode && (FMain.AppDotNetVer == "35" || FMain.AppDotNetVer == "40")) {
    ShowStatus(FLang.Text("IDS_CHECKING") + ".NetFarmework...", 300);
    if (!CheckDotNetFramework(aErro)) return false;
  }
  if (!FUpdateMode) {
    ShowStatus(
        FLang.Text("IDS_RUNNING") + word + FLang.Text("IDS_TASK") + "," + FLang.Text("IDS_PLEASEWAITING") + "...", 300);
    if (!RunStartActions(aMode, aErro)) return false;
  }
  std::vector<std::string> groups;
  for (const std::string& g : SelectedGroups()) {
    // Groups missing from "file_group" are skipped, and the progress total is the number of file
    // entries in the kept groups.
    if (!FConfig.HasKey("file_group", g)) continue;
    if (FUpdateMode && !RecFlag(FConfig.Read("file_group", g), "group_updata")) continue;
    groups.push_back(g);
    FProgressMax += static_cast<int>(FConfig.Section(g + "_files").size());
  }
  FView->SetProgress(0, FProgressMax);
  for (const std::string& g : groups) {
    // The install stops at the first group that fails.
    if (!InstallGroup(g, word, aMode, aErro)) return false;
  }
  if (!FUpdateMode && FMain.AppMsyhfont == "1") {
    ShowStatus(FLang.Text("IDS_INSTALLING,IDS_FONT") + "," + FLang.Text("IDS_PLEASEWAITING") + "...", 300);
    // Fonts already present in the fonts folder or the install folder are skipped; the others are
    // extracted from the app archive into the cache. Font failures are logged but never fail the
    // install.
    for (const std::string& font : {FMain.AppMsyhfontFile, FMain.AppMsyhfontBdFile}) {
      if (font.empty()) continue;
      const std::string name = BaseName(font);
      if (FileExists(FPlaces.FontsPath + name) || FileExists(FInstallPath + name)) continue;
      std::string target = FCacheDir + name;
      std::string erro;
      if (!FileExists(target) && !ExtractAppFile(font, erro, false, "", target)) {
        SetupLog("安装字体出错：" + erro);
        continue;
      }
      if (!InstallFontFile(target, FPlaces.FontsPath, erro)) SetupLog("安装字体出错：" + erro);
    }
  }
  if (!FUpdateMode) {
    if (FMain.AppUninstExeFile.empty()) {
      SetupLog("安装包没有卸载程序（AppUninstExeFile）");
    } else {
      std::string target = FInstallPath + kUninstallerName;
      // The uninstaller comes from the pack archive, is written into the install folder and is
      // made executable; if it cannot be written, the install fails.
      if (!ExtractPackFile(FMain.AppUninstExeFile, aErro, false, word, target)) return false;
      ::chmod(target.c_str(), 0755);
    }
  }
  // The record is written after all files, so FWritten holds every file this run placed.
  if (!WriteUninstallEntry(aErro)) return false;
  for (const auto& [name, rec] : FModules) {
    if (!RecFlag(rec, "setup")) continue;
    CreateShortcuts(name);
  }
  // An empty module name selects the product-wide shortcut sections.
  CreateShortcuts("");
  std::error_code ec;
  fs::remove(FTempPath, ec);  // only when empty
  FInstalledPath = FInstallPath;
  ShowStatus(FLang.Text("IDS_APP,IDS_INSTALL,IDS_SUCCESS") + ".", 0);
  SetupLog(word + "完成：" + FInstallPath);
  return true;
}

// ---------------------------------------------------------------------------------------------------
// Uninstall entry and Uninstall.dat

std::set<std::string> TnvApp::ReadListed(const std::string& aSection) const {
  std::set<std::string> items;
  platform::TIniFile dat(UninstallDatFile());
  for (const auto& [k, v] : dat.ReadSectionValues(aSection)) {
    // Keys are ignored and empty values dropped, and the set sorts and merges duplicates.
    if (!v.empty()) items.insert(v);
  }
  return items;
}

bool TnvApp::WriteListed(const std::string& aSection, const std::set<std::string>& aItems, std::string& aErro) {
  platform::TIniFile dat(UninstallDatFile());
  // The section is erased first, so an empty set leaves no section at all.
  if (!dat.EraseSection(aSection)) {
    aErro = dat.LastError();
    return false;
  }
  if (aItems.empty()) return true;
  std::string text;
  platform::ReadWholeFile(UninstallDatFile(), text);
  // A missing final newline is added so the new header starts its own line.
  if (!text.empty() && text.back() != '\n') text += "\n";
  text += "[" + aSection + "]\n";
  int n = 0;
  // Items are numbered in set order: {"a","b"} becomes "Item1=a" and "Item2=b".
  for (const std::string& item : aItems) text += "Item" + std::to_string(++n) + "=" + NoLineBreaks(item) + "\n";
  return platform::WriteFileAtomic(UninstallDatFile(), text, aErro);
}

void TnvApp::AddListed(const std::string& aSection, const std::string& aItem) {
  // Finish actions run after the uninstall record was written: they add to it at once.
  if (FileExists(UninstallDatFile())) {
    std::set<std::string> items = ReadListed(aSection);
    items.insert(aItem);
    std::string erro;
    if (!WriteListed(aSection, items, erro)) SetupLog("写入卸载信息失败：" + erro);
  } else {
    FAdded.insert(aItem);
  }
}

bool TnvApp::WriteUninstallEntry(std::string& aErro) {
  const std::string key = std::string(kUninstallKey) + "{" + FMain.AppGuid + "}";
  platform::TRegistry reg(platform::THive::LocalMachine);
  const bool regOk = reg.OpenKey(key, true);
  // A registry failure is only logged; every value still goes into the record file.
  if (!regOk) SetupLog("保存注册表安装信息时，打开注册表键失败：" + key);
  platform::TIniFile dat(UninstallDatFile());
  auto str = [&](const std::string& aName, const std::string& aValue) {
    if (regOk) reg.WriteString(aName, aValue);
    dat.WriteString("Uninstall", aName, NoLineBreaks(aValue));
  };
  auto num = [&](const std::string& aName, uint32_t aValue) {
    if (regOk) reg.WriteInteger(aName, aValue);
    dat.WriteString("Uninstall", aName, std::to_string(aValue));
  };
  const std::string uninstaller = FInstallPath + kUninstallerName;
  str("ProductGuid", FMain.AppGuid);
  str("DisplayIcon", uninstaller);
  str("DisplayName", FMain.AppTitle);
  str("DisplayVersion", FMain.AppVersion);
  str("Publisher", FMain.AppCompany);
  std::string existing;
  // Owner values are written only when neither the registry nor the record has one.
  const bool hasOwner = (regOk && reg.ReadString("RegOwner", existing) && !existing.empty()) ||
                        !dat.ReadString("Uninstall", "RegOwner", "").empty();
  if (!hasOwner) {
    str("RegCompany", "Microsoft");
    str("RegOwner", "Microsoft");
  }
  str("URLInfoAbout", FMain.AppHomepage);
  num("Version", 17432576);
  num("MajorVersion", static_cast<uint32_t>(FMain.MajorVersion()));
  num("MinorVersion", static_cast<uint32_t>(FMain.MinorVersion()));
  num("NoRepair", 1);
  num("Language", 2052);
  str("InstallDate", FormatDateTime("yyyyMMdd", Now()));
  str("InstallLocation", FInstallPath);
  str("InstallSource", FExeFile);
  // The full module list with its current "setup" flags is stored, and FSaved is set to the same
  // list so a later Uninstall in this run sees it.
  str("InstallItems", CommaTextEncode(FModules));
  str("UninstallString", uninstaller);
  FSaved = FModules;
  // What this install wrote and may remove again.
  std::set<std::string> files = ReadListed("Files");
  files.insert(FWritten.begin(), FWritten.end());
  std::set<std::string> added = ReadListed("Added");
  added.insert(FAdded.begin(), FAdded.end());
  std::set<std::string> dirs = ReadListed("Dirs");
  dirs.insert(FCreatedDirs.begin(), FCreatedDirs.end());
  FCreatedDirs = dirs;
  if (!WriteListed("Files", files, aErro) || !WriteListed("Added", added, aErro) || !WriteListed("Dirs", dirs, aErro)) {
    aErro = "写入卸载信息失败：" + aErro;
    return false;
  }
  // The pending sets are cleared only after all three lists were written.
  FWritten.clear();
  FAdded.clear();
  return true;
}

// ---------------------------------------------------------------------------------------------------
// Shortcuts

std::string TnvApp::StartMenuFolder() const {
  return FPlaces.StartMenuPath + DesktopFileName(FMain.AppTitle) + "/";
}

std::string TnvApp::ShortcutTarget(const std::string& aKey, bool& aIsUrl) const {
  std::string target = Trim(aKey);
  if (!target.empty() && target.back() == ';') target.pop_back();
  aIsUrl = target.find("ttp://") != std::string::npos || target.find("ttps://") != std::string::npos;
  // An address only gets product placeholders, because ResolvePath would collapse its "//".
  if (aIsUrl) return ResolveProduct(target);
  return ResolvePath(target, false);
}

void TnvApp::CreateShortcuts(const std::string& aModule) {
  const std::string title = aModule.empty() ? FMain.AppTitle : aModule;
  for (int kind = 0; kind < 2; ++kind) {
    const bool desktop = kind == 0;
    ShowStatus(title + FLang.Text(desktop ? "IDS_CREATEDESKTOPICON" : "IDS_CREATESTARTMENU") + "...", 0);
    // The status line is shown even when that kind of shortcut is turned off.
    if (desktop ? !FDesktop : !FStartMenu) continue;
    for (const auto& [key, rec] : FConfig.Section(aModule + (desktop ? "_desktop" : "_startmenu"))) {
      bool isUrl = false;
      const std::string target = ShortcutTarget(key, isUrl);
      // A file shortcut whose target does not exist is skipped silently.
      if (!isUrl && !FileExists(target)) continue;
      const std::string name = ResolveProduct(RecFirstField(rec));
      if (Trim(name).empty()) continue;
      std::string icon = RecField(rec, "icon_file");
      // Without an icon, a file shortcut uses its target and an address gets none.
      icon = RecHasField(rec, "icon_file") && !Trim(icon).empty() ? ResolvePath(icon, false) : (isUrl ? "" : target);
      const std::string folder = desktop ? FPlaces.DesktopPath : StartMenuFolder();
      const std::string file = folder + DesktopFileName(name) + ".desktop";
      std::string erro;
      if (!WriteDesktopEntry(file, name, ResolveProduct(RecField(rec, "desc")), target, "", icon, isUrl, erro))
        SetupLog("创建快捷方式失败：" + file + "，" + erro);
    }
  }
}

void TnvApp::DeleteShortcuts(const std::string& aModule) {
  const std::string title = aModule.empty() ? FMain.AppTitle : aModule;
  for (int kind = 0; kind < 2; ++kind) {
    const bool desktop = kind == 0;
    ShowStatus(title + FLang.Text(desktop ? "IDS_DELETEDESKTOPICON" : "IDS_DELETESTARTMENU") + "...", 0);
    // Deletion ignores the desktop and start menu switches, so shortcuts made in an earlier run
    // also go.
    for (const auto& [key, rec] : FConfig.Section(aModule + (desktop ? "_desktop" : "_startmenu"))) {
      const std::string name = ResolveProduct(RecFirstField(rec));
      if (Trim(name).empty()) continue;
      const std::string folder = desktop ? FPlaces.DesktopPath : StartMenuFolder();
      const std::string file = folder + DesktopFileName(name) + ".desktop";
      // Removal is tried up to ten times, 100 ms apart.
      for (int i = 0; i < 10 && FileExists(file); ++i) {
        if (std::remove(file.c_str()) == 0) break;
        FView->Wait(100);
      }
    }
  }
  std::error_code ec;
  // The start menu folder goes only once it is empty, so it stays until the last module's
  // shortcuts are gone.
  if (DirExists(StartMenuFolder()) && fs::is_empty(StartMenuFolder(), ec)) fs::remove(StartMenuFolder(), ec);
}

// ---------------------------------------------------------------------------------------------------
// Configuration values

bool TnvApp::ReadConfigValue(const std::string& aRecord, std::string& aValue) const {
  aValue.clear();
  const std::string type = Trim(RecField(aRecord, "cfg_type"));
  std::string name = RecField(aRecord, "cfg_name");
  // Type "0" reads an INI file inside the install folder and "2" reads the registry; any other
  // type returns false with an empty value.
  if (type == "0") {
    std::string file;
    if (!ConfigFileInside(aRecord, file)) return false;
    platform::TIniFile ini(file);
    aValue = ini.ReadString(RecField(aRecord, "cfg_sect"), name, "");
  } else if (type == "2") {
    const std::string key = ResolveProduct(ResolvePath(RecField(aRecord, "cfg_file"), false));
    const std::string regKey = ReplaceAll(ResolveProduct(RecField(aRecord, "cfg_file")), "/", "\\");
    // The name "default", in any case, selects the key's unnamed value.
    if (SameText(name, "default")) name.clear();
    const platform::THive hive = HiveOf(RecField(aRecord, "cfg_sect"));
    platform::TRegistry reg(hive);
    if (reg.OpenKeyReadOnly(regKey)) reg.ReadString(name, aValue);
    // A value missing under LocalMachine, which is also the fallback root, is looked up under
    // CurrentUser.
    if (aValue.empty() && hive == platform::THive::LocalMachine) {
      platform::TRegistry user(platform::THive::CurrentUser);
      if (user.OpenKeyReadOnly(regKey)) user.ReadString(name, aValue);
    }
    (void)key;
  } else {
    return false;
  }
  if (!aValue.empty() && RecFlag(aRecord, "value_encrypt")) {
    std::string plain;
    // A value that fails to decrypt becomes empty. Even a value not found returns true.
    aValue = DecryptSetupValue(aValue, RecField(aRecord, "value_encrypt_key"), plain) ? plain : "";
  }
  return true;
}

bool TnvApp::WriteConfigValue(const std::string& aRecord, const std::string& aValue, std::string& aErro) {
  const std::string type = Trim(RecField(aRecord, "cfg_type"));
  // Placeholders are resolved before encryption, so the stored cipher text holds the final value.
  std::string value = ResolveValue(aValue);
  if (RecFlag(aRecord, "value_encrypt")) value = EncryptSetupValue(value, RecField(aRecord, "value_encrypt_key"));
  std::string name = RecField(aRecord, "cfg_name");
  if (type == "0") {
    std::string file;
    if (!ConfigFileInside(aRecord, file)) {
      FRefused = true;
      aErro = "配置文件不在安装目录内，拒绝写入：" + file;
      return false;
    }
    // New folders for the file are recorded in FCreatedDirs, just like installed files.
    MakeDirs(fs::path(file).parent_path().string());
    platform::TIniFile ini(file);
    if (!ini.WriteString(RecField(aRecord, "cfg_sect"), name, NoLineBreaks(value))) {
      aErro = ini.LastError();
      return false;
    }
  } else if (type == "2") {
    const std::string regKey = ReplaceAll(ResolveProduct(RecField(aRecord, "cfg_file")), "/", "\\");
    if (SameText(name, "default")) name.clear();
    platform::TRegistry reg(HiveOf(RecField(aRecord, "cfg_sect")));
    if (!reg.OpenKey(regKey, true) || !reg.WriteString(name, value)) {
      aErro = reg.LastError();
      return false;
    }
  }
  return true;
}

std::vector<TConfigInput> TnvApp::ConfigInputs() const {
  std::vector<TConfigInput> inputs;
  std::vector<std::string> modules;
  for (const auto& [name, rec] : FModules) {
    if (RecFlag(rec, "setup")) modules.push_back(name);
  }
  // The empty module name, added last, selects the product-wide "_config" section.
  modules.push_back("");
  for (const std::string& m : modules) {
    for (const auto& [key, rec] : FConfig.Section(m + "_config")) {
      TConfigInput in;
      in.Module = m;
      in.Name = key;
      in.Title = RecField(rec, "cfg_title");
      in.Shown = RecFlag(rec, "cfg_show");
      // A value already stored wins over the default "cfg_value", and either one is then resolved.
      ReadConfigValue(rec, in.Value);
      if (in.Value.empty()) in.Value = RecField(rec, "cfg_value");
      in.Value = ResolveValue(in.Value);
      inputs.push_back(in);
    }
  }
  return inputs;
}

bool TnvApp::WriteConfigValues(const std::map<std::string, std::string>& aInputs, std::string& aErro) {
  for (const auto& [name, value] : aInputs) {
    // Every input is checked before anything is written, so invalid text changes nothing.
    if (!IsValidUtf8(name) || !IsValidUtf8(value)) {
      aErro = "配置值不是有效的UTF-8文本：" + PrintableName(name);
      return false;
    }
  }
  bool ok = true;
  std::vector<std::string> modules;
  for (const auto& [name, rec] : FModules) {
    if (RecFlag(rec, "setup")) modules.push_back(name);
  }
  modules.push_back("");
  for (const std::string& m : modules) {
    for (const auto& [key, rec] : FConfig.Section(m + "_config")) {
      const std::string type = Trim(RecField(rec, "cfg_type"));
      if (type != "0" && type != "2") continue;
      std::string value;
      auto given = aInputs.find(key);
      // A given value is used only for shown inputs; hidden ones are written again from the stored
      // value or the default.
      if (RecFlag(rec, "cfg_show") && given != aInputs.end()) {
        value = given->second;
      } else {
        ReadConfigValue(rec, value);
        if (value.empty()) value = RecField(rec, "cfg_value");
      }
      std::string erro;
      // A failed write does not stop the loop; the result is false, and aErro holds the last
      // failure.
      if (!WriteConfigValue(rec, value, erro)) {
        SetupLog("写入配置失败：" + key + "，" + erro);
        aErro = "写入配置失败：" + key + "，" + erro;
        ok = false;
      }
    }
  }
  return ok;
}

// ---------------------------------------------------------------------------------------------------
// Uninstall

bool TnvApp::ConfigFileInside(const std::string& aRecord, std::string& aFile) const {
  // The path is resolved before the product placeholders, and an empty install folder never
  // contains anything.
  aFile = ResolveProduct(ResolvePath(RecField(aRecord, "cfg_file"), false));
  return !FInstallPath.empty() && IsInsideFolder(aFile, FInstallPath);
}

bool TnvApp::CheckConfigTargets(std::string& aErro) {
  std::vector<std::string> modules;
  for (const auto& [name, rec] : FModules) {
    if (RecFlag(rec, "setup")) modules.push_back(name);
  }
  modules.push_back("");
  for (const std::string& m : modules) {
    for (const auto& [key, rec] : FConfig.Section(m + "_config")) {
      // Only INI targets (type "0") are checked, because registry values have no folder.
      if (Trim(RecField(rec, "cfg_type")) != "0") continue;
      std::string file;
      if (!ConfigFileInside(rec, file)) {
        FRefused = true;
        aErro = "配置文件不在安装目录内，拒绝安装：" + file;
        return false;
      }
    }
  }
  return true;
}

bool TnvApp::CheckInstallFolder(int aMode, std::string& aErro) {
  (void)aMode;
  // FInstallPath must be non-empty and end in "/"; Install checks that before calling.
  const std::string dir = FInstallPath.substr(0, FInstallPath.size() - 1);
  struct stat st {};
  // A folder that does not exist yet passes, since this install will create it.
  if (::lstat(dir.c_str(), &st) != 0) return true;  // this install creates it
  if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) {
    FRefused = true;
    aErro = "安装目录是链接或不是文件夹，拒绝安装：" + dir;
    return false;
  }
  // A folder of an earlier install of this product is ours.
  if (FileExists(UninstallDatFile())) {
    platform::TIniFile dat(UninstallDatFile());
    if (SameText(Trim(dat.ReadString("Uninstall", "ProductGuid", "")), FMain.AppGuid)) return true;
  }
  std::error_code ec;
  // An empty folder passes, but an error while listing it does not.
  if (fs::is_empty(dir, ec) && !ec) return true;
  if (FOptions.IntoExistingDir) {
    SetupLog("安装到已有文件的目录（其中原有的文件卸载时保留）：" + dir);
    return true;
  }
  FRefused = true;
  aErro =
      "安装目录已存在并且有其他文件，拒绝安装（卸载时不能分清哪些文件属于本软件）：" + dir + "，请选择新的或空的目录";
  return false;
}

bool TnvApp::MakeDirs(const std::string& aDir) {
  std::vector<std::string> missing;
  // The loop climbs from aDir until the first part that exists, using lstat so a dangling link
  // counts as existing. For example, with install "/opt/app/" and an existing "/opt",
  // "/opt/app/a/b" gives "/opt/app/a/b", "/opt/app/a" and "/opt/app".
  for (fs::path p = fs::path(aDir).lexically_normal(); !p.empty() && p != p.parent_path(); p = p.parent_path()) {
    // "/opt/app/" has no file name, so its parent "/opt/app" is looked at next.
    if (!p.has_filename()) continue;
    struct stat st {};
    if (::lstat(p.c_str(), &st) == 0) break;
    missing.push_back(p.string());
  }
  const bool ok = ForceDirectories(aDir);
  const std::string root = FInstallPath.substr(0, FInstallPath.size() - 1);
  for (const std::string& d : missing) {
    // Only folders that now exist are recorded: the install folder as ".", and those inside it
    // relative to it, so the example gives ".", "a/b" and "a".
    if (!DirExists(d)) continue;
    if (d == root)
      FCreatedDirs.insert(".");
    else if (IsInsideFolder(d, FInstallPath))
      FCreatedDirs.insert(RelativeTo(d, FInstallPath));
  }
  return ok;
}

bool TnvApp::CheckUninstallFolder(std::string& aErro) {
  // The folder must be absolute before the link, protected-folder and record checks.
  if (FInstallPath.empty() || FInstallPath[0] != '/') {
    aErro = "没有找到安装目录，不能卸载";
    return false;
  }
  struct stat st {};
  if (::lstat(FInstallPath.substr(0, FInstallPath.size() - 1).c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    FRefused = true;
    aErro = "拒绝卸载：安装目录" + FInstallPath + "是链接";
    return false;
  }
  if (IsProtectedFolder(FInstallPath, FPlaces)) {
    FRefused = true;
    aErro = "拒绝卸载：" + FInstallPath + "是系统文件夹或主目录";
    return false;
  }
  if (!FileExists(UninstallDatFile())) {
    FRefused = true;
    aErro = "拒绝卸载：" + FInstallPath + "中没有" + kUninstallDat;
    return false;
  }
  return true;
}

void TnvApp::RemoveEmptyDirs(const std::string& aDir) {
  fs::path dir(aDir);
  std::error_code ec;
  // The loop climbs while the folder stays inside the install folder, removing each one that holds
  // at most "Thumbs.db"; it stops at the first folder that has other entries or cannot be removed.
  while (IsInsideFolder(dir.string(), FInstallPath) && DirExists(dir.string())) {
    bool empty = true;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
      if (e.path().filename() == "Thumbs.db") continue;
      empty = false;
      break;
    }
    if (!empty) break;
    fs::remove(dir / "Thumbs.db", ec);
    if (!fs::remove(dir, ec)) break;
    dir = dir.parent_path();
  }
}

bool TnvApp::Uninstall(std::string& aErro) {
  FRefused = false;
  ShowStatus(FLang.Text("IDS_READY,IDS_UNINSTALL") + "," + FLang.Text("IDS_PLEASEWAITING") + "...", 0);
  FView->SetProgress(0, 0);
  if (!CheckUninstallFolder(aErro)) {
    SetupLog(aErro);
    return false;
  }
  // Read now: the record goes with the last module.
  FCreatedDirs = ReadListed("Dirs");
  std::set<std::string> listed = ReadListed("Files");
  std::vector<std::string> keep;
  std::vector<std::string> remove;
  std::vector<std::string> removedModules;
  auto has = [](const std::vector<std::string>& aList, const std::string& aItem) {
    for (const auto& s : aList) {
      if (SameText(s, aItem)) return true;
    }
    return false;
  };
  // Each module saved as installed sends its groups to "remove" if it is selected now, or else to
  // "keep".
  for (const auto& [name, saved] : FSaved) {
    if (!RecFlag(saved, "setup")) continue;
    bool chosen = false;
    for (const auto& [n, rec] : FModules) chosen = chosen || (SameText(n, name) && RecFlag(rec, "setup"));
    if (chosen) removedModules.push_back(name);
    for (const std::string& g : ModuleGroups(name)) {
      auto& list = chosen ? remove : keep;
      if (!has(list, g)) list.push_back(g);
    }
  }
  std::vector<std::string> groups;
  int count = 0;
  for (const std::string& g : remove) {
    // A group shared with a module that stays is kept, so its files survive.
    if (has(keep, g)) continue;
    groups.push_back(g);
    count += static_cast<int>(FConfig.Section(g + "_files").size());
  }
  FProgress = 0;
  FProgressMax = count;
  FView->SetProgress(0, count);
  if (count > 0) {
    ShowStatus(FLang.Text("IDS_RUNNING,IDS_UNINSTALL,IDS_TASK") + "," + FLang.Text("IDS_PLEASEWAITING") + "...", 0);
    std::string ignored;
    // Errors from the start actions are ignored during an uninstall.
    RunStartActions(rmUninstall, ignored);
  }
  auto removeFile = [&](const std::string& aTarget) {
    const std::string rel = RelativeTo(aTarget, FInstallPath);
    if (!IsInsideFolder(aTarget, FInstallPath)) {
      FRefused = true;
      SetupLog("卸载文件不在安装目录内，拒绝删除：" + aTarget);
      return;
    }
    // Only files on the stored list are deleted; others are kept and logged.
    if (!listed.count(rel)) {
      SetupLog("卸载文件不在卸载清单中，保留：" + aTarget);
      return;
    }
    ShowStatus(FLang.Text("IDS_UNINSTALL") + ":" + rel, 0);
    if (FileExists(aTarget) && platform::IsProgramFile(aTarget) && IsProcessRunning(aTarget)) {
      ShowStatus(FLang.Text("IDS_CHECK,IDS_APP") + BaseName(aTarget) + FLang.Text("IDS_RUNNING") + "," +
                     FLang.Text("IDS_CLOSING") + "...",
                 0);
      for (int pid : FindProcesses(aTarget)) EndProcess(pid);
      FView->Wait(300);
    }
    struct stat st {};
    // An absent file and a deleted file both leave the list, while folders and failed deletions
    // stay on it.
    if (::lstat(aTarget.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && std::remove(aTarget.c_str()) != 0) {
      SetupLog("卸载文件失败：" + aTarget);
      ShowStatus(FLang.Text("IDS_UNINSTALL") + FLang.Text("IDS_FILE") + FLang.Text("IDS_FIALED") + ":" + aTarget, 0);
      return;
    }
    listed.erase(rel);
  };
  for (const std::string& g : groups) {
    ShowStatus(FLang.Text("IDS_UNINSTALL") + RecField(FConfig.Read("file_group", g), "group_title") + "," +
                   FLang.Text("IDS_PLEASEWAITING") + "...",
               0);
    std::string lastDir;
    for (const auto& [key, rawRec] : FConfig.Section(g + "_files")) {
      // Flags and field checks use the lowered record, while names and paths come from the
      // original record to keep their case.
      const std::string rec = LowerCase(rawRec);
      if (RecFlag(rec, "tag_uninstall")) {
        const std::string src = RecFirstField(key);
        std::string name = RecField(rawRec, "dst_filename");
        if (!RecHasField(rec, "dst_filename") || Trim(name).empty()) name = BaseName(src);
        const std::string target = ResolvePath(RecField(rawRec, "dst_path"), true) + ReplaceAll(name, "\\", "/");
        removeFile(target);
        const std::string dir = fs::path(target).parent_path().string();
        // Empty folders are cleared whenever the target folder changes and once more at the end of
        // each group.
        if (!lastDir.empty() && dir != lastDir) RemoveEmptyDirs(lastDir);
        lastDir = dir;
      }
      FView->SetProgress(++FProgress, FProgressMax);
      if (FMain.AppInstalFileSleeptime > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(FMain.AppInstalFileSleeptime));
    }
    if (!lastDir.empty()) RemoveEmptyDirs(lastDir);
  }
  // Removed modules are marked unselected in FSaved, which decides below whether anything of the
  // product is left.
  for (const std::string& m : removedModules) {
    for (auto& [name, saved] : FSaved) {
      if (SameText(name, m)) saved = RecSetField(saved, "setup", "0");
    }
    DeleteShortcuts(m);
  }
  bool anyLeft = false;
  for (const auto& [name, saved] : FSaved) anyLeft = anyLeft || RecFlag(saved, "setup");
  const std::string key = std::string(kUninstallKey) + "{" + FMain.AppGuid + "}";
  if (!anyLeft) {
    // Nothing of the product stays: what the installs wrote and listed goes too, with the start-up
    // entries and services they added and the shortcuts of no module.
    for (const std::string& rel : std::set<std::string>(listed)) {
      removeFile(FInstallPath + rel);
      RemoveEmptyDirs(fs::path(FInstallPath + rel).parent_path().string());
    }
    TServiceControl services(FPlaces);
    for (const std::string& item : ReadListed("Added")) {
      std::string erro;
      if (StartsWith(item, "service:")) {
        // The prefixes "service:" and "autostart:" are 8 and 10 characters long, and an autostart
        // entry is reduced to its base name under the autostart folder.
        services.Remove(item.substr(8), erro);
      } else if (StartsWith(item, "autostart:")) {
        const std::string file = FPlaces.AutostartPath + BaseName(item.substr(10));
        std::remove(file.c_str());
      }
    }
    DeleteShortcuts("");
    platform::TRegistry reg(platform::THive::LocalMachine);
    // InstallLocation is cleared before the key is deleted, so a failed deletion leaves no path to
    // find.
    if (reg.OpenKey(key, false)) reg.WriteString("InstallLocation", "");
    reg.CloseKey();
    reg.DeleteKey(key);
    reg.DeleteKey(std::string(kUninstallKey32) + "{" + FMain.AppGuid + "}");
    std::remove(UninstallDatFile().c_str());
    std::remove((FInstallPath + kInstallLogName).c_str());
    std::error_code ec;
    fs::remove(FTempPath, ec);
    FInstalledPath.clear();
    // What stays (kept configuration, the program's data) still marks the folder as this product's,
    // with the folders the installs made: a later install into it is not refused, and a deep
    // uninstall after it still knows what it may remove.
    bool others = false;
    // Any entry other than the uninstaller counts as something that stays.
    for (const auto& e : fs::directory_iterator(FInstallPath, ec))
      others = others || e.path().filename() != kUninstallerName;
    if (others) {
      platform::TIniFile dat(UninstallDatFile());
      dat.WriteString("Uninstall", "ProductGuid", FMain.AppGuid);
      std::string erro;
      WriteListed("Dirs", FCreatedDirs, erro);
    }
  } else {
    // Some modules remain: the saved items and the rest of the file list are written back, so a
    // later uninstall can find them.
    const std::string items = CommaTextEncode(FSaved);
    platform::TIniFile dat(UninstallDatFile());
    dat.WriteString("Uninstall", "InstallItems", items);
    platform::TRegistry reg(platform::THive::LocalMachine);
    if (reg.OpenKey(key, false))
      reg.WriteString("InstallItems", items);
    else
      SetupLog("保存注册表安装信息时，打开注册表键失败：" + key);
    std::string erro;
    WriteListed("Files", listed, erro);
  }
  // SelfDelete uses this folder for a deep uninstall; it stays empty unless Uninstall reached this
  // point.
  FDeepFolder = FInstallPath;
  ShowStatus(FLang.Text("IDS_UNINSTALL,IDS_SUCCESS") + ".", 0);
  SetupLog("卸载完成：" + FInstallPath);
  return true;
}

bool TnvApp::SelfDelete(bool aDeep, std::string& aErro) {
  const std::string exe = FExeFile;
  // The executable is removed only when it lies inside the install folder.
  const bool removeExe = IsInsideFolder(exe, FInstallPath);
  std::string deep;
  // A deep removal needs a finished Uninstall and a folder that is not protected.
  if (aDeep && !FDeepFolder.empty() && !IsProtectedFolder(FDeepFolder, FPlaces)) {
    if (FCreatedDirs.count(".")) {
      // The installs made the folder: it goes whole (without the final "/", so the script's link
      // test sees a link).
      deep = FDeepFolder.substr(0, FDeepFolder.size() - 1);
    } else {
      // The folder was there before: only the folders the installs made in it go, never a link.
      for (const std::string& rel : FCreatedDirs) {
        const std::string dir = FDeepFolder + rel;
        struct stat st {};
        // Empty names, missing entries, anything not a real folder (lstat, so links count as not
        // folders) and paths outside the folder are skipped.
        if (rel.empty() || ::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !IsInsideFolder(dir, FDeepFolder))
          continue;
        std::error_code ec;
        fs::remove_all(dir, ec);
        SetupLog("彻底卸载，删除安装时创建的目录：" + dir + (ec ? "，失败：" + ec.message() : ""));
      }
      // The product's configuration files and its record go too; nothing else of the folder.
      std::vector<std::string> sections{"_config"};
      // The configuration files of every module are removed, not only of the selected ones, but
      // only regular files inside the folder.
      for (const auto& [module, rec] : FModules) sections.push_back(module + "_config");
      for (const std::string& section : sections) {
        for (const auto& [key, cfg] : FConfig.Section(section)) {
          std::string file;
          struct stat st {};
          if (Trim(RecField(cfg, "cfg_type")) == "0" && ConfigFileInside(cfg, file) &&
              ::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            std::remove(file.c_str());
        }
      }
      std::remove(UninstallDatFile().c_str());
    }
  }
  // With neither the executable nor a folder to remove, no script is needed.
  if (!removeExe && deep.empty()) return true;
  // The script's text is fixed; the paths reach it only as arguments, never as shell text.
  static const char kScript[] =
      "#!/bin/sh\n"
      "# Removes the uninstaller once it has ended: $1 its process, $2 its file, $3 a folder to remove\n"
      "# whole (deep uninstall) or empty, $4 the install folder, removed when empty.\n"
      "i=0\n"
      "while kill -0 \"$1\" 2>/dev/null && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done\n"
      "n=0\n"
      "while [ -n \"$2\" ] && [ -e \"$2\" ] && [ $n -lt 10 ]; do rm -f -- \"$2\"; n=$((n+1)); done\n"
      "if [ -n \"$3\" ] && [ -d \"$3\" ] && [ ! -L \"$3\" ]; then rm -rf -- \"$3\"; fi\n"
      "[ -n \"$4\" ] && rmdir -- \"$4\" 2>/dev/null\n"
      "rm -f -- \"$0\"\n";
  // mkstemp creates a new file with a unique name in this run's private cache; the script can only
  // be written to that file.
  std::string templ = FCacheDir + "Uninstall.XXXXXX";
  const int fd = ::mkstemp(templ.data());
  if (fd < 0) {
    aErro = "创建自删除脚本失败：" + std::string(std::strerror(errno));
    return false;
  }
  // A short write leaves an incomplete script, so it is deleted and the call fails.
  const bool written = ::write(fd, kScript, sizeof(kScript) - 1) == static_cast<ssize_t>(sizeof(kScript) - 1);
  ::fchmod(fd, 0700);
  ::close(fd);
  if (!written) {
    std::remove(templ.c_str());
    aErro = "写入自删除脚本失败";
    return false;
  }
  TRunOptions o;
  o.Hidden = true;
  int code = 0;
  const std::string installDir =
      FInstallPath.size() > 1 ? FInstallPath.substr(0, FInstallPath.size() - 1) : std::string();
  // The script waits up to 300 × 0.1 s for this process to end before it deletes. An empty
  // argument tells it to skip that step, and a protected install folder is never passed.
  if (!RunProgram({"/bin/sh", templ, std::to_string(::getpid()), removeExe ? exe : "", deep,
                   IsProtectedFolder(FInstallPath, FPlaces) ? "" : installDir},
                  o, code, aErro)) {
    std::remove(templ.c_str());
    return false;
  }
  SetupLog("自删除：" + exe + (deep.empty() ? "" : "，删除目录：" + deep));
  return true;
}

}  // namespace nv::setup
