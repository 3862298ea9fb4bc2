// The installer's resources, appended to the NVSetup program file as a payload:
//
//   [program][resource data ...][directory][trailer]
//
// directory: per resource a 4-byte name length, the name (ASCII), the data's offset from the start of
// the payload (8 bytes), its size (8 bytes) and its CRC-32 (4 bytes); integers little-endian.
// trailer (32 bytes): "NVSETUP1", the payload's offset in the file (8), the directory's offset from the
// payload start (8), the directory's size (4) and the directory's CRC-32 (4).
//
// A reader checks every offset against the file size and every CRC before it trusts a byte, so a
// truncated or altered installer is refused with a message instead of installing damaged files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nv::setup {

struct TPayloadEntry {
  std::string Name;
  uint64_t Offset = 0;  // from the payload start
  uint64_t Size = 0;
  uint32_t Crc = 0;
};

class TPayloadReader {
 public:
  // Opens a program file and reads its directory. False with a message when the file has no payload
  // or the payload is damaged.
  bool Open(const std::string& aFile, std::string& aErro);
  const std::string& FileName() const { return FFile; }
  // Resource names are looked up without regard to case.
  const TPayloadEntry* Find(const std::string& aName) const;
  bool Has(const std::string& aName) const { return Find(aName) != nullptr; }
  // Reads a resource whole ("未找到资源" + name when missing; a CRC mismatch is an error).
  bool Read(const std::string& aName, std::string& aData, std::string& aErro) const;
  // Copies a resource into a file (created with the given mode, replacing nothing: the caller chose a
  // fresh name), checking its CRC on the way.
  bool SaveToFile(const std::string& aName, const std::string& aFile, std::string& aErro) const;
  const std::vector<TPayloadEntry>& Entries() const { return FEntries; }
  // Size of the program without its payload.
  uint64_t ProgramSize() const { return FPayloadStart; }

 private:
  std::string FFile;
  uint64_t FPayloadStart = 0;
  std::vector<TPayloadEntry> FEntries;
};

class TPayloadWriter {
 public:
  void Add(const std::string& aName, std::string aData);
  // Writes aProgram (with any payload it carries cut off) followed by the resources to aOut, mode 0755.
  bool Write(const std::string& aProgram, const std::string& aOut, std::string& aErro) const;
  // The payload bytes alone (tests build damaged installers from them).
  std::string Build(uint64_t aPayloadStart) const;

 private:
  std::vector<std::pair<std::string, std::string>> FItems;
};

uint32_t Crc32(const std::string& aData, uint32_t aCrc = 0);

}  // namespace nv::setup
