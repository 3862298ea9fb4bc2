/*
 * Reads and writes the setup package's zip archives through minizip. Open walks the central
 * directory once, decodes each name to UTF-8 with "/" separators and refuses the whole archive on
 * a link or an unsafe name. For each entry it keeps the metadata and the minizip position, so
 * ReadEntry can later seek straight to it. A separate GBK index maps build-machine source paths to
 * records, and EntryNameFor turns a record's "zipfile:" value into an entry name. TZipBuilder
 * writes archives with Unix modes and local file times, in the form Open reads back.
 */
#include "setup/setup_archive.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <sys/stat.h>

#include <ctime>

#include "foundation/text.h"

namespace nv::setup {

namespace {

// Bit 11 of the general purpose flag: the name is stored as UTF-8.
constexpr unsigned kUtf8Flag = 0x800;
// Host value of the "version made by" high byte for Unix; only then do the upper 16 bits of the
// external attributes hold a Unix mode.
constexpr int kMadeByUnix = 3;

std::string DecodeName(const std::string& aRaw, unsigned aFlag) {
  // Names without the flag are converted from the ANSI code page, and backslashes become "/", so
  // both separators look alike in FByName.
  std::string name = (aFlag & kUtf8Flag) ? aRaw : AnsiToUtf8(aRaw);
  return ReplaceAll(name, "\\", "/");
}

std::string TrimLine(const std::string& aText) {
  return Trim(aText);
}

}  // namespace

// The ".." test runs on the name with every separator read as "/", so "a\..\b" is caught as well
// as "a/../b", while a part such as "a..b" passes.
bool IsSafeEntryName(const std::string& aName, std::string& aWhy) {
  if (aName.empty()) {
    aWhy = "空的文件名";
    return false;
  }
  for (char c : aName) {
    if (static_cast<unsigned char>(c) < 0x20) {
      aWhy = "文件名含控制字符";
      return false;
    }
  }
  if (aName[0] == '/' || aName[0] == '\\') {
    aWhy = "绝对路径";
    return false;
  }
  if (aName.size() >= 2 && aName[1] == ':') {
    aWhy = "带盘符的路径";
    return false;
  }
  std::string parts = ReplaceAll(aName, "\\", "/");
  for (const std::string& part : SplitString(parts, "/")) {
    if (part == "..") {
      aWhy = "路径含“..”";
      return false;
    }
  }
  return true;
}

// Worked: "D:\a\b\c.dat" loses "D:", then the leading "\", leaving "a\b\c.dat", whose separators
// turn into "_": "a_b_c.dat".
std::string FlattenSourcePath(const std::string& aSource) {
  std::string s = aSource;
  if (s.size() >= 2 && s[1] == ':') s.erase(0, 2);
  while (!s.empty() && (s[0] == '\\' || s[0] == '/')) s.erase(0, 1);
  for (char& c : s) {
    if (c == '\\' || c == '/') c = '_';
  }
  return s;
}

TSetupArchive::TSetupArchive() = default;

TSetupArchive::~TSetupArchive() {
  Close();
}

// FIndex is not cleared, so an index may be loaded before or after Open.
void TSetupArchive::Close() {
  if (FZip) unzClose(static_cast<unzFile>(FZip));
  FZip = nullptr;
  FEntries.clear();
  FByName.clear();
  FPos.clear();
}

bool TSetupArchive::Open(const std::string& aZipFile, std::string& aErro) {
  Close();
  FFile = aZipFile;
  unzFile zip = unzOpen64(aZipFile.c_str());
  if (!zip) {
    aErro = "不是有效的压缩包：" + aZipFile;
    return false;
  }
  int rc = unzGoToFirstFile(zip);
  // An archive of no entries (end record only) reports UNZ_END_OF_LIST_OF_FILE at once.
  while (rc == UNZ_OK) {
    unz_file_info64 info{};
    char raw[1024];
    // A name as long as the buffer or longer would be cut off, so it is treated as an unreadable
    // directory rather than stored under a wrong name.
    if (unzGetCurrentFileInfo64(zip, &info, raw, sizeof(raw), nullptr, 0, nullptr, 0) != UNZ_OK ||
        info.size_filename >= sizeof(raw)) {
      aErro = "压缩包目录不能读取：" + aZipFile;
      unzClose(zip);
      return false;
    }
    TArchiveEntry e;
    e.Name = DecodeName(std::string(raw, info.size_filename), static_cast<unsigned>(info.flag));
    e.Size = info.uncompressed_size;
    const unsigned madeBy = static_cast<unsigned>(info.version >> 8);
    const uint32_t unixAttr = static_cast<uint32_t>(info.external_fa >> 16);
    // Only Unix-made entries with a nonzero mode are checked for links; other entries keep Mode 0.
    if (madeBy == kMadeByUnix && unixAttr != 0) {
      if (S_ISLNK(unixAttr)) {
        aErro = "压缩包含链接，拒绝解压：" + e.Name;
        unzClose(zip);
        return false;
      }
      e.Mode = unixAttr & 07777;
    }
    e.IsDir = !e.Name.empty() && e.Name.back() == '/';
    std::string why;
    if (!IsSafeEntryName(e.Name, why)) {
      aErro = "压缩包含不安全的文件名（" + why + "），拒绝解压：" + e.Name;
      unzClose(zip);
      return false;
    }
    unz64_file_pos pos{};
    unzGetFilePos64(zip, &pos);
    // On a duplicate name the first entry wins, and later ones get no slot, so FEntries, FPos and
    // FByName stay aligned by index.
    if (!FByName.count(e.Name)) {
      FByName[e.Name] = FEntries.size();
      FEntries.push_back(e);
      FPos.emplace_back(pos.pos_in_zip_directory, pos.num_of_file);
    }
    rc = unzGoToNextFile(zip);
  }
  // The walk ends normally only with UNZ_END_OF_LIST_OF_FILE; any other code means the directory
  // broke off.
  if (rc != UNZ_END_OF_LIST_OF_FILE) {
    aErro = "压缩包目录不能读取：" + aZipFile;
    unzClose(zip);
    FEntries.clear();
    FByName.clear();
    FPos.clear();
    return false;
  }
  FZip = zip;
  return true;
}

void TSetupArchive::SetIndexText(const std::string& aGbkText) {
  FIndex.clear();
  const std::string text = AnsiToUtf8(aGbkText);
  // Lines without "=" or with an empty key are skipped; when a key appears twice, IndexRecord
  // returns the first.
  for (std::string line : SplitString(ReplaceAll(text, "\r", ""), "\n")) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = TrimLine(line.substr(0, eq));
    if (key.empty()) continue;
    FIndex.emplace_back(key, TrimLine(line.substr(eq + 1)));
  }
}

