/*
 * Reads and edits INI files as a list of text lines, so comments, blank lines and layout survive a
 * write. Each read loads the whole document through Load, which serves it from a process-wide
 * cache while the file's stamp is unchanged. Classify then sorts each line into blank, comment,
 * section, key or other. Writers hold the path's mutex, load with LoadForWrite, change lines and
 * call Save, which drops the file's cache entries and replaces the file atomically. GBK files
 * become UTF-8 on load and GBK again on save.
 */
#include "platform/ini_file.h"

#include <iconv.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "platform/atomic_file.h"
#include "platform/same_name.h"

namespace nv::platform {

namespace {

enum class TKind { Blank, Comment, Section, Key, Other };

struct TLineInfo {
  TKind Kind = TKind::Other;
  std::string Name;   // section or key name
  std::string Value;  // key value
};

// Space and every control character count as blank, while bytes of multi-byte characters, being
// above 127, are kept.
bool IsBlankChar(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}

std::string TrimText(const std::string& aText) {
  size_t b = 0, e = aText.size();
  while (b < e && IsBlankChar(aText[b])) ++b;
  while (e > b && IsBlankChar(aText[e - 1])) --e;
  return aText.substr(b, e - b);
}

TLineInfo Classify(const std::string& aLine) {
  TLineInfo info;
  std::string t = TrimText(aLine);
  if (t.empty()) {
    info.Kind = TKind::Blank;
  } else if (t[0] == ';') {
    info.Kind = TKind::Comment;
  } else if (t[0] == '[') {
    info.Kind = TKind::Section;
    // A '[' without a ']' still makes a section line, named by the rest of the line; "[ Net ]"
    // gives "Net".
    size_t close = t.find(']');
    info.Name = TrimText(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
  } else if (size_t eq = t.find('='); eq != std::string::npos) {
    info.Kind = TKind::Key;
    info.Name = TrimText(t.substr(0, eq));
    info.Value = TrimText(t.substr(eq + 1));
  }
  return info;
}

// Converts between UTF-8 and GBK; characters the target cannot hold become '?'.
std::string Recode(const std::string& aText, const char* aFrom, const char* aTo) {
  iconv_t cd = iconv_open(aTo, aFrom);
  if (cd == reinterpret_cast<iconv_t>(-1)) return aText;
  std::string out;
  std::string in(aText);
  char* inp = in.data();
  size_t inLeft = in.size();
  // Four output bytes per input byte plus slack. When even that runs out, iconv reports E2BIG, the
  // output so far is appended, and the loop goes round again.
  std::string buf(in.size() * 4 + 16, '\0');
  while (inLeft > 0) {
    char* outp = buf.data();
    size_t outLeft = buf.size();
    size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    out.append(buf.data(), buf.size() - outLeft);
    // For an unconvertible or broken byte, one '?' is written, that byte is skipped, and the
    // converter's shift state is reset.
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      out.push_back('?');
      ++inp;
      --inLeft;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

const char kBom[] = "\xEF\xBB\xBF";

}  // namespace

// Holds the lines without their line ends, the line end used when writing back, and whether a
// UTF-8 BOM is written again.
struct TIniFile::TDoc {
  std::vector<std::string> Lines;
  std::string Eol = "\n";
  bool Bom = false;
};

TIniFile::TIniFile(std::string aFileName, TIniEncoding aEncoding)
    : FFileName(std::move(aFileName)), FEncoding(aEncoding) {}

namespace {

// A file's identity and state: a rewrite (always a new file, renamed into place) or an edit in
// place changes it.
struct TFileStamp {
  dev_t Dev = 0;
  ino_t Ino = 0;
  off_t Size = -1;
  timespec MTime{};
  timespec CTime{};
  bool operator==(const TFileStamp& o) const {
    return Dev == o.Dev && Ino == o.Ino && Size == o.Size && MTime.tv_sec == o.MTime.tv_sec &&
           MTime.tv_nsec == o.MTime.tv_nsec && CTime.tv_sec == o.CTime.tv_sec && CTime.tv_nsec == o.CTime.tv_nsec;
  }
};

bool StampOf(const std::string& aFile, TFileStamp& aOut) {
  struct stat st {};
  if (::stat(aFile.c_str(), &st) != 0) return false;
  aOut = TFileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  return true;
}

}  // namespace

// Settings are read many times a second while they rarely change: a file read before is taken
// from memory as long as its stamp is the same.
struct TIniCache {
  struct TEntry {
    TFileStamp Stamp;
    std::shared_ptr<const TIniFile::TDoc> Doc;
  };
  std::mutex Lock;
  // The key pairs the file name with the encoding, because one file read as GBK and as UTF-8 gives
  // different lines.
  std::map<std::pair<std::string, int>, TEntry> Files;
};

TIniCache& IniCache() {
  static TIniCache cache;
  return cache;
}

bool TIniFile::Load(TDoc& aDoc) const {
  aDoc = TDoc();
  TFileStamp before;
  const bool stamped = StampOf(FFileName, before);
  const auto key = std::make_pair(FFileName, static_cast<int>(FEncoding));
  if (stamped) {
    TIniCache& cache = IniCache();
    std::lock_guard<std::mutex> lock(cache.Lock);
    auto it = cache.Files.find(key);
    // A hit copies the cached document, so callers may change their copy without touching the
    // cache.
    if (it != cache.Files.end() && it->second.Stamp == before) {
      aDoc = *it->second.Doc;
      return true;
    }
  }
  if (!LoadFromFile(aDoc)) return false;
  // Kept only when the file did not change while it was read, and not in the second after a change:
  // a file time is coarse, so a second change within the same tick would keep the same stamp.
  TFileStamp after;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // Example: a file changed at second 100 and read at second 101 is returned but not cached; read
  // at second 102, it is cached.
  const bool settled = now.tv_sec - before.MTime.tv_sec >= 2 && now.tv_sec - before.CTime.tv_sec >= 2;
  if (stamped && settled && StampOf(FFileName, after) && after == before) {
    TIniCache& cache = IniCache();
    std::lock_guard<std::mutex> lock(cache.Lock);
    // The cache is bounded by clearing it whole once it holds more than 64 files, rather than by
    // evicting single entries.
    if (cache.Files.size() > 64) cache.Files.clear();
    cache.Files[key] = TIniCache::TEntry{before, std::make_shared<const TDoc>(aDoc)};
  }
  return true;
}

bool TIniFile::LoadFromFile(TDoc& aDoc) const {
  std::string raw;
  if (!ReadWholeFile(FFileName, raw)) return false;
  if (FEncoding == TIniEncoding::Gbk) {
    raw = Recode(raw, "GBK", "UTF-8");
  } else if (raw.compare(0, 3, kBom) == 0) {
    aDoc.Bom = true;
    raw.erase(0, 3);
  }
  size_t firstLf = raw.find('\n');
  // The line end of the first line decides the one used for the whole file when it is saved.
  if (firstLf != std::string::npos && firstLf > 0 && raw[firstLf - 1] == '\r') aDoc.Eol = "\r\n";
  size_t start = 0;
  while (start < raw.size()) {
    size_t lf = raw.find('\n', start);
    size_t end = lf == std::string::npos ? raw.size() : lf;
    std::string line = raw.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    aDoc.Lines.push_back(std::move(line));
    // Text that ends in '\n' gives no empty last line, since the loop stops once start reaches the
    // end. Save adds a line end after every line, so "a\r\nb\r\n" loads as lines "a" and "b" and
    // is written back unchanged.
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
  return true;
}

bool TIniFile::LoadForWrite(TDoc& aDoc) {
  if (Load(aDoc)) return true;
  // A file that exists but cannot be read must not be replaced by one holding only the new key.
  if (::access(FFileName.c_str(), F_OK) == 0) {
    FLastError = "cannot read " + FFileName;
    return false;
  }
  // A missing file loads as an empty document, so the first write creates it.
  return true;
}

bool TIniFile::Save(const TDoc& aDoc) {
  std::string text;
  if (aDoc.Bom) text = kBom;
  for (const auto& line : aDoc.Lines) {
    text += line;
    text += aDoc.Eol;
  }
  if (FEncoding == TIniEncoding::Gbk) text = Recode(text, "UTF-8", "GBK");
  {
    TIniCache& cache = IniCache();
    std::lock_guard<std::mutex> lock(cache.Lock);
    // Entries for this file under every encoding are dropped, so no later Load serves the old
    // lines from memory.
    for (auto it = cache.Files.begin(); it != cache.Files.end();)
      it = it->first.first == FFileName ? cache.Files.erase(it) : std::next(it);
  }
  return WriteFileAtomic(FFileName, text, FLastError);
}

std::string TIniFile::ReadString(const std::string& aSection, const std::string& aKey,
                                 const std::string& aDefault) const {
  TDoc doc;
  if (!Load(doc)) return aDefault;
  bool inSection = false;
  for (const auto& line : doc.Lines) {
    TLineInfo info = Classify(line);
    if (info.Kind == TKind::Section) {
      // Every occurrence of a repeated section is searched, and the first matching key found wins.
      inSection = SameName(info.Name, aSection);
    } else if (inSection && info.Kind == TKind::Key && SameName(info.Name, aKey)) {
      return info.Value;
    }
  }
  return aDefault;
}

int TIniFile::ReadInteger(const std::string& aSection, const std::string& aKey, int aDefault) const {
  std::string s = ReadString(aSection, aKey, "");
  if (s.empty()) return aDefault;
  bool negative = false;
  size_t i = 0;
  // Example: "-12" gives 12 and then -12; "$FF" and "0xff" give 255; a lone "-" or "0x" returns
  // aDefault.
  if (s[i] == '-' || s[i] == '+') negative = s[i++] == '-';
  int base = 10;
  if (s.compare(i, 2, "0x") == 0 || s.compare(i, 2, "0X") == 0) {
    base = 16;
    i += 2;
  } else if (s.compare(i, 1, "$") == 0) {
    base = 16;
    i += 1;
  }
  if (i >= s.size()) return aDefault;
  long long v = 0;
  for (; i < s.size(); ++i) {
    char c = LowerAscii(s[i]);
    int d = (c >= '0' && c <= '9') ? c - '0' : (base == 16 && c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
    if (d < 0) return aDefault;
    v = v * base + d;
    // Stops at more than 32 bits of magnitude, so the accumulator cannot overflow.
    if (v > 0xFFFFFFFFLL) return aDefault;
  }
  if (base == 16 && !negative) return static_cast<int>(static_cast<unsigned>(v));  // "$FFFFFFFF" = -1
  if (negative) v = -v;
  // A decimal above INT32_MAX, such as "3000000000", falls back to aDefault, while the same value
  // written in hexadecimal wraps to a negative int.
  if (v < INT32_MIN || v > INT32_MAX) return aDefault;
  return static_cast<int>(v);
}

bool TIniFile::ReadBool(const std::string& aSection, const std::string& aKey, bool aDefault) const {
  std::string s = ReadString(aSection, aKey, "");
  // Any other value, including an empty or missing one, gives aDefault.
  for (char& c : s) c = LowerAscii(c);
  if (s == "1" || s == "true" || s == "yes") return true;
  if (s == "0" || s == "false" || s == "no") return false;
  return aDefault;
}

bool TIniFile::ValueExists(const std::string& aSection, const std::string& aKey) const {
  for (const auto& kv : ReadSectionValues(aSection))
    if (SameName(kv.first, aKey)) return true;
  return false;
}

bool TIniFile::SectionExists(const std::string& aSection) const {
  for (const auto& name : ReadSections())
    if (SameName(name, aSection)) return true;
  return false;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& aSection) const {
  std::vector<std::string> keys;
  for (auto& kv : ReadSectionValues(aSection)) keys.push_back(std::move(kv.first));
  return keys;
}

std::vector<std::pair<std::string, std::string>> TIniFile::ReadSectionValues(const std::string& aSection) const {
  std::vector<std::pair<std::string, std::string>> out;
  TDoc doc;
  if (!Load(doc)) return out;
  bool inSection = false;
  for (const auto& line : doc.Lines) {
    TLineInfo info = Classify(line);
    if (info.Kind == TKind::Section) {
      inSection = SameName(info.Name, aSection);
    } else if (inSection && info.Kind == TKind::Key && !info.Name.empty()) {
      bool seen = false;
      for (const auto& kv : out) seen = seen || SameName(kv.first, info.Name);
      if (!seen) out.emplace_back(info.Name, info.Value);
    }
  }
  return out;
}

std::vector<std::string> TIniFile::ReadSections() const {
  std::vector<std::string> out;
  TDoc doc;
  if (!Load(doc)) return out;
  for (const auto& line : doc.Lines) {
    TLineInfo info = Classify(line);
    if (info.Kind != TKind::Section) continue;
    bool seen = false;
    for (const auto& s : out) seen = seen || SameName(s, info.Name);
    if (!seen) out.push_back(info.Name);
  }
  return out;
}

bool TIniFile::WriteString(const std::string& aSection, const std::string& aKey, const std::string& aValue) {
  FLastError.clear();
  std::string section = TrimText(aSection);
  std::string key = TrimText(aKey);
  if (section.find_first_of("]\r\n") != std::string::npos) {
    FLastError = "invalid section name";
    return false;
  }
  // A key that begins with '[' or ';' would be read back as a section or a comment, and an '='
  // would move the split point.
  if (key.empty() || key.find_first_of("=\r\n") != std::string::npos || key[0] == '[' || key[0] == ';') {
    FLastError = "invalid key name";
    return false;
  }
  std::string value = aValue;
  // Line breaks become spaces so the value stays on one line, and blanks are trimmed as Classify
  // would trim them on reading.
  for (char& c : value)
    if (c == '\r' || c == '\n') c = ' ';
  value = TrimText(value);

  // The path's mutex spans load to save, so two writers in this process cannot both start from the
  // same old lines and lose a change.
  std::lock_guard<std::mutex> lock(PathMutex(FFileName));
  TDoc doc;
  if (!LoadForWrite(doc)) return false;
  bool inSection = false;
  bool inFirstSection = false;
  bool sectionSeen = false;
  size_t insertAfter = 0;  // last non-blank line of the section's first occurrence
  for (size_t i = 0; i < doc.Lines.size(); ++i) {
    TLineInfo info = Classify(doc.Lines[i]);
    if (info.Kind == TKind::Section) {
      inSection = SameName(info.Name, section);
      inFirstSection = inSection && !sectionSeen;
      if (inFirstSection) insertAfter = i;
      sectionSeen = sectionSeen || inSection;
      continue;
    }
    if (!inSection) continue;
    if (info.Kind == TKind::Key && SameName(info.Name, key)) {
      // The existing key's spelling is kept and only its value is replaced, in whichever
      // occurrence of the section it is first found.
      doc.Lines[i] = info.Name + "=" + value;
      return Save(doc);
    }
    // Trailing blank lines are not counted, so a new key goes straight after the section's last
    // non-blank line, before the gap to the next section.
    if (inFirstSection && info.Kind != TKind::Blank) insertAfter = i;
  }
  if (sectionSeen) {
    doc.Lines.insert(doc.Lines.begin() + static_cast<long>(insertAfter) + 1, key + "=" + value);
  } else {
    // A new section goes at the end, set off by one blank line unless the file already ends in
    // one.
    if (!doc.Lines.empty() && !TrimText(doc.Lines.back()).empty()) doc.Lines.emplace_back();
    doc.Lines.push_back("[" + section + "]");
    doc.Lines.push_back(key + "=" + value);
  }
  return Save(doc);
}

bool TIniFile::WriteInteger(const std::string& aSection, const std::string& aKey, int aValue) {
  return WriteString(aSection, aKey, std::to_string(aValue));
}

bool TIniFile::WriteBool(const std::string& aSection, const std::string& aKey, bool aValue) {
  return WriteString(aSection, aKey, aValue ? "1" : "0");
}

bool TIniFile::EraseSection(const std::string& aSection) {
  FLastError.clear();
  std::lock_guard<std::mutex> lock(PathMutex(FFileName));
  TDoc doc;
  if (!LoadForWrite(doc)) return false;
  if (doc.Lines.empty()) return true;
  std::vector<std::string> kept;
  bool inSection = false;
  bool changed = false;
  // The header and every line up to the next section header, comments and blanks included, are
  // dropped, in every occurrence of the section.
  for (auto& line : doc.Lines) {
    TLineInfo info = Classify(line);
    if (info.Kind == TKind::Section) inSection = SameName(info.Name, aSection);
    if (inSection) {
      changed = true;
      continue;
    }
    kept.push_back(std::move(line));
  }
  // When nothing matched, nothing is written, so the file keeps its stamp and its cache entry.
  if (!changed) return true;
  doc.Lines = std::move(kept);
  return Save(doc);
}

bool TIniFile::DeleteKey(const std::string& aSection, const std::string& aKey) {
  FLastError.clear();
  std::lock_guard<std::mutex> lock(PathMutex(FFileName));
  TDoc doc;
  if (!LoadForWrite(doc)) return false;
  if (doc.Lines.empty()) return true;
  std::vector<std::string> kept;
  bool inSection = false;
  bool changed = false;
  for (auto& line : doc.Lines) {
    TLineInfo info = Classify(line);
    if (info.Kind == TKind::Section) inSection = SameName(info.Name, aSection);
    // Every matching key in every occurrence of the section is removed, not only the first one
    // that ReadString would find.
    if (inSection && info.Kind == TKind::Key && SameName(info.Name, aKey)) {
      changed = true;
      continue;
    }
    kept.push_back(std::move(line));
  }
  if (!changed) return true;
  doc.Lines = std::move(kept);
  return Save(doc);
}

}  // namespace nv::platform
