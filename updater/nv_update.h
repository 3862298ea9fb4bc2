// TNvUpdate: the updater's engine. Check reads the manifest of the update folder; Update ends the
// programs the manifest names, then a worker thread downloads every listed file into "temp/" with
// resumable transfers, retries and an MD5 check, and only when every file arrived intact installs
// them one by one over the program folder: ending running copies of programs, keeping a backup in
// "Backup/" (under the file's relative path), writing each file through a temp name and a rename,
// verifying it, and putting every file back from its backup when any file fails (the remaining
// files and the files put back are still reported, so a progress display reaches its end). Every
// file of temp/ and Backup/ is reached without following links. Finish starts the
// programs the manifest names. A window or the terminal follows the run through the events, and
// cancels it with Cancel; the events of the worker arrive on the worker thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/date_time.h"
#include "platform/user_process.h"
#include "updater/sync_obj.h"
#include "updater/update_files.h"
#include "updater/update_xml.h"

namespace nv {

using TOnBeforeCheck = std::function<void()>;
using TOnAfterCheck = std::function<void(bool aCanUpdate)>;
using TOnBeforeUpdate = std::function<void(int64_t aFilesSize)>;
using TOnFileUpdate =
    std::function<void(const std::string& aUrl, const std::string& aFile, int64_t aStart, int64_t aEnd,
                       int64_t aFileSize, int64_t aReadCount, int64_t aTimeStart, int64_t aCurrTime, bool& Abort)>;
using TOnUpdate = std::function<void(const std::string& aUrl, const std::string& aFile, int aFileCount, int aCurrIndex,
                                     int64_t aCurrSize, int64_t aTimeStart, int64_t aCurrTime, bool& Abort)>;
using TOnAfterUpdate = std::function<void(bool aUpdateOK)>;
using TOnBeforeTmpFileUpdate = std::function<void(int aFileCount)>;
using TOnTmpFileUpdate = std::function<void(const std::string& aTmpFile, const std::string& aFile, int aCurrIndex,
                                            bool aIsUpdateOK, const std::string& aUpdateInfo)>;
using TOnAfterTmpFileUpdate = std::function<void()>;
// After a file failed to install: the files put back as they were (installed paths) and whether
// every one of them could be put back.
using TOnRollback = std::function<void(const std::vector<std::string>& aFiles, bool aAllRestored)>;

class TNvUpdate {
 public:
  TNvUpdate();
  ~TNvUpdate();  // cancels and waits for the worker threads
  TNvUpdate(const TNvUpdate&) = delete;
  TNvUpdate& operator=(const TNvUpdate&) = delete;

  // True when at least one file needs updating. aTargetDir: the folder to compare with (empty:
  // the program folder). aErro is set when the check failed (and stays empty when nothing is new).
  bool Check(std::string& aErro, const std::string& aTargetDir = "");
  // Ends the programs of the manifest's close list and starts the download worker; returns at
  // once. The outcome arrives through OnAfterUpdate.
  void Update(std::string& aErro);
  // After a successful update: starts the programs of the manifest's start list. False with the
  // error text when that raised.
  bool Finish(std::string& aErro);
  int64_t GetFileListSize();
  // Waits until the download worker has ended (window-less runs).
  void WaitUpdate();
  // Waits until the slide pictures of the last check are downloaded.
  void WaitSlides();
  // The user quits: every loop and transfer stops at its next test; an update that has not
  // finished installing is undone.
  void Cancel() { FSync.SetIsAppExit(true); }
  TSyncObj& Sync() { return FSync; }
  // Programs ended for this run (before it, or because their file was replaced).
  std::vector<platform::TProcSnapshot> ClosedPrograms();

  // Settings of the run (from the start arguments and "NVUpdata.ini").
  std::string FHost;  // update folder URL ending in "/"
  bool FOnlyCheck = false;
  bool FAutoUpGrade = false;
  bool FAllAuto = false;
  bool FIsShowWindow = false;
  int64_t FAppWinHandle = 0;
  int FAppRecMsgId = 0;
  std::string FAppTitle = "青禾软件客户端智能更新";
  std::string FAppVer = "1.0.0.2";
  std::string FPutToDBParm2;
  std::string FPutToDBParm1;
  TDateTime FLastUpgrade = 0;
  bool FIsAutoRestart = false;
  int FNetDownTimeout = 3600000;  // ms
  int FNetStallTimeout = 60000;   // ms: a stalled transfer is given up after this
  // Our own: the check downloads the slide pictures only where a window shows them; the manifest
  // must be signed with this key (PEM file) when set; the running updater's own file.
  bool FDownloadSlides = true;
  std::string FPubKeyFile;
  std::string FOwnFile;

  TOnBeforeCheck OnBeforeCheck;
  TOnChecking OnChecking;
  TOnAfterCheck OnAfterCheck;
  TOnBeforeUpdate OnBeforeUpdate;
  TOnFileUpdate OnFileUpdate;
  TOnUpdate OnUpdate;
  TOnAfterUpdate OnAfterUpdate;
  TOnBeforeTmpFileUpdate OnBeforeTmpFileUpdate;
  TOnTmpFileUpdate OnTmpFileUpdate;
  TOnAfterTmpFileUpdate OnAfterTmpFileUpdate;
  TOnRollback OnRollback;

  int FileCount() const { return FFileCount; }
  int64_t FilesSize() const { return FFilesSise; }

 private:
  // What the installation of one file changed, to undo it.
  struct TInstalled {
    std::string Temp;
    std::string Target;
    std::string Backup;
    bool Existed = false;
    bool Self = false;
    bool Changed = false;  // the target was written
    bool NoTimes = false;  // installed, but the manifest gave no time to stamp on it
  };

  void DownLoadSliderImg();
  void CloseBeforeList();
  void CloseProgram(const std::string& aPath, bool& aOk);
  void DoUpdate();
  bool UpdateTmpFiles(const std::vector<size_t>& aIndexes);
  bool UpdateFile(const TFileInfo& aInfo, const std::string& aTemp, const std::string& aTarget, std::string& aInfoText,
                  TInstalled& aRec);
  bool RestoreFile(const TInstalled& aRec);
  void RestartClosed();
  bool StartLike(const platform::TProcSnapshot& aProc, std::string& aErro);
  bool CheckFileMD5(const TPlace& aFile, const std::string& aMD5, std::string& aErro);
  void JoinWorkers();

  TSyncObj FSync;
  TNVUpdateXML FUpdateXML;
  int FFileCount = 0;
  int64_t FFilesSise = 0;
  std::atomic<int64_t> FFilesCurrSize{0};
  std::thread FWorker;
  std::thread FSlideWorker;
  std::mutex FClosedLock;
  std::vector<platform::TProcSnapshot> FClosed;
};

}  // namespace nv
