/*
 * Builds the reports page's widgets and leaves every decision to a TReportPresenter it owns.
 * Buttons forward clicks to the presenter, and the presenter calls back through the IReportView
 * methods to set texts and styles. Each show schedules a data reload 300 ms later, so the widgets
 * appear at once and the figures follow.
 */
#include "ui/qt/report_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/date_time.h"
#include "ui/qt/skin_style.h"

namespace nv {

namespace {
// Makes a bold label whose point size is aDelta above its current font's, coloured through a style
// sheet; with a 10 pt font, aDelta 14 gives the 24 pt turnover figure.
QLabel* Big(QWidget* aParent, int aDelta, const char* aColour) {
  auto* l = new QLabel(aParent);
  QFont f = l->font();
  f.setPointSize(f.pointSize() + aDelta);
  f.setBold(true);
  l->setFont(f);
  l->setStyleSheet(QString("color:") + aColour + ";");
  return l;
}

// A white panel with a caption above its content.
QWidget* Panel(QWidget* aParent, const QString& aCaption, QLabel* aValue, const std::vector<QLabel*>& aLines) {
  // The object name limits the "#panel" rule to this widget, so the white background does not
  // cascade to the labels inside; WA_StyledBackground lets a plain QWidget paint a style-sheet
  // background at all.
  auto* p = new QWidget(aParent);
  p->setObjectName("panel");
  p->setAttribute(Qt::WA_StyledBackground);
  p->setStyleSheet("#panel{background:white;}");
  auto* v = new QVBoxLayout(p);
  v->setContentsMargins(16, 12, 16, 12);
  auto* caption = new QLabel(aCaption, p);
  caption->setStyleSheet("color:#6A6A6A;");
  v->addWidget(caption);
  v->addWidget(aValue);
  for (QLabel* l : aLines) v->addWidget(l);
  // The stretch keeps the caption, value and lines packed at the top when the grid makes the panel
  // taller.
  v->addStretch();
  return p;
}
}  // namespace

TO2OReportPage::TO2OReportPage(IBoardCore& aCore, ITaskRunner& aRunner, QWidget* aParent) : QWidget(aParent) {
  setObjectName("TNVO2OReport");
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(8);
  auto* bar = new QWidget(this);
  bar->setObjectName("bar");
  bar->setAttribute(Qt::WA_StyledBackground);
  bar->setStyleSheet("#bar{background:white;}");
  auto* h = new QHBoxLayout(bar);
  h->setContentsMargins(4, 0, 4, 0);
  h->setSpacing(2);
  // The switch first: the right end of the page lies under the mini window's place.
  FPlat = new QPushButton("所有平台", bar);
  FPlat->setMinimumSize(88, kTouch);
  FPlat->setStyleSheet("QPushButton{background:white;color:#36BAAA;border:1px solid #36BAAA;padding:0 10px;}");
  connect(FPlat, &QPushButton::clicked, this, [this] { FPresenter->OnPlatform(); });
  h->addWidget(FPlat);
  h->addSpacing(8);
  const auto& names = TReportPresenter::PeriodButtons();
  // One button per PeriodButtons entry; the captured index i is what OnPeriod receives, and it is
  // the same index ShowPeriod uses to highlight FPeriods[i].
  for (int i = 0; i < static_cast<int>(names.size()); ++i) {
    auto* b = new QPushButton(Qs(names[i]), bar);
    b->setMinimumSize(52, kTouch);
    connect(b, &QPushButton::clicked, this, [this, i] { FPresenter->OnPeriod(i); });
    FPeriods.push_back(b);
    h->addWidget(b);
  }
  h->addStretch();
  v->addWidget(bar);
  FHeading = Big(this, 4, "#203544");
  FHint = new QLabel(this);
  FHint->setStyleSheet("color:#6A6A6A;");
  FHint->setWordWrap(true);
  FHeading->setContentsMargins(12, 4, 12, 0);
  FHint->setContentsMargins(12, 0, 12, 0);
  v->addWidget(FHeading);
  v->addWidget(FHint);
  FTurnover = Big(this, 14, "#FF8000");
  FPay = new QLabel(this);
  FItems = new QLabel(this);
  FBox = new QLabel(this);
  FExp = new QLabel(this);
  FValid = Big(this, 10, "#36BAAA");
  FInvalid = Big(this, 10, "#6A6A6A");
  auto* grid = new QGridLayout;
  grid->setSpacing(8);
  // The turnover panel spans both rows of column 0, beside the valid and invalid panels stacked in
  // column 1; stretches 3:2 give it three fifths of the width.
  grid->addWidget(Panel(this, "营业额（元）", FTurnover, {FPay, FItems, FBox, FExp}), 0, 0, 2, 1);
  grid->addWidget(Panel(this, "有效订单", FValid, {}), 0, 1);
  grid->addWidget(Panel(this, "无效订单", FInvalid, {}), 1, 1);
  grid->setColumnStretch(0, 3);
  grid->setColumnStretch(1, 2);
  v->addLayout(grid);
  v->addStretch();
  // Created after every widget exists because Init at once calls ShowPeriod, ShowPlatform and
  // ShowFigures, which touch FPeriods, FPlat and the figure labels; the clock lambda supplies the
  // time for each query.
  FPresenter = std::make_unique<TReportPresenter>(*this, aCore, aRunner, [] { return Now(); });
  FPresenter->Init();
}

TO2OReportPage::~TO2OReportPage() = default;

// The timer takes the page as its context object, so a reload still pending when the page is
// destroyed never runs; a show during a running query only marks a follow-up in the presenter.
void TO2OReportPage::showEvent(QShowEvent* aEvent) {
  QWidget::showEvent(aEvent);
  // Read each time the page shows: the day's orders keep coming.
  QTimer::singleShot(300, this, [this] { FPresenter->RefreshData(); });
}

// Restyles every button, not just the new one, so the previously selected button turns white
// again; an index outside the range leaves all of them unselected.
void TO2OReportPage::ShowPeriod(int aIndex) {
  for (int i = 0; i < static_cast<int>(FPeriods.size()); ++i) {
    FPeriods[i]->setStyleSheet(i == aIndex ? "QPushButton{background:#36BAAA;color:white;border:none;padding:0 6px;}"
                                           : "QPushButton{background:white;color:#203544;border:none;padding:0 6px;}");
  }
}

void TO2OReportPage::ShowPlatform(const std::string& aCaption) {
  FPlat->setText(Qs(aCaption));
}

void TO2OReportPage::ShowHeading(const std::string& aText) {
  FHeading->setText(Qs(aText));
}

void TO2OReportPage::ShowHint(const std::string& aText) {
  FHint->setText(Qs(aText));
}

// Sets all seven texts together; a failed query never calls this, so the previous figures stay
// visible.
void TO2OReportPage::ShowFigures(const TReportFigures& f) {
  FTurnover->setText(Qs(f.Turnover));
  FPay->setText(Qs(f.PayLine));
  FItems->setText(Qs(f.ItemLine));
  FBox->setText(Qs(f.BoxLine));
  FExp->setText(Qs(f.ExpLine));
  FValid->setText(Qs(f.Valid));
  FInvalid->setText(Qs(f.Invalid));
}

}  // namespace nv