bool TSetupArchive::LoadIndex(const std::string& aIndexFile, std::string& aErro) {
  FILE* f = std::fopen(aIndexFile.c_str(), "rb");
  if (!f) {
    aErro = "索引文件不能打开：" + aIndexFile;
    FIndex.clear();
    return false;
  }
  std::string text;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
  std::fclose(f);
  SetIndexText(text);
  return true;
}

bool TSetupArchive::IndexRecord(const std::string& aSource, std::string& aRecord) const {
  const std::string key = Trim(aSource);
  for (const auto& [k, v] : FIndex) {
    if (SameText(k, key)) {
      aRecord = v;
      return true;
    }
  }
  return false;
}

std::string TSetupArchive::EntryNameFor(const std::string& aSource, const std::string& aFolder,
                                        const std::string& aOtherFolder) const {
  std::string record;
  if (!IndexRecord(aSource, record)) return "";
  // The "zipfile:" value runs to the next ";" or to the end; a record without the tag gives an
  // empty value and so an empty result.
  const std::string zipfile = [&] {
    const std::string tag = "zipfile:";
    size_t at = record.find(tag);
    if (at == std::string::npos) return std::string();
    at += tag.size();
    size_t end = record.find(';', at);
    return record.substr(at, end == std::string::npos ? std::string::npos : end - at);
  }();
  // Worked: aFolder "inst_files" and zipfile "D:\pkg\inst_files\x\a.dat" give
  // "inst_files/x/a.dat". Otherwise aOtherFolder is searched anywhere in the value, without
  // separators around it.
  size_t at = zipfile.find("\\" + aFolder + "\\");
  if (at != std::string::npos) {
    at += 1;
  } else {
    at = zipfile.find(aOtherFolder);
    if (at == std::string::npos) return "";
  }
  return ReplaceAll(zipfile.substr(at), "\\", "/");
}

const TArchiveEntry* TSetupArchive::Entry(const std::string& aName) const {
  auto it = FByName.find(ReplaceAll(aName, "\\", "/"));
  return it == FByName.end() ? nullptr : &FEntries[it->second];
}

