// Zip archives of the setup package, through minizip: reading the pack and app archives with their
// index, and writing them (the packaging tool).
//
// Entry names are GBK unless the entry's UTF-8 flag (bit 11) is set. Every entry name is checked when
// the archive is opened: both separators split it, and "..", absolute names, drive names and links
// refuse the whole archive, so no entry can reach outside the folder it is written to.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace nv::setup {

// An entry name that stays inside its folder: not empty, not absolute ("/x", "\x", "C:x"), no ".."
// part, no control characters. aWhy says what is wrong.
bool IsSafeEntryName(const std::string& aName, std::string& aWhy);

struct TArchiveEntry {
  std::string Name;  // UTF-8, "/" as separator
  uint64_t Size = 0;
  uint32_t Mode = 0;  // Unix permission bits when the archive was made on Unix, else 0
  bool IsDir = false;
};

class TSetupArchive {
 public:
  TSetupArchive();
  ~TSetupArchive();
  TSetupArchive(const TSetupArchive&) = delete;
  TSetupArchive& operator=(const TSetupArchive&) = delete;

  // Reads the archive's directory; refuses unsafe names and links.
  bool Open(const std::string& aZipFile, std::string& aErro);
  bool IsOpen() const { return FZip != nullptr; }
  void Close();
  // Loads the index (GBK lines source path=record, no sections).
  bool LoadIndex(const std::string& aIndexFile, std::string& aErro);
  void SetIndexText(const std::string& aGbkText);
  // The record of a source path (names compare without regard to ASCII case).
  bool IndexRecord(const std::string& aSource, std::string& aRecord) const;
  size_t IndexCount() const { return FIndex.size(); }
  // The entry name the index gives for a source path: its "zipfile:" value from the folder aFolder on
  // when it holds "\" + aFolder + "\", otherwise from aOtherFolder on; "\" read as "/".
  std::string EntryNameFor(const std::string& aSource, const std::string& aFolder,
                           const std::string& aOtherFolder) const;

  const TArchiveEntry* Entry(const std::string& aName) const;
  const std::vector<TArchiveEntry>& Entries() const { return FEntries; }
  // Inflates an entry into memory; a CRC or size mismatch is an error.
  bool ReadEntry(const std::string& aName, std::string& aData, std::string& aErro);

 private:
  void* FZip = nullptr;
  std::string FFile;
  std::vector<TArchiveEntry> FEntries;
  std::map<std::string, size_t> FByName;
  std::vector<std::pair<uint64_t, uint64_t>> FPos;  // minizip positions per entry
  std::vector<std::pair<std::string, std::string>> FIndex;
};

// Writes a zip archive (deflated entries, Unix modes and times kept).
class TZipBuilder {
 public:
  TZipBuilder() = default;
  ~TZipBuilder();
  TZipBuilder(const TZipBuilder&) = delete;
  TZipBuilder& operator=(const TZipBuilder&) = delete;

  bool Create(const std::string& aZipFile, std::string& aErro);
  // aName UTF-8; stored as GBK, or as UTF-8 with the flag set when aUtf8Flag.
  bool Add(const std::string& aName, const std::string& aData, uint32_t aMode, int64_t aMTime, std::string& aErro,
           bool aUtf8Flag = false);
  // Adds a symbolic link entry (tests of the refusal).
  bool AddLink(const std::string& aName, const std::string& aTarget, std::string& aErro);
  bool Finish(std::string& aErro);

 private:
  bool AddRaw(const std::string& aRawName, const std::string& aData, uint32_t aUnixAttr, int64_t aMTime, bool aUtf8Flag,
              std::string& aErro);
  void* FZip = nullptr;
};

// Source path on the build machine -> archive entry file name: drive and ":\" removed, leading
// separators removed, every "\" and "/" replaced by "_" (D:\a\b\c.dat -> a_b_c.dat).
std::string FlattenSourcePath(const std::string& aSource);

}  // namespace nv::setup
