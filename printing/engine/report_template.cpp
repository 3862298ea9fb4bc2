/*
 * Reads, writes and checks report templates kept as XML. LoadFromText parses with pugixml, reads
 * the report's root attributes, then each band and, through ReadItem, each element inside a band.
 * Any unknown element or attribute, or any value outside its range, stops loading with a message
 * that names the source line found through TLineIndex. ToXml writes the template back and leaves
 * out item attributes that equal those of a default-constructed item. Validate collects every
 * problem that loading cannot catch, such as values set by a designer, data set and field
 * references, and image files. IsPlainFileName and StaysInFolder check image names and paths.
 */
#include "printing/engine/report_template.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <pugixml.hpp>
#include <set>
#include <sstream>

#include "foundation/text.h"
#include "platform/atomic_file.h"
#include "printing/engine/report_expr.h"

namespace nv {

namespace {

// Line numbers of byte offsets, for messages: the line starts are found once per file, so that a
// template of many items is not scanned again for each of them.
class TLineIndex {
 public:
  // Only the offsets of the newline characters are kept, in increasing order, which lets LineAt
  // binary-search them.
  explicit TLineIndex(const std::string& aText) {
    for (size_t i = 0; i < aText.size(); ++i)
      if (aText[i] == '\n') FBreaks.push_back(i);
  }
  int LineAt(ptrdiff_t aOffset) const {
    if (aOffset < 0) return 0;
    const auto it = std::lower_bound(FBreaks.begin(), FBreaks.end(), static_cast<size_t>(aOffset));
    return static_cast<int>(it - FBreaks.begin()) + 1;
  }
  // pugixml's offset_debug gives the node's byte offset in the parsed buffer, which is the same
  // text the index was built from.
  int LineOf(const pugi::xml_node& aNode) const { return LineAt(aNode.offset_debug()); }
  std::string Where(const pugi::xml_node& aNode) const { return "第" + IntToStr(LineOf(aNode)) + "行"; }

