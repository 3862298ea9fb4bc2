/*
 * Packs named resources behind a program file and reads them back with every offset and CRC
 * checked. The writer keeps items in the order they were added, lays their data end to end, then
 * the directory, then a 32-byte trailer that points back to the payload start and the directory.
 * Write copies the program with any old payload cut off, appends all of this and renames a ".part"
 * file into place. On the reading side Open must run first: it fills the entry list and payload
 * start that Find, Read and SaveToFile use, and each Read reopens the file.
 */
#include "setup/payload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <fstream>

#include "foundation/text.h"

namespace nv::setup {

namespace {

// Both Open and ProgramPart see a payload only when these eight bytes sit exactly kTrailerSize
// bytes before the end of the file.
constexpr char kMagic[8] = {'N', 'V', 'S', 'E', 'T', 'U', 'P', '1'};
// 8 magic bytes, then 8 for the payload start, 8 for the directory offset, 4 for the directory
// size and 4 for the directory CRC: 32 in all.
constexpr size_t kTrailerSize = 32;
// Open refuses a name longer than this, or an empty one, so a damaged length field cannot make the
// parser skip far ahead.
constexpr uint32_t kMaxNameLen = 256;

// Least significant byte first: PutLe(out, 0x0102, 2) appends 0x02 and then 0x01.
void PutLe(std::string& aOut, uint64_t aValue, int aBytes) {
  for (int i = 0; i < aBytes; ++i) aOut += static_cast<char>((aValue >> (8 * i)) & 0xFF);
}

uint64_t GetLe(const char* aData, int aBytes) {
  uint64_t v = 0;
  // Reads from the highest byte down, so the bytes 02 01 give 0x0102. The cast to unsigned char
  // stops bytes above 0x7F from sign-extending into the higher bits.
  for (int i = aBytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(aData[i]);
  return v;
}

bool ReadAt(std::ifstream& aIn, uint64_t aOffset, size_t aSize, std::string& aOut) {
  aOut.assign(aSize, '\0');
  // Clears eof or fail left by an earlier read or by seeking to the end; if they stayed set, this
  // seek and read would do nothing.
  aIn.clear();
  aIn.seekg(static_cast<std::streamoff>(aOffset));
  aIn.read(aOut.data(), static_cast<std::streamsize>(aSize));
  // A short file leaves gcount below aSize, so a truncated read returns false instead of handing
  // back zero-filled bytes.
  return static_cast<size_t>(aIn.gcount()) == aSize;
}

// The payload start of a file that carries one, else its size.
uint64_t ProgramPart(const std::string& aFile, std::string& aData) {
  if (aData.size() >= kTrailerSize && std::memcmp(aData.data() + aData.size() - kTrailerSize, kMagic, 8) == 0) {
    uint64_t start = GetLe(aData.data() + aData.size() - kTrailerSize + 8, 8);
    // A recorded start past the data is ignored, and the whole file is then treated as the
    // program.
    if (start <= aData.size()) return start;
  }
  return aData.size();
}

}  // namespace

uint32_t Crc32(const std::string& aData, uint32_t aCrc) {
  uLong crc = aCrc;
  size_t done = 0;
  while (done < aData.size()) {
    // zlib's crc32 takes a uInt length, so the data goes in as chunks of at most 1 GiB. Passing
    // aCrc in continues a running CRC; the default 0 starts a new one.
    const size_t chunk = std::min<size_t>(aData.size() - done, 1u << 30);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(aData.data() + done), static_cast<uInt>(chunk));
    done += chunk;
  }
  return static_cast<uint32_t>(crc);
}

bool TPayloadReader::Open(const std::string& aFile, std::string& aErro) {
  FFile = aFile;
  FEntries.clear();
  std::ifstream in(aFile, std::ios::binary);
  if (!in) {
    aErro = "安装包不能打开：" + aFile;
    return false;
  }
  in.seekg(0, std::ios::end);
  const uint64_t size = static_cast<uint64_t>(in.tellg());
  const std::string damaged = "安装包数据不完整或已损坏，请重新下载安装程序：" + aFile;
  std::string trailer;
  // The size is tested first, so size - kTrailerSize is never computed on a file shorter than the
  // trailer.
  if (size < kTrailerSize || !ReadAt(in, size - kTrailerSize, kTrailerSize, trailer) ||
      std::memcmp(trailer.data(), kMagic, 8) != 0) {
    aErro = damaged + "（没有安装数据）";
    return false;
  }
  const uint64_t start = GetLe(trailer.data() + 8, 8);
  const uint64_t dirOffset = GetLe(trailer.data() + 16, 8);
  const uint64_t dirSize = GetLe(trailer.data() + 24, 4);
  const uint32_t dirCrc = static_cast<uint32_t>(GetLe(trailer.data() + 28, 4));
  const uint64_t payloadEnd = size - kTrailerSize;
  // The checks are ordered so no subtraction goes below zero, and the directory must fill exactly
  // the gap up to the trailer. Example: a 1000-byte file with start 600 and dirOffset 300 gives
  // payloadEnd 968, so dirSize must be 68.
  if (start > payloadEnd || dirOffset > payloadEnd - start || dirSize != payloadEnd - start - dirOffset) {
    aErro = damaged + "（目录位置不符）";
    return false;
  }
  std::string dir;
  // The directory's CRC is checked before any field inside it is parsed.
  if (!ReadAt(in, start + dirOffset, static_cast<size_t>(dirSize), dir) || Crc32(dir) != dirCrc) {
    aErro = damaged + "（目录校验失败）";
    return false;
  }
  size_t at = 0;
  while (at < dir.size()) {
    // Fewer than 4 bytes cannot hold a name length, so the loop stops here; the check after the
    // loop then reports the leftover bytes.
    if (dir.size() - at < 4) break;
    const uint32_t nameLen = static_cast<uint32_t>(GetLe(dir.data() + at, 4));
    at += 4;
    // An entry needs nameLen bytes plus 20 for its offset, size and CRC. The test subtracts from
    // the remainder instead of adding to at, so it cannot overflow.
    if (nameLen == 0 || nameLen > kMaxNameLen || dir.size() - at < nameLen + 20) {
      aErro = damaged + "（目录格式不符）";
      return false;
    }
    TPayloadEntry e;
    e.Name = dir.substr(at, nameLen);
    at += nameLen;
    e.Offset = GetLe(dir.data() + at, 8);
    e.Size = GetLe(dir.data() + at + 8, 8);
    e.Crc = static_cast<uint32_t>(GetLe(dir.data() + at + 16, 4));
    at += 20;
    // A resource's data must lie wholly before the directory. The test uses dirOffset - Offset so
    // that Offset + Size is never computed and cannot overflow.
    if (e.Offset > dirOffset || e.Size > dirOffset - e.Offset) {
      aErro = damaged + "（资源" + e.Name + "超出范围）";
      return false;
    }
    FEntries.push_back(e);
  }
  if (at != dir.size()) {
    aErro = damaged + "（目录格式不符）";
    return false;
  }
  // Set only once the whole directory has passed; on any failure FPayloadStart keeps its earlier
  // value.
  FPayloadStart = start;
  return true;
}

const TPayloadEntry* TPayloadReader::Find(const std::string& aName) const {
  // A linear scan; when two entries share a name, the first one wins.
  for (const auto& e : FEntries) {
    if (SameText(e.Name, aName)) return &e;
  }
  return nullptr;
}

bool TPayloadReader::Read(const std::string& aName, std::string& aData, std::string& aErro) const {
  aData.clear();
  const TPayloadEntry* e = Find(aName);
  if (!e) {
    aErro = "未找到资源" + aName;
    return false;
  }
  std::ifstream in(FFile, std::ios::binary);
  // Entry offsets count from the payload start, so the position in the file is FPayloadStart +
  // Offset.
  if (!in || !ReadAt(in, FPayloadStart + e->Offset, static_cast<size_t>(e->Size), aData)) {
    aErro = "读取资源" + aName + "出错：" + FFile;
    aData.clear();
    return false;
  }
  if (Crc32(aData) != e->Crc) {
    aErro = "资源" + aName + "已损坏（校验失败），请重新下载安装程序";
    // aData is emptied on every failure, so a caller never sees partial bytes or bytes that fail
    // the CRC.
    aData.clear();
    return false;
  }
  return true;
}

bool TPayloadReader::SaveToFile(const std::string& aName, const std::string& aFile, std::string& aErro) const {
  std::string data;
  // The resource is read and CRC-checked in memory before the file is created, so a damaged
  // resource leaves no file behind.
  if (!Read(aName, data, aErro)) return false;
  // O_EXCL: the cache folder is ours alone and every name in it is written once.
  int fd = ::open(aFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    aErro = "创建文件失败：" + aFile + "，" + std::strerror(errno);
    return false;
  }
  size_t done = 0;
  // write may take fewer bytes than it was given, so the loop continues from the count it
  // returned; EINTR retries without advancing.
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      aErro = "写入文件失败：" + aFile + "，" + std::strerror(errno);
      ::close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // A failing close is also reported, since errors from earlier writes can show up only at close.
  if (::close(fd) != 0) {
    aErro = "写入文件失败：" + aFile;
    return false;
  }
  return true;
}

void TPayloadWriter::Add(const std::string& aName, std::string aData) {
  for (auto& item : FItems) {
    // Names match without regard to case, so adding a name again replaces its data but keeps the
    // first position and spelling.
    if (SameText(item.first, aName)) {
      item.second = std::move(aData);
      return;
    }
  }
  FItems.emplace_back(aName, std::move(aData));
}

// aPayloadStart is the program's size and goes into the trailer. Each directory offset is the
// payload size before that item's data, so "a" (3 bytes) and "b" (5 bytes) get offsets 0 and 3,
// dirOffset 8, a 50-byte directory and 90 bytes in all.
std::string TPayloadWriter::Build(uint64_t aPayloadStart) const {
  std::string payload;
  std::string dir;
  for (const auto& [name, data] : FItems) {
    PutLe(dir, name.size(), 4);
    dir += name;
    PutLe(dir, payload.size(), 8);
    PutLe(dir, data.size(), 8);
    PutLe(dir, Crc32(data), 4);
    payload += data;
  }
  const uint64_t dirOffset = payload.size();
  payload += dir;
  payload.append(kMagic, 8);
  PutLe(payload, aPayloadStart, 8);
  PutLe(payload, dirOffset, 8);
  PutLe(payload, dir.size(), 4);
  PutLe(payload, Crc32(dir), 4);
  return payload;
}

bool TPayloadWriter::Write(const std::string& aProgram, const std::string& aOut, std::string& aErro) const {
  std::ifstream in(aProgram, std::ios::binary);
  if (!in) {
    aErro = "cannot read the program " + aProgram;
    return false;
  }
  std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Cuts off any payload the program already carries, so building from an earlier installer does
  // not stack one payload on another.
  program.resize(static_cast<size_t>(ProgramPart(aProgram, program)));
  // Writing goes to a ".part" file that is renamed over aOut only when complete, so a failed write
  // leaves aOut as it was.
  const std::string tmp = aOut + ".part";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << program << Build(program.size());
    out.close();
    // Closing first flushes the buffered bytes, so a failure to write them shows in the stream
    // state checked here.
    if (!out) {
      aErro = "cannot write " + tmp;
      std::remove(tmp.c_str());
      return false;
    }
  }
  ::chmod(tmp.c_str(), 0755);
  if (std::rename(tmp.c_str(), aOut.c_str()) != 0) {
    aErro = "cannot write " + aOut;
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace nv::setup
