// The template model of our report engine and its file format. A template file (".fr3" by the
// name the program has always used) is a small XML document:
//
//   <report name="Produce80" width="78" height="90" endless="true" font="Noto Sans CJK SC" size="9">
//     <band name="header" height="20">
//       <text x="0" y="0" w="78" h="7" align="center" size="14" bold="true">[订单信息.出票对象]</text>
//       <line x1="0" y1="19" x2="78" y2="19" style="dash"/>
//     </band>
//     <band name="lines" dataset="订单详情" height="6"> ... </band>   one band per record
//     <band name="footer" height="10"> ... </band>
//   </report>
//
// Sizes are millimetres, font sizes points. Bands print top to bottom; a band with a data set
// repeats for each of its records. An endless report (receipts) is one page as long as its
// content, at least "height"; otherwise bands flow over pages of the given size.
// page-per-record="<data set>" makes one page of the whole report for each record (labels).
//
// Items: <text> (x y w h, align left|center|right, valign top|middle|bottom, size, bold, font,
// wrap, grow: a wrapping text grows its band and moves what lies below it; hide-empty: a text
// whose expressions are all empty takes no room; shrink: a box designed for several lines takes
// only the lines its text needs; a text that does not grow shows only the lines its box holds, the
// last one ending in "…" when some were left out), <line> (x1 y1 x2 y2, width, style
// solid|dash|dot), <barcode> (x y w h, type code39, text: show the human-readable line),
// <image> (x y w h, src: a file beside the template, or data: Base64 PNG/JPEG).
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "printing/engine/report_data.h"

namespace nv {

struct TReportItem {
  enum class TKind { Text, Line, Barcode, Image };
  enum class TAlign { Left, Center, Right };
  enum class TVAlign { Top, Middle, Bottom };
  enum class TLineStyle { Solid, Dash, Dot };

  TKind Kind = TKind::Text;
  double X = 0, Y = 0, W = 0, H = 0;  // Line: from (X, Y) to (X2, Y2)
  double X2 = 0, Y2 = 0;
  std::string Text;  // Text, Barcode: text with [expressions]
  std::string Font;  // empty: the report's font
  double Size = 0;   // points; 0: the report's size
  bool Bold = false;
  TAlign Align = TAlign::Left;
  TVAlign VAlign = TVAlign::Top;
  bool Wrap = true;
  bool Grow = true;
  bool HideEmpty = false;
  bool Shrink = false;     // Text: the box is only as tall as its lines, and what is below moves up
  double LineWidth = 0.2;  // Line, mm
  TLineStyle Style = TLineStyle::Solid;
  std::string BarcodeType = "code39";
  bool ShowText = true;  // Barcode
  std::string Src;       // Image: file name beside the template
  std::string Data;      // Image: Base64 data
  int SourceLine = 0;    // line in the file, for messages

  // The item's box (a line's bounding box).
  double Top() const { return Kind == TKind::Line ? std::min(Y, Y2) : Y; }
  double Bottom() const { return Kind == TKind::Line ? std::max(Y, Y2) : Y + H; }
  double Left() const { return Kind == TKind::Line ? std::min(X, X2) : X; }
  double Right() const { return Kind == TKind::Line ? std::max(X, X2) : X + W; }
};

struct TReportBand {
  std::string Name;
  std::string DataSet;  // empty: printed once
  double Height = 0;
  std::vector<TReportItem> Items;
  int SourceLine = 0;
};

// Bounds on what a template may ask for, so that a careless or hostile file cannot take the machine
// (its memory, or minutes of layout) instead of printing a ticket. Each one has its own message.
struct TReportLimits {
  static constexpr size_t kMaxFileBytes = 1024 * 1024;  // the shipped templates are a few kB
  static constexpr int kMaxExprDepth = 32;              // calls inside calls: IF(a, IF(b, ...))
  static constexpr double kMaxPageWidth = 300;          // mm: wider than any printer takes (A3 is 297)
  static constexpr double kMaxPageHeight = 2000;        // mm, the designed page or minimum receipt
  static constexpr double kMaxFontSize = 72;            // points: an inch-high letter
  static constexpr double kMaxCoordinate = 2000;        // mm, any item position or size
  static constexpr double kMaxLineWidth = 10;           // mm
  static constexpr double kMaxPrintLength = 3000;       // mm of one laid-out page (a receipt of ~400 lines)
  static constexpr int kMaxPages = 2000;                // pages of one print (labels: one per unit)
  static constexpr double kMaxRasterPixels = 40e6;      // one page as a picture (preview, printer raster)
};

class TReportTemplate {
 public:
  std::string Name;
  double Width = 80, Height = 100;
  bool Endless = false;
  std::string PagePerRecord;
  std::string Font = "Noto Sans CJK SC";
  double FontSize = 9;
  std::vector<TReportBand> Bands;
  // The folder of the file it was loaded from (images are looked up there).
  std::string Folder;

  // False with a message on a missing, unreadable or too large file, bad XML, an unknown element or
  // attribute, a bad or out-of-bounds number (TReportLimits) or an expression with a syntax error
  // (each message names the line).
  bool LoadFromFile(const std::string& aFile, std::string& aErro);
  bool LoadFromText(const std::string& aText, std::string& aErro);
  std::string ToXml() const;
  // Writes the template so that a reader sees the old or the new file, never a half-written one.
  bool SaveToFile(const std::string& aFile, std::string& aErro) const;
  // Problems a designer should show: expressions that do not parse, fields or data sets not among
  // aDataSets (when given), items outside the page, image files that cannot be found, sizes beyond
  // TReportLimits (a file saved with them would not load again).
  std::vector<std::string> Validate(const std::vector<TReportDataSet>* aDataSets = nullptr) const;
};

// A file name that stays inside its folder: not empty, no folder separators, no "..", not absolute.
bool IsPlainFileName(const std::string& aName);

// Whether aPath, with its links followed, is a file inside aFolder (or a folder below it): false for
// a link that leads out of the folder, and for a path that does not resolve.
bool StaysInFolder(const std::string& aFolder, const std::string& aPath);

}  // namespace nv
