/*
 * Drives one update run from the manifest to installed files. Check has FUpdateXML read the
 * manifest from FHost into FSync's lists and may start a worker for the slide pictures. Update
 * closes the listed programs and starts DoUpdate on FWorker, which downloads every file into
 * temp/, verifies it and, only when all arrived, hands them to UpdateTmpFiles, which installs them
 * one by one with backups and rolls back on the first failure. Finish then starts the programs
 * listed to run afterwards. FSync carries the lists, their mutexes, the progress index and the
 * exit flag that every loop polls to stop early.
 */
#include "updater/nv_update.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>

#include "foundation/nv_lib.h"
#include "foundation/text.h"
#include "platform/app_dir.h"
#include "platform/process.h"
#include "updater/net_http.h"
#include "updater/update_files.h"

namespace fs = std::filesystem;

namespace nv {

namespace {

void Pause(int aMs) {
  std::this_thread::sleep_for(std::chrono::milliseconds(aMs));
}

// An error while reading the entry counts as absent; a dangling link counts as present, since the
// link itself is examined.
bool Exists(const std::string& aPath) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(aPath, ec));
}

// Success means the path is gone afterwards, so a path that never existed also gives true.
bool RemoveFile(const std::string& aPath) {
  std::error_code ec;
  fs::remove(aPath, ec);
  return !Exists(aPath);
}

// The updater's own folders, named without creating them (creation goes through OpenPlace, which
// never follows a link planted in their place).
std::string TempDir() {
  return TnvLib::GetCurrPath() + "temp/";
}
std::string BackupDir() {
  return TnvLib::GetCurrPath() + "Backup/";
}

// A file of temp/ or Backup/ (no link anywhere below the program folder).
bool OwnPlace(const std::string& aPath, bool aCreate, TPlace& aOut, std::string& aErro) {
  return OpenPlace(TnvLib::GetCurrPath(), aPath, TLinks::Refuse, aCreate, aOut, aErro);
}
// A program file (links that stay inside the program folder are resolved first).
bool TargetPlace(const std::string& aPath, bool aCreate, TPlace& aOut, std::string& aErro) {
  return OpenPlace(TnvLib::GetCurrPath(), aPath, TLinks::InsideRoot, aCreate, aOut, aErro);
}

// The server's time stamped on a file, at the two-second resolution of file dates (as
// TnvLib::SetFileDateTime does, without following a link).
bool StampPlace(const TPlace& aPlace, TDateTime aModified) {
  // Dates before 1980 or from 2108 on are refused and logged before any conversion.
  const TDateTime low = EncodeDate(1980, 1, 1), high = EncodeDate(2108, 1, 1);
  if (aModified < low || aModified >= high) {
    TnvLib::Log("[设置文件时间]时间转换失败");
    return false;
  }
  int64_t t = ToTimeT(aModified);
  // Rounds down to an even second, negative values too: t = 7 gives 6, t = -3 gives -4.
  t -= ((t % 2) + 2) % 2;
  const bool ok = aPlace.SetTime(t);
  TnvLib::Log(std::string("[设置文件时间]SetFileTime") + (ok ? "成功" : "失败") + "：" + aPlace.Path());
  return ok;
}

std::string CommaText(const std::vector<std::string>& aList) {
  std::string out;
  for (const auto& s : aList) out += (out.empty() ? "" : ",") + s;
  return out;
}

// The resolved path lowercased, or the raw path lowercased when resolving fails, so paths
// differing only in case compare equal while two spellings of one unresolvable file may not.
std::string SameFileKey(const std::string& aPath) {
  std::error_code ec;
  const fs::path p = fs::weakly_canonical(aPath, ec);
  return LowerCase(ec ? aPath : p.string());
}

// A picture keeps only a plain extension of its manifest name.
std::string PlainExtension(const std::string& aTarget) {
  const std::string name = fs::path(ReplaceAll(aTarget, "\\", "/")).filename().string();
  const size_t dot = name.rfind('.');
  // Examples: img\pic.JPG gives ".JPG", a.tar.gz gives ".gz", while pic, "pic." and pic.j-g give
  // an empty extension.
  if (dot == std::string::npos || dot + 1 == name.size()) return std::string();
  const std::string ext = name.substr(dot);
  for (size_t i = 1; i < ext.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(ext[i]))) return std::string();
  return ext;
}

}  // namespace

// FOwnFile names the running executable inside the program folder; UpdateFile compares manifest
// targets against it to spot the updater's own file.
TNvUpdate::TNvUpdate() : FUpdateXML(FSync) {
  FOwnFile = TnvLib::GetCurrPath() + fs::path(platform::ExePath()).filename().string();
}

