// A package built by nvpack from a test folder, installed into a temporary sysroot: files, modes, times,
// configuration values, shortcuts, program actions, the uninstall entry; repair; partial and full
// uninstall; and the refusals (zip slip, targets and folders outside the install folder, damaged
// installers) that must leave everything outside the sysroot untouched.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "foundation/text.h"
#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "setup/payload.h"
#include "setup/setup_app.h"
#include "setup/setup_archive.h"
#include "setup/value_cipher.h"

namespace fs = std::filesystem;
using namespace nv::setup;

namespace {

// Build folder holding nvpack, the NVSetup program and nvsetup_test_component.so, all used below.
const std::string kBin = NV_TEST_BIN_DIR;
// Written braced into AppGuid. Tests use it to build the uninstall key and compare it unbraced
// with ProductGuid in Uninstall.dat.
const char* kGuid = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";

// Ignores whether the read worked and returns whatever ReadWholeFile left in the empty string.
// TearDown relies on a missing pid file giving no positive number.
std::string ReadAll(const std::string& aFile) {
  std::string s;
  nv::platform::ReadWholeFile(aFile, s);
  return s;
}

// Creates the parent folders and truncates any old content. The mode is set with chmod after
// writing, so it is exact rather than masked by the umask.
void WriteFile(const std::string& aFile, const std::string& aData, mode_t aMode = 0644) {
  fs::create_directories(fs::path(aFile).parent_path());
  std::ofstream(aFile, std::ios::binary | std::ios::trunc) << aData;
  ::chmod(aFile.c_str(), aMode);
}

int64_t MTime(const std::string& aFile) {
  struct stat st {};
  // Returns -1 when stat fails, so a missing file never equals a real time.
  return ::stat(aFile.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_mtime) : -1;
}

bool WaitGone(const std::string& aFile) {
  // Polls up to 100 times, 50 ms apart, about 5 s in all. This covers removals that are still
  // finishing after Run has returned.
  for (int i = 0; i < 100 && fs::exists(aFile); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return !fs::exists(aFile);
}

// The package: module core (always) with its programs, data and a group shared with module extra;
// module extra with a report; configuration values; shortcuts; program actions at every step.
std::string PackageConfig(const std::string& aMarks) {
  // Fields shared by every file entry. Only the destination name, the path, tag_replace and
  // tag_uninstall vary per file.
  const std::string files =
      "app_id:1;group_id:G;subfolder_id:;src_file:;updata_path:;tag_updata:1;tag_register:;tag_service:;"
      "src_file_size:;src_file_modfiy:;add_date:;filesize:;filemd5:;lastwritetime:;";
  auto entry = [&](const std::string& aSrc, const std::string& aDst, const std::string& aName,
                   const std::string& aReplace, const std::string& aUninst) {
    return aSrc + ";subfolder_id:;=" + files + "dst_filename:" + aName + ";dst_path:" + aDst +
           ";tag_replace:" + aReplace + ";tag_uninstall:" + aUninst + ";\n";
  };
  // aSys fills sys_type. Only Skipped32 passes "32", and it is the one finish action left out of
  // the list.
  auto action = [&](const std::string& aName, const std::string& aFields, const std::string& aSys = "") {
    return aName + "=app_id:1;item_id:;exec_id:;exec_sort:;exec_step:;sys_type:" + aSys +
           ";window_name:;is_show_msgbox:;" + aFields + "\n";
  };
  std::string s;
  // AppDefPath /opt/nvwm becomes FSys + "/opt/nvwm/" under NV_SYSROOT. The AppTitle, which
  // contains a space, names the desktop and start-menu files checked later.
  s += "[Main]\nAppId=1001\nAppGuid={" + std::string(kGuid) + "}\nAppTitle=外卖 助手\nAppName=nvwm\n";
  s += "AppVersion=3.7.1\nAppCompany=测试公司\nAppHomepage=http://example.invalid/\nAppDefPath=/opt/nvwm\n";
  s += "AppUninstExeFile=setup\\Uninstall\nAppInstalFileSleeptime=0\n";
  // A line without '=' inside [Main]. Every install below succeeds, so the reader must tolerate
  // it.
  s += "这一行没有等号，是问候语的续行\n";
  // core cannot be deselected and extra can. Both have setup:1, so a default install takes both
  // modules.
  s += "[module]\ncore=主程序;can_select:0;setup:1;can_updata:1;item_group:基本;item_desc:;\n";
  s += "extra=报表;can_select:1;setup:1;can_updata:0;item_group:可选;item_desc:;\n";
  // core uses G1 and G3, extra uses G2 and G3. Removing only extra must therefore keep G3's
  // common.txt.
  s += "[core_filegroup]\nfilegroup1=group_id:G1;\nfilegroup2=group_id:G3;\n";
  s += "[extra_filegroup]\nfilegroup1=group_id:G2;\nfilegroup2=group_id:G3;\n";
  s += "[file_group]\n";
  s += "G1=app_id:1;group_id:G1;group_name:core;group_title:程序;group_path:;group_updata:1;filesize:100;\n";
  s += "G2=app_id:1;group_id:G2;group_name:extra;group_title:报表;group_path:;group_updata:0;filesize:10;\n";
  s += "G3=app_id:1;group_id:G3;group_name:shared;group_title:公用;group_path:;group_updata:0;filesize:10;\n";
  s += "[G1_files]\n";
  s += entry("D:\\pkg\\bin\\app", "<app_path>bin\\", "", "1", "1");
  s += entry("D:\\pkg\\bin\\sleeper", "<app_path>bin\\", "", "1", "1");
  s += entry("D:\\pkg\\bin\\component.so", "<app_path>bin\\", "", "1", "1");
  s += entry("D:\\pkg\\data\\old.dat", "<app_path>data", "", "2", "1");
  s += entry("D:\\pkg\\conf\\keep.ini", "<app_path>conf\\", "", "0", "0");
  // A non-empty dst_filename renames the file: demo.ttf is installed under the name in the third
  // argument.
  s += entry("D:\\pkg\\fonts\\demo.ttf", "<app_path>fonts\\", "演示.ttf", "1", "1");
  s += "[G2_files]\n" + entry("D:\\pkg\\报表\\销售.fr3", "<app_path>WMReport\\", "", "1", "1");
  s += "[G3_files]\n" + entry("D:\\pkg\\shared\\common.txt", "<app_path>", "", "1", "1");
  s += "[core_desktop]\n<app_path>bin\\app=<app_title>;desc:<app_name> <app_version>;icon_file:;\n";
  s += "[core_startmenu]\n<app_path>bin\\app;=<app_title>;desc:;icon_file:;\n<app_path>missing=不存在;desc:;icon_file:;"
       "\n";
  s += "[extra_desktop]\n<app_path>WMReport\\销售.fr3=销售报表;desc:;icon_file:;\n";
  s += "[_desktop]\nhttp://example.invalid/help=帮助;desc:;icon_file:;\n";
  s += "[_config]\n";
  // A shown value, cfg_show:1, which the first test overrides through WriteConfigValues.
  s += "Server=cfg_title:服务地址;cfg_show:1;cfg_type:0;cfg_file:<app_path>NVWMConfig.ini;cfg_sect:NetConfig;"
       "cfg_name:ServiceUrl;value_type:;value_encrypt:0;value_encrypt_key:;cfg_value:http://127.0.0.1:8080/"
       "NvService.ashx;cfg_value_tag:;\n";
  s += "Title=cfg_title:;cfg_show:0;cfg_type:0;cfg_file:<app_path>NVWMConfig.ini;cfg_sect:Main;cfg_name:Title;"
       "value_type:;value_encrypt:0;value_encrypt_key:;cfg_value:<app_title> <app_version> "
       "<app_homepage>;cfg_value_tag:;\n";
  // cfg_type 2 writes to the registry: cfg_file is the key path with <app_name>, and cfg_sect is
  // the hive. value_encrypt:1 with key k1 means the stored text differs from the plain value.
  s += "Secret=cfg_title:;cfg_show:0;cfg_type:2;cfg_file:SOFTWARE\\<app_name>;cfg_sect:HKEY_LOCAL_MACHINE;"
       "cfg_name:Key;value_type:;value_encrypt:1;value_encrypt_key:k1;cfg_value:秘密;cfg_value_tag:;\n";
  // Start step: close the running sleeper before files are replaced (change and repair).
  s += "[_exec_0]\n" + action("CloseSleeper",
                              "exec_type:7;exec_name:;exec_params:;src_file:<app_path>bin\\sleeper;is_service:0;"
                              "service_name:;service_title:;is_must_close:1;is_wait_finshed:0;is_can_select:0;"
                              "is_def_select:0;window_title:睡眠;is_setup_can_todo:0;setup_style:011000;"
                              "is_not_autorun:0;");
  // A start-step entry with is_service:1 that names the same service the finish step creates.
  s +=
      action("StopService",
             "exec_type:7;exec_name:;exec_params:;src_file:<app_path>bin\\sleeper;is_service:1;service_name:nvdemo-svc;"
             "service_title:演示服务;is_must_close:0;is_wait_finshed:0;is_can_select:0;is_def_select:0;window_title:;"
             "is_setup_can_todo:0;setup_style:0001;is_not_autorun:0;");
  // After one file: register the component once it is written.
  s += "[core_exec_3]\n" + action("Register",
                                  "exec_type:1;exec_name:;exec_params:;src_file:<app_path>bin\\component.so;"
                                  "is_service:0;service_name:;service_title:;is_must_close:0;is_wait_finshed:0;"
                                  "is_can_select:0;is_def_select:0;window_title:组件;is_setup_can_todo:0;"
                                  "setup_style:111;is_not_autorun:0;");
  // Finish step.
  s += "[_exec_1]\n";
  // The quoted "two words" stays one argument. The app script writes each argument on its own line
  // to a mark file named after the first argument, so the file "started" holds two lines.
  s += action("Start",
              "exec_type:8;exec_name:启动;exec_params:started \"two words\";src_file:<app_path>bin\\app;"
              "is_service:0;service_name:;service_title:;is_must_close:0;is_wait_finshed:1;is_can_select:1;"
              "is_def_select:1;window_title:;is_setup_can_todo:0;setup_style:100000;is_not_autorun:0;");
  s += action("Command",
              "exec_type:6;exec_name:;exec_params:\"<app_path>bin\\app\" \"cmd ran\" $HOME|x;src_file:;"
              "is_service:0;service_name:;service_title:;is_must_close:0;is_wait_finshed:1;is_can_select:0;"
              "is_def_select:1;window_title:;is_setup_can_todo:0;setup_style:1;is_not_autorun:0;");
  // Selectable and not ticked by default. A silent run must skip it, so no "unticked" mark
  // appears.
  s += action("Unticked",
              "exec_type:6;exec_name:不选;exec_params:\"<app_path>bin\\app\" unticked;src_file:;"
              "is_service:0;service_name:;service_title:;is_must_close:0;is_wait_finshed:1;is_can_select:1;"
              "is_def_select:0;window_title:;is_setup_can_todo:0;setup_style:1;is_not_autorun:0;");
  s += action("Autorun",
              "exec_type:9;exec_name:;exec_params:--tray;src_file:<app_path>bin\\app;is_service:0;"
              "service_name:nvdemo-autostart;service_title:;is_must_close:0;is_wait_finshed:0;"
              "is_can_select:0;is_def_select:1;window_title:;is_setup_can_todo:0;setup_style:1;"
              "is_not_autorun:0;");
  s += action("Font",
              "exec_type:2;exec_name:;exec_params:;src_file:<app_path>fonts\\演示.ttf;is_service:0;"
              "service_name:;service_title:;is_must_close:0;is_wait_finshed:0;is_can_select:0;is_def_select:1;"
              "window_title:字体;is_setup_can_todo:0;setup_style:1;is_not_autorun:0;");
  // Runs the sleeper copy with argument 300 as the service nvdemo-svc. TearDown kills it through
  // its pid file.
  s += action("Service",
              "exec_type:8;exec_name:;exec_params:300;src_file:<app_path>bin\\sleeper;is_service:1;"
              "service_name:nvdemo-svc;service_title:演示服务;is_must_close:0;is_wait_finshed:0;"
              "is_can_select:0;is_def_select:1;window_title:;is_setup_can_todo:0;setup_style:1;"
              "is_not_autorun:0;");
  s += action("Skipped32",
              "exec_type:6;exec_name:;exec_params:\"<app_path>bin\\app\" wrong-arch;src_file:;"
              "is_service:0;service_name:;service_title:;is_must_close:0;is_wait_finshed:1;"
              "is_can_select:0;is_def_select:1;window_title:;is_setup_can_todo:0;setup_style:1;"
              "is_not_autorun:0;",
              "32");
  (void)aMarks;
  return s;
}

// Each test gets a fresh temporary tree. sys is the root the engine installs under, src holds the
// package sources, marks holds the outputs of programs run, and outside is a folder no run may
// touch.
class SetupInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    char t[] = "/tmp/nvsetup-it.XXXXXX";
    // mkdtemp replaces the X's in t in place, giving a unique base folder for each test.
    FBase = ::mkdtemp(t);
    FSys = FBase + "/sys";
    FSrc = FBase + "/src";
    FMarks = FBase + "/marks";
    FOutside = FBase + "/outside";
    fs::create_directories(FSys);
    fs::create_directories(FMarks);
    // Every test that ends by reading this file shows that nothing outside the sysroot was written
    // or removed.
    WriteFile(FOutside + "/sentinel", "keep me");
    ::setenv("NV_SYSROOT", FSys.c_str(), 1);
    ::setenv("HOME", "/home/shop", 1);
    ::setenv("NV_TEST_MARKS", FMarks.c_str(), 1);
    ::setenv("NV_TEST_COMPONENT_MARK", (FMarks + "/component").c_str(), 1);
    // Cleared so that settings from the environment running the tests cannot move the home places
    // the checks expect under FSys + "/home/shop/".
    for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "SUDO_UID", "PKEXEC_UID"})
      ::unsetenv(v);
    // The trailing slash matches what InstallPath() and the registry values return, which are
    // compared as whole strings.
    FInstall = FSys + "/opt/nvwm/";
    FHome = FSys + "/home/shop/";
  }
  // The service must die first. Otherwise a running sleeper could outlive the removal of its
  // files.
  void TearDown() override {
    // Services of the stand-in are ended before their files go.
    std::string pid = ReadAll(FSys + "/run/nvsetup/nvdemo-svc.pid");
    // An absent pid file gives atoi 0, so nothing is signalled.
    if (int p = std::atoi(pid.c_str()); p > 0) ::kill(p, SIGKILL);
    std::error_code ec;
    // Uses the error_code overload, so a failed cleanup cannot throw out of TearDown.
    fs::remove_all(FBase, ec);
  }

  // Source tree matching the D:\pkg paths in PackageConfig. app records its arguments, sleeper is
  // a copy of /bin/sleep so a real process can be closed, and component.so's registration is seen
  // through the file named by NV_TEST_COMPONENT_MARK.
  void MakeSources() {
    WriteFile(FSrc + "/pkg/bin/app", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$NV_TEST_MARKS/$1\"\n", 0755);
    fs::copy_file("/bin/sleep", FSrc + "/pkg/bin/sleeper");
    fs::copy_file(kBin + "/nvsetup_test_component.so", FSrc + "/pkg/bin/component.so");
    WriteFile(FSrc + "/pkg/data/old.dat", "package data v2");
    WriteFile(FSrc + "/pkg/conf/keep.ini", "[a]\nb=1\n");
    WriteFile(FSrc + "/pkg/fonts/demo.ttf", "not really a font");
    WriteFile(FSrc + "/pkg/报表/销售.fr3", "<report/>");
    WriteFile(FSrc + "/pkg/shared/common.txt", "shared");
    // Package times that tests can see on the installed files.
    nv::setup::SetFileMTime(FSrc + "/pkg/data/old.dat", 1704164645);  // 2024-01-02 03:04:05 UTC
    // The package source is GBK, as a Windows-made package is.
    WriteFile(FBase + "/package.ini", nv::Utf8ToAnsi(PackageConfig(FMarks)));
  }

  // The command goes through the shell, so callers quote arguments with spaces or odd bytes.
  // Returns the exit status, or -1 if the command did not exit normally.
  int Run(const std::string& aCommand, std::string* aOutput = nullptr) {
    const std::string out = FBase + "/run.out";
    const int rc = std::system((aCommand + " >" + out + " 2>&1").c_str());
    if (aOutput) *aOutput = ReadAll(out);
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }

  std::string BuildInstaller() {
    MakeSources();
    // Builds the sources and packs package.ini into FBase + "/NVWMSetup".
    return Pack(FBase + "/package.ini", FBase + "/NVWMSetup");
  }
  // nvpack on a configuration and the sources; the installer's path.
  std::string Pack(const std::string& aConfig, const std::string& aInstaller) {
    // EXPECT rather than ASSERT: a failed pack is reported, and the path is still returned for the
    // caller's own checks.
    std::string out;
    const int rc = Run(kBin + "/nvpack --config " + aConfig + " --root " + FSrc + " --program " + kBin +
                           "/NVSetup --out " + aInstaller,
                       &out);
    EXPECT_EQ(rc, 0) << out;
    return aInstaller;
  }
  // The package configuration with one text replaced.
  std::string Variant(const std::string& aFrom, const std::string& aTo) {
    // The stored package is GBK, so it is read back to UTF-8 before the text replacement.
    std::string cfg = nv::AnsiToUtf8(ReadAll(FBase + "/package.ini"));
    // Fails loudly when the pattern is absent, rather than packing an unchanged configuration.
    EXPECT_NE(cfg.find(aFrom), std::string::npos) << aFrom;
    const std::string file = FBase + "/variant.ini";
    WriteFile(file, nv::ReplaceAll(cfg, aFrom, aTo));
    return file;
  }
  // Every entry below a folder, with its content.
  std::map<std::string, std::string> Listing(const std::string& aDir) {
    std::map<std::string, std::string> out;
    // Symlinks are listed as "link" and not followed, folders map to "" and files map to their
    // content. This lets a test see both any new entry and any changed content.
    for (const auto& e : fs::recursive_directory_iterator(aDir))
      out[fs::relative(e.path(), aDir).string()] = e.is_symlink()        ? "link"
                                                   : e.is_regular_file() ? ReadAll(e.path())
                                                                         : "";
    return out;
  }

  // A non-interactive Init. An empty aDir leaves the folder to the package default or the recorded
  // install.
  std::unique_ptr<TnvApp> Open(const std::string& aExe, std::string aDir = "") {
    auto app = std::make_unique<TnvApp>();
    TSetupOptions o;
    o.ExeFile = aExe;
    o.InstallDir = aDir;
    o.Interactive = false;
    std::string erro;
    EXPECT_TRUE(app->Init(o, erro)) << erro;
    return app;
  }

  // Every file below the sysroot except the engine's cache and logs.
  std::set<std::string> Tree() const {
    std::set<std::string> files;
    // Paths starting with var/cache, registry or run are skipped, and only regular files count.
    // Empty folders are therefore invisible to the before/after comparisons.
    for (const auto& e : fs::recursive_directory_iterator(FSys)) {
      const std::string rel = fs::relative(e.path(), FSys).string();
      if (nv::StartsWith(rel, "var/cache") || nv::StartsWith(rel, "registry") || nv::StartsWith(rel, "run")) continue;
      if (e.is_regular_file()) files.insert(rel);
    }
    return files;
  }

  std::string FBase, FSys, FSrc, FMarks, FOutside, FInstall, FHome;
};

