// TnvApp: carries out a setup package. Prepares a private cache folder, writes the package
// configuration and archives out of the program's payload, then installs, changes, repairs or
// uninstalls the product's modules: file groups, program actions, shortcuts (.desktop files),
// configuration values (INI files, registry stand-in), the uninstaller, the uninstall entry and
// "Uninstall.dat".
//
// Everything a window needs is data here: the start page's kind, the module list and its choices,
// the configuration inputs, the finish actions and their ticks; progress reaches the window through
// ISetupView. The engine holds no window code.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "setup/package_config.h"
#include "setup/payload.h"
#include "setup/setup_archive.h"
#include "setup/setup_lang.h"
#include "setup/setup_sys.h"
#include "setup/setup_view.h"

namespace nv::setup {

enum TRunMode { rmInstall = 0, rmChange = 1, rmRepair = 2, rmUninstall = 3 };

// The registry key of the uninstall entries (HKEY_LOCAL_MACHINE).
inline constexpr const char* kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
inline constexpr const char* kUninstallKey32 = "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// The uninstaller's name in the install folder, and its record.
inline constexpr const char* kUninstallerName = "Uninstall";
inline constexpr const char* kUninstallDat = "Uninstall.dat";
inline constexpr const char* kInstallLogName = "qyxinstall.log";

struct TSetupOptions {
  std::string ExeFile;     // the program carrying the payload; empty: the running program
  std::string InstallDir;  // chosen install folder; empty: the package's default or the installed one
  ISetupView* View = nullptr;
  // Cosmetic pauses (status texts kept readable) are skipped when false.
  bool Interactive = true;
  // An install into an existing folder that holds files the product did not put there is refused
  // unless this is set (its files are then kept by every uninstall, also a deep one).
  bool IntoExistingDir = false;
};

struct TModuleInfo {
  std::string Name;
  std::string Title;
  std::string Group;  // "item_group:"
  std::string Desc;
  bool CanSelect = false;
  bool Selected = false;   // "setup:1" in the current choice
  bool Installed = false;  // "setup:1" in the saved selection
  int64_t Size = 0;        // summed "filesize:" of its groups
};

struct TConfigInput {
  std::string Module;  // empty for [_config]
  std::string Name;    // the record's key
  std::string Title;   // "cfg_title:"
  std::string Value;   // current value
  bool Shown = false;  // "cfg_show:1"
};

struct TFinishAction {
  std::string Name;
  std::string Record;
  std::string Label;  // "exec_name:"
  bool CanSelect = false;
  bool Selected = false;
};

// What the start page offers.
enum class TStartKind { Install, Maintain, Uninstall };

// The extraction state of one payload resource: -1 not started, 1 running, 2 written, 3 failed.
class TZipThread {
 public:
  TZipThread(const TPayloadReader& aPayload, std::string aResource, std::string aTarget, std::atomic<int>& aState,
             class TnvApp& aApp);
  ~TZipThread();

 private:
  std::thread FThread;
};

class TnvApp {
 public:
  TnvApp();
  ~TnvApp();
  TnvApp(const TnvApp&) = delete;
  TnvApp& operator=(const TnvApp&) = delete;

  // Start-up: places, cache folder, configuration, install path, module list, saved selection. False
  // (with a message) when the payload is damaged or the cache folder cannot be made.
  bool Init(const TSetupOptions& aOptions, std::string& aErro);

  // --- State for the window ---
  const TSetupMain& Main() const { return FMain; }
  const TSetupConfig& Config() const { return FConfig; }
  const TnvLang& Lang() const { return FLang; }
  const TSetupPlaces& Places() const { return FPlaces; }
  bool IsUninstaller() const { return FMain.IsUninstaller(); }
  TStartKind StartKind() const;
  // Module choice is offered when any module may be chosen.
  bool ChoiceMode() const;
  bool Installed() const { return !FInstalledPath.empty(); }
  const std::string& InstalledPath() const { return FInstalledPath; }
  const std::string& InstallPath() const { return FInstallPath; }
  void SetInstallPath(const std::string& aPath);
  void SetIntoExistingDir(bool aOn) { FOptions.IntoExistingDir = aOn; }
  std::vector<TModuleInfo> Modules() const;
  void SetModuleSelected(const std::string& aName, bool aSelected);
  bool Desktop() const { return FDesktop; }
  bool StartMenu() const { return FStartMenu; }
  void SetDesktop(bool aOn) { FDesktop = aOn; }
  void SetStartMenu(bool aOn) { FStartMenu = aOn; }
  bool UpdateMode() const { return FUpdateMode; }
  const std::string& CacheDir() const { return FCacheDir; }
  const std::string& SetupLogFile() const { return FSetupLog; }
  // True when the last failure was a refusal of the safety checks (unsafe archive, path outside the
  // install folder, a folder the uninstaller must not empty).
  bool Refused() const { return FRefused; }