// The exit flag is raised before joining, so both workers stop at their next check instead of
// finishing their lists.
TNvUpdate::~TNvUpdate() {
  FSync.SetIsAppExit(true);
  JoinWorkers();
}

void TNvUpdate::JoinWorkers() {
  if (FWorker.joinable()) FWorker.join();
  if (FSlideWorker.joinable()) FSlideWorker.join();
}

void TNvUpdate::WaitUpdate() {
  if (FWorker.joinable()) FWorker.join();
}

void TNvUpdate::WaitSlides() {
  if (FSlideWorker.joinable()) FSlideWorker.join();
}

std::vector<platform::TProcSnapshot> TNvUpdate::ClosedPrograms() {
  std::lock_guard<std::mutex> lock(FClosedLock);
  return FClosed;
}

int64_t TNvUpdate::GetFileListSize() {
  std::lock_guard<std::mutex> lock(FSync.FileListMutex());
  int64_t total = 0;
  for (const auto& f : FSync.FileList) total += f->FileSize;
  return total;
}

// OnBeforeCheck and OnAfterCheck run on every call, also when the host is empty or reading fails;
// true only when the manifest was read and lists at least one file.
bool TNvUpdate::Check(std::string& aErro, const std::string& aTargetDir) {
  aErro.clear();
  TnvLib::Log("开始检测是否有升级...");
  if (OnBeforeCheck) OnBeforeCheck();
  bool result = false;
  if (FHost.empty()) {
    aErro = "升级主机不能为空";
  } else {
    FUpdateXML.ReadTimeout = FNetDownTimeout;
    FUpdateXML.StallTimeout = FNetStallTimeout;
    FUpdateXML.TargetDir = aTargetDir;
    FUpdateXML.PubKeyFile = FPubKeyFile;
    FUpdateXML.OnChecking = [this](int64_t aStart, int64_t aEnd, int64_t aSize, int64_t aRead, int64_t aTimeStart,
                                   int64_t aNow, bool& aAbort) {
      // An abort already asked for stays set, and the app's exit also aborts, before OnChecking
      // sees the flag.
      aAbort = aAbort || FSync.IsAppExit();
      if (OnChecking) OnChecking(aStart, aEnd, aSize, aRead, aTimeStart, aNow, aAbort);
    };
    if (!FUpdateXML.GetXML(FHost, aErro)) {
      TnvLib::Log("检测升级失败：" + aErro);
    } else {
      size_t count;
      {
        std::lock_guard<std::mutex> lock(FSync.FileListMutex());
        count = FSync.FileList.size();
      }
      aErro.clear();  // a list that failed to read alone is logged, not a failed check
      if (count == 0) {
        TnvLib::Log("检测后无待升级文件.");
      } else {
        TnvLib::Log("检测有升级文件[" + IntToStr(static_cast<int64_t>(count)) + "]...");
        result = true;
        // A previous slide worker is joined first: assigning to a std::thread that is still
        // joinable would end the program.
        if (!FOnlyCheck && FDownloadSlides) {
          if (FSlideWorker.joinable()) FSlideWorker.join();
          FSlideWorker = std::thread([this] { DownLoadSliderImg(); });
        }
      }
    }
  }
  if (OnAfterCheck) OnAfterCheck(result);
  return result;
}

void TNvUpdate::DownLoadSliderImg() {
  TNetHTTP http;
  http.SafeRoot = TnvLib::GetCurrPath();
  http.OnFileDownload = [this](void*, const std::string&, const std::string&, int64_t, int64_t, int64_t, int64_t,
                               int64_t, int64_t, bool& aAbort) { aAbort = FSync.IsAppExit(); };
  // The picture list stays locked for the whole loop, so any other reader of ImgList waits until
  // every picture is handled.
  std::lock_guard<std::mutex> lock(FSync.ImgListMutex());
  const std::string slider = TempDir() + "Slider/";
  for (size_t i = 0; i < FSync.ImgList.size() && !FSync.IsAppExit(); ++i) {
    TImgInfo& img = *FSync.ImgList[i];
    std::string url = img.SourceFile;
    if (!StartsText("http://", url) && !StartsText("https://", url)) url = FHost + ReplaceAll(url, "\\", "/");
    // Example: the second picture with target img\b.png goes to temp/Slider/usimg2.png; a relative
    // source becomes FHost plus its path with forward slashes. TargetFile is rewritten even for
    // skipped pictures.
    const std::string target =
        slider + "usimg" + IntToStr(static_cast<int64_t>(i + 1)) + PlainExtension(img.TargetFile);
    img.TargetFile = target;
    TPlace place;
    std::string why;
    // A picture already present is never fetched again; one whose place cannot be opened is not
    // counted as present, so its download is still tried.
    if (url.empty() || (OwnPlace(target, false, place, why) && place.Exists())) continue;
    std::string erro;
    const bool ok = http.DownFile(url, target, erro);
    TnvLib::Log("下载展示图：" + url + "->" + target + (ok ? "，成功" : "，失败:" + erro));
  }
}