 private:
  std::vector<size_t> FBreaks;
};

// Ten significant digits keep numbers short in messages and in saved XML: 210 is written "210" and
// 0.1 is written "0.1".
std::string NumText(double aValue) {
  std::ostringstream s;
  s.precision(10);
  s << aValue;
  return s.str();
}

// The limit is shown in KB, rounded down by the integer division.
std::string TooLarge(uint64_t aBytes) {
  return "模板文件过大（" + IntToStr(static_cast<int64_t>(aBytes)) + "字节，最多" +
         IntToStr(static_cast<int64_t>(TReportLimits::kMaxFileBytes / 1024)) + "KB）";
}

// A quoted value for a message, cut short: an attribute may be as long as the file.
std::string Quoted(const std::string& aValue) {
  return "“" + ReportShortText(aValue) + "”";
}

// Surrounding spaces are trimmed before parsing, and infinities and NaN are rejected even when the
// text parses.
bool ReadNumber(const pugi::xml_attribute& aAttr, double& aOut, std::string& aErro, const std::string& aWhere) {
  double v = 0;
  if (!TryStrToFloat(Trim(aAttr.value()), v) || !std::isfinite(v)) {
    aErro = aWhere + "属性" + aAttr.name() + "的值" + Quoted(aAttr.value()) + "不是数字";
    return false;
  }
  aOut = v;
  return true;
}

// A number that must lie in [aMin, aMax] (aMin excluded when aOpenMin).
bool ReadBounded(const pugi::xml_attribute& aAttr, double& aOut, double aMin, double aMax, bool aOpenMin,
                 const std::string& aUnit, std::string& aErro, const std::string& aWhere) {
  if (!ReadNumber(aAttr, aOut, aErro, aWhere)) return false;
  // The lower bound is exclusive when aOpenMin is set: a page width of 0 is refused, but a band
  // height of 0 is accepted because bands pass false.
  if ((aOpenMin ? aOut <= aMin : aOut < aMin) || aOut > aMax) {
    aErro = aWhere + "属性" + aAttr.name() + "的值" + Quoted(aAttr.value()) + "超出范围（应" +
            (aOpenMin ? "大于" : "不小于") + NumText(aMin) + "且不超过" + NumText(aMax) + aUnit + "）";
    return false;
  }
  return true;
}

bool ReadCoordinate(const pugi::xml_attribute& aAttr, double& aOut, std::string& aErro, const std::string& aWhere) {
  // Coordinates may be negative down to -kMaxCoordinate. Whether an item stays on the paper is
  // left to Validate.
  return ReadBounded(aAttr, aOut, -TReportLimits::kMaxCoordinate, TReportLimits::kMaxCoordinate, false, "mm", aErro,
                     aWhere);
}

bool ReadBool(const pugi::xml_attribute& aAttr, bool& aOut, std::string& aErro, const std::string& aWhere) {
  // Case and surrounding spaces are ignored, so " TRUE " and "Yes" both read as true.
  const std::string v = LowerCase(Trim(aAttr.value()));
  if (v == "true" || v == "1" || v == "yes") {
    aOut = true;
  } else if (v == "false" || v == "0" || v == "no") {
    aOut = false;
  } else {
    aErro = aWhere + "属性" + aAttr.name() + "的值“" + aAttr.value() + "”应为true或false";
    return false;
  }
  return true;
}

// These map each enum back to its attribute word for ToXml. Any value not named here falls to the
// first word of its list.
const char* AlignName(TReportItem::TAlign a) {
  return a == TReportItem::TAlign::Center ? "center" : a == TReportItem::TAlign::Right ? "right" : "left";
}
const char* VAlignName(TReportItem::TVAlign a) {
  return a == TReportItem::TVAlign::Middle ? "middle" : a == TReportItem::TVAlign::Bottom ? "bottom" : "top";
}
const char* StyleName(TReportItem::TLineStyle s) {
  return s == TReportItem::TLineStyle::Dash ? "dash" : s == TReportItem::TLineStyle::Dot ? "dot" : "solid";
}

// Fills aItem from one element inside a band. The tag picks the kind, and the kind decides which
// attributes are accepted. The first bad attribute stops the read, with aErro set and aItem left
// partly filled.
bool ReadItem(const pugi::xml_node& aNode, const TLineIndex& aLines, TReportItem& aItem, std::string& aErro) {
  const std::string kind = aNode.name();
  const std::string where = aLines.Where(aNode) + "<" + kind + ">";
  // The line is stored so Validate can name it later, long after the XML is gone.
  aItem.SourceLine = aLines.LineOf(aNode);
  if (kind == "text") {
    aItem.Kind = TReportItem::TKind::Text;
  } else if (kind == "line") {
    aItem.Kind = TReportItem::TKind::Line;
  } else if (kind == "barcode") {
    aItem.Kind = TReportItem::TKind::Barcode;
  } else if (kind == "image") {
    aItem.Kind = TReportItem::TKind::Image;
  } else {
    aErro = aLines.Where(aNode) + "：未知的报表项目<" + kind + ">";
    return false;
  }
  for (const pugi::xml_attribute& a : aNode.attributes()) {
    const std::string n = a.name();
    const std::string v = a.value();
    bool ok = true;
    // "x1" and "y1" land in the same fields as "x" and "y" whatever the kind. A line's start point
    // is X and Y, and its end point is X2 and Y2.
    if (n == "x" || n == "x1") {
      ok = ReadCoordinate(a, aItem.X, aErro, where);
    } else if (n == "y" || n == "y1") {
      ok = ReadCoordinate(a, aItem.Y, aErro, where);
    } else if (n == "w" && aItem.Kind != TReportItem::TKind::Line) {
      ok = ReadCoordinate(a, aItem.W, aErro, where);
    } else if (n == "h" && aItem.Kind != TReportItem::TKind::Line) {
      ok = ReadCoordinate(a, aItem.H, aErro, where);
    } else if (n == "x2" && aItem.Kind == TReportItem::TKind::Line) {
      ok = ReadCoordinate(a, aItem.X2, aErro, where);
    } else if (n == "y2" && aItem.Kind == TReportItem::TKind::Line) {
      ok = ReadCoordinate(a, aItem.Y2, aErro, where);
    } else if (n == "width" && aItem.Kind == TReportItem::TKind::Line) {
      ok = ReadBounded(a, aItem.LineWidth, 0, TReportLimits::kMaxLineWidth, false, "mm", aErro, where);
    } else if (n == "style" && aItem.Kind == TReportItem::TKind::Line) {
      if (v == "solid") {
        aItem.Style = TReportItem::TLineStyle::Solid;
      } else if (v == "dash") {
        aItem.Style = TReportItem::TLineStyle::Dash;
      } else if (v == "dot") {
        aItem.Style = TReportItem::TLineStyle::Dot;
      } else {
        aErro = where + "线型" + Quoted(v) + "应为solid、dash或dot";
        ok = false;
      }
    } else if (n == "size" && aItem.Kind == TReportItem::TKind::Text) {
      // 0 keeps the report's size
      ok = ReadBounded(a, aItem.Size, 0, TReportLimits::kMaxFontSize, false, "磅", aErro, where);
    } else if (n == "font" && aItem.Kind != TReportItem::TKind::Line) {
      aItem.Font = v;
    } else if (n == "bold" && aItem.Kind == TReportItem::TKind::Text) {
      ok = ReadBool(a, aItem.Bold, aErro, where);
    } else if (n == "wrap" && aItem.Kind == TReportItem::TKind::Text) {
      ok = ReadBool(a, aItem.Wrap, aErro, where);
    } else if (n == "grow" && aItem.Kind == TReportItem::TKind::Text) {
      ok = ReadBool(a, aItem.Grow, aErro, where);
    } else if (n == "hide-empty" && aItem.Kind == TReportItem::TKind::Text) {
      ok = ReadBool(a, aItem.HideEmpty, aErro, where);
    } else if (n == "shrink" && aItem.Kind == TReportItem::TKind::Text) {
      ok = ReadBool(a, aItem.Shrink, aErro, where);
    } else if (n == "align" && aItem.Kind == TReportItem::TKind::Text) {
      if (v == "left") {
        aItem.Align = TReportItem::TAlign::Left;
      } else if (v == "center") {
        aItem.Align = TReportItem::TAlign::Center;
      } else if (v == "right") {
        aItem.Align = TReportItem::TAlign::Right;
      } else {
        aErro = where + "对齐" + Quoted(v) + "应为left、center或right";
        ok = false;
      }
    } else if (n == "valign" && aItem.Kind == TReportItem::TKind::Text) {
      if (v == "top") {
        aItem.VAlign = TReportItem::TVAlign::Top;
      } else if (v == "middle") {
        aItem.VAlign = TReportItem::TVAlign::Middle;
      } else if (v == "bottom") {
        aItem.VAlign = TReportItem::TVAlign::Bottom;
      } else {
        aErro = where + "垂直对齐" + Quoted(v) + "应为top、middle或bottom";
        ok = false;
      }
    } else if (n == "type" && aItem.Kind == TReportItem::TKind::Barcode) {
      // The type is stored lower-cased before the check, so "CODE39" is accepted and later saved
      // as "code39".
      aItem.BarcodeType = LowerCase(v);
      if (aItem.BarcodeType != "code39") {
        aErro = where + "不支持的条码类型" + Quoted(v) + "（支持code39）";
        ok = false;
      }
    } else if (n == "text" && aItem.Kind == TReportItem::TKind::Barcode) {
      ok = ReadBool(a, aItem.ShowText, aErro, where);
    } else if (n == "src" && aItem.Kind == TReportItem::TKind::Image) {
      aItem.Src = v;
    } else if (n == "data" && aItem.Kind == TReportItem::TKind::Image) {
      aItem.Data = v;
    } else {
      // Any attribute not matched above for this kind ends here, so an attribute valid for another
      // kind, such as "size" on a line, is refused.
      aErro = where + "不认识的属性" + ReportShortText(n);
      ok = false;
    }
    if (!ok) return false;
  }
  // Items hold text only. Elements nested below them would be dropped unseen, and their depth is
  // not bounded otherwise.
  for (const pugi::xml_node& child : aNode.children()) {
    if (child.type() == pugi::node_element) {
      aErro = where + "中不能有子元素<" + ReportShortText(child.name()) + ">";
      return false;
    }
  }
  if (aItem.Kind == TReportItem::TKind::Text || aItem.Kind == TReportItem::TKind::Barcode) {
    // Only text and barcode items carry text. It is parsed here just to catch errors at load time,
    // and the parts are thrown away.
    aItem.Text = aNode.text().get();
    std::vector<TReportTextPart> parts;
    std::string err;
    if (!ParseReportText(aItem.Text, parts, err)) {
      aErro = where + err;
      return false;
    }
  }
  // This is checked after all attributes are read, because ReadCoordinate accepts negative values
  // that are valid for X and Y but not for sizes.
  if (aItem.Kind != TReportItem::TKind::Line && (aItem.W < 0 || aItem.H < 0)) {
    aErro = where + "宽度和高度不能为负";
    return false;
  }
  return true;
}

}  // namespace

// Accepts a bare name inside one folder. It refuses separators of either kind, any "..", even
// inside a name like "a..b.png", drive-style colons and control characters. For example,
// "logo.png" passes and "img/logo.png" does not.
bool IsPlainFileName(const std::string& aName) {
  if (aName.empty() || aName == "." || aName == "..") return false;
  if (aName.find('/') != std::string::npos || aName.find('\\') != std::string::npos) return false;
  if (aName.find("..") != std::string::npos) return false;
  if (aName.find(':') != std::string::npos) return false;  // "C:name" and the like
  for (unsigned char c : aName)
    if (c < 0x20) return false;
  return true;
}

// Both paths are resolved by canonical, which follows symlinks and fails when either path does not
// exist, so a missing file is refused. For example, folder /t with /t/sub/a.png gives "sub/a.png",
// which is true. /x/a.png gives "../x/a.png", and /t itself gives ".", both false. An empty result
// means no relative path exists.
bool StaysInFolder(const std::string& aFolder, const std::string& aPath) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::canonical(aFolder, ec);
  if (ec) return false;
  const std::filesystem::path target = std::filesystem::canonical(aPath, ec);
  if (ec) return false;
  const std::filesystem::path rel = target.lexically_relative(folder);
  return !rel.empty() && *rel.begin() != ".." && rel != ".";
}

