#include "printing/engine/report_layout.h"

#include <QByteArray>
#include <QFont>
#include <QFontMetricsF>
#include <QTextOption>
#include <algorithm>
#include <filesystem>
#include <map>

#include "foundation/date_time.h"
#include "foundation/text.h"
#include "printing/engine/code39.h"
#include "printing/engine/report_expr.h"

namespace nv {

namespace {

constexpr double kMmPerPoint = 25.4 / 72.0;
// Lines of a text follow each other at this multiple of the font size: tighter than the font's
// own line height (Noto CJK's is almost 1.45), as receipt printers print.
constexpr double kLinePitch = 1.25;
// Where the glyphs' top sits below a line's top, as a multiple of the font size.
constexpr double kGlyphTop = 0.98;

// The paint device texts are laid out against: 0.01 mm per pixel.
const QPaintDevice* LayoutDevice() {
  thread_local QImage device = [] {
    QImage img(1, 1, QImage::Format_Mono);
    img.setDotsPerMeterX(static_cast<int>(kLayoutUnitsPerMm * 1000));
    img.setDotsPerMeterY(static_cast<int>(kLayoutUnitsPerMm * 1000));
    return img;
  }();
  return &device;
}

QFont MakeFont(const std::string& aFamily, double aPoints, bool aBold) {
  QFont f(QString::fromStdString(aFamily));
  f.setPointSizeF(aPoints);
  f.setBold(aBold);
  f.setHintingPreference(QFont::PreferNoHinting);
  // No shaping beyond what a script needs: CJK needs none, and the glyph variants Latin shaping
  // picks (digits next to letters) would leave the PDF without the text of those glyphs.
  f.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::PreferNoShaping));
  return f;
}