// Running instances are recorded before closing so a failed update or Finish can start them again;
// they are kept only when ProcClose reports success.
void TNvUpdate::CloseProgram(const std::string& aPath, bool& aOk) {
  std::vector<platform::TProcSnapshot> running = platform::ProcSnapshots(aPath);
  aOk = TnvLib::ProcClose(aPath);
  if (aOk && !running.empty()) {
    std::lock_guard<std::mutex> lock(FClosedLock);
    for (auto& p : running) FClosed.push_back(std::move(p));
  }
}

void TNvUpdate::CloseBeforeList() {
  std::lock_guard<std::mutex> lock(FSync.BeforeCloseMutex());
  TnvLib::Log("[升级前关闭]文件：" + CommaText(FSync.FBeforeCloseList));
  for (const std::string& entry : FSync.FBeforeCloseList) {
    std::string path, why;
    // Entries are paths below the program folder; one that resolves outside it or names a missing
    // file is skipped and logged.
    if (!ResolveInside(TnvLib::GetCurrPath(), Trim(entry), path, why)) {
      TnvLib::Log("[升级前关闭]文件路径不安全，已跳过：" + why, true);
      continue;
    }
    if (!Exists(path)) {
      TnvLib::Log("[升级前关闭]文件不存在：" + path);
      continue;
    }
    bool ok = false;
    CloseProgram(path, ok);
    TnvLib::Log("[升级前关闭]文件：" + path + " -> " + (ok ? "成功" : "失败"));
    if (!ok) TnvLib::Log("[升级前关闭]文件2：" + path + " -> 失败");
  }
}

// Refused while a run is in progress; otherwise the last worker is joined, listed programs are
// closed and counters reset before the new worker starts, and the call returns at once.
void TNvUpdate::Update(std::string& aErro) {
  aErro.clear();
  TnvLib::Log("正在准备升级...");
  if (!FSync.DownFinished()) {
    aErro = "升级正在进行中";
    return;
  }
  // FWorker must be joined before it is assigned again, or std::thread would end the program.
  if (FWorker.joinable()) FWorker.join();
  CloseBeforeList();
  {
    std::lock_guard<std::mutex> lock(FSync.FileListMutex());
    FFileCount = static_cast<int>(FSync.FileList.size());
  }
  // Index -1 tells progress readers that no file has started yet.
  FSync.SetFileIndex(-1);
  FSync.SetBeginTime(TickCount());
  FFilesCurrSize = 0;
  FFilesSise = GetFileListSize();
  if (OnBeforeUpdate) OnBeforeUpdate(FFilesSise);
  try {
    // The flag drops before the thread exists, so an immediate second Update is already refused;
    // if the thread cannot be created it is raised again so Update can be retried.
    FSync.SetDownFinished(false);
    FWorker = std::thread([this] { DoUpdate(); });
  } catch (const std::exception& e) {
    FSync.SetDownFinished(true);
    aErro = e.what();
    TnvLib::Log(std::string("升级时出错[DoUpdate]：") + e.what());
  }
}

// An empty expected hash passes; the comparison ignores case.
bool TNvUpdate::CheckFileMD5(const TPlace& aFile, const std::string& aMD5, std::string& aErro) {
  if (aMD5.empty()) return true;
  const std::string md5 = PlaceMD5(aFile);
  if (LowerCase(md5) == LowerCase(aMD5)) return true;
  aErro = "效验文件失败[网络MD5值：" + aMD5 + " <> 下载MD5值：" + md5 + "]";
  TnvLib::Log(aErro);
  return false;
}