  // --- Runs ---
  bool Install(std::string& aErro, int aMode);
  bool Uninstall(std::string& aErro);
  // Configuration values of the selected modules: inputs shown on the configuration page.
  std::vector<TConfigInput> ConfigInputs() const;
  // Writes every configuration value of the selected modules: shown ones from aInputs (by name) when
  // given, the others with their current or default value.
  bool WriteConfigValues(const std::map<std::string, std::string>& aInputs, std::string& aErro);
  void ClearFinishActions() { FFinish.clear(); }
  // Adds a section's finish records (step 1; step 3 in mode 3) of a module, or of the module-less
  // section when aModule is empty.
  void ListFinishActions(const std::string& aModule, int aMode);
  // Gathers the finish list for every selected module and the module-less section.
  void ListAllFinishActions(int aMode);
  std::vector<TFinishAction> FinishActions() const;
  void SetFinishSelected(const std::string& aName, bool aSelected);
  bool RunFinishActions(int aMode);
  bool RestartUpgradeService();
  bool CheckDotNetFramework(std::string& aErro);
  // After an uninstall: removes the uninstaller (and with aDeep the whole install folder) once this
  // process has ended, through a private script that gets the paths as arguments.
  bool SelfDelete(bool aDeep, std::string& aErro);

  // --- Program actions ---
  bool RunAction(const std::string& aName, int aMode, const std::string& aRecord, std::string& aMsg);
  bool RunStartActions(int aMode, std::string& aMsg);
  void RunFileActions(int aMode, const std::string& aGroupName, const std::string& aTarget, int aStep);

  // --- Helpers the window and the tools share ---
  // Path placeholders resolved; "\" read as "/"; a folder gets a trailing "/".
  std::string ResolvePath(const std::string& aText, bool aFolder) const;
  // Product placeholders.
  std::string ResolveProduct(const std::string& aText) const;
  // A configuration value: product placeholders, and path placeholders when it names a place.
  std::string ResolveValue(const std::string& aText) const;
  void SetupLog(const std::string& aText);
  void InstallLog(const std::string& aCaption, const std::string& aText);
  void ShowStatus(const std::string& aText, int aPauseMs);
  // Writes a payload resource to a file ("未找到资源" + name when missing).
  bool SaveResource(const std::string& aName, const std::string& aFile, std::string& aErro);

  // Extraction (pack or app archive) of one source path into aTarget (empty: the temp path + the
  // entry's file name). Pack entries get the package's file time.
  bool ExtractPackFile(const std::string& aSource, std::string& aErro, bool aQuick, const std::string& aPrefix,
                       std::string& aTarget);
  bool ExtractAppFile(const std::string& aSource, std::string& aErro, bool aQuick, const std::string& aPrefix,
                      std::string& aTarget);