// Drives a full install through the TnvApp API in the order the UI would. Install comes first,
// then the user's config values, then listing and running the finish actions.
TEST_F(SetupInstall, InstallsFilesValuesShortcutsActionsAndTheUninstallEntry) {
  const std::string installer = BuildInstaller();
  auto app = Open(installer);
  EXPECT_EQ(app->StartKind(), TStartKind::Install);
  EXPECT_TRUE(app->ChoiceMode());
  EXPECT_EQ(app->InstallPath(), FInstall);  // AppDefPath rooted at the sysroot
  std::string erro;
  // The setup log is appended to a failure, since the error text alone rarely shows which step
  // failed.
  ASSERT_TRUE(app->Install(erro, rmInstall)) << erro << "\n" << ReadAll(app->SetupLogFile());
  ASSERT_TRUE(app->WriteConfigValues({{"Server", "http://shop.local/Nv\r\n[Evil]\r\nx=1"}}, erro)) << erro;
  app->ListAllFinishActions(rmInstall);
  ASSERT_EQ(app->FinishActions().size(), 6u);  // the 32-bit action is left out
  EXPECT_TRUE(app->RunFinishActions(rmInstall));

  // Files with their modes and the package's times; the uninstaller beside them.
  EXPECT_EQ(ReadAll(FInstall + "WMReport/销售.fr3"), "<report/>");
  EXPECT_EQ(ReadAll(FInstall + "data/old.dat"), "package data v2");
  EXPECT_EQ(MTime(FInstall + "data/old.dat"), 1704164645);
  // Only the permission bits are compared. app keeps the 0755 its source had.
  EXPECT_EQ(fs::status(FInstall + "bin/app").permissions() & fs::perms::all, static_cast<fs::perms>(0755));
  EXPECT_EQ(fs::status(FInstall + "conf/keep.ini").permissions() & fs::perms::all, static_cast<fs::perms>(0644));
  EXPECT_TRUE(fs::exists(FInstall + "fonts/演示.ttf"));
  // The uninstaller is placed at the install root and must be executable.
  EXPECT_EQ(fs::status(FInstall + "Uninstall").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  EXPECT_FALSE(fs::exists(FInstall + "temp"));

  // Configuration values: a line break cannot start a new section; the secret is stored enciphered.
  nv::platform::TIniFile ini(FInstall + "NVWMConfig.ini");
  EXPECT_EQ(ini.ReadString("NetConfig", "ServiceUrl", ""), "http://shop.local/Nv[Evil]x=1");
  EXPECT_FALSE(ini.SectionExists("Evil"));
  EXPECT_EQ(ini.ReadString("Main", "Title", ""), "外卖 助手 3.7.1 http://example.invalid/");
  nv::platform::TRegistry reg(nv::platform::THive::LocalMachine);
  std::string secret;
  ASSERT_TRUE(reg.OpenKeyReadOnly("SOFTWARE\\nvwm"));
  ASSERT_TRUE(reg.ReadString("Key", secret));
  // Compared with a fixed enciphered form, so the plain value never appears in the registry.
  EXPECT_EQ(secret, "04CAFA10A52BF93A6F92A14AACD09B8A21C37760");

  // The uninstall entry and its mirror.
  const std::string key = std::string(kUninstallKey) + "{" + kGuid + "}";
  ASSERT_TRUE(reg.OpenKeyReadOnly(key));
  std::string v;
  uint32_t n = 0;
  EXPECT_TRUE(reg.ReadString("InstallLocation", v) && v == FInstall);
  EXPECT_TRUE(reg.ReadString("UninstallString", v) && v == FInstall + "Uninstall");
  EXPECT_TRUE(reg.ReadString("DisplayName", v) && v == "外卖 助手");
  // Major and minor numbers come from AppVersion 3.7.1.
  EXPECT_TRUE(reg.ReadInteger("MajorVersion", n) && n == 3);
  EXPECT_TRUE(reg.ReadInteger("MinorVersion", n) && n == 7);
  EXPECT_TRUE(reg.ReadInteger("Language", n) && n == 2052);
  EXPECT_TRUE(reg.ReadString("InstallItems", v));
  // Two entries, matching the two modules a default install selects.
  EXPECT_EQ(CommaTextDecode(v).size(), 2u);
  nv::platform::TIniFile dat(FInstall + "Uninstall.dat");
  EXPECT_EQ(dat.ReadString("Uninstall", "InstallLocation", ""), FInstall);
  EXPECT_EQ(dat.ReadString("Uninstall", "Version", ""), "17432576");
  // 8 file entries exist (6 in G1, 1 in G2, 1 in G3). keep.ini has tag_uninstall:0, leaving 7 in
  // the Files section.
  EXPECT_EQ(dat.ReadSectionValues("Files").size(), 7u);  // keep.ini is not removed by the uninstaller

  // Shortcuts: module ones with product placeholders, the web link, none for a missing target.
  const std::string desktop = ReadAll(FHome + "Desktop/外卖 助手.desktop");
  EXPECT_NE(desktop.find("Exec=\"" + FInstall + "bin/app\""), std::string::npos) << desktop;
  EXPECT_NE(desktop.find("Comment=nvwm 3.7.1"), std::string::npos);
  EXPECT_NE(ReadAll(FHome + "Desktop/帮助.desktop").find("URL=http://example.invalid/help"), std::string::npos);
  EXPECT_TRUE(fs::exists(FHome + "Desktop/销售报表.desktop"));
  EXPECT_TRUE(fs::exists(FHome + ".local/share/applications/外卖 助手/外卖 助手.desktop"));
  EXPECT_FALSE(fs::exists(FHome + ".local/share/applications/外卖 助手/不存在.desktop"));

  // Program actions: argument lists, the component, autostart, the font and the service stand-in.
  EXPECT_EQ(ReadAll(FMarks + "/started"), "started\ntwo words\n");
  EXPECT_EQ(ReadAll(FMarks + "/cmd ran"), "cmd ran\n$HOME|x\n");
  EXPECT_FALSE(fs::exists(FMarks + "/unticked"));
  EXPECT_FALSE(fs::exists(FMarks + "/wrong-arch"));
  EXPECT_EQ(ReadAll(FMarks + "/component"), "registered\n");
  const std::string autorun = ReadAll(FHome + ".config/autostart/nvdemo-autostart.desktop");
  EXPECT_NE(autorun.find("Exec=\"" + FInstall + "bin/app\" \"--tray\""), std::string::npos) << autorun;
  EXPECT_TRUE(fs::exists(FHome + ".local/share/fonts/演示.ttf"));
  // Queried through the same places the app used, so the service lives under the sysroot.
  TServiceControl services(app->Places());
  EXPECT_TRUE(services.Exists("nvdemo-svc"));
  EXPECT_TRUE(services.IsRunning("nvdemo-svc"));
  EXPECT_EQ(ReadAll(FOutside + "/sentinel"), "keep me");
}

TEST_F(SetupInstall, DesktopOptionOffMakesNoDesktopShortcuts) {
  const std::string installer = BuildInstaller();
  auto app = Open(installer);
  // With the desktop option off no Desktop folder is made at all. Start-menu shortcuts are still
  // written.
  app->SetDesktop(false);
  std::string erro;
  ASSERT_TRUE(app->Install(erro, rmInstall)) << erro << "\n" << ReadAll(app->SetupLogFile());
  EXPECT_FALSE(fs::exists(FHome + "Desktop"));
  EXPECT_TRUE(fs::exists(FHome + ".local/share/applications/外卖 助手/外卖 助手.desktop"));
}

TEST_F(SetupInstall, RepairRestoresFilesAndKeepsNewerOnesAndClosesTheProgram) {
  const std::string installer = BuildInstaller();
  std::string out;
  // --no-finish skips the finish actions, so no service or marks come from this first install.
  ASSERT_EQ(Run(installer + " --silent --no-finish", &out), 0) << out;
  // A removed file that repair must put back.
  fs::remove(FInstall + "bin/app");
  WriteFile(FInstall + "data/old.dat", "edited by the shop");  // newer than the package: stays
  WriteFile(FInstall + "conf/keep.ini", "[a]\nb=2\n");         // never replaced
  // The running program the start step must close before its file is replaced.
  int pid = 0;
  std::string erro;
  // The sleeper runs from the installed path, which is the path the CloseSleeper start action
  // matches.
  ASSERT_TRUE(nv::platform::StartProcess({FInstall + "bin/sleeper", "60"}, {}, pid, erro)) << erro;
  // Polls up to 50 times at 20 ms, about 1 s, for the process to appear.
  for (int i = 0; i < 50 && !IsProcessRunning(FInstall + "bin/sleeper"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(IsProcessRunning(FInstall + "bin/sleeper"));

  auto app = Open(installer);
  // The product is already installed, so the app opens in maintenance mode on the recorded folder.
  EXPECT_EQ(app->StartKind(), TStartKind::Maintain);
  EXPECT_EQ(app->InstalledPath(), FInstall);
  ASSERT_TRUE(app->Install(erro, rmRepair)) << erro;
  // 128 + SIGTERM is how WaitProcess reports a process ended by SIGTERM. The start step must have
  // closed the sleeper before replacing its file.
  EXPECT_EQ(nv::platform::WaitProcess(pid), 128 + SIGTERM);
  EXPECT_TRUE(fs::exists(FInstall + "bin/app"));
  EXPECT_EQ(ReadAll(FInstall + "data/old.dat"), "edited by the shop");
  EXPECT_EQ(ReadAll(FInstall + "conf/keep.ini"), "[a]\nb=2\n");
}

TEST_F(SetupInstall, UninstallKeepsSharedAndKeptFilesThenRemovesEverything) {
  const std::string installer = BuildInstaller();
  std::string out;
  // --set replaces the Server value during a silent install.
  ASSERT_EQ(Run(installer + " --silent --set Server=http://x", &out), 0) << out;
  const auto installed = Tree();

  // Remove module extra only: its report goes, the group it shares with core stays, so does the entry.
  ASSERT_EQ(Run(FInstall + "Uninstall --silent --modules extra", &out), 0) << out;
  EXPECT_FALSE(fs::exists(FInstall + "WMReport"));
  EXPECT_FALSE(fs::exists(FHome + "Desktop/销售报表.desktop"));
  EXPECT_EQ(ReadAll(FInstall + "common.txt"), "shared");
  EXPECT_TRUE(fs::exists(FInstall + "Uninstall"));
  nv::platform::TRegistry reg(nv::platform::THive::LocalMachine);
  const std::string key = std::string(kUninstallKey) + "{" + kGuid + "}";
  EXPECT_TRUE(reg.KeyExists(key));

  // Then everything: only what the package keeps stays (the kept file and the configuration), with
  // the record that marks the folder as the product's (the product GUID and the folders it made).
  ASSERT_EQ(Run(FInstall + "Uninstall --silent", &out), 0) << out;
  EXPECT_TRUE(WaitGone(FInstall + "Uninstall"));
  EXPECT_FALSE(reg.KeyExists(key));
  std::set<std::string> left = Tree();
  // What is left: keep.ini, with tag_uninstall:0. The configuration file written by the values.
  // Uninstall.dat as the product's record. The font copied into the user's font folder.
  EXPECT_EQ(left, (std::set<std::string>{"opt/nvwm/conf/keep.ini", "opt/nvwm/NVWMConfig.ini", "opt/nvwm/Uninstall.dat",
                                         "home/shop/.local/share/fonts/演示.ttf"}))
      << "installed were " << installed.size();
  nv::platform::TIniFile mark(FInstall + "Uninstall.dat");
  EXPECT_EQ(mark.ReadString("Uninstall", "ProductGuid", ""), kGuid);
  // The record keeps the GUID but clears InstallLocation, so the folder is still recognised as the
  // product's without claiming an install.
  EXPECT_EQ(mark.ReadString("Uninstall", "InstallLocation", ""), "");
  EXPECT_FALSE(fs::exists(FSys + "/etc/nvsetup/services/nvdemo-svc.service"));

  // A deep uninstall of a new install leaves no folder at all.
  ASSERT_EQ(Run(installer + " --silent --no-finish", &out), 0) << out;
  ASSERT_EQ(Run(FInstall + "Uninstall --silent --deep", &out), 0) << out;
  EXPECT_TRUE(WaitGone(FInstall));
  EXPECT_EQ(ReadAll(FOutside + "/sentinel"), "keep me");
}

// Each refusal exits with status 4, and a damaged installer exits with 2 or 3. The sentinel folder
// must end with exactly its one original file.
TEST_F(SetupInstall, RefusesZipSlipTargetsOutsideAndDamagedInstallers) {
  const std::string installer = BuildInstaller();
  std::string out;
  // An archive entry that climbs out of its folder.
  {
    TPayloadReader good;
    std::string erro;
    ASSERT_TRUE(good.Open(installer, erro)) << erro;
    TPayloadWriter w;
    // Copies every payload entry of the good installer into a new writer before SOFT_PACK_FILES is
    // added.
    for (const auto& e : good.Entries()) {
      std::string data;
      ASSERT_TRUE(good.Read(e.Name, data, erro));
      w.Add(e.Name, data);
    }
    TZipBuilder z;
    ASSERT_TRUE(z.Create(FBase + "/slip.zip", erro));
    // The entry's relative path climbs three levels out of inst_files toward the sentinel.
    ASSERT_TRUE(z.Add("inst_files/../../../outside/sentinel", "owned", 0644, 1700000000, erro));
    ASSERT_TRUE(z.Finish(erro));
    w.Add("SOFT_PACK_FILES", ReadAll(FBase + "/slip.zip"));
    ASSERT_TRUE(w.Write(installer, FBase + "/slip-setup", erro)) << erro;
  }
  EXPECT_EQ(Run(FBase + "/slip-setup --silent", &out), 4) << out;
  EXPECT_NE(out.find("拒绝解压"), std::string::npos) << out;

  // A package whose file targets leave the install folder: "/" itself and a path beside it.
  for (const char* dst : {"/", "<app_path>..\\..\\..\\outside\\"}) {
    std::string cfg = nv::AnsiToUtf8(ReadAll(FBase + "/package.ini"));
    // Only common.txt's entry has dst_path:<app_path>; exactly, so only its destination is
    // changed.
    cfg = nv::ReplaceAll(cfg, "dst_path:<app_path>;", std::string("dst_path:") + dst + ";");
    // Renames common.txt to sentinel, so the second path would land exactly on the outside
    // sentinel.
    cfg = nv::ReplaceAll(cfg, "D:\\pkg\\shared\\common.txt;subfolder_id:;=",
                         "D:\\pkg\\shared\\common.txt;subfolder_id:;=dst_filename:sentinel;");
    WriteFile(FBase + "/bad.ini", cfg);
    ASSERT_EQ(Run(kBin + "/nvpack --config " + FBase + "/bad.ini --root " + FSrc + " --program " + kBin +
                      "/NVSetup --out " + FBase + "/bad-setup",
                  &out),
              0)
        << out;
    EXPECT_EQ(Run(FBase + "/bad-setup --silent --no-finish", &out), 4) << dst << out;
    EXPECT_NE(out.find("拒绝安装"), std::string::npos) << out;
  }

  // An uninstaller pointed at "/" or at a folder without its record refuses to remove anything.
  ASSERT_EQ(Run(installer + " --silent --no-finish", &out), 0) << out;
  nv::platform::TIniFile dat(FInstall + "Uninstall.dat");
  // A Files entry that climbs out of the folder, added before pointing the uninstaller at "/".
  ASSERT_TRUE(dat.WriteString("Files", "Item99", "../../../outside/sentinel"));
  EXPECT_EQ(Run(FInstall + "Uninstall --silent --dir /", &out), 4) << out;
  EXPECT_NE(out.find("拒绝卸载"), std::string::npos) << out;
  // A folder with no Uninstall.dat record is refused, and the message names the missing file.
  EXPECT_EQ(Run(FInstall + "Uninstall --silent --dir " + FOutside, &out), 4) << out;
  EXPECT_NE(out.find("Uninstall.dat"), std::string::npos) << out;

  // Cut or altered installers.
  const std::string whole = ReadAll(installer);
  // Drops the last 100 bytes, which must give status 2.
  WriteFile(FBase + "/cut-setup", whole.substr(0, whole.size() - 100), 0755);
  EXPECT_EQ(Run(FBase + "/cut-setup --silent", &out), 2) << out;
  EXPECT_NE(out.find("不完整"), std::string::npos) << out;
  TPayloadReader r;
  std::string erro;
  ASSERT_TRUE(r.Open(installer, erro));
  std::string altered = whole;
  // Payload offsets are relative to the end of the program part, so ProgramSize is added. XOR with
  // 0x20 flips one bit 64 bytes into the SOFT_PACK_FILES data, and extraction must then fail with
  // status 3.
  altered[r.ProgramSize() + r.Find("SOFT_PACK_FILES")->Offset + 64] ^= 0x20;
  WriteFile(FBase + "/altered-setup", altered, 0755);
  EXPECT_EQ(Run(FBase + "/altered-setup --silent", &out), 3) << out;
  EXPECT_NE(out.find("释放安装包失败"), std::string::npos) << out;

  EXPECT_EQ(ReadAll(FOutside + "/sentinel"), "keep me");
  // Exactly one entry, the sentinel, so no file was added beside it either.
  EXPECT_EQ(std::distance(fs::directory_iterator(FOutside), fs::directory_iterator{}), 1);
}

TEST_F(SetupInstall, AFolderWithOthersFilesIsRefusedAndADeepUninstallLeavesThem) {
  const std::string installer = BuildInstaller();
  std::string out;
  const std::string docs = FHome + "Documents/";
  WriteFile(docs + "letter.txt", "mine");
  // User files, including a hidden folder, that neither a refused install nor a deep uninstall may
  // touch.
  WriteFile(docs + ".ssh/authorized_keys", "ssh-ed25519 AAAA shop");
  const auto mine = Tree();

  // A folder that holds the user's files: refused before anything is written.
  EXPECT_EQ(Run(installer + " --silent --no-finish --dir " + docs, &out), 4) << out;
  EXPECT_NE(out.find("--into-existing"), std::string::npos) << out;
  // Comparing the whole tree shows the refusal came before any write.
  EXPECT_EQ(Tree(), mine);
  // A folder reached through a link, with a final "/" or without: refused, what it points to untouched.
  fs::create_directories(FSys + "/opt");
  fs::create_directory_symlink(FOutside, FSys + "/opt/linked");
  // A link to a folder that is created only on the next line. The target is empty, yet the install
  // through the link must still be refused.
  fs::create_directory_symlink(FBase + "/empty", FSys + "/opt/to-empty");
  fs::create_directories(FBase + "/empty");
  // Each form must be refused with status 4, and neither link target may gain entries.
  for (const std::string& dir : {FSys + "/opt/linked/", FSys + "/opt/linked", FSys + "/opt/to-empty/"})
    EXPECT_EQ(Run(installer + " --silent --no-finish --dir " + dir, &out), 4) << dir << "\n" << out;
  EXPECT_EQ(Listing(FOutside), (std::map<std::string, std::string>{{"sentinel", "keep me"}}));
  EXPECT_TRUE(fs::is_empty(FBase + "/empty"));

  // Asked for explicitly: installed beside the user's files; a deep uninstall removes the folders the
  // install made, whole, and the product's files, never the user's.
  ASSERT_EQ(Run(installer + " --silent --no-finish --into-existing --dir " + docs, &out), 0) << out;
  EXPECT_EQ(ReadAll(docs + "bin/app").substr(0, 9), "#!/bin/sh");
  // A file the program made inside an install-made folder. --deep still removes bin as a whole.
  WriteFile(docs + "bin/app.log", "written by the program");
  ASSERT_EQ(Run(docs + "Uninstall --silent --deep", &out), 0) << out;
  EXPECT_TRUE(WaitGone(docs + "Uninstall"));
  for (const char* dir : {"bin", "data", "conf", "fonts", "WMReport", "temp"})
    EXPECT_FALSE(fs::exists(docs + dir)) << dir;
  EXPECT_EQ(ReadAll(docs + "letter.txt"), "mine");
  EXPECT_EQ(ReadAll(docs + ".ssh/authorized_keys"), "ssh-ed25519 AAAA shop");
  EXPECT_FALSE(fs::exists(docs + "common.txt"));
  EXPECT_FALSE(fs::exists(docs + "NVWMConfig.ini"));  // the product's configuration: deep removes it
  EXPECT_FALSE(fs::exists(docs + "Uninstall.dat"));
}

TEST_F(SetupInstall, ArgumentsThatAreNotTextStopBeforeAnythingIsWritten) {
  const std::string installer = BuildInstaller();
  const auto before = Tree();
  // Invalid UTF-8 in the --dir path, in a --set value and in a --set name. The single quotes pass
  // the raw bytes through the shell.
  for (const std::string& args : {"--dir '" + FSys + "/opt/nv\xff\xfe'", std::string("--set 'Server=http://\xc3('"),
                                  std::string("--set '\xff=x'")}) {
    std::string out;
    // Status 1, with a message naming UTF-8, and no file written.
    EXPECT_EQ(Run(installer + " --silent --no-finish " + args, &out), 1) << args << "\n" << out;
    EXPECT_NE(out.find("UTF-8"), std::string::npos) << out;
    EXPECT_EQ(Tree(), before) << args;
  }
}

TEST_F(SetupInstall, ConfigurationFilesOutsideTheInstallFolderAreRefused) {
  BuildInstaller();
  // Three configuration files outside the install folder: one in the system path, one climbing out
  // of <app_path>, one on the desktop.
  for (const std::string file :
       {"<sys_path>evil.ini", "<app_path>..\\..\\..\\outside\\evil.ini", "<desktop_path>evil.ini"}) {
    const std::string installer = Pack(
        Variant("cfg_file:<app_path>NVWMConfig.ini;cfg_sect:NetConfig", "cfg_file:" + file + ";cfg_sect:NetConfig"),
        FBase + "/cfg-setup");
    std::string out;
    EXPECT_EQ(Run(installer + " --silent --no-finish", &out), 4) << file << "\n" << out;
    EXPECT_NE(out.find("配置文件不在安装目录内"), std::string::npos) << out;
    // bin/app is absent, so the refusal comes before any package file is installed.
    EXPECT_FALSE(fs::exists(FInstall + "bin/app")) << file;
  }
  std::set<std::string> evil;
  // Searches the whole test base, so an evil.ini written anywhere under it fails the test.
  for (const auto& e : fs::recursive_directory_iterator(FBase))
    if (e.path().filename() == "evil.ini") evil.insert(e.path());
  EXPECT_TRUE(evil.empty());
}

TEST_F(SetupInstall, InstalledFilesNeverLetOthersWrite) {
  // The sources are made with write bits for group and others before packing.
  MakeSources();
  ::chmod((FSrc + "/pkg/bin/app").c_str(), 0777);
  ::chmod((FSrc + "/pkg/data/old.dat").c_str(), 0666);
  ::chmod((FSrc + "/pkg/shared/common.txt").c_str(), 0620);
  const std::string installer = Pack(FBase + "/package.ini", FBase + "/NVWMSetup");
  std::string out;
  ASSERT_EQ(Run(installer + " --silent --no-finish", &out), 0) << out;
  struct Case {
    std::string file;
    mode_t mode;
  } cases[] = {{"bin/app", 0755}, {"data/old.dat", 0644}, {"common.txt", 0600}, {"Uninstall", 0755}};
  for (const auto& c : cases) {
    struct stat st {};
    ASSERT_EQ(::stat((FInstall + c.file).c_str(), &st), 0) << c.file;
    EXPECT_EQ(st.st_mode & 0777, c.mode) << c.file;
  }
}

TEST_F(SetupInstall, NvpackRefusesSourcesOutsideTheRootAndSharedArchiveNames) {
  MakeSources();
  std::string out;
  // The config path is appended per call, so each run packs a different configuration into FBase +
  // "/x".
  const std::string pack =
      kBin + "/nvpack --root " + FSrc + " --program " + kBin + "/NVSetup --out " + FBase + "/x --config ";
  // A listed source that is a link out of the root (a private key would end up in the installer).
  fs::remove(FSrc + "/pkg/shared/common.txt");
  // Replaces a listed source with a link to the outside sentinel. nvpack must fail with status 2
  // and write no installer.
  fs::create_symlink(FOutside + "/sentinel", FSrc + "/pkg/shared/common.txt");
  EXPECT_EQ(Run(pack + FBase + "/package.ini", &out), 2) << out;
  EXPECT_NE(out.find("leaves the root"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(FBase + "/x"));
  fs::remove(FSrc + "/pkg/shared/common.txt");
  WriteFile(FSrc + "/pkg/shared/common.txt", "shared");
  // A link inside the root is fine.
  fs::create_symlink(FSrc + "/pkg/shared/common.txt", FSrc + "/pkg/shared/alias.txt");
  // A link whose target stays inside the root packs with status 0.
  ASSERT_EQ(Run(pack + Variant("D:\\pkg\\shared\\common.txt;", "D:\\pkg\\shared\\alias.txt;"), &out), 0) << out;
  // Two sources that flatten to one archive name ("pkg_bin_app").
  WriteFile(FSrc + "/pkg/bin_app", "another file");
  const std::string twin =
      "D:\\pkg\\bin_app;subfolder_id:;=dst_filename:;dst_path:<app_path>other\\;tag_replace:1;tag_uninstall:1;\n";
  ASSERT_EQ(Run(pack + Variant("[G3_files]\n", "[G3_files]\n" + twin), &out), 2) << out;
  EXPECT_NE(out.find("same archive name"), std::string::npos) << out;
}

TEST_F(SetupInstall, UnsafeServiceFolderIsRefused) {
  const std::string installer = BuildInstaller();
  std::string out;
  ASSERT_EQ(Run(installer + " --silent --no-finish", &out), 0) << out;
  ::chmod((FInstall + "bin").c_str(), 0777);
  auto app = Open(installer);
  app->ListAllFinishActions(rmInstall);
  // Runs the finish actions on the existing install. The service action must refuse to create the
  // service and write the reason to the setup log.
  app->RunFinishActions(rmInstall);
  TServiceControl services(app->Places());
  EXPECT_FALSE(services.Exists("nvdemo-svc"));
  EXPECT_NE(ReadAll(app->SetupLogFile()).find("可被其他用户修改"), std::string::npos);
}

}  // namespace