void TNvUpdate::DoUpdate() {
  TNetHTTP http;
  http.ReadTimeout = FNetDownTimeout;
  http.StallTimeout = FNetStallTimeout;
  http.SafeRoot = TnvLib::GetCurrPath();
  std::string url;
  http.OnFileDownload = [&](void*, const std::string& aUrl, const std::string& aFile, int64_t aStart, int64_t aEnd,
                            int64_t aLength, int64_t aRead, int64_t aTimeStart, int64_t aNow, bool& aAbort) {
    aAbort = FSync.IsAppExit();
    if (OnFileUpdate) {
      try {
        OnFileUpdate(aUrl, aFile, aStart, aEnd, aLength, aRead, aTimeStart, aNow, aAbort);
      } catch (const std::exception& e) {
        TnvLib::Log(std::string("[TNVUpdate]执行FOnFileUpdate出错：") + e.what());
      }
    }
    if (OnUpdate) {
      // Example: finished files of 3000 bytes and this file resumed at 500 with 200 new bytes give
      // 3700; a start of -1 before the length is known counts as 0.
      try {
        // Bytes of finished files, the resumed part of this one and what arrived of it.
        OnUpdate(aUrl, aFile, FFileCount, FSync.FileIndex(), FFilesCurrSize + std::max<int64_t>(aStart, 0) + aRead,
                 FSync.BeginTime(), aNow, aAbort);
      } catch (const std::exception& e) {
        TnvLib::Log(std::string("[TNVUpdate]执行FOnUpdate出错：") + e.what());
      }
    }
  };
  std::vector<size_t> downloaded;
  // Stays true unless a failure below clears it; Finish acts only when it is true.
  FSync.SetUpdateSucessed(true);
  bool allGood = true;
  {
    // The file list stays locked through every download and the installation, so Check and
    // GetFileListSize wait for the whole run.
    std::lock_guard<std::mutex> lock(FSync.FileListMutex());
    const std::string appDir = TnvLib::GetCurrPath();
    const std::string tempDir = TempDir();
    for (size_t i = 0; i < FSync.FileList.size(); ++i) {
      if (FSync.IsAppExit()) {
        allGood = false;
        break;
      }
      const TFileInfo& info = *FSync.FileList[i];
      FSync.SetFileIndex(static_cast<int>(i));
      url = FHost + ReplaceAll(info.SourceFile, "\\", "/");
      std::string final, temp, why;
      // Both the installed path and the temp copy must lie inside their folders. A rejected entry
      // fails the run, yet the loop goes on, so later files still land in temp/ where a later run
      // can reuse them.
      if (!ResolveInside(appDir, info.TargetFile, final, why) || !ResolveInside(tempDir, info.TargetFile, temp, why)) {
        TnvLib::Log("文件路径不安全，不能升级：" + why, true);
        allGood = false;
        continue;
      }
      TPlace tempPlace;
      if (!OwnPlace(temp, true, tempPlace, why)) {
        TnvLib::Log("临时文件路径不安全，不能升级：" + why, true);
        allGood = false;
        continue;
      }
      if (tempPlace.Exists()) {
        TnvLib::Log("文件已存在：" + temp);
        // A file left by an earlier run is trusted only when its content matches the manifest.
        std::string erro;
        // A leftover is reused only with a manifest MD5, the manifest's size and a matching hash,
        // and then counts toward the bytes done.
        if (!info.MD5.empty() && PlaceSize(tempPlace) == info.FileSize && CheckFileMD5(tempPlace, info.MD5, erro)) {
          downloaded.push_back(i);
          FFilesCurrSize += info.FileSize;
          continue;
        }
        // Anything else is deleted so the download below does not meet the stale file.
        if (!tempPlace.Remove()) TnvLib::Log("文件存在，重新下载时删除失败：" + temp, true);
      }
      TnvLib::Log("下载文件：" + url + " -> " + final + "...");
      std::string erro;
      const std::string tail = " [" + url + " -> " + temp + "]";
      // The manifest's size bounds a file whose length the server does not give.
      const int64_t expected = info.FileSize > 0 ? info.FileSize : -1;
      // Up to three attempts, 300 ms apart, each retry after deleting the temp file; no retry once
      // the app is exiting.
      bool ok = http.DownFile(url, temp, erro, expected);
      if (!ok && !FSync.IsAppExit()) {
        TnvLib::Log("文件下载失败，重下一次：" + erro + tail);
        Pause(300);
        tempPlace.Remove();
        ok = http.DownFile(url, temp, erro, expected);
        if (!ok && !FSync.IsAppExit()) {
          TnvLib::Log("文件下载失败，再次重下：" + erro + tail);
          Pause(300);
          tempPlace.Remove();
          ok = http.DownFile(url, temp, erro, expected);
        }
        if (!ok) TnvLib::Log("文件下载失败：" + erro + tail);
      }
      // A hash mismatch gets one more fresh download, so a file may be fetched up to four times.
      if (ok && !CheckFileMD5(tempPlace, info.MD5, erro)) {
        TnvLib::Log("文件效验失败，重下一次：" + erro + tail);
        tempPlace.Remove();
        ok = http.DownFile(url, temp, erro, expected) && CheckFileMD5(tempPlace, info.MD5, erro);
        if (!ok) TnvLib::Log("文件效验失败后重新下载文件失败：" + erro + tail);
      }
      if (ok) {
        downloaded.push_back(i);
        FFilesCurrSize += info.FileSize;
        TnvLib::Log("下载文件：" + url + " -> " + final + "成功！");
      } else {
        allGood = false;
      }
    }
    // Nothing is installed unless every file arrived intact (and the run was not cancelled).
    if (allGood && !FSync.IsAppExit()) {
      // Installation happens only here, after every file of the list is in temp/.
      if (!UpdateTmpFiles(downloaded)) allGood = false;
    } else {
      allGood = false;
      if (FSync.IsAppExit()) TnvLib::Log("升级已取消，未更新任何文件.", true);
    }
  }
  if (!allGood) {
    FSync.SetUpdateSucessed(false);
    // Programs closed for this run are started again, since nothing new stays installed.
    RestartClosed();
  }
  const bool ok = FSync.UpdateSucessed();
  try {
    if (OnAfterUpdate) OnAfterUpdate(ok);
  } catch (const std::exception& e) {
    TnvLib::Log(std::string("[TNVUpdate]执行FOnAfterUpdate出错：") + e.what());
  }
  // Set last, so a new Update is refused until OnAfterUpdate has returned.
  FSync.SetDownFinished(true);
}

