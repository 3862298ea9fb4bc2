#include "printing/engine/report_layout.h"

#include <QByteArray>
#include <QFont>
#include <QFontMetricsF>
#include <QRawFont>
#include <QTextOption>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <queue>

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

// The family that prints what the template's font lacks among pictographs: Symbola draws emoji in
// black outlines, so they print on thermal paper and embed in a PDF. Left to the system's fallback,
// a colour emoji font would be chosen, whose bitmaps a PDF drops and a printer's threshold washes out.
const char* const kEmojiFamily = "Symbola";
// What prints instead of a pictograph that neither font has: a box says something is there.
const char32_t kPlaceholder = 0x25A1;  // □

QFont MakeFont(const std::string& aFamily, double aPoints, bool aBold) {
  QFont f;
  f.setFamilies({QString::fromStdString(aFamily), QString::fromLatin1(kEmojiFamily)});
  f.setPointSizeF(aPoints);
  f.setBold(aBold);
  f.setHintingPreference(QFont::PreferNoHinting);
  // No shaping beyond what a script needs: CJK needs none, and the glyph variants Latin shaping
  // picks (digits next to letters) would leave the PDF without the text of those glyphs.
  f.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::PreferNoShaping));
  return f;
}

// The face of one family as installed; not valid when the family is missing (fontconfig would
// have put another one in its place).
const QRawFont& FamilyFace(const QString& aFamily, bool aBold) {
  thread_local std::map<std::pair<QString, bool>, QRawFont> faces;
  auto it = faces.find({aFamily, aBold});
  if (it == faces.end()) {
    QFont f(aFamily);
    f.setBold(aBold);
    f.setStyleStrategy(QFont::NoFontMerging);
    QRawFont raw = QRawFont::fromFont(f);
    if (raw.isValid() && raw.familyName().compare(aFamily, Qt::CaseInsensitive) != 0) raw = QRawFont();
    it = faces.emplace(std::make_pair(aFamily, aBold), raw).first;
  }
  return it->second;
}

bool IsPictograph(char32_t aChar) {
  return QChar::category(aChar) == QChar::Symbol_Other || (aChar >= 0x1F000 && aChar <= 0x1FAFF);
}

// The text as it prints: a pictograph that neither the template's font nor the emoji font has
// becomes a box instead of vanishing.
QString PrintableText(const std::string& aText, const QFont& aFont) {
  QString text = QString::fromStdString(aText);
  const std::u32string chars = text.toStdU32String();
  bool any = false;
  for (char32_t c : chars) any = any || (c >= 0x2000 && IsPictograph(c));
  if (!any) return text;
  const QStringList families = aFont.families();
  std::u32string out;
  out.reserve(chars.size());
  for (char32_t c : chars) {
    bool drawn = c < 0x2000 || !IsPictograph(c);
    for (const QString& family : families) {
      if (drawn) break;
      const QRawFont& face = FamilyFace(family, aFont.bold());
      drawn = face.isValid() && face.supportsCharacter(static_cast<uint>(c));
    }
    out += drawn ? c : kPlaceholder;
  }
  return QString::fromStdU32String(out);
}