bool TReportTemplate::LoadFromFile(const std::string& aFile, std::string& aErro) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(aFile, ec);
  // An error reading the size is ignored here. The read below and LoadFromText's own size check
  // still apply.
  if (!ec && size > TReportLimits::kMaxFileBytes) {
    aErro = TooLarge(size);
    return false;
  }
  std::string text;
  if (!platform::ReadWholeFile(aFile, text)) {
    aErro = "无法读取文件" + aFile;
    return false;
  }
  if (!LoadFromText(text, aErro)) return false;
  // Folder is set only after a successful load, because LoadFromText resets the whole template
  // first. It is where Validate looks for image files.
  Folder = std::filesystem::path(aFile).parent_path().string();
  return true;
}

bool TReportTemplate::LoadFromText(const std::string& aText, std::string& aErro) {
  *this = TReportTemplate();
  // The size is checked before the line index or the parser touch the text.
  if (aText.size() > TReportLimits::kMaxFileBytes) {
    aErro = TooLarge(aText.size());
    return false;
  }
  // The index is built before parsing, so a parse error's offset can be turned into a line number.
  const TLineIndex lines(aText);
  pugi::xml_document doc;
  const pugi::xml_parse_result r =
      doc.load_buffer(aText.data(), aText.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!r) {
    aErro = "模板不是有效的XML（第" + IntToStr(lines.LineAt(r.offset)) + "行）：" + r.description();
    return false;
  }
  // Only a top-level element named "report" is used. Any other top-level element is not looked at.
  const pugi::xml_node root = doc.child("report");
  if (!root) {
    aErro = "模板缺少<report>根元素";
    return false;
  }
  const std::string where = "<report>";
  for (const pugi::xml_attribute& a : root.attributes()) {
    const std::string n = a.name();
    bool ok = true;
    if (n == "name") {
      Name = a.value();
    } else if (n == "width") {
      ok = ReadBounded(a, Width, 0, TReportLimits::kMaxPageWidth, true, "mm", aErro, where);
    } else if (n == "height") {
      ok = ReadBounded(a, Height, 0, TReportLimits::kMaxPageHeight, true, "mm", aErro, where);
    } else if (n == "endless") {
      ok = ReadBool(a, Endless, aErro, where);
    } else if (n == "page-per-record") {
      PagePerRecord = a.value();
    } else if (n == "font") {
      Font = a.value();
    } else if (n == "size") {
      ok = ReadBounded(a, FontSize, 0, TReportLimits::kMaxFontSize, true, "磅", aErro, where);
    } else if (n == "version") {
      // A version other than "1" is refused. A template without the attribute is accepted.
      if (std::string(a.value()) != "1") {
        aErro = "不支持的模板版本" + ReportShortText(a.value());
        ok = false;
      }
    } else {
      aErro = where + "不认识的属性" + ReportShortText(n);
      ok = false;
    }
    if (!ok) return false;
  }
  for (const pugi::xml_node& node : root.children()) {
    // Comments, text and other nodes between bands are skipped. Only elements must be bands.
    if (node.type() != pugi::node_element) continue;
    const std::string bwhere = lines.Where(node);
    if (std::string(node.name()) != "band") {
      aErro = bwhere + "：<report>下只能有<band>，不认识<" + ReportShortText(node.name()) + ">";
      return false;
    }
    TReportBand band;
    band.SourceLine = lines.LineOf(node);
    for (const pugi::xml_attribute& a : node.attributes()) {
      const std::string n = a.name();
      if (n == "name") {
        band.Name = a.value();
      } else if (n == "dataset") {
        band.DataSet = a.value();
      } else if (n == "height") {
        // A band height may be 0, but no more than the maximum page height.
        if (!ReadBounded(a, band.Height, 0, TReportLimits::kMaxPageHeight, false, "mm", aErro, bwhere + "<band>"))
          return false;
      } else {
        aErro = bwhere + "<band>不认识的属性" + ReportShortText(n);
        return false;
      }
    }
    for (const pugi::xml_node& item : node.children()) {
      // Only element children become items. Text between items is ignored.
      if (item.type() != pugi::node_element) continue;
      TReportItem it;
      if (!ReadItem(item, lines, it, aErro)) return false;
      band.Items.push_back(std::move(it));
    }
    Bands.push_back(std::move(band));
  }
  return true;
}