// Runs inside DoUpdate's lock on the file list, so FileList is read here without locking. Files go
// in in list order, each with a TInstalled record; the first real failure stops the loop and
// undoes the earlier files in reverse order.
bool TNvUpdate::UpdateTmpFiles(const std::vector<size_t>& aIndexes) {
  if (OnBeforeTmpFileUpdate) OnBeforeTmpFileUpdate(static_cast<int>(aIndexes.size()));
  const std::string appDir = TnvLib::GetCurrPath();
  const std::string tempDir = TempDir();
  std::vector<TInstalled> done;
  bool ok = true;
  size_t k = 0;
  for (; k < aIndexes.size(); ++k) {
    const TFileInfo& info = *FSync.FileList[aIndexes[k]];
    std::string final, temp, why, text;
    TInstalled rec;
    bool fileOk = false;
    // An exit during installation counts as a failure and triggers the rollback.
    if (FSync.IsAppExit()) {
      text = "升级已取消";
    } else if (!ResolveInside(appDir, info.TargetFile, final, why) ||
               !ResolveInside(tempDir, info.TargetFile, temp, why)) {
      text = why;
    } else {
      try {
        fileOk = UpdateFile(info, temp, final, text, rec);
      } catch (const std::exception& e) {
        text = e.what();
        // A file changed before the exception goes back at once; NoTimes is cleared so the
        // exception always counts as a failure.
        if (rec.Changed) RestoreFile(rec);
        rec.NoTimes = false;
      }
    }
    if (OnTmpFileUpdate) OnTmpFileUpdate(temp, final, static_cast<int>(k), fileOk, text);
    // A file the manifest gives no time for is installed all the same (its entry is listed at
    // every check, so refusing it would block every later update); it is reported, not undone.
    if (!fileOk && !rec.NoTimes) {
      ok = false;
      break;
    }
    // Files installed without a time are recorded too, so a later failure rolls them back with the
    // rest.
    done.push_back(rec);
  }
  if (!ok) {
    // One file failed: every file installed before it goes back to what it was. The files after
    // it are reported as not installed, so a progress display still reaches its end.
    for (size_t rest = k + 1; rest < aIndexes.size(); ++rest) {
      // Example: five files where the third fails (k = 2): files 3 and 4 are reported here, then
      // files 1 and 0 are restored, in that order.
      const TFileInfo& info = *FSync.FileList[aIndexes[rest]];
      std::string final, temp, why;
      ResolveInside(appDir, info.TargetFile, final, why);
      ResolveInside(tempDir, info.TargetFile, temp, why);
      if (OnTmpFileUpdate) OnTmpFileUpdate(temp, final, static_cast<int>(rest), false, "未更新：升级失败，已回滚");
    }
    TnvLib::Log("更新失败，回滚已更新的文件[" + IntToStr(static_cast<int64_t>(done.size())) + "]...", true);
    std::vector<std::string> restored;
    bool all = true;
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
      if (RestoreFile(*it))
        restored.push_back(it->Target);
      else
        all = false;
    }
    if (OnRollback) {
      try {
        OnRollback(restored, all);
      } catch (const std::exception& e) {
        TnvLib::Log(std::string("[TNVUpdate]执行FOnRollback出错：") + e.what());
      }
    }
  } else {
    // On success the temp copies are deleted; the backups stay in Backup/.
    for (const auto& rec : done) {
      TPlace temp;
      std::string why;
      const bool removed = OwnPlace(rec.Temp, false, temp, why) && temp.Remove();
      TnvLib::Log(removed ? "更新文件成功[删除临时文件OK]！" : "更新文件成功[删除临时文件失败]！");
    }
  }
  if (OnAfterTmpFileUpdate) OnAfterTmpFileUpdate();
  return ok;
}

