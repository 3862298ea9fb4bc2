/*
 * Renders the online order board as a list of order cards with tabs, a platform filter, sort,
 * search and a pager, and opens the cancel-reason, rider and order-detail dialogs. TBoardPage
 * implements IBoardView: the TBoardPresenter it owns calls the Show*, HideCard and Ask* methods to
 * draw state, and every click, key, search and timer tick is forwarded back to that presenter.
 * Cards are created on demand per slot index and then reused, so the presenter maps each slot to
 * an order. The three dialogs follow the same pattern: each owns a presenter that validates the
 * input, and each reports success through FiResult == 1 with its output fields filled.
 */
#include "ui/qt/board_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QScroller>
#include <QVBoxLayout>

#include "foundation/date_time.h"
#include "ui/qt/msg_box.h"
#include "ui/qt/skin_style.h"

namespace nv {

namespace {

// Keeps only the low 24 bits and pads to six upper-case hex digits, so 0xFF12ABCD becomes
// "#12ABCD" and 0xFF becomes "#0000FF".
QString Hex(uint32_t aRgb) {
  return QString("#%1").arg(aRgb & 0xFFFFFF, 6, 16, QChar('0')).toUpper();
}

// The font is the widget default shifted by aPointDelta points and clamped to at least 6.
// Plain-text format keeps order data from being read as rich text.
QLabel* Text(QWidget* aParent, int aPointDelta = 0, bool aBold = false) {
  auto* l = new QLabel(aParent);
  QFont f = l->font();
  f.setPointSize(std::max(6, f.pointSize() + aPointDelta));
  f.setBold(aBold);
  l->setFont(f);
  l->setTextFormat(Qt::PlainText);
  return l;
}

// Every tappable button gets the shared touch height kTouch. An empty caption is allowed and is
// filled in later.
QPushButton* Flat(const QString& aText, QWidget* aParent) {
  auto* b = new QPushButton(aText, aParent);
  b->setMinimumHeight(kTouch);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

// The text elided to the label's width (the full text is the tool tip).
void SetElided(QLabel* aLabel, const QString& aText, int aWidth) {
  aLabel->setToolTip(aText);
  // The width is floored at 40 px because a label that has not been laid out yet reports a tiny
  // width; resizeEvent elides again once the real width is known.
  aLabel->setText(aLabel->fontMetrics().elidedText(aText, Qt::ElideRight, std::max(40, aWidth)));
}

}  // namespace

// ---- card ----

TOrderCard::TOrderCard(QWidget* aParent) : QFrame(aParent) {
  // The "card" object name is what the #card selector in Paint matches, and WA_StyledBackground
  // lets that style sheet fill the frame.
  setObjectName("card");
  setFixedHeight(88);
  setAttribute(Qt::WA_StyledBackground);
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(10, 4, 8, 4);
  h->setSpacing(8);
  auto* badge = new QVBoxLayout;
  badge->setSpacing(0);
  // The left badge column stacks the platform name over the day sequence number, both 56 px wide.
  FPlat = Text(this, -1, true);
  FPlat->setAlignment(Qt::AlignCenter);
  FPlat->setFixedWidth(56);
  FSeq = Text(this, 6, true);
  FSeq->setAlignment(Qt::AlignCenter);
  FSeq->setFixedWidth(56);
  badge->addWidget(FPlat);
  badge->addWidget(FSeq);
  h->addLayout(badge);
  auto* info = new QVBoxLayout;
  info->setSpacing(1);
  FCustomer = Text(this, 0, true);
  FAddress = Text(this, -1);
  FMoney = Text(this, -1);
  FMoney->setStyleSheet("color:#6A6A6A;");
  // The Ignored horizontal policy lets these labels shrink below their text width, so a long
  // address never widens the card; Elide shortens the text instead.
  for (auto* l : {FCustomer, FAddress, FMoney}) {
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    info->addWidget(l);
  }
  h->addLayout(info, 1);
  auto* side = new QVBoxLayout;
  side->setSpacing(2);
  auto* top = new QHBoxLayout;
  top->setSpacing(6);
  FAge = Text(this, -1, true);
  FPrint = Text(this, -1);
  FState = Text(this, 0, true);
  // This stretch pushes the age, print and state labels to the right edge.
  top->addStretch();
  top->addWidget(FAge);
  top->addWidget(FPrint);
  top->addWidget(FState);
  side->addLayout(top);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(4);
  buttons->addStretch();
  FDetail = Flat("详情>>", this);
  FReprint = Flat("补打", this);
  // Both captions start empty; Show sets them per order and hides any that stay empty.
  FLeft = SkinButton("", true, this);
  FRight = SkinButton("", false, this);
  for (auto* b : {FDetail, FReprint, FLeft, FRight}) {
    b->setMinimumSize(60, kTouch);
    b->setFixedHeight(kTouch);
    buttons->addWidget(b);
  }
  FDetail->setStyleSheet("QPushButton{background:transparent;border:none;color:#36BAAA;}");
  FReprint->setStyleSheet("QPushButton{background:transparent;border:1px solid #D6E2ED;color:#203544;}");
  FReprint->setToolTip("重新打印本单小票");
  side->addLayout(buttons);
  h->addLayout(side);
  // Applies the base style before any data arrives.
  Paint();
}

void TOrderCard::Show(const TCardData& aCard) {
  // Keeps a copy so that Paint, Elide and Data() can read the last shown order later.
  FData = aCard;
  FPlat->setText(Qs(aCard.PlatName));
  // PlatId 2 gets one badge colour and every other id gets the other.
  FPlat->setStyleSheet("color:white;background:" + QString(aCard.PlatId == 2 ? "#2295FF" : "#36BAAA") +
                       ";border-radius:3px;");
  FSeq->setText(Qs(aCard.DaySeq));
  // FLines holds the full texts. The labels get the elided versions, and the full text goes into
  // the tool tips.
  FLines[0] = Qs(aCard.Name + "  ☎ " + aCard.Phone);
  // The delivery prefix is added only when it is non-empty. PayType 1 or 2 appends a bracketed tag
  // and any other value appends nothing; for example, empty Delivery with PayType 2 gives "⌂
  // <address>  [在线支付]".
  FLines[1] = Qs((aCard.Delivery.empty() ? std::string() : aCard.Delivery + "  ") + "⌂ " + aCard.Address +
                 (aCard.PayType == 1   ? "  [货到付款]"
                  : aCard.PayType == 2 ? "  [在线支付]"
                                       : ""));
  // What the shop looks at first comes first; the long order number last.
  FLines[2] = Qs(aCard.Payable + "  " + aCard.Income + "  " + aCard.Time + "  " + aCard.OrderNo);
  // Runs after FLines is set and uses the labels' current widths.
  Elide();
  FState->setText(Qs(aCard.State));
  FState->setStyleSheet("color:" + Hex(aCard.StateColor) + ";");
  QString age = Qs(aCard.Age);
  // The countdown is appended after a separator. The age label is hidden only when both parts are
  // empty.
  if (!aCard.Countdown.empty()) age += " · " + Qs(aCard.Countdown);
  FAge->setText(age);
  FAge->setVisible(!age.isEmpty());
  // AgeLevel 2 and 1 get filled badges, and any other level gets plain coloured text; Paint tints
  // the whole card by the same levels.
  FAge->setStyleSheet(aCard.AgeLevel == 2   ? "color:white;background:#E53935;padding:0 4px;"
                      : aCard.AgeLevel == 1 ? "color:white;background:#FF8000;padding:0 4px;"
                                            : "color:#36BAAA;");
  FPrint->setText(Qs(aCard.Print));
  FPrint->setVisible(!aCard.Print.empty());
  FPrint->setStyleSheet(aCard.PrintState == TPrintState::Failed ? "color:#E53935;" : "color:#6A6A6A;");
  FLeft->setText(Qs(aCard.Left));
  FLeft->setVisible(!aCard.Left.empty());
  // While Busy, the right button shows the processing caption and stays visible even if Right is
  // empty.
  FRight->setText(aCard.Busy ? "处理中..." : Qs(aCard.Right));
  FRight->setVisible(!aCard.Right.empty() || aCard.Busy);
  FReprint->setVisible(aCard.CanReprint);
  // All four buttons are disabled while Busy, so a second click cannot start another action on the
  // same order.
  for (auto* b : {FDetail, FReprint, FLeft, FRight}) b->setEnabled(!aCard.Busy);
  // Repaints because AgeLevel or Selected may have changed with the new data.
  Paint();
}

// Rebuilds the whole frame style on every call. Hover wins over the age tint, level 2 and level 1
// each have their own tint, and Selected only thickens the border.
void TOrderCard::Paint() {
  QString back = FHover ? "#F6F6F6" : "white";
  if (FData.AgeLevel == 2 && !FHover) back = "#FDECEA";
  if (FData.AgeLevel == 1 && !FHover) back = "#FFF4E5";
  const QString border = FData.Selected ? "2px solid #36BAAA" : "1px solid #E4E9EE";
  setStyleSheet("#card{background:" + back + ";border:" + border + ";}");
}

void TOrderCard::Elide() {
  QLabel* labels[] = {FCustomer, FAddress, FMoney};
  // The label order matches the FLines indices 0 to 2.
  for (int i = 0; i < 3; ++i) SetElided(labels[i], FLines[i], labels[i]->width());
}

void TOrderCard::resizeEvent(QResizeEvent* aEvent) {
  QFrame::resizeEvent(aEvent);
  // Re-elides with the widths the layout has just given the labels.
  Elide();
}

void TOrderCard::mousePressEvent(QMouseEvent* aEvent) {
  // Presses on the card body select it before the base handling runs. Presses on the child buttons
  // are handled by those buttons.
  if (OnSelect) OnSelect();
  QFrame::mousePressEvent(aEvent);
}

void TOrderCard::enterEvent(QEnterEvent*) {
  // Hover only changes the background, through Paint.
  FHover = true;
  Paint();
}

void TOrderCard::leaveEvent(QEvent*) {
  FHover = false;
  Paint();
}

// ---- board page ----

TBoardPage::TBoardPage(IBoardCore& aCore, ITaskRunner& aRunner, QWidget* aParent)
    : QWidget(aParent), FCore(aCore), FRunner(aRunner) {
  setObjectName("TNVO2OOrder");
  // Strong focus lets keyPressEvent receive paging and digit keys. Search and card selection hand
  // focus back here with setFocus.
  setFocusPolicy(Qt::StrongFocus);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(4);
  auto* bar = new QWidget(this);
  bar->setObjectName("bar");
  bar->setAttribute(Qt::WA_StyledBackground);
  bar->setStyleSheet("#bar{background:white;}");
  auto* tabs = new QHBoxLayout(bar);
  tabs->setContentsMargins(4, 0, 4, 0);
  tabs->setSpacing(0);
  // This is a fixed set of tab tags, and the buttons start without captions. ShowTabs fills them
  // by matching Tag, and any tag not listed here is skipped.
  for (int tag : {0, 1, 3, 4, 5, 6}) {
    auto* b = Flat("", bar);
    b->setMinimumWidth(56);
    // FPresenter is created only at the end of the constructor; these lambdas dereference it only
    // on a click, after construction is done.
    connect(b, &QPushButton::clicked, this, [this, tag] { FPresenter->OnTab(tag); });
    FTabs.push_back({tag, b});
    tabs->addWidget(b);
  }
  tabs->addStretch();
  v->addWidget(bar);
  auto* tools = new QHBoxLayout;
  tools->setContentsMargins(4, 0, 4, 0);
  FPlat = Flat("所有平台", this);
  FPlat->setMinimumWidth(88);
  connect(FPlat, &QPushButton::clicked, this, [this] { FPresenter->OnPlatform(); });
  FSort = Flat("    排序", this);
  FSort->setCheckable(true);
  FSort->setToolTip("新订单在前");
  connect(FSort, &QPushButton::clicked, this, [this] { FPresenter->OnSort(); });
  FSearch = new QLineEdit(this);
  FSearch->setMinimumHeight(kTouch);
  FSearch->setPlaceholderText("日流水号 / 单号尾号");
  FSearch->setClearButtonEnabled(true);
  // Enter runs the search with the box text and returns focus to the page, so the arrow keys page
  // again.
  connect(FSearch, &QLineEdit::returnPressed, this, [this] {
    FPresenter->OnSearch(Ss(FSearch->text()));
    setFocus();
  });
  // Clearing the box, including with its clear button, resets the search at once; other edits wait
  // for Enter.
  connect(FSearch, &QLineEdit::textChanged, this, [this](const QString& aText) {
    if (aText.isEmpty()) FPresenter->OnSearch("");
  });
  tools->addWidget(FPlat);
  tools->addWidget(FSort);
  tools->addWidget(FSearch, 1);
  v->addLayout(tools);
  FStale = Text(this, 0, true);
  FStale->setStyleSheet("background:#FFF4E5;color:#B45309;padding:6px;");
  FStale->setVisible(false);
  v->addWidget(FStale);
  FScroll = new QScrollArea(this);
  FScroll->setWidgetResizable(true);
  FScroll->setFrameShape(QFrame::NoFrame);
  FScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Left-button dragging scrolls the list kinetically, for touch screens.
  QScroller::grabGesture(FScroll->viewport(), QScroller::LeftMouseButtonGesture);
  FCardArea = new QWidget(FScroll);
  auto* cards = new QVBoxLayout(FCardArea);
  cards->setContentsMargins(0, 0, 0, 0);
  cards->setSpacing(1);
  // The loading and empty labels sit first in the card area. ShowCard inserts cards before the
  // trailing stretch, so cards come after these two labels.
  FEmpty = Text(FCardArea, 2);
  FEmpty->setAlignment(Qt::AlignCenter);
  FEmpty->setMinimumHeight(88);
  FEmpty->setWordWrap(true);
  FLoading = Text(FCardArea, 0);
  FLoading->setAlignment(Qt::AlignCenter);
  FLoading->setVisible(false);
  cards->addWidget(FLoading);
  cards->addWidget(FEmpty);
  cards->addStretch();
  FScroll->setWidget(FCardArea);
  v->addWidget(FScroll, 1);
  auto* pager = new QHBoxLayout;
  pager->setContentsMargins(4, 0, 4, 4);
  auto* first = Flat("首页", this);
  auto* prev = Flat("上一页", this);
  FPage = Text(this, 0, true);
  FPage->setAlignment(Qt::AlignCenter);
  FPage->setMinimumWidth(64);
  auto* next = Flat("下一页", this);
  auto* last = Flat("尾页", this);
  connect(first, &QPushButton::clicked, this, [this] { FPresenter->OnFirst(); });
  connect(prev, &QPushButton::clicked, this, [this] { FPresenter->OnPrev(); });
  connect(next, &QPushButton::clicked, this, [this] { FPresenter->OnNext(); });
  connect(last, &QPushButton::clicked, this, [this] { FPresenter->OnLast(); });
  pager->addStretch();
  // The surrounding stretches centre the pager.
  for (auto* w : std::initializer_list<QWidget*>{first, prev, FPage, next, last}) pager->addWidget(w);
  pager->addStretch();
  v->addLayout(pager);

  // The presenter is created after every widget exists, so the view calls made during Init find
  // them. The clock is injected as a lambda over Now().
  FPresenter = std::make_unique<TBoardPresenter>(*this, aCore, aRunner, [] { return Now(); });
  FPresenter->Init(2);
  FTick.setInterval(1000);
  // The one-second tick is forwarded only while the page is visible.
  connect(&FTick, &QTimer::timeout, this, [this] {
    if (isVisible()) FPresenter->OnTick();
  });
  FTick.start();
}

TBoardPage::~TBoardPage() = default;

// A linear search over FTabs that returns nullptr for an unknown tag.
QPushButton* TBoardPage::TabButton(int aTag) const {
  for (const auto& [tag, b] : FTabs)
    if (tag == aTag) return b;
  return nullptr;
}

// Derives the page size from the viewport height. An unchanged size returns early so plain resizes
// do not reload, and a reload happens only after the first read has been scheduled.
void TBoardPage::FitPage() {
  const int size = TBoardPresenter::PageSizeFor(FScroll->viewport()->height());
  if (size == FPresenter->PageSize()) return;
  FPresenter->SetPageSize(size);
  if (FStarted) FPresenter->RefreshData();
}

void TBoardPage::showEvent(QShowEvent* aEvent) {
  QWidget::showEvent(aEvent);
  // Fits the page size before the first read, so that read uses the size of the visible area.
  FitPage();
  if (!FStarted) {
    FStarted = true;
    // The first read a moment after the page shows, so the window paints first.
    QTimer::singleShot(300, this, [this] { FPresenter->RefreshData(); });
  } else {
    // On later shows the current data is re-adapted at once, with no delayed read.
    FPresenter->AdpterData();
  }
}

void TBoardPage::resizeEvent(QResizeEvent* aEvent) {
  QWidget::resizeEvent(aEvent);
  FitPage();
}

// Arrow and page keys map to previous and next, Home and End to first and last, and
// Qt::Key_1..Key_9 to the characters '1'..'9'; for example, Key_4 gives '1' + 3 = '4'.
void TBoardPage::keyPressEvent(QKeyEvent* aEvent) {
  int key = 0;
  switch (aEvent->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_PageUp:
      key = kKeyPrev;
      break;
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_PageDown:
      key = kKeyNext;
      break;
    case Qt::Key_Home:
      key = kKeyFirst;
      break;
    case Qt::Key_End:
      key = kKeyLast;
      break;
    default:
      if (aEvent->key() >= Qt::Key_1 && aEvent->key() <= Qt::Key_9) key = '1' + (aEvent->key() - Qt::Key_1);
      break;
  }
  // Unmapped keys, and keys the presenter declines, go to the base class so parent widgets still
  // see them.
  if (key == 0 || !FPresenter->OnKey(key)) QWidget::keyPressEvent(aEvent);
}

// Only the current tag gets the underlined style. Buttons whose tag is missing from aTabs keep
// their previous caption and style.
void TBoardPage::ShowTabs(const std::vector<TTabItem>& aTabs, int aCurrentTag) {
  for (const auto& t : aTabs) {
    QPushButton* b = TabButton(t.Tag);
    if (!b) continue;
    b->setText(Qs(t.Caption));
    const bool on = t.Tag == aCurrentTag;
    b->setStyleSheet(on ? "QPushButton{background:transparent;border:none;border-bottom:3px solid "
                          "#36BAAA;color:#36BAAA;font-weight:bold;padding:0 8px;}"
                        : "QPushButton{background:transparent;border:none;color:#203544;padding:0 8px;}");
  }
}

void TBoardPage::ShowPlatform(const std::string& aCaption, uint32_t aBack, uint32_t aText) {
  FPlat->setText(Qs(aCaption));
  // On hover the background and text colours swap.
  FPlat->setStyleSheet("QPushButton{background:" + Hex(aBack) + ";color:" + Hex(aText) +
                       ";border:1px solid #36BAAA;padding:0 10px;}"
                       "QPushButton:hover{background:" +
                       Hex(aText) + ";color:" + Hex(aBack) + ";}");
}

void TBoardPage::ShowSort(bool aOn) {
  // The presenter sets the checked state, which overrides the toggle the checkable button did on
  // click.
  FSort->setChecked(aOn);
  FSort->setText(aOn ? "↓ 排序：新单在前" : "排序：先到在前");
  FSort->setStyleSheet(
      "QPushButton{background:white;border:1px solid #D6E2ED;color:#203544;padding:0 8px;}"
      "QPushButton:hover{color:#36BAAA;}");
}

void TBoardPage::ShowPage(const std::string& aText) {
  FPage->setText(Qs(aText));
}

void TBoardPage::ShowLoading(const std::string& aText) {
  FLoading->setText(Qs(aText));
  // Empty text hides the label; the same rule holds for ShowEmpty and ShowStale.
  FLoading->setVisible(!aText.empty());
}

void TBoardPage::ShowEmpty(const std::string& aText) {
  FEmpty->setText(Qs(aText));
  FEmpty->setVisible(!aText.empty());
}

// FCards grows up to aSlot, and the cards for any skipped slots are created hidden; with 2 cards
// and aSlot 4, slots 2, 3 and 4 are created and only slot 4 is shown. Cards are never destroyed,
// and each card's signals carry its slot index, not an order.
void TBoardPage::ShowCard(int aSlot, const TCardData& aCard) {
  while (static_cast<int>(FCards.size()) <= aSlot) {
    auto* card = new TOrderCard(FCardArea);
    const int slot = static_cast<int>(FCards.size());
    auto* layout = static_cast<QVBoxLayout*>(FCardArea->layout());
    // Inserting at count - 1 places the card before the trailing stretch, so the cards stack from
    // the top.
    layout->insertWidget(layout->count() - 1, card);  // before the stretch
    connect(card->LeftButton(), &QPushButton::clicked, this, [this, slot] { FPresenter->OnLeftClick(slot); });
    connect(card->RightButton(), &QPushButton::clicked, this, [this, slot] { FPresenter->OnRightClick(slot); });
    connect(card->DetailButton(), &QPushButton::clicked, this, [this, slot] { FPresenter->OnDetailClick(slot); });
    connect(card->ReprintButton(), &QPushButton::clicked, this, [this, slot] { FPresenter->OnReprintClick(slot); });
    card->OnSelect = [this, slot] {
      FPresenter->OnSelect(slot);
      // Focus moves back to the page so the keys keep working after a tap.
      setFocus();
    };
    card->hide();
    FCards.push_back(card);
  }
  FCards[aSlot]->show();
  FCards[aSlot]->Show(aCard);
}

void TBoardPage::HideCard(int aSlot) {
  // An out-of-range slot is ignored.
  if (aSlot < static_cast<int>(FCards.size())) FCards[aSlot]->hide();
}

void TBoardPage::ShowStale(const std::string& aText) {
  FStale->setText("⚠ " + Qs(aText));
  FStale->setVisible(!aText.empty());
}

void TBoardPage::MsgBox(const std::string& aText, const std::string& aTitle) {
  // When the test hook is set it receives the title and text joined by a full-width colon;
  // otherwise a modal box opens over the top-level window.
  if (MsgShown) {
    MsgShown(aTitle + "：" + aText);
    return;
  }
  nv::MsgBox(aText, aTitle, window());
}

bool TBoardPage::AskCancelReason(std::string& aCode, std::string& aText) {
  // When the hook is set it answers instead of the dialog. Only FiResult 1 fills aCode and aText;
  // any other outcome leaves them untouched and returns false.
  if (CancelAnswer) return CancelAnswer(aCode, aText);
  TOrderCancelDialog dlg(window());
  dlg.exec();
  if (dlg.FiResult != 1) return false;
  aCode = dlg.FResonCode;
  aText = dlg.FResonText;
  return true;
}

bool TBoardPage::AskRider(std::string& aName, std::string& aPhone) {
  // Same pattern as AskCancelReason, but for the rider's name and phone.
  if (RiderAnswer) return RiderAnswer(aName, aPhone);
  TDistributorDialog dlg(FCore, window());
  dlg.exec();
  if (dlg.FiResult != 1) return false;
  aName = dlg.FExpName;
  aPhone = dlg.FExpTel;
  return true;
}

void TBoardPage::ShowOrderDetail(const TOrder& aOrder) {
  if (DetailShown) {
    DetailShown(aOrder);
    return;
  }
  // Blocks until the dialog closes; the dialog shares the core and the task runner for printing.
  TOrderDetailDialog dlg(FCore, FRunner, aOrder, window());
  dlg.exec();
}

// ---- TNVOrderCancel ----

TOrderCancelDialog::TOrderCancelDialog(QWidget* aParent) : TNVUIForm(aParent) {
  setObjectName("TNVOrderCancel");
  SetTitle("取消订单/退单");
  QVBoxLayout* v = ClientLayout();
  v->addWidget(new QLabel("请选择取消订单/退单原因：", this));
  auto* grid = new QGridLayout;
  // One checkbox per reason, laid out in two columns at row i / 2 and column i % 2; for example,
  // reason 3 goes to row 1, column 1.
  const auto& reasons = TOrderCancelPresenter::Reasons();
  for (int i = 0; i < static_cast<int>(reasons.size()); ++i) {
    auto* b = new QCheckBox(reasons[i].Caption, this);
    b->setMinimumHeight(kTouch);
    b->setStyleSheet("QCheckBox::indicator{width:24px;height:24px;}");
    // A click goes to the presenter first, then Sync redraws every box from the presenter's state,
    // so the presenter decides which reason stays checked.
    connect(b, &QCheckBox::clicked, this, [this, i](bool aOn) {
      FPresenter.Check(i, aOn);
      Sync();
    });
    FBoxes.push_back(b);
    grid->addWidget(b, i / 2, i % 2);
  }
  v->addLayout(grid);
  FOther = new QLineEdit(this);
  FOther->setMinimumHeight(kTouch);
  FOther->setPlaceholderText("其他原因");
  FOther->setMaxLength(100);
  v->addWidget(FOther);
  Sync();
}

// The free text is handed over before Confirm. A rejection shows the message and keeps the dialog
// open; FiResult 1 is what AskCancelReason checks.
void TOrderCancelDialog::OnOK() {
  FPresenter.SetOtherText(Ss(FOther->text()));
  std::string msg;
  if (!FPresenter.Confirm(FResonCode, FResonText, msg)) {
    nv::MsgBox(msg, "消息", this);
    return;
  }
  FiResult = 1;
  accept();
}

void TOrderCancelDialog::Sync() {
  // Checked() is 1-based, so box i is ticked only when it returns i + 1, and a value of 0 ticks
  // none.
  for (int i = 0; i < static_cast<int>(FBoxes.size()); ++i) FBoxes[i]->setChecked(FPresenter.Checked() == i + 1);
  const bool other = FPresenter.OtherEnabled();
  FOther->setEnabled(other);
  FOther->setStyleSheet(other ? "background:white;" : "background:#DCF5F2;");
  // When enabled, the free-text field takes focus so typing can start at once.
  if (other) FOther->setFocus();
}

// ---- TNVDistributor ----

TDistributorDialog::TDistributorDialog(IBoardCore& aCore, QWidget* aParent) : TNVUIForm(aParent), FPresenter(aCore) {
  setObjectName("TNVDistributor");
  SetTitle("配送员");
  QVBoxLayout* v = ClientLayout();
  v->addWidget(new QLabel("1、门店自送：", this));
  FSelf = SkinButton("门店自送", false, this);
  v->addWidget(FSelf);
  v->addWidget(new QLabel("2、指定配送员：", this));
  auto* form = new QGridLayout;
  FName = new QLineEdit(this);
  FName->setMaxLength(TDistributorPresenter::kNameMax);
  FPhone = new QLineEdit(this);
  FPhone->setMaxLength(TDistributorPresenter::kPhoneMax);
  for (auto* e : {FName, FPhone}) e->setMinimumHeight(kTouch);
  form->addWidget(new QLabel("配送员名：", this), 0, 0);
  form->addWidget(FName, 0, 1);
  form->addWidget(new QLabel("联系电话：", this), 1, 0);
  form->addWidget(FPhone, 1, 1);
  v->addLayout(form);
  // Self delivery fills FExpName and FExpTel through the presenter and accepts directly, without
  // going through OnOK.
  connect(FSelf, &QPushButton::clicked, this, [this] {
    std::string err;
    if (!FPresenter.SelfDelivery(FExpName, FExpTel, err)) {
      nv::MsgBox(err, "消息", this);
      return;
    }
    FiResult = 1;
    accept();
  });
  connect(FName, &QLineEdit::returnPressed, this, [this] {
    if (!FName->text().trimmed().isEmpty()) FPhone->setFocus();
  });
  // Enter in the phone field presses OK only when the phone is non-blank and OK is enabled.
  connect(FPhone, &QLineEdit::returnPressed, this, [this] {
    if (!FPhone->text().trimmed().isEmpty() && OkButton()->isEnabled()) OkButton()->click();
  });
  // Keeps this button from acting as the auto-default button, so Enter in a field cannot trigger
  // self delivery.
  FSelf->setAutoDefault(false);
}

void TDistributorDialog::OnOK() {
  std::string name = Ss(FName->text()), phone = Ss(FPhone->text()), msg;
  int focus = 0;
  // Confirm receives name and phone by reference and may adjust them. On failure, focus code 1
  // moves to the name field and any other code to the phone field.
  if (!FPresenter.Confirm(name, phone, msg, focus)) {
    nv::MsgBox(msg, "消息", this);
    (focus == 1 ? FName : FPhone)->setFocus();
    return;
  }
  FExpName = name;
  FExpTel = phone;
  FiResult = 1;
  accept();
}

// ---- TNVOrderDetail ----

TOrderDetailDialog::TOrderDetailDialog(IBoardCore& aCore, ITaskRunner& aRunner, const TOrder& aOrder, QWidget* aParent)
    : TNVUIForm(aParent), FPresenter(aCore, aRunner, aOrder) {
  setObjectName("TNVOrderDetail");
  SetTitle("订单明细");
  resize(720, 520);
  // The data is read once, so the table and sums show the order as it was when the dialog opened.
  const TDetailData d = FPresenter.Data();
  QVBoxLayout* v = ClientLayout();
  FTable = new QTableWidget(static_cast<int>(d.Rows.size()), 8, this);
  FTable->setHorizontalHeaderLabels({"#", "品名", "规格", "数量", "单位", "单价", "金额", "备注"});
  FTable->verticalHeader()->setVisible(false);
  FTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  FTable->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  QScroller::grabGesture(FTable->viewport(), QScroller::LeftMouseButtonGesture);
  // Each row fills its eight cells in the order of the initializer list, which matches the header
  // labels.
  for (int r = 0; r < static_cast<int>(d.Rows.size()); ++r) {
    const TDetailRow& row = d.Rows[r];
    int c = 0;
    for (const std::string* s :
         {&row.No, &row.Name, &row.Spec, &row.Qty, &row.Unit, &row.Price, &row.Amount, &row.Prop}) {
      FTable->setItem(r, c++, new QTableWidgetItem(Qs(*s)));
    }
  }
  v->addWidget(FTable, 1);
  v->addWidget(new QLabel("备注：" + Qs(d.Remark), this));
  auto* sums = new QHBoxLayout;
  // A pair with an empty caption is skipped, so the shipping and box sums disappear when the
  // presenter leaves their captions empty.
  auto add = [&](const std::string& aCaption, const std::string& aValue) {
    if (!aCaption.empty()) sums->addWidget(new QLabel(Qs(aCaption + aValue), this));
  };
  add(d.ShippingCaption, d.Shipping);
  add(d.BoxCaption, d.Box);
  add("小计：", d.Subtotal);
  add("应付：", d.Payable);
  add("收入：", d.Income);
  sums->addStretch();
  v->addLayout(sums);
  auto* row = new QHBoxLayout;
  const char* captions[] = {"(接单)打印", "(配送)打印", "(退款)打印"};
  for (int i = 0; i < 3; ++i) {
    FPrint[i] = SkinButton(captions[i], false, this);
    // The occasion is 1-based: buttons 0 to 2 print occasions 1 to 3.
    const int occasion = i + 1;
    connect(FPrint[i], &QPushButton::clicked, this, [this, occasion] {
      // All three print buttons stay disabled until the callback arrives. The QPointer lets a
      // callback that comes after the dialog is destroyed do nothing.
      for (auto* b : FPrint) b->setEnabled(false);
      QPointer<TOrderDetailDialog> self(this);
      FPresenter.Print(occasion, [self](const std::string& aShow) {
        if (!self) return;  // closed while printing
        for (auto* b : self->FPrint) b->setEnabled(true);
        if (!aShow.empty()) nv::MsgBox(aShow, "消息", self);
      });
    });
    row->addWidget(FPrint[i]);
  }
  // The third button is shown only when the data allows a refund print.
  FPrint[2]->setVisible(d.RefundPrint);
  row->addStretch();
  v->addLayout(row);
  CancelButton()->hide();  // nothing to undo: the one way out is "确定"
}

void TOrderDetailDialog::OnOK() {
  // OK does nothing while the presenter reports that a print is in progress.
  if (!FPresenter.Printing()) accept();
}

}  // namespace nv