 private:
  struct TArchiveSlot {
    std::string File;
    std::string IndexResource;
    std::string Folder;       // "inst_files" / "app_inst_files"
    std::string OtherFolder;  // "uninst_files" / "app_uninst_files"
    TSetupArchive Zip;
    bool Opened = false;
    std::atomic<int>* State = nullptr;
  };
  bool OpenArchive(TArchiveSlot& aSlot, int aWaitChecks, std::string& aErro);
  bool ExtractFrom(TArchiveSlot& aSlot, bool aPack, const std::string& aSource, std::string& aErro, bool aQuick,
                   const std::string& aPrefix, std::string& aTarget);
  void Pause(int aMs);
  bool WaitForPack(std::string& aErro);
  std::string DefaultInstallPath() const;
  void FindInstallLocation();
  void LoadSavedSelection();
  std::vector<std::string> ModuleGroups(const std::string& aModule) const;
  std::vector<std::string> SelectedGroups() const;
  bool InstallGroup(const std::string& aGroup, const std::string& aWord, int aMode, std::string& aErro);
  bool ShouldWrite(const std::string& aRecord, const std::string& aTarget, int aTries) const;
  bool WriteUninstallEntry(std::string& aErro);
  void CreateShortcuts(const std::string& aModule);
  void DeleteShortcuts(const std::string& aModule);
  std::string ShortcutTarget(const std::string& aKey, bool& aIsUrl) const;
  std::string StartMenuFolder() const;
  bool ReadConfigValue(const std::string& aRecord, std::string& aValue) const;
  bool WriteConfigValue(const std::string& aRecord, const std::string& aValue, std::string& aErro);
  std::vector<std::pair<std::string, std::string>> GatherActions(const std::vector<std::string>& aSections) const;
  bool PackWritesFile(const std::string& aSrcFile) const;
  bool ActionClose(const std::string& aRecord, const std::string& aPath, std::string& aMsg);
  bool ActionStop(const std::string& aRecord, const std::string& aPath, std::string& aMsg);
  void ActionStart(const std::string& aRecord, const std::string& aPath);
  void ActionStartService(const std::string& aRecord, const std::string& aPath);
  void ActionAutorun(const std::string& aRecord, const std::string& aPath);
  void ActionCommand(const std::string& aRecord);
  void ActionFont(const std::string& aRecord, const std::string& aPath);
  void ActionRegister(const std::string& aRecord, const std::string& aPath);
  bool WaitUserClosed(const std::string& aRecord, const std::string& aPath, bool aService, const std::string& aName,
                      std::string& aMsg);
  std::string UninstallDatFile() const { return FInstallPath + kUninstallDat; }
  std::set<std::string> ReadListed(const std::string& aSection) const;
  bool WriteListed(const std::string& aSection, const std::set<std::string>& aItems, std::string& aErro);
  void AddListed(const std::string& aSection, const std::string& aItem);
  bool CheckUninstallFolder(std::string& aErro);
  // Before anything is written: the install folder is no link, holds no files of others (unless
  // allowed) and every configuration file lies inside it.
  bool CheckInstallFolder(int aMode, std::string& aErro);
  bool CheckConfigTargets(std::string& aErro);
  bool ConfigFileInside(const std::string& aRecord, std::string& aFile) const;
  // Creates a folder (and those above it, inside the install folder) and notes which it created.
  bool MakeDirs(const std::string& aDir);
  void RemoveEmptyDirs(const std::string& aDir);

  TSetupOptions FOptions;
  TNullSetupView FNullView;
  ISetupView* FView = &FNullView;
  TnvLang FLang;
  TSetupPlaces FPlaces;
  TPayloadReader FPayload;
  TSetupConfig FConfig;
  TSetupMain FMain;
  std::string FExeFile;
  std::string FCacheRoot;  // ".../NVInstCache/"
  std::string FCacheDir;
  std::string FSetupLog;
  std::string FConfigFile;
  std::string FInstallPath;
  std::string FTempPath;
  std::string FInstalledPath;
  std::string FUpdataPath;
  std::vector<std::pair<std::string, std::string>> FModules;
  std::vector<std::pair<std::string, std::string>> FSaved;
  std::vector<std::pair<std::string, std::string>> FFinishRecords;
  std::vector<TFinishAction> FFinish;
  bool FDesktop = true;
  bool FStartMenu = true;
  bool FUpdateMode = false;
  bool FRefused = false;
  int FProgress = 0;
  int FProgressMax = 0;
  std::set<std::string> FWritten;  // files written by this run (relative to the install path)
  std::set<std::string> FAdded;    // start-up entries and services this run added
  std::atomic<int> FPackState{-1};
  std::atomic<int> FAppState{-1};
  std::unique_ptr<TArchiveSlot> FPack;
  std::unique_ptr<TArchiveSlot> FApp;
  std::vector<std::unique_ptr<TZipThread>> FThreads;
  std::string FDeepFolder;  // the install folder checked by the last uninstall
  // Folders the installs created (relative to the install folder; "." the folder itself): a deep
  // uninstall removes these and nothing else.
  std::set<std::string> FCreatedDirs;
};

}  // namespace nv::setup