// A file that existed is copied back from its backup with the backup's metadata; a file the update
// added is deleted; a record with nothing changed leaves the target alone. False when any step
// fails.
bool TNvUpdate::RestoreFile(const TInstalled& aRec) {
  std::string erro;
  bool ok = true;
  TPlace target;
  if (!TargetPlace(aRec.Target, false, target, erro)) {
    TnvLib::Log("更新失败时回滚文件失败，目标文件:" + aRec.Target + " " + erro, true);
    return false;
  }
  if (aRec.Existed) {
    TFileMeta meta;
    TPlace backup;
    if (!OwnPlace(aRec.Backup, false, backup, erro) || !PlaceMeta(backup, meta) ||
        !CopyFileAtomic(backup, target, meta, erro)) {
      TnvLib::Log("更新失败时回滚文件失败，备份文件:" + aRec.Backup + ",目标文件:" + aRec.Target + " " + erro, true);
      ok = false;
    } else {
      TnvLib::Log("更新失败，已回滚文件：" + aRec.Target, true);
    }
  } else if (aRec.Changed) {
    // A file the update added goes away again.
    ok = target.Remove();
    TnvLib::Log("更新失败，已删除新增文件：" + aRec.Target + (ok ? "" : " 失败"), true);
  }
  // The new updater must not be swapped in when the updater exits.
  if (aRec.Self) {
    TPlace fresh;
    if (TargetPlace(aRec.Target + "_New", false, fresh, erro)) fresh.Remove();
  }
  return ok;
}

