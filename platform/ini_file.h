// TIniFile: configuration files with the rules of Windows INI files.
//
// - Section and key names compare without regard to ASCII letter case.
// - Reading: the first matching key wins, looking through every section of that name in file order;
//   names and values are trimmed of blanks; quotes are not processed; lines starting with ';' are
//   comments; key lines before the first section and lines without '=' are ignored.
// - Writing keeps everything else in the file as it was (order, comments, unknown lines, line ends,
//   a UTF-8 byte-order mark). A new key goes after the last line of the section's first occurrence;
//   a new section is appended at the end.
// - Each write reads the file, changes it and replaces it atomically, under a per-file mutex, so
//   concurrent writers in one process lose nothing and readers never see a half-written file.
// - Files are UTF-8; the GBK encoding serves the setup package's configuration text.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace nv::platform {

enum class TIniEncoding { Utf8, Gbk };

class TIniFile {
 public:
  explicit TIniFile(std::string aFileName, TIniEncoding aEncoding = TIniEncoding::Utf8);

  const std::string& FileName() const { return FFileName; }

  // Reads never fail: a missing file, section or key gives the default.
  std::string ReadString(const std::string& aSection, const std::string& aKey, const std::string& aDefault) const;
  // Decimal with optional sign, or hexadecimal with "0x"/"$"; anything else gives the default.
  int ReadInteger(const std::string& aSection, const std::string& aKey, int aDefault) const;
  // "1"/"true"/"yes" and "0"/"false"/"no" (any case); anything else gives the default.
  bool ReadBool(const std::string& aSection, const std::string& aKey, bool aDefault) const;
  bool ValueExists(const std::string& aSection, const std::string& aKey) const;
  bool SectionExists(const std::string& aSection) const;
  // Key names of the section (first spelling of each, file order).
  std::vector<std::string> ReadSection(const std::string& aSection) const;
  // Key/value pairs of the section (first value of each key, file order).
  std::vector<std::pair<std::string, std::string>> ReadSectionValues(const std::string& aSection) const;
  // Section names (first spelling of each, file order).
  std::vector<std::string> ReadSections() const;

  // Writes create the file when missing (not its folder). A value's line breaks become blanks, since
  // a value is one line; section names with ']' or line breaks and key names that are empty or hold
  // '=' or line breaks are refused. False with LastError() on failure.
  bool WriteString(const std::string& aSection, const std::string& aKey, const std::string& aValue);
  bool WriteInteger(const std::string& aSection, const std::string& aKey, int aValue);
  bool WriteBool(const std::string& aSection, const std::string& aKey, bool aValue);
  // Removes every occurrence of the section with its lines. True also when there was nothing to remove.
  bool EraseSection(const std::string& aSection);
  // Removes every line of the key in every occurrence of the section. True also when absent.
  bool DeleteKey(const std::string& aSection, const std::string& aKey);

  const std::string& LastError() const { return FLastError; }

 private:
  struct TDoc;
  friend struct TIniCache;
  bool Load(TDoc& aDoc) const;
  bool LoadFromFile(TDoc& aDoc) const;
  bool LoadForWrite(TDoc& aDoc);
  bool Save(const TDoc& aDoc);

  std::string FFileName;
  TIniEncoding FEncoding;
  std::string FLastError;
};

}  // namespace nv::platform
