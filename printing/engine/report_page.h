// Laid-out pages: what a prepared report holds before it is rendered to PDF, PNG or a printer's
// raster. Positions and sizes are millimetres from the page's top left corner.
#pragma once

#include <QImage>
#include <QRectF>
#include <QTextLayout>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "printing/engine/report_template.h"

namespace nv {

// Texts are laid out once, at a fine fixed resolution (1 unit = 0.01 mm), so preview, PDF and
// printer raster break their lines at the same places.
constexpr double kLayoutUnitsPerMm = 100.0;

struct TPageText {
  QRectF Box;          // the item's box after growing
  double TextTop = 0;  // where the first line starts, after vertical alignment
  std::shared_ptr<QTextLayout> Layout;
  std::string Text;
};

struct TPageLine {
  QPointF From, To;
  double Width = 0.2;
  TReportItem::TLineStyle Style = TReportItem::TLineStyle::Solid;
};

struct TPageBars {
  QRectF Box;
  std::vector<QRectF> Bars;  // dark bars
  std::string Data;
  std::shared_ptr<QTextLayout> Caption;  // the human-readable line, when shown
  QPointF CaptionPos;
};

struct TPageImage {
  QRectF Box;
  QImage Image;
};

using TPageOp = std::variant<TPageText, TPageLine, TPageBars, TPageImage>;

struct TReportPage {
  double Width = 0, Height = 0;
  std::vector<TPageOp> Ops;
  // The page's texts in drawing order, one per line (for logs and tests).
  std::string PlainText() const;
};

}  // namespace nv
