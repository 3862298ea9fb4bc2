// The state the updater's threads share: the lists the manifest fills (files to update, slide
// pictures, programs to end before and to start after an update) and the run's flags. Every list
// has its own lock; every flag is read and written atomically.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace nv {

// One file of the manifest that needs updating.
struct TFileInfo {
  std::string FileName;
  std::string SourceFile;
  std::string TargetFile;  // as in the manifest, still with ".\"
  std::string MD5;
  int64_t FileSize = 0;
  std::string CreateDateTime;  // "LastWriteTime" of the manifest
  std::string Update;          // "LastWriteTime" of the manifest
};
using PFileInfo = std::unique_ptr<TFileInfo>;

// One slide picture shown while the update runs.
struct TImgInfo {
  std::string SourceFile;
  std::string TargetFile;
  std::string Md5;  // always empty: the manifest carries no picture checksum
};
using PImgInfo = std::unique_ptr<TImgInfo>;

class TSyncObj {
 public:
  int FileIndex() const { return FFileIndex; }
  void SetFileIndex(int aValue) { FFileIndex = aValue; }
  int64_t BeginTime() const { return FBeginTime; }
  void SetBeginTime(int64_t aValue) { FBeginTime = aValue; }
  // Set when the user quits: every loop and transfer stops at its next test. Never cleared.
  bool IsAppExit() const { return FIsAppExit; }
  void SetIsAppExit(bool aValue) { FIsAppExit = aValue; }
  // False exactly while the download worker runs.
  bool DownFinished() const { return FDownFinished; }
  void SetDownFinished(bool aValue) { FDownFinished = aValue; }
  bool UpdateSucessed() const { return FUpdateSucessed; }
  void SetUpdateSucessed(bool aValue) { FUpdateSucessed = aValue; }

  void ImgListLock() { FImgListMutex.lock(); }
  void ImgListUnLock() { FImgListMutex.unlock(); }
  void FileListLock() { FFileListMutex.lock(); }
  void FileListUnLock() { FFileListMutex.unlock(); }
  void FBeforeCloseListLock() { FBeforeCloseMutex.lock(); }
  void FBeforeCloseListUnLock() { FBeforeCloseMutex.unlock(); }
  void FAfterRunListLock() { FAfterRunMutex.lock(); }
  void FAfterRunListUnLock() { FAfterRunMutex.unlock(); }
  std::mutex& ImgListMutex() { return FImgListMutex; }
  std::mutex& FileListMutex() { return FFileListMutex; }
  std::mutex& BeforeCloseMutex() { return FBeforeCloseMutex; }
  std::mutex& AfterRunMutex() { return FAfterRunMutex; }

  // Guarded by the lock of the same name.
  std::vector<PImgInfo> ImgList;
  std::vector<PFileInfo> FileList;
  std::vector<std::string> FBeforeCloseList;
  std::vector<std::string> FAfterRunList;

 private:
  std::atomic<int> FFileIndex{-1};
  std::atomic<int64_t> FBeginTime{0};
  std::atomic<bool> FIsAppExit{false};
  std::atomic<bool> FDownFinished{true};
  std::atomic<bool> FUpdateSucessed{false};
  std::mutex FImgListMutex;
  std::mutex FFileListMutex;
  std::mutex FBeforeCloseMutex;
  std::mutex FAfterRunMutex;
};

}  // namespace nv
