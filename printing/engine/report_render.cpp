/*
 * Turns laid-out pages into pixels through QPainter. PaintReportPage draws a page's ops in their
 * stored order, scaling millimetres by a pixels-per-mm factor, and every output below goes through
 * it. RenderReportPdf paints all pages into one QPdfWriter at kPdfDpi and then hands the bytes to
 * FixPdfTextLayer. The picture outputs share PaintPicture, which checks the pixel budget,
 * allocates a white image and paints into it. RenderReportImage and RenderReportPng take their
 * scale from a dpi; RenderReportRaster takes it from a dot count across the page.
 */
#include "printing/engine/report_render.h"

#include <QBuffer>
#include <QPageSize>
#include <QPdfWriter>
#include <cmath>
#include <string>

#include "printing/engine/pdf_text_layer.h"

namespace nv {

namespace {

// PDF pages are painted at this resolution, so one millimetre is 1200 / 25.4 ≈ 47.24 device
// pixels.
constexpr double kPdfDpi = 1200;

void DrawLayout(const QTextLayout& aLayout, QPainter& aPainter, double aPxPerMm, double aX, double aY) {
  aPainter.save();
  // Layouts are measured in kLayoutUnitsPerMm units, so the painter is scaled to pixels per layout
  // unit: at the PDF's 47.24 px/mm, s is about 0.4724.
  const double s = aPxPerMm / kLayoutUnitsPerMm;
  // The translation comes before the scale, so the position is given in millimetres while the
  // layout then draws in its own units from the origin.
  aPainter.translate(aX * aPxPerMm, aY * aPxPerMm);
  aPainter.scale(s, s);
  aPainter.setPen(Qt::black);
  aLayout.draw(&aPainter, QPointF(0, 0));
  aPainter.restore();
}

}  // namespace

void PaintReportPage(const TReportPage& aPage, QPainter& aPainter, double aPxPerMm, bool aSnap) {
  aPainter.setRenderHint(QPainter::Antialiasing, true);
  aPainter.setRenderHint(QPainter::TextAntialiasing, true);
  for (const TPageOp& op : aPage.Ops) {
    if (const auto* t = std::get_if<TPageText>(&op)) {
      if (t->Layout) DrawLayout(*t->Layout, aPainter, aPxPerMm, t->Box.x(), t->TextTop);
    } else if (const auto* l = std::get_if<TPageLine>(&op)) {
      QPen pen(Qt::black);
      // A line is never thinner than one device pixel: 0.2 mm at 8 px/mm is 1.6 px, while at 2
      // px/mm it would be 0.4 px and is drawn as 1.
      pen.setWidthF(std::max(1.0, l->Width * aPxPerMm));
      if (l->Style == TReportItem::TLineStyle::Dash) pen.setStyle(Qt::DashLine);
      if (l->Style == TReportItem::TLineStyle::Dot) pen.setStyle(Qt::DotLine);
      // Flat caps end the stroke exactly at From and To, so the line does not stretch by half its
      // width past either end.
      pen.setCapStyle(Qt::FlatCap);
      aPainter.setPen(pen);
      aPainter.drawLine(QPointF(l->From.x() * aPxPerMm, l->From.y() * aPxPerMm),
                        QPointF(l->To.x() * aPxPerMm, l->To.y() * aPxPerMm));
    } else if (const auto* b = std::get_if<TPageBars>(&op)) {
      aPainter.save();
      // Snapped bars are filled without antialiasing, so their edges stay pure black on white in
      // the grey raster instead of turning into grey pixels.
      aPainter.setRenderHint(QPainter::Antialiasing, !aSnap);
      for (const QRectF& r : b->Bars) {
        QRectF px(r.x() * aPxPerMm, r.y() * aPxPerMm, r.width() * aPxPerMm, r.height() * aPxPerMm);
        if (aSnap) {
          // The left and right edges round separately, and the right stays at least one pixel past
          // the left, so a narrow bar never vanishes: a bar from 10.4 to 10.45 px becomes 10 to
          // 11.
          const double x0 = std::round(px.left()), x1 = std::max(x0 + 1, std::round(px.right()));
          px = QRectF(x0, std::round(px.top()), x1 - x0, std::round(px.height()));
        }
        aPainter.fillRect(px, Qt::black);
      }
      aPainter.restore();
      // The caption is drawn after restore, so it uses the antialiasing set at the top and not the
      // bars' setting.
      if (b->Caption) DrawLayout(*b->Caption, aPainter, aPxPerMm, b->CaptionPos.x(), b->CaptionPos.y());
    } else if (const auto* im = std::get_if<TPageImage>(&op)) {
      const QRectF r(im->Box.x() * aPxPerMm, im->Box.y() * aPxPerMm, im->Box.width() * aPxPerMm,
                     im->Box.height() * aPxPerMm);
      aPainter.drawImage(r, im->Image);
    }
  }
}

bool RenderReportPdf(const std::vector<TReportPage>& aPages, const std::string& aTitle, std::string& aPdf,
                     std::string& aErro) {
  aPdf.clear();
  if (aPages.empty()) {
    aErro = "报表没有页面";
    return false;
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setResolution(static_cast<int>(kPdfDpi));
    writer.setCreator("NVWMClient");
    writer.setTitle(QString::fromStdString(aTitle));
    auto sizePage = [&](const TReportPage& p) {
      // Each page gets its own exact size in millimetres and no margins, so page coordinates map
      // onto the sheet from its top left corner.
      writer.setPageSize(QPageSize(QSizeF(p.Width, p.Height), QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
      writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    };
    // The first page's size must be set before painter.begin, which opens that page; every later
    // page is sized just before its newPage call.
    sizePage(aPages.front());
    QPainter painter;
    if (!painter.begin(&writer)) {
      aErro = "无法创建PDF文档";
      return false;
    }
    const double pxPerMm = kPdfDpi / 25.4;
    for (size_t i = 0; i < aPages.size(); ++i) {
      if (i > 0) {
        sizePage(aPages[i]);
        if (!writer.newPage()) {
          aErro = "无法创建PDF文档的第" + std::to_string(i + 1) + "页";
          return false;
        }
      }
      PaintReportPage(aPages[i], painter, pxPerMm);
    }
    if (!painter.end()) {
      aErro = "无法完成PDF文档";
      return false;
    }
  }
  aPdf.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
  // The ticket prints with Qt's text layer when ours cannot be written; only copying from it suffers.
  std::string ignored;
  FixPdfTextLayer(aPages, aPdf, ignored);
  return true;
}

namespace {

// A white picture of the page's size at aPxPerMm, painted; false with a message on failure.
bool PaintPicture(const TReportPage& aPage, double aPxPerMm, int aWidth, QImage::Format aFormat, bool aSnap,
                  QImage& aImage, std::string& aErro) {
  aImage = QImage();
  // The row count comes from the page height at the given scale: a 100 mm page at 8 px/mm needs
  // 800 rows.
  const double rows = std::ceil(aPage.Height * aPxPerMm);
  // Written as negations, so NaN scales or sizes also fail. With 576 dots across and 800 rows, the
  // picture takes 460800 pixels against the limit.
  if (!(aPxPerMm > 0) || !(rows * aWidth <= TReportLimits::kMaxRasterPixels)) {
    aErro = "打印内容过大，无法生成图片（" + std::to_string(aWidth) + "×" + std::to_string(static_cast<int64_t>(rows)) +
            "点）";
    return false;
  }
  // At least one row, so a page of zero height still yields a valid image.
  QImage img(aWidth, std::max(1, static_cast<int>(rows)), aFormat);
  if (img.isNull()) {
    aErro = "无法分配打印图片的内存";
    return false;
  }
  // The resolution is stored in the image, so a saved PNG carries it: 8 px/mm becomes 8000 dots
  // per metre.
  img.setDotsPerMeterX(static_cast<int>(aPxPerMm * 1000));
  img.setDotsPerMeterY(static_cast<int>(aPxPerMm * 1000));
  img.fill(Qt::white);
  QPainter painter;
  if (!painter.begin(&img)) {
    aErro = "无法在打印图片上绘制";
    return false;
  }
  PaintReportPage(aPage, painter, aPxPerMm, aSnap);
  painter.end();
  // The image is handed out only after painting, so on every failure above aImage stays null.
  aImage = std::move(img);
  return true;
}

}  // namespace

bool RenderReportImage(const TReportPage& aPage, double aDpi, QImage& aImage, std::string& aErro) {
  const double pxPerMm = aDpi / 25.4;
  const double width = std::ceil(aPage.Width * pxPerMm);
  // The width is checked on its own first, before it is cast to int.
  if (!(width <= TReportLimits::kMaxRasterPixels)) {
    aErro = "打印内容过大，无法生成图片";
    return false;
  }
  return PaintPicture(aPage, pxPerMm, std::max(1, static_cast<int>(width)), QImage::Format_RGB32, false, aImage, aErro);
}

bool RenderReportPng(const TReportPage& aPage, double aDpi, std::string& aPng, std::string& aErro) {
  QImage img;
  if (!RenderReportImage(aPage, aDpi, img, aErro)) return false;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!img.save(&buffer, "PNG")) {
    aErro = "无法生成PNG图片";
    return false;
  }
  aPng.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
  return true;
}

bool RenderReportRaster(const TReportPage& aPage, int aDots, QImage& aImage, std::string& aErro) {
  // The scale comes from fitting aDots across the page width: 576 dots on a 72 mm page gives 8
  // px/mm. A width under 1 mm counts as 1 mm, so a zero-width page does not divide by zero.
  return PaintPicture(aPage, aDots / std::max(1.0, aPage.Width), std::max(1, aDots), QImage::Format_Grayscale8, true,
                      aImage, aErro);
}

}  // namespace nv