// Lays a text out in aWidth mm, in at most aMaxLines lines (0: as many as it needs; when lines are
// left out, the last one shown ends in "…"). Gives the height in mm and the text that shows.
std::shared_ptr<QTextLayout> LayoutText(const std::string& aText, const QFont& aFont, double aPoints,
                                        TReportItem::TAlign aAlign, bool aWrap, double aWidth, int aMaxLines,
                                        double& aHeight, std::string* aShown = nullptr) {
  QString text = PrintableText(aText, aFont);
  const double em = aPoints * kMmPerPoint * kLayoutUnitsPerMm;
  const double pitch = em * kLinePitch;
  const double width = aWidth * kLayoutUnitsPerMm;
  QTextOption opt;
  opt.setAlignment(aAlign == TReportItem::TAlign::Center  ? Qt::AlignHCenter
                   : aAlign == TReportItem::TAlign::Right ? Qt::AlignRight
                                                          : Qt::AlignLeft);
  opt.setWrapMode(aWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  std::shared_ptr<QTextLayout> layout;
  int n = 0;
  // Lays out the text; true when all of it fit in the lines allowed (a line not made is not drawn).
  auto run = [&]() {
    layout = std::make_shared<QTextLayout>(text, aFont, LayoutDevice());
    layout->setTextOption(opt);
    layout->setCacheEnabled(true);
    double y = 0;
    n = 0;
    layout->beginLayout();
    while (aMaxLines <= 0 || n < aMaxLines) {
      QTextLine line = layout->createLine();
      if (!line.isValid()) break;
      line.setLineWidth(width);
      line.setPosition(QPointF(0, y - (line.ascent() - em * kGlyphTop)));
      y += pitch;
      ++n;
    }
    layout->endLayout();
    aHeight = (n == 0 ? 0 : y) / kLayoutUnitsPerMm;
    return n == 0 || layout->lineAt(n - 1).textStart() + layout->lineAt(n - 1).textLength() >= text.size();
  };
  if (!run()) {
    // The last line shown ends in an ellipsis: the text from that line on, cut to the line's width.
    const QTextLine last = layout->lineAt(n - 1);
    const QFontMetricsF metrics(aFont, LayoutDevice());
    text = text.left(last.textStart()) + metrics.elidedText(text.mid(last.textStart()), Qt::ElideRight, width);
    run();
  }
  if (aShown) {
    const QTextLine last = n > 0 ? layout->lineAt(n - 1) : QTextLine();
    *aShown = (n > 0 ? text.left(last.textStart() + last.textLength()) : text).toStdString();
  }
  return layout;
}

// The band's items in the order of their tops, with what does not change from record to record:
// the parsed texts, and which items lie above which. An item moves down by the growth of the
// items above it that share more than a hair (0.01 mm) of its width. To find that in n·log n
// rather than n², each item's width is a range of "atoms" of the x axis (the distinct edges, and
// the gaps between them), and a max tree over the atoms holds the moves of the items above.
struct TPreparedItem {
  const TReportItem* Item = nullptr;
  std::vector<TReportTextPart> Parts;
  int AtomFirst = 0, AtomLast = 0;
  std::vector<size_t> Above;  // items (by position) whose bottom is reached when this one starts
  bool ImageLoaded = false;
  QImage Image;
};

struct TPreparedBand {
  std::vector<TPreparedItem> Items;
  int Atoms = 0;
};

constexpr double kTouch = 0.01;  // mm: items closer than this neither overlap nor lie apart

bool PrepareBand(const TReportBand& aBand, TPreparedBand& aOut, std::string& aErro) {
  aOut.Items.clear();
  aOut.Items.reserve(aBand.Items.size());
  for (const TReportItem& it : aBand.Items) {
    TPreparedItem p;
    p.Item = &it;
    if ((it.Kind == TReportItem::TKind::Text || it.Kind == TReportItem::TKind::Barcode) &&
        !ParseReportText(it.Text, p.Parts, aErro))
      return false;
    aOut.Items.push_back(std::move(p));
  }
  std::stable_sort(aOut.Items.begin(), aOut.Items.end(),
                   [](const TPreparedItem& a, const TPreparedItem& b) { return a.Item->Top() < b.Item->Top(); });
  // Each item's width less half the touch distance at both ends: two items share width when these
  // open ranges meet. An item narrower than the touch distance is the closed range in between.
  std::vector<double> edges;
  edges.reserve(aOut.Items.size() * 2);
  for (const auto& p : aOut.Items) {
    edges.push_back(p.Item->Left() + kTouch / 2);
    edges.push_back(p.Item->Right() - kTouch / 2);
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  auto atom = [&](double aEdge) {  // atom 2k is edge k, atom 2k+1 the gap after it
    return 2 * static_cast<int>(std::lower_bound(edges.begin(), edges.end(), aEdge) - edges.begin());
  };
  for (auto& p : aOut.Items) {
    const double a = p.Item->Left() + kTouch / 2, b = p.Item->Right() - kTouch / 2;
    if (a < b) {
      p.AtomFirst = atom(a) + 1;
      p.AtomLast = atom(b) - 1;
    } else {
      p.AtomFirst = atom(b);
      p.AtomLast = atom(a);
    }
  }
  aOut.Atoms = std::max(1, 2 * static_cast<int>(edges.size()) - 1);
  // An item is above another when its bottom is no lower than the other's top; as tops only grow
  // in this order, each item joins the tree once, before the first item it lies above.
  using TWaiting = std::pair<double, size_t>;  // bottom, position
  std::priority_queue<TWaiting, std::vector<TWaiting>, std::greater<TWaiting>> waiting;
  for (size_t i = 0; i < aOut.Items.size(); ++i) {
    const double top = aOut.Items[i].Item->Top();
    while (!waiting.empty() && waiting.top().first <= top + kTouch) {
      aOut.Items[i].Above.push_back(waiting.top().second);
      waiting.pop();
    }
    waiting.emplace(aOut.Items[i].Item->Bottom(), i);
  }
  return true;
}

// Max over ranges of atoms, raised range by range.
class TMaxTree {
 public:
  static constexpr double kNone = -std::numeric_limits<double>::infinity();
  void Reset(int aSize) {
    FSize = aSize;
    FAll.assign(static_cast<size_t>(4 * aSize), kNone);
    FSome.assign(static_cast<size_t>(4 * aSize), kNone);
  }
  void Raise(int aFirst, int aLast, double aValue) { Raise(1, 0, FSize - 1, aFirst, aLast, aValue); }
  double Max(int aFirst, int aLast) const { return Max(1, 0, FSize - 1, aFirst, aLast); }

 private:
  // FAll[n]: raised over the whole of node n; FSome[n]: the most raised anywhere in it.
  void Raise(int n, int lo, int hi, int a, int b, double v) {
    if (b < lo || hi < a) return;
    FSome[n] = std::max(FSome[n], v);
    if (a <= lo && hi <= b) {
      FAll[n] = std::max(FAll[n], v);
      return;
    }
    const int mid = (lo + hi) / 2;
    Raise(2 * n, lo, mid, a, b, v);
    Raise(2 * n + 1, mid + 1, hi, a, b, v);
  }
  double Max(int n, int lo, int hi, int a, int b) const {
    if (b < lo || hi < a) return kNone;
    if (a <= lo && hi <= b) return FSome[n];
    const int mid = (lo + hi) / 2;
    return std::max({FAll[n], Max(2 * n, lo, mid, a, b), Max(2 * n + 1, mid + 1, hi, a, b)});
  }
  int FSize = 1;
  std::vector<double> FAll, FSome;
};

struct TPlaced {
  double Shift = 0;   // how far the item moved down (negative: up)
  double Height = 0;  // its height after growing, shrinking or hiding
  bool Hidden = false;
  std::string Text;
  std::shared_ptr<QTextLayout> Layout;
  double TextHeight = 0;
};

class TLayouter {
 public:
  TLayouter(const TReportTemplate& aTemplate, const std::vector<TReportDataSet>& aDataSets, double aNow)
      : FT(aTemplate), FScope(aDataSets) {
    FScope.Now = aNow != 0 ? aNow : Now();
  }

  bool Run(std::vector<TReportPage>& aPages, std::string& aErro) {
    aPages.clear();
    FBands.resize(FT.Bands.size());
    for (size_t b = 0; b < FT.Bands.size(); ++b)
      if (!PrepareBand(FT.Bands[b], FBands[b], aErro)) return false;
    if (!FT.PagePerRecord.empty()) {
      const TReportDataSet* ds = FScope.Find(FT.PagePerRecord);
      if (!ds) {
        aErro = "模板按记录分页的数据集“" + FT.PagePerRecord + "”不存在";
        return false;
      }
      for (int r = 0; r < ds->RecordCount; ++r) {
        FScope.SetCurrent(FT.PagePerRecord, r);
        if (!NewPage(aPages, aErro) || !Bands(aPages, aErro)) return false;
        FinishPage(aPages);
      }
      return true;
    }
    if (!NewPage(aPages, aErro) || !Bands(aPages, aErro)) return false;
    FinishPage(aPages);
    return true;
  }

 private:
  bool NewPage(std::vector<TReportPage>& aPages, std::string& aErro) {
    if (aPages.size() >= static_cast<size_t>(TReportLimits::kMaxPages)) {
      aErro = "打印内容超过" + IntToStr(TReportLimits::kMaxPages) + "页";
      return false;
    }
    aPages.emplace_back();
    aPages.back().Width = FT.Width;
    aPages.back().Height = FT.Height;
    FY = 0;
    return true;
  }
  void FinishPage(std::vector<TReportPage>& aPages) {
    if (FT.Endless) aPages.back().Height = std::max(FT.Height, FY);
  }

  bool Bands(std::vector<TReportPage>& aPages, std::string& aErro) {
    for (size_t n = 0; n < FT.Bands.size(); ++n) {
      const TReportBand& b = FT.Bands[n];
      if (b.DataSet.empty() || b.DataSet == FT.PagePerRecord) {
        FScope.BandDataSet = b.DataSet.empty() ? FT.PagePerRecord : b.DataSet;
        if (!Band(b, FBands[n], aPages, aErro)) return false;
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
        if (!Band(b, FBands[n], aPages, aErro)) return false;
      }
      FScope.ClearCurrent(b.DataSet);
    }
    FScope.BandDataSet.clear();
    return true;
  }

  bool Band(const TReportBand& aBand, TPreparedBand& aPrepared, std::vector<TReportPage>& aPages, std::string& aErro) {
    std::vector<TPreparedItem>& items = aPrepared.Items;
    std::vector<TPlaced> placed(items.size());
    FTree.Reset(aPrepared.Atoms);
    double designedBottom = 0, newBottom = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      TPlaced& p = placed[i];
      const TReportItem& it = *items[i].Item;
      p.Height = it.Bottom() - it.Top();
      if (it.Kind == TReportItem::TKind::Text || it.Kind == TReportItem::TKind::Barcode) {
        bool allEmpty = false;
        p.Text = EvalReportText(items[i].Parts, FScope, &allEmpty);
        if (it.Kind == TReportItem::TKind::Text && it.HideEmpty && (allEmpty || p.Text.empty())) {
          p.Hidden = true;
          p.Height = 0;
        }
      }
      if (it.Kind == TReportItem::TKind::Text && !p.Hidden) {
        const double pts = it.Size > 0 ? it.Size : FT.FontSize;
        const bool grows = it.Grow && it.Wrap;
        // A box that does not grow shows the lines it holds (always the first).
        const int maxLines =
            grows ? 0 : std::max(1, static_cast<int>((it.H + kTouch) / (pts * kMmPerPoint * kLinePitch)));
        std::string shown;
        p.Layout = LayoutText(p.Text, MakeFont(it.Font.empty() ? FT.Font : it.Font, pts, it.Bold), pts, it.Align,
                              it.Wrap, it.W, maxLines, p.TextHeight, &shown);
        p.Text = std::move(shown);
        if (grows && p.TextHeight > p.Height) p.Height = p.TextHeight;
        if (it.Shrink && p.TextHeight < p.Height) p.Height = p.TextHeight;
      }
      for (size_t j : items[i].Above) {
        const TReportItem& a = *items[j].Item;
        FTree.Raise(items[j].AtomFirst, items[j].AtomLast,
                    placed[j].Shift + (placed[j].Height - (a.Bottom() - a.Top())));
      }
      const double shift = FTree.Max(items[i].AtomFirst, items[i].AtomLast);
      p.Shift = shift == TMaxTree::kNone ? 0 : shift;
      designedBottom = std::max(designedBottom, it.Bottom());
      newBottom = std::max(newBottom, it.Top() + p.Shift + p.Height);
    }
    const double height = std::max(0.0, aBand.Height + (items.empty() ? 0 : newBottom - designedBottom));

    if (!FT.Endless && FY > 0 && FY + height > FT.Height + 0.01) {
      aPages.back().Height = FT.Height;
      if (!NewPage(aPages, aErro)) return false;
    }
    TReportPage& page = aPages.back();
    const double top = FY;
    for (size_t i = 0; i < items.size(); ++i) {
      TPlaced& p = placed[i];
      const TReportItem& it = *items[i].Item;
      const double y = top + it.Top() + p.Shift;
      switch (it.Kind) {
        case TReportItem::TKind::Text: {
          if (p.Hidden || !p.Layout) break;
          TPageText pt;
          pt.Box = QRectF(it.X, y, it.W, p.Height);
          const double spare = p.Height - p.TextHeight;
          pt.TextTop = y + (spare > 0 ? (it.VAlign == TReportItem::TVAlign::Middle   ? spare / 2
                                         : it.VAlign == TReportItem::TVAlign::Bottom ? spare
                                                                                     : 0)
                                      : 0);
          pt.Layout = std::move(p.Layout);
          pt.Text = std::move(p.Text);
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
          Image(items[i], y, page);
          break;
      }
    }
    FY += height;
    // Only an endless page grows with its content; a paged report starts a new page instead.
    if (FY > TReportLimits::kMaxPrintLength) {
      aErro = "打印内容过长（超过" + IntToStr(static_cast<int64_t>(TReportLimits::kMaxPrintLength)) + "mm）";
      return false;
    }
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
                             TReportItem::TAlign::Center, false, aItem.W, 0, h);
      barHeight = std::max(aItem.H * 0.5, aItem.H - h);
      b.CaptionPos = QPointF(aItem.X, aY + barHeight);
    }
    const double unit = aItem.W / total;
    for (const auto& [x, w] : bars) b.Bars.emplace_back(aItem.X + x * unit, aY, w * unit, barHeight);
    aPage.Ops.emplace_back(std::move(b));
  }

  void Image(TPreparedItem& aPrepared, double aY, TReportPage& aPage) {
    const TReportItem& aItem = *aPrepared.Item;
    if (!aPrepared.ImageLoaded) {  // once per print, not once per record
      aPrepared.ImageLoaded = true;
      if (!aItem.Data.empty()) {
        aPrepared.Image.loadFromData(QByteArray::fromBase64(QByteArray::fromStdString(aItem.Data)));
      } else if (IsPlainFileName(aItem.Src) && !FT.Folder.empty()) {
        aPrepared.Image.load(QString::fromStdString((std::filesystem::path(FT.Folder) / aItem.Src).string()));
      }
    }
    const QImage& img = aPrepared.Image;
    if (img.isNull()) return;
    QRectF box(aItem.X, aY, aItem.W, aItem.H);
    const QSizeF fit = QSizeF(img.size()).scaled(box.size(), Qt::KeepAspectRatio);
    TPageImage pi;
    pi.Box = QRectF(box.x() + (box.width() - fit.width()) / 2, box.y() + (box.height() - fit.height()) / 2, fit.width(),
                    fit.height());
    pi.Image = img;
    aPage.Ops.emplace_back(std::move(pi));
  }

  const TReportTemplate& FT;
  TReportScope FScope;
  std::vector<TPreparedBand> FBands;
  TMaxTree FTree;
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
