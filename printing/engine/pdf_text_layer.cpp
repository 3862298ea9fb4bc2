/*
 * Rewrites the ToUnicode maps of a PDF made by Qt's writer from what the report pages drew.
 * CollectFaces replays the pages' layouts and records, per PostScript font name, the order glyphs
 * were first drawn and the characters drawn with each. ParsePdf reads the one-section
 * cross-reference table and the trailer. FixPdfTextLayer then has FixFont correct each Type0
 * font's plain ToUnicode stream and appends the results as an incremental update. aPdf is changed
 * only after every step succeeds, and only by appending.
 */
#include "printing/engine/pdf_text_layer.h"

#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>
#include <unordered_set>

namespace nv {

namespace {

// ---- what the pages drew ----------------------------------------------------------------------

// One font face as the pages used it.
struct TFaceUse {
  // The first valid raw font met under this name; all glyph lookups for the face go through it.
  QRawFont Raw;
  // Glyphs in the order the pages first drew them, notdef first: the order in which Qt's writer
  // numbers a font's glyphs in the document.
  std::vector<quint32> Order{0};
  // Mirrors Order for duplicate checks; both start with glyph 0, so notdef keeps character id 0.
  std::unordered_set<quint32> Seen{0};
  // Glyph -> the characters drawn with it, first drawn first.
  std::map<quint32, std::vector<char32_t>> Drawn;
};

// The PostScript name of a face (the name the PDF gives its font), from the font's name table.
std::string PostScriptName(const QRawFont& aRaw) {
  // Reads the OpenType name table: the record count is at byte 2, the string storage offset at
  // byte 4, and 12-byte records start at byte 6. Name id 6 is the PostScript name, and u16 gives 0
  // past the table's end.
  const QByteArray t = aRaw.fontTable("name");
  auto u16 = [&](int aAt) {
    return aAt + 1 < t.size() ? (static_cast<unsigned char>(t[aAt]) << 8) | static_cast<unsigned char>(t[aAt + 1]) : 0;
  };
  if (t.size() < 6) return "";
  const int count = u16(2), strings = u16(4);
  std::string mac;
  for (int i = 0; i < count; ++i) {
    const int r = 6 + 12 * i;
    if (r + 12 > t.size()) break;
    const int platform = u16(r), nameId = u16(r + 6), length = u16(r + 8), offset = u16(r + 10);
    const int at = strings + offset;
    if (nameId != 6 || at + length > t.size()) continue;
    if (platform == 3 || platform == 0) {  // UTF-16BE; a PostScript name is ASCII
      std::string s;
      for (int k = 0; k + 1 < length; k += 2) s += static_cast<char>(u16(at + k) & 0x7f);
      return s;
    }
    // A Macintosh-platform record is only a fallback, because a Unicode or Windows record returns
    // at once.
    if (platform == 1 && mac.empty()) mac.assign(t.constData() + at, static_cast<size_t>(length));
  }
  return mac;
}

// Returns glyph 0 (notdef) when the font has no glyph for the character.
quint32 GlyphOf(const QRawFont& aRaw, char32_t aChar) {
  const QList<quint32> g = aRaw.glyphIndexesForString(QString::fromUcs4(&aChar, 1));
  return g.isEmpty() ? 0 : g.front();
}

void CollectLayout(const QTextLayout& aLayout, std::map<std::string, TFaceUse>& aFaces) {
  const std::u32string chars = aLayout.text().toStdU32String();
  // Characters are tied to a run through the font's character map, not by position. Every
  // character of the layout counts for a run whose glyphs include its glyph, so two characters
  // sharing one glyph both land under it, in text order.
  for (const QGlyphRun& run : aLayout.glyphRuns()) {
    const QRawFont raw = run.rawFont();
    const std::string name = PostScriptName(raw);
    // A face without a PostScript name could never match a /BaseFont, so it is not recorded.
    if (name.empty()) continue;
    TFaceUse& use = aFaces[name];
    if (!use.Raw.isValid()) use.Raw = raw;
    const QList<quint32> glyphs = run.glyphIndexes();
    for (quint32 g : glyphs)
      if (use.Seen.insert(g).second) use.Order.push_back(g);
    const std::unordered_set<quint32> inRun(glyphs.begin(), glyphs.end());
    for (char32_t c : chars) {
      const quint32 g = GlyphOf(raw, c);
      if (g == 0 || !inRun.count(g)) continue;
      auto& drawn = use.Drawn[g];
      if (std::find(drawn.begin(), drawn.end(), c) == drawn.end()) drawn.push_back(c);
    }
  }
}

// In the order PaintReportPage draws them.
std::map<std::string, TFaceUse> CollectFaces(const std::vector<TReportPage>& aPages) {
  // Glyph order accumulates across pages and ops in drawing order, which lets Order replay Qt's
  // numbering.
  std::map<std::string, TFaceUse> faces;
  for (const TReportPage& page : aPages)
    for (const TPageOp& op : page.Ops) {
      if (const auto* t = std::get_if<TPageText>(&op)) {
        if (t->Layout) CollectLayout(*t->Layout, faces);
      } else if (const auto* b = std::get_if<TPageBars>(&op)) {
        if (b->Caption) CollectLayout(*b->Caption, faces);
      }
    }
  return faces;
}

// ---- the document ----------------------------------------------------------------------------

struct TPdf {
  // Holds a reference to the bytes, so the string must outlive the TPdf and stay unchanged while
  // it is read.
  explicit TPdf(const std::string& aBytes) : Bytes(aBytes) {}
  const std::string& Bytes;
  std::map<int, size_t> Offsets;  // object number -> offset of "N 0 obj"
  size_t XrefAt = 0;
  std::string Root, Info;  // "2 0 R"
  int Size = 0;

