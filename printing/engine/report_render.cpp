#include "printing/engine/report_render.h"

#include <QBuffer>
#include <QPageSize>
#include <QPdfWriter>
#include <cmath>

namespace nv {

namespace {

constexpr double kPdfDpi = 1200;

void DrawLayout(const QTextLayout& aLayout, QPainter& aPainter, double aPxPerMm, double aX, double aY) {
  aPainter.save();
  const double s = aPxPerMm / kLayoutUnitsPerMm;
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
      pen.setWidthF(std::max(1.0, l->Width * aPxPerMm));
      if (l->Style == TReportItem::TLineStyle::Dash) pen.setStyle(Qt::DashLine);
      if (l->Style == TReportItem::TLineStyle::Dot) pen.setStyle(Qt::DotLine);
      pen.setCapStyle(Qt::FlatCap);
      aPainter.setPen(pen);
      aPainter.drawLine(QPointF(l->From.x() * aPxPerMm, l->From.y() * aPxPerMm),
                        QPointF(l->To.x() * aPxPerMm, l->To.y() * aPxPerMm));
    } else if (const auto* b = std::get_if<TPageBars>(&op)) {
      aPainter.save();
      aPainter.setRenderHint(QPainter::Antialiasing, !aSnap);
      for (const QRectF& r : b->Bars) {
        QRectF px(r.x() * aPxPerMm, r.y() * aPxPerMm, r.width() * aPxPerMm, r.height() * aPxPerMm);
        if (aSnap) {
          const double x0 = std::round(px.left()), x1 = std::max(x0 + 1, std::round(px.right()));
          px = QRectF(x0, std::round(px.top()), x1 - x0, std::round(px.height()));
        }
        aPainter.fillRect(px, Qt::black);
      }
      aPainter.restore();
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
      writer.setPageSize(QPageSize(QSizeF(p.Width, p.Height), QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
      writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    };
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
        writer.newPage();
      }
      PaintReportPage(aPages[i], painter, pxPerMm);
    }
    painter.end();
  }
  aPdf.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
  return true;
}

QImage RenderReportImage(const TReportPage& aPage, double aDpi) {
  const double pxPerMm = aDpi / 25.4;
  QImage img(std::max(1, static_cast<int>(std::ceil(aPage.Width * pxPerMm))),
             std::max(1, static_cast<int>(std::ceil(aPage.Height * pxPerMm))), QImage::Format_RGB32);
  img.setDotsPerMeterX(static_cast<int>(pxPerMm * 1000));
  img.setDotsPerMeterY(static_cast<int>(pxPerMm * 1000));
  img.fill(Qt::white);
  QPainter painter(&img);
  PaintReportPage(aPage, painter, pxPerMm);
  painter.end();
  return img;
}

bool RenderReportPng(const TReportPage& aPage, double aDpi, std::string& aPng, std::string& aErro) {
  const QImage img = RenderReportImage(aPage, aDpi);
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

QImage RenderReportRaster(const TReportPage& aPage, int aDots) {
  const double pxPerMm = aDots / std::max(1.0, aPage.Width);
  QImage img(aDots, std::max(1, static_cast<int>(std::ceil(aPage.Height * pxPerMm))), QImage::Format_Grayscale8);
  img.setDotsPerMeterX(static_cast<int>(pxPerMm * 1000));
  img.setDotsPerMeterY(static_cast<int>(pxPerMm * 1000));
  img.fill(255);
  QPainter painter(&img);
  PaintReportPage(aPage, painter, pxPerMm, true);
  painter.end();
  return img;
}

}  // namespace nv