// Lays a text out in aWidth mm; gives the height in mm.
std::shared_ptr<QTextLayout> LayoutText(const std::string& aText, const QFont& aFont, double aPoints,
                                        TReportItem::TAlign aAlign, bool aWrap, double aWidth, double& aHeight) {
  auto layout = std::make_shared<QTextLayout>(QString::fromStdString(aText), aFont, LayoutDevice());
  QTextOption opt;
  opt.setAlignment(aAlign == TReportItem::TAlign::Center  ? Qt::AlignHCenter
                   : aAlign == TReportItem::TAlign::Right ? Qt::AlignRight
                                                          : Qt::AlignLeft);
  opt.setWrapMode(aWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  layout->setTextOption(opt);
  layout->setCacheEnabled(true);
  const double em = aPoints * kMmPerPoint * kLayoutUnitsPerMm;
  const double pitch = em * kLinePitch;
  const double width = aWidth * kLayoutUnitsPerMm;
  double y = 0;
  int n = 0;
  layout->beginLayout();
  for (;;) {
    QTextLine line = layout->createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    line.setPosition(QPointF(0, y - (line.ascent() - em * kGlyphTop)));
    y += pitch;
    ++n;
  }
  layout->endLayout();
  aHeight = (n == 0 ? 0 : y) / kLayoutUnitsPerMm;
  return layout;
}

struct TPlaced {
  const TReportItem* Item = nullptr;
  double Shift = 0;   // how far the item moved down (negative: up)
  double Height = 0;  // its height after growing or hiding
  bool Hidden = false;
  std::vector<TReportTextPart> Parts;
  std::string Text;
};

class TLayouter {
 public:
  TLayouter(const TReportTemplate& aTemplate, const std::vector<TReportDataSet>& aDataSets, double aNow)
      : FT(aTemplate), FScope(aDataSets) {
    FScope.Now = aNow != 0 ? aNow : Now();
  }

  bool Run(std::vector<TReportPage>& aPages, std::string& aErro) {
    aPages.clear();
    if (!FT.PagePerRecord.empty()) {
      const TReportDataSet* ds = FScope.Find(FT.PagePerRecord);
      if (!ds) {
        aErro = "模板按记录分页的数据集“" + FT.PagePerRecord + "”不存在";
        return false;
      }
      for (int r = 0; r < ds->RecordCount; ++r) {
        FScope.SetCurrent(FT.PagePerRecord, r);
        NewPage(aPages);
        if (!Bands(aPages, aErro)) return false;
        FinishPage(aPages);
      }
      return true;
    }
    NewPage(aPages);
    if (!Bands(aPages, aErro)) return false;
    FinishPage(aPages);
    return true;
  }

 private:
  void NewPage(std::vector<TReportPage>& aPages) {
    aPages.emplace_back();
    aPages.back().Width = FT.Width;
    aPages.back().Height = FT.Height;
    FY = 0;
  }
  void FinishPage(std::vector<TReportPage>& aPages) {
    if (FT.Endless) aPages.back().Height = std::max(FT.Height, FY);
  }

  bool Bands(std::vector<TReportPage>& aPages, std::string& aErro) {
    for (const TReportBand& b : FT.Bands) {
      if (b.DataSet.empty() || b.DataSet == FT.PagePerRecord) {
        FScope.BandDataSet = b.DataSet.empty() ? FT.PagePerRecord : b.DataSet;
        if (!Band(b, aPages, aErro)) return false;
        continue;
      }
      const TReportDataSet* ds = FScope.Find(b.DataSet);
      if (!ds) {
        aErro = "模板区域的数据集“" + b.DataSet + "”不存在";
        return false;
      }
      FScope.BandDataSet = b.DataSet;
      for (int r = 0; r < ds->RecordCount; ++r) {
        FScope.SetCurrent(b.DataSet, r);
        if (!Band(b, aPages, aErro)) return false;
      }
      FScope.ClearCurrent(b.DataSet);
    }
    FScope.BandDataSet.clear();
    return true;
  }

  bool Band(const TReportBand& aBand, std::vector<TReportPage>& aPages, std::string& aErro) {
    // Items in order of their tops; each moves by the growth of the items above it that share
    // some of its width.
    std::vector<TPlaced> placed;
    placed.reserve(aBand.Items.size());
    for (const TReportItem& it : aBand.Items) {
      TPlaced p;
      p.Item = &it;
      p.Height = it.Bottom() - it.Top();
      if (it.Kind == TReportItem::TKind::Text || it.Kind == TReportItem::TKind::Barcode) {
        if (!ParseReportText(it.Text, p.Parts, aErro)) return false;
        bool allEmpty = false;
        p.Text = EvalReportText(p.Parts, FScope, &allEmpty);
        if (it.Kind == TReportItem::TKind::Text && it.HideEmpty && (allEmpty || p.Text.empty())) {
          p.Hidden = true;
          p.Height = 0;
        }
      }
      placed.push_back(std::move(p));
    }
    std::stable_sort(placed.begin(), placed.end(),
                     [](const TPlaced& a, const TPlaced& b) { return a.Item->Top() < b.Item->Top(); });

    struct TPending {
      size_t Index;
      std::shared_ptr<QTextLayout> Layout;
      double TextHeight = 0;
    };
    std::vector<TPending> texts;
    double designedBottom = 0, newBottom = 0;
    for (size_t i = 0; i < placed.size(); ++i) {
      TPlaced& p = placed[i];
      const TReportItem& it = *p.Item;
      if (it.Kind == TReportItem::TKind::Text && !p.Hidden) {
        const double pts = it.Size > 0 ? it.Size : FT.FontSize;
        double h = 0;
        auto layout = LayoutText(p.Text, MakeFont(it.Font.empty() ? FT.Font : it.Font, pts, it.Bold), pts, it.Align,
                                 it.Wrap, it.W, h);
        if (it.Grow && it.Wrap && h > p.Height) p.Height = h;
        texts.push_back({i, std::move(layout), h});
      }
      bool any = false;
      double shift = 0;
      for (size_t j = 0; j < i; ++j) {
        const TPlaced& q = placed[j];
        const TReportItem& a = *q.Item;
        if (a.Bottom() > it.Top() + 0.01) continue;                                    // not above
        if (a.Right() <= it.Left() + 0.01 || a.Left() >= it.Right() - 0.01) continue;  // no shared width
        const double moved = q.Shift + (q.Height - (a.Bottom() - a.Top()));
        shift = any ? std::max(shift, moved) : moved;
        any = true;
      }
      p.Shift = any ? shift : 0;
      designedBottom = std::max(designedBottom, it.Bottom());
      newBottom = std::max(newBottom, it.Top() + p.Shift + p.Height);
    }
    const double height = std::max(0.0, aBand.Height + (placed.empty() ? 0 : newBottom - designedBottom));

    if (!FT.Endless && FY > 0 && FY + height > FT.Height + 0.01) {
      aPages.back().Height = FT.Height;
      NewPage(aPages);
    }
    TReportPage& page = aPages.back();
    const double top = FY;
    size_t nextText = 0;
    for (size_t i = 0; i < placed.size(); ++i) {
      const TPlaced& p = placed[i];
      const TReportItem& it = *p.Item;
      const double y = top + it.Top() + p.Shift;
      switch (it.Kind) {
        case TReportItem::TKind::Text: {
          if (p.Hidden) break;
          while (nextText < texts.size() && texts[nextText].Index < i) ++nextText;
          if (nextText >= texts.size() || texts[nextText].Index != i) break;
          const TPending& t = texts[nextText];
          TPageText pt;
          pt.Box = QRectF(it.X, y, it.W, p.Height);
          const double spare = p.Height - t.TextHeight;
          pt.TextTop = y + (spare > 0 ? (it.VAlign == TReportItem::TVAlign::Middle   ? spare / 2
                                         : it.VAlign == TReportItem::TVAlign::Bottom ? spare
                                                                                     : 0)
                                      : 0);
          pt.Layout = t.Layout;
          pt.Text = p.Text;
          page.Ops.emplace_back(std::move(pt));
          break;
        }
        case TReportItem::TKind::Line: {
          TPageLine l;
          l.From = QPointF(it.X, top + it.Y + p.Shift);
          l.To = QPointF(it.X2, top + it.Y2 + p.Shift);
          l.Width = it.LineWidth;
          l.Style = it.Style;
          page.Ops.emplace_back(l);
          break;
        }
        case TReportItem::TKind::Barcode:
          Barcode(it, p.Text, y, page);
          break;
        case TReportItem::TKind::Image:
          Image(it, y, page);
          break;
      }
    }
    FY += height;
    return true;
  }

  void Barcode(const TReportItem& aItem, const std::string& aData, double aY, TReportPage& aPage) {
    std::vector<std::pair<double, double>> bars;
    double total = 0;
    std::string err;
    if (!Code39Bars(aData, bars, total, err)) return;  // an item without a usable code prints nothing
    TPageBars b;
    b.Box = QRectF(aItem.X, aY, aItem.W, aItem.H);
    b.Data = aData;
    double barHeight = aItem.H;
    if (aItem.ShowText) {
      const double pts = std::min(FT.FontSize, 8.0);
      double h = 0;
      b.Caption = LayoutText(aData, MakeFont(aItem.Font.empty() ? FT.Font : aItem.Font, pts, false), pts,
                             TReportItem::TAlign::Center, false, aItem.W, h);
      barHeight = std::max(aItem.H * 0.5, aItem.H - h);
      b.CaptionPos = QPointF(aItem.X, aY + barHeight);
    }
    const double unit = aItem.W / total;
    for (const auto& [x, w] : bars) b.Bars.emplace_back(aItem.X + x * unit, aY, w * unit, barHeight);
    aPage.Ops.emplace_back(std::move(b));
  }

  void Image(const TReportItem& aItem, double aY, TReportPage& aPage) {
    QImage img;
    if (!aItem.Data.empty()) {
      img.loadFromData(QByteArray::fromBase64(QByteArray::fromStdString(aItem.Data)));
    } else if (IsPlainFileName(aItem.Src) && !FT.Folder.empty()) {
      img.load(QString::fromStdString((std::filesystem::path(FT.Folder) / aItem.Src).string()));
    }
    if (img.isNull()) return;
    QRectF box(aItem.X, aY, aItem.W, aItem.H);
    const QSizeF fit = QSizeF(img.size()).scaled(box.size(), Qt::KeepAspectRatio);
    TPageImage pi;
    pi.Box = QRectF(box.x() + (box.width() - fit.width()) / 2, box.y() + (box.height() - fit.height()) / 2, fit.width(),
                    fit.height());
    pi.Image = std::move(img);
    aPage.Ops.emplace_back(std::move(pi));
  }

  const TReportTemplate& FT;
  TReportScope FScope;
  double FY = 0;
};

}  // namespace

std::string TReportPage::PlainText() const {
  std::string out;
  for (const TPageOp& op : Ops) {
    if (const auto* t = std::get_if<TPageText>(&op)) {
      out += t->Text;
      out += '\n';
    } else if (const auto* b = std::get_if<TPageBars>(&op)) {
      out += "|" + b->Data + "|\n";
    }
  }
  return out;
}

bool LayoutReport(const TReportTemplate& aTemplate, const std::vector<TReportDataSet>& aDataSets,
                  std::vector<TReportPage>& aPages, std::string& aErro, double aNow) {
  TLayouter l(aTemplate, aDataSets, aNow);
  return l.Run(aPages, aErro);
}

}  // namespace nv