  // The text of object aNumber up to its "endobj"; empty when there is none.
  std::string_view Object(int aNumber) const {
    auto it = Offsets.find(aNumber);
    if (it == Offsets.end()) return {};
    const size_t end = Bytes.find("endobj", it->second);
    if (end == std::string::npos) return {};
    return std::string_view(Bytes).substr(it->second, end - it->second);
  }
};

void SkipBlanks(std::string_view aText, size_t& aAt) {
  while (aAt < aText.size() && std::isspace(static_cast<unsigned char>(aText[aAt]))) ++aAt;
}

bool ReadInt(std::string_view aText, size_t& aAt, long long& aOut) {
  SkipBlanks(aText, aAt);
  const size_t start = aAt;
  while (aAt < aText.size() && std::isdigit(static_cast<unsigned char>(aText[aAt]))) ++aAt;
  // Only unsigned digits are read, at most 12 of them, so std::stoll cannot overflow.
  if (aAt == start || aAt - start > 12) return false;
  aOut = std::stoll(std::string(aText.substr(start, aAt - start)));
  return true;
}

// The "N 0 R" after aKey in a dictionary's text.
bool Reference(std::string_view aDict, std::string_view aKey, std::string& aRef, int* aNumber = nullptr) {
  // The key is found by plain text search, first occurrence; the reference is rebuilt with single
  // spaces.
  const size_t k = aDict.find(aKey);
  if (k == std::string::npos) return false;
  size_t at = k + aKey.size();
  long long n = 0, gen = 0;
  if (!ReadInt(aDict, at, n) || !ReadInt(aDict, at, gen)) return false;
  SkipBlanks(aDict, at);
  if (at >= aDict.size() || aDict[at] != 'R') return false;
  aRef = std::to_string(n) + " " + std::to_string(gen) + " R";
  if (aNumber) *aNumber = static_cast<int>(n);
  return true;
}

bool ParsePdf(TPdf& aPdf, std::string& aErro) {
  const std::string& b = aPdf.Bytes;
  const size_t sx = b.rfind("startxref");
  size_t at = sx + 9;
  long long xref = 0;
  if (sx == std::string::npos || !ReadInt(b, at, xref) || static_cast<size_t>(xref) >= b.size() ||
      b.compare(static_cast<size_t>(xref), 4, "xref") != 0) {
    aErro = "PDF没有交叉引用表";
    return false;
  }
  aPdf.XrefAt = static_cast<size_t>(xref);
  at = aPdf.XrefAt + 4;
  long long first = 0, count = 0;
  // Only one subsection starting at object 0 is accepted, e.g. "xref 0 12" followed by twelve
  // 20-byte entries.
  if (!ReadInt(b, at, first) || !ReadInt(b, at, count) || first != 0) {
    aErro = "PDF的交叉引用表不是一段";
    return false;
  }
  SkipBlanks(b, at);
  for (long long i = 0; i < count; ++i, at += 20) {
    if (at + 20 > b.size()) {
      aErro = "PDF的交叉引用表不完整";
      return false;
    }
    // Byte 17 of an entry is its type ('n' in use, 'f' free); its first ten digits are the byte
    // offset.
    if (b[at + 17] == 'n') aPdf.Offsets[static_cast<int>(i)] = std::strtoull(b.c_str() + at, nullptr, 10);
  }
  const size_t trailer = b.find("trailer", at);
  if (trailer == std::string::npos) {
    aErro = "PDF没有trailer";
    return false;
  }
  const std::string_view dict = std::string_view(b).substr(trailer, sx - trailer);
  long long size = 0;
  size_t s = dict.find("/Size");
  // s += 5 steps over "/Size" before its number is read; /Info is optional and stays empty when
  // absent.
  if (s == std::string::npos || !ReadInt(dict, s += 5, size) || !Reference(dict, "/Root", aPdf.Root)) {
    aErro = "PDF的trailer不完整";
    return false;
  }
  aPdf.Size = static_cast<int>(size);
  Reference(dict, "/Info", aPdf.Info);
  return true;
}

// Returns the name after aKey without its slash, ending at white space or a delimiter: "/BaseFont
// /Foo-Bold /Encoding" gives "Foo-Bold".
std::string NameAfter(std::string_view aDict, std::string_view aKey) {
  const size_t k = aDict.find(aKey);
  if (k == std::string::npos) return "";
  size_t at = k + aKey.size();
  SkipBlanks(aDict, at);
  if (at >= aDict.size() || aDict[at] != '/') return "";
  const size_t start = ++at;
  while (at < aDict.size() && !std::isspace(static_cast<unsigned char>(aDict[at])) &&
         !std::strchr("/<>[]()", aDict[at]))
    ++at;
  return std::string(aDict.substr(start, at - start));
}

// The widths array of a CID font ("/W [0 [w0 w1 ...] 33 44 w ...]"), one number per glyph.
std::vector<double> Widths(std::string_view aDict) {
  // A start id followed by a bracketed list covers consecutive ids, and two ids followed by one
  // width cover a range. Unset ids hold -1, and any parse error returns an empty vector: "[0 [500
  // 600] 5 7 250]" gives 500, 600, -1, -1, -1, 250, 250, 250.
  std::vector<double> out;
  const size_t w = aDict.find("/W");
  const size_t open = w == std::string::npos ? w : aDict.find('[', w);
  if (open == std::string::npos) return out;
  // Copied into a std::string so strtod and the pointer loops stop at its terminating NUL rather
  // than past the view.
  const std::string text(aDict.substr(open + 1));
  const char* p = text.c_str();
  char* end = nullptr;
  auto blanks = [&] {
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
  };
  auto put = [&](double aCid, double aWidth) {
    // Any id outside 0..0xFFFF rejects the whole array.
    if (aCid < 0 || aCid > 0xffff) return false;
    const auto at = static_cast<size_t>(aCid);
    if (out.size() <= at) out.resize(at + 1, -1);
    out[at] = aWidth;
    return true;
  };
  for (;;) {
    blanks();
    if (*p == ']' || !*p) break;
    const double first = std::strtod(p, &end);
    if (end == p) return {};
    p = end;
    blanks();
    if (*p == '[') {
      ++p;
      double cid = first;
      for (;;) {
        blanks();
        if (*p == ']') {
          ++p;
          break;
        }
        const double v = std::strtod(p, &end);
        if (end == p || !put(cid++, v)) return {};
        p = end;
      }
    } else {
      const double last = std::strtod(p, &end);
      if (end == p) return {};
      p = end;
      const double v = std::strtod(p, &end);
      if (end == p || last - first > 0xffff) return {};
      p = end;
      for (double cid = first; cid <= last; ++cid)
        if (!put(cid, v)) return {};
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code points of a <UTF-16BE> string.
std::u32string Utf16Hex(std::string_view aHex) {
  // Four hex digits make one UTF-16 unit, and a shorter tail is dropped. QString joins surrogate
  // pairs, so "D83DDE00" gives the single code point U+1F600.
  std::vector<char16_t> units;
  for (size_t i = 0; i + 3 < aHex.size(); i += 4) {
    int v = 0;
    for (size_t k = 0; k < 4; ++k) v = v * 16 + std::max(0, HexDigit(aHex[i + k]));
    units.push_back(static_cast<char16_t>(v));
  }
  return QString(reinterpret_cast<const QChar*>(units.data()), static_cast<qsizetype>(units.size())).toStdU32String();
}

// A ToUnicode CMap: character id -> text.
std::map<unsigned, std::u32string> ReadCMap(std::string_view aCMap) {
  // bfchar sections map one id to a text. bfrange sections map a run of ids either to a bracketed
  // list or to a start text whose last code point rises by one per id. All bfchar sections are
  // read first, so a range overrides a char entry for the same id.
  std::map<unsigned, std::u32string> map;
  std::vector<std::string_view> hex;  // the <...> and [ ] tokens of one section
  auto tokens = [&](size_t aFrom, size_t aTo) {
    hex.clear();
    for (size_t i = aFrom; i < aTo; ++i) {
      if (aCMap[i] == '<') {
        const size_t e = aCMap.find('>', i);
        if (e == std::string::npos || e > aTo) break;
        hex.push_back(aCMap.substr(i + 1, e - i - 1));
        i = e;
      } else if (aCMap[i] == '[' || aCMap[i] == ']') {
        hex.push_back(aCMap.substr(i, 1));
      }
    }
  };
  auto number = [](std::string_view aHex) {
    if (aHex.size() > 4) return 0x10000u;  // beyond the two-byte codes Qt writes: ignored
    unsigned v = 0;
    for (char c : aHex) v = v * 16 + static_cast<unsigned>(std::max(0, HexDigit(c)));
    return v;
  };
  for (size_t at = 0; (at = aCMap.find("beginbfchar", at)) != std::string::npos;) {
    const size_t end = aCMap.find("endbfchar", at);
    if (end == std::string::npos) break;
    tokens(at, end);
    for (size_t i = 0; i + 1 < hex.size(); i += 2) map[number(hex[i])] = Utf16Hex(hex[i + 1]);
    at = end;
  }
  for (size_t at = 0; (at = aCMap.find("beginbfrange", at)) != std::string::npos;) {
    const size_t end = aCMap.find("endbfrange", at);
    if (end == std::string::npos) break;
    tokens(at, end);
    for (size_t i = 0; i + 2 < hex.size();) {
      const unsigned lo = number(hex[i]), hi = number(hex[i + 1]);
      // A reversed or oversized range ends the section.
      if (hi < lo || hi - lo > 0xffff) break;
      if (hex[i + 2] == "[") {
        size_t k = i + 3;
        for (unsigned c = lo; c <= hi && k < hex.size() && hex[k] != "]"; ++c, ++k) map[c] = Utf16Hex(hex[k]);
        while (k < hex.size() && hex[k] != "]") ++k;
        i = k + 1;
      } else {
        std::u32string dst = Utf16Hex(hex[i + 2]);
        // A 64-bit counter keeps c <= hi from wrapping. Example: <0010> <0012> <0041> maps 0x10,
        // 0x11 and 0x12 to A, B and C.
        for (uint64_t c = lo; c <= hi && !dst.empty(); ++c, ++dst.back()) map[static_cast<unsigned>(c)] = dst;
        i += 3;
      }
    }
    at = end;
  }
  return map;
}

// Each UTF-16 unit becomes four upper-case hex digits: U+1F600 gives "D83DDE00".
std::string Utf16BeHex(const std::u32string& aText) {
  std::string out;
  char buf[8];
  for (char16_t u : QString::fromStdU32String(aText).toStdU16String()) {
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(u));
    out += buf;
  }
  return out;
}

std::string WriteCMap(const std::map<unsigned, std::u32string>& aMap) {
  std::string out =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  // Entries with empty text or the single character U+0000 are left out of the written map.
  std::vector<std::pair<unsigned, std::u32string>> entries;
  for (const auto& [cid, text] : aMap)
    if (!text.empty() && !(text.size() == 1 && text[0] == 0)) entries.emplace_back(cid, text);
  char buf[16];
  for (size_t i = 0; i < entries.size(); i += 100) {  // at most 100 entries a section
    const size_t n = std::min<size_t>(100, entries.size() - i);
    out += std::to_string(n) + " beginbfchar\n";
    for (size_t k = i; k < i + n; ++k) {
      std::snprintf(buf, sizeof buf, "<%04X> <", entries[k].first);
      out += buf + Utf16BeHex(entries[k].second) + ">\n";
    }
    out += "endbfchar\n";
  }
  out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return out;
}

// The new map of one font, or false when nothing changes.
bool FixFont(const TFaceUse& aUse, const std::map<unsigned, std::u32string>& aQt, const std::vector<double>& aWidths,
             std::map<unsigned, std::u32string>& aOut) {
  // Glyph of each character id: from Qt's own character where it gave one (the font maps that
  // character to the glyph), and from the replayed order where that order agrees with the document:
  // as many glyphs as the font's widths array has, and each character Qt gave on its glyph.
  bool orderHolds = aWidths.empty() || aWidths.size() == aUse.Order.size();
  // Example: if Qt gives id 5 the text A but the font's glyph for A is not Order[5], the order is
  // not trusted.
  for (const auto& [cid, text] : aQt) {
    if (cid == 0 || text.size() != 1 || text[0] == 0) continue;
    if (cid >= aUse.Order.size() || GlyphOf(aUse.Raw, text[0]) != aUse.Order[cid]) orderHolds = false;
  }
  // Starts from Qt's map, so ids this function never reaches keep Qt's text.
  aOut = aQt;
  bool changed = false;
  auto set = [&](unsigned aCid, quint32 aGlyph) {
    auto drawn = aUse.Drawn.find(aGlyph);
    if (drawn == aUse.Drawn.end() || drawn->second.empty()) return;
    const std::vector<char32_t>& chars = drawn->second;
    auto qt = aQt.find(aCid);
    // Qt's character stays when it is one that was drawn with this glyph.
    if (qt != aQt.end() && qt->second.size() == 1 &&
        std::find(chars.begin(), chars.end(), qt->second[0]) != chars.end())
      return;
    // Otherwise the first character drawn with the glyph wins: Qt's U+2F29 on a glyph drawn only
    // for U+5C0F becomes U+5C0F, and the map counts as changed.
    aOut[aCid] = std::u32string(1, chars.front());
    changed = true;
  };
  if (orderHolds) {
    // With a trusted order every id from 1 up is tried, including ids Qt left without text, such
    // as glyphs only emoji reach; id 0 is notdef.
    for (size_t cid = 1; cid < aUse.Order.size(); ++cid) set(static_cast<unsigned>(cid), aUse.Order[cid]);
  } else {
    // Without it, only ids to which Qt gave one character can be reached, through the font's glyph
    // for that character.
    for (const auto& [cid, text] : aQt)
      if (cid != 0 && text.size() == 1 && text[0] != 0) set(cid, GlyphOf(aUse.Raw, text[0]));
  }
  return changed;
}

}  // namespace

bool FixPdfTextLayer(const std::vector<TReportPage>& aPages, std::string& aPdf, std::string& aErro) {
  const std::map<std::string, TFaceUse> faces = CollectFaces(aPages);
  if (faces.empty()) return true;
  TPdf pdf(aPdf);
  if (!ParsePdf(pdf, aErro)) return false;

  std::string update;  // the replaced maps, as objects appended to the document
  std::vector<std::pair<int, size_t>> written;
  for (const auto& [number, offset] : pdf.Offsets) {
    (void)offset;
    const std::string_view font = pdf.Object(number);
    // Only Type0 fonts are handled; fonts without a ToUnicode reference or with an unmatched
    // /BaseFont are passed over.
    if (font.find("/Subtype /Type0") == std::string::npos) continue;
    std::string ref, descendantRef;
    int cmapObject = 0, descendant = 0;
    if (!Reference(font, "/ToUnicode", ref, &cmapObject)) continue;
    const auto use = faces.find(NameAfter(font, "/BaseFont"));
    if (use == faces.end()) continue;
    const size_t d = font.find("/DescendantFonts");
    if (d != std::string::npos) {
      const std::string_view rest = font.substr(d);
      const size_t open = rest.find('[');
      // The descendant is the first reference inside the /DescendantFonts array; its widths array
      // is used to check the replayed order.
      if (open != std::string::npos) Reference(rest.substr(open), "[", descendantRef, &descendant);
    }
    const std::string_view cmapObj = pdf.Object(cmapObject);
    const size_t streamAt = cmapObj.find("stream");
    const size_t endAt = cmapObj.find("endstream");
    // A map with a /Filter before its stream keyword is encoded, and ReadCMap reads only plain
    // text, so such a font keeps Qt's map.
    if (streamAt == std::string::npos || endAt == std::string::npos || cmapObj.find("/Filter") < streamAt) continue;
    // Skips the word "stream"; the line end after it does no harm, because the reader looks only
    // at <...> and [ ] tokens.
    const std::map<unsigned, std::u32string> qt = ReadCMap(cmapObj.substr(streamAt + 6, endAt - streamAt - 6));
    std::map<unsigned, std::u32string> fixed;
    if (!FixFont(use->second, qt, descendant ? Widths(pdf.Object(descendant)) : std::vector<double>(), fixed)) continue;
    const std::string cmap = WriteCMap(fixed);
    written.emplace_back(cmapObject, aPdf.size() + update.size());
    // The same object number is written again with generation 0, so the update's definition
    // replaces Qt's for readers that follow the newest cross-reference section.
    update += std::to_string(cmapObject) + " 0 obj\n<< /Length " + std::to_string(cmap.size()) + " >>\nstream\n" +
              cmap + "endstream\nendobj\n";
  }
  if (written.empty()) return true;

  // An incremental update: the new objects, their cross-reference section, a trailer pointing back.
  if (!aPdf.empty() && aPdf.back() != '\n') update.insert(update.begin(), '\n');
  // A newline put before the update moves every recorded offset by one; shift adds that back.
  const size_t shift = !aPdf.empty() && aPdf.back() != '\n' ? 1 : 0;
  const size_t xref = aPdf.size() + update.size();
  update += "xref\n";
  char entry[32];
  for (const auto& [number, at] : written) {
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", at + shift);
    // Each object gets its own one-entry subsection: object 12 at byte 34567 gives "12 1" and then
    // "0000034567 00000 n ".
    update += std::to_string(number) + " 1\n" + entry;
  }
  // Size stays as before because no object numbers are added; /Prev sends readers on to Qt's table
  // for every other object.
  update += "trailer\n<< /Size " + std::to_string(pdf.Size) + " /Root " + pdf.Root +
            (pdf.Info.empty() ? "" : " /Info " + pdf.Info) + " /Prev " + std::to_string(pdf.XrefAt) +
            " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  aPdf += update;
  return true;
}

}  // namespace nv