bool TNvUpdate::UpdateFile(const TFileInfo& aInfo, const std::string& aTemp, const std::string& aTarget,
                           std::string& aInfoText, TInstalled& aRec) {
  TnvLib::Log("开始更新文件：TmpFile:" + aTemp + ",TargetFile:" + aTarget + ",SourceMd5:" + aInfo.MD5 +
              ",Create:" + aInfo.CreateDateTime + ",Update:" + aInfo.Update);
  const std::string appDir = TnvLib::GetCurrPath();
  // The backup mirrors the target's place below the program folder: with folder /opt/nv/ and
  // target /opt/nv/bin/a.so it is Backup/bin/a.so, so aTarget must begin with that folder.
  const std::string backup = BackupDir() + aTarget.substr(appDir.size());
  aRec.Temp = aTemp;
  aRec.Target = aTarget;
  aRec.Backup = backup;
  std::string erro;
  // Every file is reached through its folder, never through a link planted on the way.
  TPlace tempPlace, targetPlace;
  if (!OwnPlace(aTemp, false, tempPlace, erro) || !TargetPlace(aTarget, true, targetPlace, erro)) {
    TnvLib::Log("更新文件路径不安全：" + erro, true);
    aInfoText = erro;
    return false;
  }
  // Recorded before anything is written, so RestoreFile knows whether to copy the backup back or
  // delete the file.
  aRec.Existed = targetPlace.Exists();
  const bool self = SameFileKey(aTarget) == SameFileKey(FOwnFile);
  const TFileMeta meta = MetaForTarget(aTarget, aTemp);

  if (aRec.Existed) {
    // A backup first: without one a failure could not be undone.
    TFileMeta old;
    TPlace backupPlace;
    // The backup carries the original's metadata read by StatMeta; without a backup the target is
    // left untouched and this file fails.
    if (!OwnPlace(backup, true, backupPlace, erro) || !StatMeta(aTarget, old) ||
        !CopyFileAtomic(targetPlace, backupPlace, old, erro)) {
      TnvLib::Log("更新前备份原文件到Backup目录失败：" + aTarget + " 到 " + backup + " " + erro, true);
      aInfoText = "备份原文件失败";
      return false;
    }
    // Other programs about to be replaced are closed first; the updater never closes itself.
    if (!self && platform::IsProgramFile(aTarget)) {
      bool closed = false;
      CloseProgram(aTarget, closed);
      TnvLib::Log((closed ? "关闭exe程序进程成功：" : "关闭exe程序进程失败：") + aTarget);
    }
    if (self) {
      // The running updater: its file moves to "_old" and the new one comes in beside it as
      // "_New"; the exit of the program completes the swap.
      const std::string own = FOwnFile, ownOld = FOwnFile + "_old";
      TnvLib::Log("更新自己：" + fs::path(own).filename().string());
      // A stale _old that cannot be deleted is renamed aside with a date suffix so the rename
      // below has room.
      if (Exists(ownOld) && !RemoveFile(ownOld)) {
        TnvLib::Log("更新自己，删除旧文件失败：" + ownOld);
        const std::string renamed = ownOld + FormatDateTime("yyyymm", Now());
        if (::rename(ownOld.c_str(), renamed.c_str()) != 0)
          TnvLib::Log("更新自己，删除旧文件失败，执行重命名失败：" + ownOld + " 为 " + renamed);
      }
      // Failures in this self-update step are only logged: the copy into the target below still
      // decides the result.
      if (::rename(own.c_str(), ownOld.c_str()) != 0)
        TnvLib::Log("更新自己，重命名旧版本失败：" + aTarget + " 到 " + ownOld);
      aRec.Self = true;
      aRec.Changed = true;
      const std::string fresh = aTarget + "_New";
      TPlace freshPlace;
      if (!TargetPlace(fresh, false, freshPlace, erro) || !CopyFileAtomic(tempPlace, freshPlace, meta, erro)) {
        TnvLib::Log("更新自己，拷贝临时文件到待更新失败：" + aTemp + " 到 " + fresh);
      } else if (freshPlace.Exists()) {
        const std::string md5 = PlaceMD5(freshPlace);
        if (!SameText(md5, aInfo.MD5)) {
          TnvLib::Log("更新自己，下载的临时文件与源文件Md5不匹配，临时文件Md5：" + md5 + ",源Md5:" + aInfo.MD5);
        } else if (!aInfo.CreateDateTime.empty() && !aInfo.Update.empty()) {
          StampPlace(freshPlace, StrToDateTimeDef(Trim(aInfo.Update), Now()));
        }
      } else {
        TnvLib::Log("更新自己，待更新文件不存在：" + fresh);
      }
    }
  } else {
    TnvLib::Log("更新文件前，检测到目标文件不存在：" + aTarget);
  }

  // Both manifest times must be present, though only Update is used; an unreadable Update falls
  // back to the current time.
  const bool haveTimes = !aInfo.CreateDateTime.empty() && !aInfo.Update.empty();
  const TDateTime modified = StrToDateTimeDef(Trim(aInfo.Update), Now());
  bool stamped = false;
  if (haveTimes) {
    // The temp file is stamped first so the copy carries the time; the target is stamped directly
    // only when this fails.
    stamped = StampPlace(tempPlace, modified);
    TnvLib::Log("更新前尝试修改下载的临时文件[" + aTemp + "]时间为服务器时间[" + aInfo.Update + "]->" +
                (stamped ? "成功" : "失败"));
  } else {
    TnvLib::Log("更新前尝试修改下载的文件时间为服务器时间时，时间为空：CreateDate:" + aInfo.CreateDateTime +
                ",DateUpdate:" + aInfo.Update);
  }

  // The copy keeps the temp file's last-write time, and goes in through a rename.
  bool copied = CopyFileAtomic(tempPlace, targetPlace, meta, erro);
  // A failed copy is tried once more before the file counts as failed.
  if (!copied) {
    TnvLib::Log("更新文件，拷贝：" + aTemp + " 到 " + aTarget + "失败 " + erro);
    copied = CopyFileAtomic(tempPlace, targetPlace, meta, erro);
    if (!copied) TnvLib::Log("更新文件，再次拷贝：" + aTemp + " 到 " + aTarget + "失败 " + erro);
  }
  if (copied) aRec.Changed = true;
  const std::string md5 = copied && targetPlace.Exists() ? PlaceMD5(targetPlace) : std::string();
  // Unlike CheckFileMD5, an empty manifest hash fails here, and the target goes back to its
  // earlier state.
  if (!copied || aInfo.MD5.empty() || !SameText(md5, aInfo.MD5)) {
    TnvLib::Log("更新失败，文件拷贝失败或MD5码不匹配：" + aTarget + ",目标MD5：" + md5 + "，源MD5：" + aInfo.MD5, true);
    aInfoText = copied ? "效验文件MD5失败，源值:" + aInfo.MD5 + "，当前:" + md5 : "拷贝文件失败";
    RestoreFile(aRec);
    return false;
  }
  if (!haveTimes) {
    // The content is right and stays; only the time cannot be set.
    aInfoText = "服务器时间参数为空,无法设置文件修改时间";
    TnvLib::Log("更新后修改文件时间时，时间为空：CreateDate:" + aInfo.CreateDateTime + ",DateUpdate:" + aInfo.Update,
                true);
    // False with NoTimes set: the caller keeps the file installed and carries on.
    aRec.NoTimes = true;
    return false;
  }
  if (!stamped) {
    stamped = StampPlace(targetPlace, modified);
    TnvLib::Log("更新后修改文件[" + aTarget + "]时间为服务器时间[" + aInfo.Update + "]->" +
                (stamped ? "成功" : "失败"));
  }
  if (!stamped) {
    // Without the server's time the next check would fetch the file again and again.
    aInfoText = "更新文件时修改文件时间失败";
    RestoreFile(aRec);
    return false;
  }
  return true;
}