std::string TReportTemplate::ToXml() const {
  pugi::xml_document doc;
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  pugi::xml_node root = doc.append_child("report");
  root.append_attribute("version") = "1";
  // The root always gets name, width, height, font and size, even when empty or zero, so a saved
  // file states its page and font in full.
  root.append_attribute("name") = Name.c_str();
  root.append_attribute("width") = NumText(Width).c_str();
  root.append_attribute("height") = NumText(Height).c_str();
  if (Endless) root.append_attribute("endless") = "true";
  if (!PagePerRecord.empty()) root.append_attribute("page-per-record") = PagePerRecord.c_str();
  root.append_attribute("font") = Font.c_str();
  root.append_attribute("size") = NumText(FontSize).c_str();
  // A default item is the reference for optional attributes: an attribute is written only where
  // the item differs from it, so reloading gives the same values.
  const TReportItem def;
  for (const TReportBand& b : Bands) {
    pugi::xml_node bn = root.append_child("band");
    if (!b.Name.empty()) bn.append_attribute("name") = b.Name.c_str();
    if (!b.DataSet.empty()) bn.append_attribute("dataset") = b.DataSet.c_str();
    bn.append_attribute("height") = NumText(b.Height).c_str();
    for (const TReportItem& it : b.Items) {
      const char* tag = it.Kind == TReportItem::TKind::Text      ? "text"
                        : it.Kind == TReportItem::TKind::Line    ? "line"
                        : it.Kind == TReportItem::TKind::Barcode ? "barcode"
                                                                 : "image";
      pugi::xml_node n = bn.append_child(tag);
      if (it.Kind == TReportItem::TKind::Line) {
        n.append_attribute("x1") = NumText(it.X).c_str();
        n.append_attribute("y1") = NumText(it.Y).c_str();
        n.append_attribute("x2") = NumText(it.X2).c_str();
        n.append_attribute("y2") = NumText(it.Y2).c_str();
        if (it.LineWidth != def.LineWidth) n.append_attribute("width") = NumText(it.LineWidth).c_str();
        if (it.Style != def.Style) n.append_attribute("style") = StyleName(it.Style);
        // Lines carry no box, font or text, so nothing below applies to them.
        continue;
      }
      n.append_attribute("x") = NumText(it.X).c_str();
      n.append_attribute("y") = NumText(it.Y).c_str();
      n.append_attribute("w") = NumText(it.W).c_str();
      n.append_attribute("h") = NumText(it.H).c_str();
      if (!it.Font.empty()) n.append_attribute("font") = it.Font.c_str();
      if (it.Kind == TReportItem::TKind::Text) {
        // A size of 0 means the report's size, so it is left out and reads back as 0.
        if (it.Size != 0) n.append_attribute("size") = NumText(it.Size).c_str();
        if (it.Bold) n.append_attribute("bold") = "true";
        if (it.Align != def.Align) n.append_attribute("align") = AlignName(it.Align);
        if (it.VAlign != def.VAlign) n.append_attribute("valign") = VAlignName(it.VAlign);
        // Wrap and Grow are written only when false. When they are true, the attribute is left
        // out.
        if (!it.Wrap) n.append_attribute("wrap") = "false";
        if (!it.Grow) n.append_attribute("grow") = "false";
        if (it.HideEmpty) n.append_attribute("hide-empty") = "true";
        if (it.Shrink) n.append_attribute("shrink") = "true";
        n.text().set(it.Text.c_str());
      } else if (it.Kind == TReportItem::TKind::Barcode) {
        n.append_attribute("type") = it.BarcodeType.c_str();
        if (!it.ShowText) n.append_attribute("text") = "false";
        n.text().set(it.Text.c_str());
      } else {
        if (!it.Src.empty()) n.append_attribute("src") = it.Src.c_str();
        if (!it.Data.empty()) n.append_attribute("data") = it.Data.c_str();
      }
    }
  }
  std::ostringstream out;
  doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
  return out.str();
}