bool TSetupArchive::ReadEntry(const std::string& aName, std::string& aData, std::string& aErro) {
  aData.clear();
  if (!FZip) {
    aErro = "压缩包未打开";
    return false;
  }
  auto it = FByName.find(ReplaceAll(aName, "\\", "/"));
  if (it == FByName.end()) {
    aErro = "压缩包中没有文件：" + aName;
    return false;
  }
  unzFile zip = static_cast<unzFile>(FZip);
  unz64_file_pos pos{FPos[it->second].first, FPos[it->second].second};
  if (unzGoToFilePos64(zip, &pos) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK) {
    aErro = "压缩包中的文件不能打开：" + aName;
    return false;
  }
  const uint64_t size = FEntries[it->second].Size;
  aData.reserve(static_cast<size_t>(size));
  char buf[65536];
  int n;
  // Reading stops once more than the announced size has come out, so an oversized entry is not
  // read to its end, and the size test below rejects it.
  while ((n = unzReadCurrentFile(zip, buf, sizeof(buf))) > 0) {
    aData.append(buf, static_cast<size_t>(n));
    if (aData.size() > size) break;
  }
  // minizip checks the CRC only at close; a read error is reported first, then a size mismatch,
  // then the CRC result.
  const int closeRc = unzCloseCurrentFile(zip);
  if (n < 0) {
    aErro = "解压出错（数据损坏）：" + aName;
    aData.clear();
    return false;
  }
  if (aData.size() != size) {
    aErro = "解压出错（大小不符）：" + aName;
    aData.clear();
    return false;
  }
  if (closeRc == UNZ_CRCERROR) {
    aErro = "解压出错（CRC 校验失败）：" + aName;
    aData.clear();
    return false;
  }
  return true;
}

TZipBuilder::~TZipBuilder() {
  if (FZip) zipClose(static_cast<zipFile>(FZip), nullptr);
}

bool TZipBuilder::Create(const std::string& aZipFile, std::string& aErro) {
  FZip = zipOpen64(aZipFile.c_str(), APPEND_STATUS_CREATE);
  if (!FZip) aErro = "cannot create " + aZipFile;
  return FZip != nullptr;
}

bool TZipBuilder::AddRaw(const std::string& aRawName, const std::string& aData, uint32_t aUnixAttr, int64_t aMTime,
                         bool aUtf8Flag, std::string& aErro) {
  zip_fileinfo fi{};
  // The DOS date of a zip entry is local time; tm_mon stays 0-based and the year is made absolute,
  // as minizip's tm_zip expects.
  time_t t = static_cast<time_t>(aMTime);
  struct tm tmv {};
  localtime_r(&t, &tmv);
  fi.tmz_date.tm_sec = static_cast<uInt>(tmv.tm_sec);
  fi.tmz_date.tm_min = static_cast<uInt>(tmv.tm_min);
  fi.tmz_date.tm_hour = static_cast<uInt>(tmv.tm_hour);
  fi.tmz_date.tm_mday = static_cast<uInt>(tmv.tm_mday);
  fi.tmz_date.tm_mon = static_cast<uInt>(tmv.tm_mon);
  fi.tmz_date.tm_year = static_cast<uInt>(tmv.tm_year + 1900);
  fi.external_fa = static_cast<uLong>(aUnixAttr) << 16;
  zipFile zip = static_cast<zipFile>(FZip);
  const uLong madeBy = (static_cast<uLong>(kMadeByUnix) << 8) | 20;
  // The entry is written as raw deflate (negative window bits) at level 6, and the last argument
  // asks for zip64 fields once the data reach 4 GiB.
  if (zipOpenNewFileInZip4_64(zip, aRawName.c_str(), &fi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0, -MAX_WBITS,
                              DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, madeBy, aUtf8Flag ? kUtf8Flag : 0,
                              aData.size() >= 0xffffffffu) != ZIP_OK) {
    aErro = "cannot add " + aRawName;
    return false;
  }
  size_t done = 0;
  while (done < aData.size()) {
    // zipWriteInFileInZip takes an unsigned length, so the data go in pieces of at most 1 GiB.
    const unsigned chunk = static_cast<unsigned>(std::min<size_t>(aData.size() - done, 1u << 30));
    if (zipWriteInFileInZip(zip, aData.data() + done, chunk) != ZIP_OK) {
      aErro = "cannot write " + aRawName;
      return false;
    }
    done += chunk;
  }
  if (zipCloseFileInZip(zip) != ZIP_OK) {
    aErro = "cannot close " + aRawName;
    return false;
  }
  return true;
}

bool TZipBuilder::Add(const std::string& aName, const std::string& aData, uint32_t aMode, int64_t aMTime,
                      std::string& aErro, bool aUtf8Flag) {
  const std::string raw = aUtf8Flag ? aName : Utf8ToAnsi(aName);
  return AddRaw(raw, aData, S_IFREG | (aMode & 07777), aMTime, aUtf8Flag, aErro);
}

bool TZipBuilder::AddLink(const std::string& aName, const std::string& aTarget, std::string& aErro) {
  // S_IFLNK with the target as data makes the kind of entry Open refuses.
  return AddRaw(Utf8ToAnsi(aName), aTarget, S_IFLNK | 0777, std::time(nullptr), false, aErro);
}

bool TZipBuilder::Finish(std::string& aErro) {
  if (!FZip) return false;
  const int rc = zipClose(static_cast<zipFile>(FZip), nullptr);
  // The handle is cleared whatever zipClose returns, so the destructor does not close it again.
  FZip = nullptr;
  if (rc != ZIP_OK) aErro = "cannot finish the archive";
  return rc == ZIP_OK;
}

}  // namespace nv::setup