// Starts a recorded process again with its uid and gid; one that ran as root is started as the
// session user found for the program folder instead, and refused when there is none.
bool TNvUpdate::StartLike(const platform::TProcSnapshot& aProc, std::string& aErro) {
  platform::TRunUser user{aProc.Uid, aProc.Gid};
  if (user.Uid == 0 && !platform::SessionUser(TnvLib::GetCurrPath(), user)) {
    aErro = "未找到登录用户，不以root身份启动程序";
    return false;
  }
  std::vector<std::string> argv = aProc.Argv;
  if (argv.empty()) argv.push_back(aProc.Exe);
  // argv[0] becomes the executable path; an empty argument list gets it as its only entry.
  argv[0] = aProc.Exe;
  platform::TSpawnOptions options;
  options.Detached = true;
  options.Hidden = true;
  options.WorkDir = aProc.Cwd;
  int pid = 0;
  return platform::StartProcessAs(argv, options, user, pid, aErro);
}

void TNvUpdate::RestartClosed() {
  std::vector<platform::TProcSnapshot> closed;
  {
    std::lock_guard<std::mutex> lock(FClosedLock);
    // Swapping empties the list, so each closed program is restarted by at most one call.
    closed.swap(FClosed);
  }
  std::vector<std::string> started;
  for (const auto& p : closed) {
    // Duplicates (same file key and arguments) start once, and a program already running again is
    // left alone.
    const std::string key = SameFileKey(p.Exe) + "\n" + CommaText(p.Argv);
    if (std::find(started.begin(), started.end(), key) != started.end()) continue;
    started.push_back(key);
    if (platform::ProcFind(p.Exe) != 0) continue;
    std::string erro;
    const bool ok = StartLike(p, erro);
    TnvLib::Log("[升级失败]重新启动已关闭的程序：" + p.Exe + " -> " + (ok ? "成功" : "失败：" + erro), true);
  }
}

bool TNvUpdate::Finish(std::string& aErro) {
  aErro.clear();
  // After a failed run nothing starts here and the call still reports success.
  if (!FSync.UpdateSucessed()) return true;
  try {
    std::lock_guard<std::mutex> lock(FSync.AfterRunMutex());
    TnvLib::Log("[升级后打开]文件：" + CommaText(FSync.FAfterRunList));
    std::vector<platform::TProcSnapshot> closed = ClosedPrograms();
    for (const std::string& entry : FSync.FAfterRunList) {
      std::string path, why;
      if (!ResolveInside(TnvLib::GetCurrPath(), Trim(entry), path, why)) {
        TnvLib::Log("[升级后打开]文件路径不安全，已跳过：" + why, true);
        continue;
      }
      if (!Exists(path)) {
        TnvLib::Log("[升级后打开]文件不存在：" + path);
        continue;
      }
      // A program ended for the update starts again the way it ran (arguments, folder, user).
      auto it = std::find_if(closed.begin(), closed.end(),
                             [&](const platform::TProcSnapshot& p) { return SameFileKey(p.Exe) == SameFileKey(path); });
      std::string erro;
      // A target that was closed for the update starts with its recorded arguments, folder and
      // user; an entry never closed is started plainly by ProcCreate.
      bool ok = it != closed.end() ? StartLike(*it, erro) : TnvLib::ProcCreate(path);
      TnvLib::Log("[升级后打开]ProcCreate文件：" + path + " -> " + (ok ? "成功" : "失败") +
                  (erro.empty() ? "" : "：" + erro));
      // The shell fallback is tried only when not running as root.
      if (!ok && ::geteuid() != 0) {
        ok = TnvLib::ProcShellEx(path);
        TnvLib::Log("[升级后打开]ProcShellEx文件：" + path + " -> " + (ok ? "成功" : "失败"));
      }
    }
    return true;
  } catch (const std::exception& e) {
    aErro = e.what();
    return false;
  }
}

}  // namespace nv