bool TReportTemplate::SaveToFile(const std::string& aFile, std::string& aErro) const {
  std::string err;
  // The whole document is built by ToXml first and then handed to WriteFileAtomic in one call. Its
  // error text is kept after the prefix.
  if (!platform::WriteFileAtomic(aFile, ToXml(), err)) {
    aErro = "保存模板失败：" + err;
    return false;
  }
  return true;
}

// Returns every problem found rather than stopping at the first, and returns an empty list when
// none are found. A null aDataSets skips all data set and field checks.
std::vector<std::string> TReportTemplate::Validate(const std::vector<TReportDataSet>* aDataSets) const {
  std::vector<std::string> problems;
  auto known = [&](const std::string& aRef) {
    if (!aDataSets) return true;
    // A reference is split at its first dot into a data set name and a field. A reference ending
    // in a dot, like "order.", only needs its data set to exist.
    const size_t dot = aRef.find('.');
    const std::string ds = aRef.substr(0, dot), field = aRef.substr(dot + 1);
    for (const auto& d : *aDataSets)
      if (d.Name == ds) return field.empty() || d.HasField(field);
    return false;
  };
  auto dataSetKnown = [&](const std::string& aName) {
    // An empty name means no data set is used, so it is never a problem.
    if (!aDataSets || aName.empty()) return true;
    for (const auto& d : *aDataSets)
      if (d.Name == aName) return true;
    return false;
  };
  // What a designer may have set beyond what loading accepts.
  if (Width <= 0 || Width > TReportLimits::kMaxPageWidth || Height <= 0 || Height > TReportLimits::kMaxPageHeight)
    problems.push_back("<report>纸张尺寸应大于0，宽不超过" + NumText(TReportLimits::kMaxPageWidth) + "mm，高不超过" +
                       NumText(TReportLimits::kMaxPageHeight) + "mm");
  // Loading already bounds these values, but a designer can set the fields directly, so they are
  // checked again here.
  if (FontSize <= 0 || FontSize > TReportLimits::kMaxFontSize)
    problems.push_back("<report>字号应大于0且不超过" + NumText(TReportLimits::kMaxFontSize) + "磅");
  if (!dataSetKnown(PagePerRecord)) problems.push_back("<report>page-per-record的数据集“" + PagePerRecord + "”不存在");
  for (const TReportBand& b : Bands) {
    if (!dataSetKnown(b.DataSet))
      problems.push_back("第" + IntToStr(b.SourceLine) + "行<band>的数据集“" + b.DataSet + "”不存在");
    for (const TReportItem& it : b.Items) {
      const std::string where = "第" + IntToStr(it.SourceLine) + "行：";
      if (it.Size < 0 || it.Size > TReportLimits::kMaxFontSize)
        problems.push_back(where + "字号应大于0且不超过" + NumText(TReportLimits::kMaxFontSize) + "磅");
      // A 0.01 mm tolerance keeps rounding in designer values from being reported as overflow.
      if (it.Left() < -0.01 || it.Right() > Width + 0.01)
        problems.push_back(where + "项目超出纸张宽度（" + NumText(Width) + "mm）");
      if (it.Top() < -0.01 || it.Bottom() > b.Height + 0.01)
        problems.push_back(where + "项目超出所在区域的高度（" + NumText(b.Height) + "mm）");
      if (it.Kind == TReportItem::TKind::Image) {
        // Inline data needs no file. Otherwise Src must be a bare name, and its existence is
        // checked only when the template came from a file and so has a Folder.
        if (it.Data.empty() && !IsPlainFileName(it.Src)) {
          problems.push_back(where + "图片应为模板目录下的文件名：“" + it.Src + "”");
        } else if (it.Data.empty() && !Folder.empty() &&
                   !std::filesystem::exists(std::filesystem::path(Folder) / it.Src)) {
          problems.push_back(where + "图片文件不存在：" + it.Src);
        }
      }
      if (it.Kind != TReportItem::TKind::Text && it.Kind != TReportItem::TKind::Barcode) continue;
      std::vector<TReportTextPart> parts;
      std::string err;
      if (!ParseReportText(it.Text, parts, err)) {
        problems.push_back(where + err);
        // A text that does not parse cannot list its fields, so the item's reference check is
        // skipped.
        continue;
      }
      std::vector<std::string> refs;
      for (const auto& p : parts)
        if (p.IsExpr) CollectReportFields(p.Expr, refs);
      // The set reports each missing field once per item, even when the item's text uses it
      // several times.
      std::set<std::string> seen;
      for (const auto& r : refs)
        if (!known(r) && seen.insert(r).second) problems.push_back(where + "数据集中没有字段“" + r + "”");
    }
  }
  return problems;
}

}  // namespace nv
