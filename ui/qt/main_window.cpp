/*
 * Main window and mini window of the client, both thin Qt views of TMainPresenter. TMainWindow
 * builds a head bar with page buttons, a left column with account lines, and one row for each
 * platform (ids 1 and 2) with a shop name, a hint and an order-taking switch. Beside these is a
 * stacked page area whose page 0 is the message record; AddPages adds the board and report pages
 * as pages 1 and 2. GuiMain calls AddPages, then Begin once the window is shown, and routes
 * UI-thread messages into HandleMessage. Switches, tray, close, head double-click and the mini
 * window's buttons go to the presenter, which answers through the Show methods, HideMain, ShowMain
 * and Quit.
 */
#include "ui/qt/main_window.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QScroller>
#include <QVBoxLayout>

#include "core/nvo2o_lib.h"
#include "foundation/nv_lib.h"
#include "ui/qt/board_page.h"
#include "ui/qt/desktop_notify.h"
#include "ui/qt/msg_box.h"
#include "ui/qt/report_page.h"
#include "ui/qt/skin_style.h"
#include "ui/ui_settings.h"

namespace nv {

namespace {

const char* const kAppTitleText = "青禾外卖平台助手";
const char* const kPageLater = "该页面将在后续版本中提供";

// Painted on every call: a 64×64 rounded square in the skin accent (0x36BAAA without a skin) with
// one white glyph. The colour follows GSkin at call time.
QIcon AppIcon() {
  QPixmap pm(64, 64);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qc(GSkin ? GSkin->button_defback : 0x36BAAA));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRect(2, 2, 60, 60), 14, 14);
  p.setPen(Qt::white);
  QFont f;
  f.setFamilies({"Noto Sans CJK SC", "Noto Sans"});
  f.setPixelSize(36);
  f.setBold(true);
  p.setFont(f);
  p.drawText(pm.rect(), Qt::AlignCenter, "禾");
  return QIcon(pm);
}

// A word-wrapped label, bold on request; callers turn wrapping off where a line must stay on one
// row.
QLabel* Line(const QString& aText, QWidget* aParent, bool aBold = false) {
  auto* l = new QLabel(aText, aParent);
  l->setWordWrap(true);
  if (aBold) {
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
  }
  return l;
}

}  // namespace

// ---- mini window ----

TMiniWindow::TMiniWindow(TMainWindow& aMain)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), FMain(aMain) {
  // Made without a parent, so it is its own top-level window. TMainWindow owns it through FMini,
  // so it never outlives the main window.
  setObjectName("TNVMain2");
  setWindowTitle("青禾外卖订单");
  setFixedSize(360, 64);
  setStyleSheet("#TNVMain2{background:#30353B;} #TNVMain2 QLabel{color:white;}");
  setAttribute(Qt::WA_StyledBackground);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 8, 0);
  row->setSpacing(6);
  FCounter = new QWidget(this);
  FCounter->setObjectName("counter");
  FCounter->setAttribute(Qt::WA_StyledBackground);
  // The fixed 130 px width is what Place leaves on screen when the strip is collapsed.
  FCounter->setFixedWidth(130);
  auto* counter = new QHBoxLayout(FCounter);
  counter->setContentsMargins(8, 0, 4, 0);
  FBig = new QLabel("0/0", FCounter);
  QFont big = FBig->font();
  big.setPointSize(big.pointSize() + 6);
  big.setBold(true);
  FBig->setFont(big);
  FBig->setToolTip("待处理订单/待处理退单");
  auto* plats = new QVBoxLayout;
  FPlat1 = new QLabel("美 0 / 0", FCounter);
  FPlat2 = new QLabel("饿 0 / 0", FCounter);
  plats->addWidget(FPlat1);
  plats->addWidget(FPlat2);
  counter->addWidget(FBig);
  counter->addLayout(plats);
  row->addWidget(FCounter);
  FShowMain = SkinButton("显示主界面", false, this);
  FExit = SkinButton("退出程序", true, this);
  row->addWidget(FShowMain);
  row->addWidget(FExit);
  connect(FShowMain, &QPushButton::clicked, this, [this] { FMain.Presenter().OnShowMainRequest(); });
  connect(FExit, &QPushButton::clicked, this, [this] { FMain.Presenter().OnExitRequest(); });
  // One-shot: when it fires, the strip collapses if it is still expanded and the mouse is no
  // longer over it.
  FLeave.setSingleShot(true);
  FLeave.setInterval(1000);
  connect(&FLeave, &QTimer::timeout, this, [this] {
    if (FUIState == 1 && !underMouse()) Place(0);
  });
}

// State 1 puts the whole 360 px strip 2 px inside the work area's right edge; state 0 shifts it so
// only the counter shows. Example with a work area whose right edge is 1919: state 1 gives left
// 1919−360−2 = 1557, and state 0 gives 1919−130−2 = 1787. The top is always 74 px below the work
// area's top.
void TMiniWindow::Place(int aState) {
  FUIState = aState;
  // screen() can be null before the window is first shown, so the primary screen is used then.
  const QRect work = (screen() ? screen() : QGuiApplication::primaryScreen())->availableGeometry();
  const int left = aState == 1 ? work.right() - width() - 2 : work.right() - FCounter->width() - 2;
  move(left, work.top() + 74);
  FCounter->setStyleSheet(aState == 1 ? "#counter{background:#4A525A;}" : "");
}

// The texts come preformatted; a platform marked on is drawn orange and one marked off is drawn
// grey.
void TMiniWindow::ShowCounters(const QString& aBig, const QString& aPlat1, const QString& aPlat2, bool aOn1,
                               bool aOn2) {
  FBig->setText(aBig);
  FPlat1->setText("美 " + aPlat1);
  FPlat2->setText("饿 " + aPlat2);
  FPlat1->setStyleSheet(aOn1 ? "color:#FF8000;" : "color:#889194;");
  FPlat2->setStyleSheet(aOn2 ? "color:#FF8000;" : "color:#889194;");
}

// Hovering expands the strip, and the leave timer collapses it about a second after the mouse is
// gone.
void TMiniWindow::enterEvent(QEnterEvent*) {
  Place(1);
  FLeave.start();
}

// A tap on the counters slides the window in, so a touch screen needs no hovering; it slides back
// a few seconds after the finger or mouse left.
void TMiniWindow::mouseReleaseEvent(QMouseEvent*) {
  Place(1);
  FLeave.start(4000);
}

// A double-click asks the presenter to bring back the main window, like the "显示主界面" button.
void TMiniWindow::mouseDoubleClickEvent(QMouseEvent*) {
  FMain.Presenter().OnShowMainRequest();
}

// ---- main window ----

TMainWindow::TMainWindow(IClientCore& aCore, QWidget* aParent) : QMainWindow(aParent), FCore(aCore) {
  setObjectName("TNVMain");
  setWindowTitle("青禾O2O服务");
  setWindowIcon(AppIcon());
  setMinimumSize(800, 600);
  auto* central = new QWidget(this);
  auto* v = new QVBoxLayout(central);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  v->addWidget(BuildHead());
  auto* body = new QHBoxLayout;
  body->setSpacing(0);
  body->addWidget(BuildLeft());
  // Page order matters: ShowPage maps 0 to this record page, and AddPages appends the board as 1
  // and the report as 2.
  FPages = new QStackedWidget(central);
  auto* client = new QWidget(FPages);
  client->setObjectName("client");
  client->setAttribute(Qt::WA_StyledBackground);
  client->setStyleSheet("#client{background:#EDEEF0;}");
  auto* cv = new QVBoxLayout(client);
  cv->setContentsMargins(16, 12, 16, 12);
  auto* actTitle = Line("消息记录", client, true);
  cv->addWidget(actTitle);
  FActivity = new QListWidget(client);
  FActivity->setStyleSheet("QListWidget{background:white;border:none;} QListWidget::item{min-height:36px;}");
  FActivity->setWordWrap(true);
  FActivity->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  QScroller::grabGesture(FActivity->viewport(), QScroller::LeftMouseButtonGesture);
  cv->addWidget(FActivity, 1);
  FPages->addWidget(client);
  body->addWidget(FPages, 1);
  v->addLayout(body, 1);
  auto* foot = new QWidget(central);
  foot->setFixedHeight(40);
  foot->setObjectName("foot");
  foot->setAttribute(Qt::WA_StyledBackground);
  foot->setStyleSheet("#foot{background:white;border-top:1px solid #D6E2ED;}");
  auto* fh = new QHBoxLayout(foot);
  fh->setContentsMargins(16, 0, 16, 0);
  FRecord = new QPushButton("消息记录", foot);
  FRecord->setToolTip("查看消息记录");
  FRecord->setStyleSheet("QPushButton{background:transparent;border:none;color:#36BAAA;}");
  FRecord->setMinimumHeight(36);
  // Hidden until AddPages, because before then the record is the only page and there is nothing to
  // switch back from.
  FRecord->setVisible(false);
  connect(FRecord, &QPushButton::clicked, this, [this] { ShowPage(0); });
  fh->addWidget(FRecord);
  FHint = new QLabel(foot);
  FTips = new QLabel(foot);
  FTips->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  fh->addWidget(FHint, 1);
  fh->addWidget(FTips, 1);
  v->addWidget(foot);
  setCentralWidget(central);

  FNotify = new TDesktopNotify(this);
  // Built after all widgets exist; the clock is injected as a call to Now(), so the presenter
  // never reads the time itself.
  FPresenter = std::make_unique<TMainPresenter>(*this, aCore, [] { return Now(); });
  // Held by unique_ptr: the top-level mini window is destroyed together with the main window.
  FMini = std::make_unique<TMiniWindow>(*this);

  // A new tray icon starts hidden. HideMain(true) shows it, and ShowMain and Quit hide it again.
  FTray = new QSystemTrayIcon(AppIcon(), this);
  FTray->setToolTip(kAppTitleText);
  auto* menu = new QMenu(this);
  menu->addAction("显示主界面", this, [this] { FPresenter->OnShowMainRequest(); });
  menu->addAction("退出程序", this, [this] { FPresenter->OnExitRequest(); });
  FTray->setContextMenu(menu);
  connect(FTray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason aReason) {
    // A single click (Trigger) or a double-click restores the main window; the right-click menu is
    // handled separately.
    if (aReason == QSystemTrayIcon::DoubleClick || aReason == QSystemTrayIcon::Trigger) {
      FPresenter->OnShowMainRequest();
    }
  });
}

TMainWindow::~TMainWindow() = default;

QWidget* TMainWindow::BuildHead() {
  FHead = new QWidget(this);
  FHead->setObjectName("head");
  FHead->setFixedHeight(72);
  const TRgb accent = GSkin ? GSkin->button_defback : 0x36BAAA;
  FHead->setStyleSheet("#head{background:" + Qs(TNVSkin::Hex(accent)) + ";} #head QLabel{color:white;}");
  FHead->setAttribute(Qt::WA_StyledBackground);
  // Watched by eventFilter so that a double-click on the bar goes to the presenter.
  FHead->installEventFilter(this);
  auto* h = new QHBoxLayout(FHead);
  h->setContentsMargins(16, 0, 8, 0);
  h->setSpacing(6);
  auto* logo = new QLabel(FHead);
  logo->setPixmap(AppIcon().pixmap(40, 40));
  h->addWidget(logo);
  auto* title = Line("外卖平台助手", FHead, true);
  QFont tf = title->font();
  tf.setPointSize(tf.pointSize() + 4);
  title->setFont(tf);
  title->setWordWrap(false);
  FTitle = title;
  h->addWidget(title);
  h->addSpacing(12);
  const char* names[] = {"线上订单", "商品管理", "营业统计", "系统设置", "关于"};
  for (int i = 0; i < 5; ++i) {
    auto* b = new QPushButton(names[i], FHead);
    b->setMinimumSize(88, kTouch);
    b->setStyleSheet(
        "QPushButton{background:transparent;color:white;border:none;font-weight:bold;}"
        "QPushButton:hover:enabled{background:rgba(255,255,255,40);}"
        "QPushButton:checked{background:rgba(255,255,255,60);border-bottom:3px solid white;}"
        "QPushButton:disabled{color:rgba(255,255,255,120);}");
    // Buttons 0 to 3 start disabled with a "later" tooltip; only "关于" (index 4) works from the
    // start. AddPages later enables 0 and 2, so 1 and 3 stay disabled.
    if (i < 4) {
      // Until a page is built its label says so instead of opening an empty page.
      b->setEnabled(false);
      b->setToolTip(kPageLater);
    }
    FTools[i] = b;
    h->addWidget(b);
  }
  connect(FTools[4], &QPushButton::clicked, this, [this] {
    MsgBox(std::string(kAppTitleText) + "\n版本：" + TnvLib::GetAppVersion() + "\n" + UiSetting(kPortalUrl), "关于");
  });
  h->addStretch();
  // Hidden until the presenter calls ShowSqlDebug(true).
  FSqlDebug = Line("SQLDebug（日志含顾客资料）", FHead, true);
  FSqlDebug->setStyleSheet("color:#FFFF00;");
  FSqlDebug->setVisible(false);
  h->addWidget(FSqlDebug);
  auto* info = new QVBoxLayout;
  FAccount = Line("平台账号：", FHead);
  FAccount->setWordWrap(false);
  FAccount->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
  auto* ver = Line("Ver " + Qs(TnvLib::GetAppVersion()), FHead);
  info->addWidget(FAccount);
  info->addWidget(ver);
  h->addLayout(info);
  for (const char* t : {"-", "X"}) {
    auto* b = new QPushButton(t, FHead);
    b->setFixedSize(kTouch, kTouch);
    b->setToolTip("隐藏主界面（程序继续接单）");
    b->setStyleSheet(std::string(t) == "X"
                         ? "QPushButton{background:" + Qs(TNVSkin::Hex(GSkin ? GSkin->button_exit_defback : 0xFF8000)) +
                               ";color:#FF0000;font-weight:bold;border:none;}"
                         : "QPushButton{background:white;color:black;border:none;}");
    // Both "-" and "X" only call close(), which passes through closeEvent and the presenter's
    // OnCloseRequest; neither button ends the program directly.
    connect(b, &QPushButton::clicked, this, [this] { close(); });
    h->addWidget(b);
  }
  return FHead;
}

// Id 1 is labelled 美团 and any other id 饿了么; it is called only with 1 and 2. It fills FShop,
// FPlatHint and FSwitch1 or FSwitch2, all indexed directly by the platform id.
QWidget* TMainWindow::BuildPlatRow(int aPlatId) {
  auto* row = new QWidget(this);
  auto* v = new QVBoxLayout(row);
  v->setContentsMargins(0, 4, 0, 4);
  v->setSpacing(2);
  auto* top = new QHBoxLayout;
  auto* name = Line(aPlatId == 1 ? "   美团" : "   饿了么", row, true);
  auto* sw = new TNVSwichBox(row);
  sw->setFixedSize(96, kTouch);
  sw->Init(true);
  auto* more = new QPushButton("⋯", row);
  more->setFixedSize(kTouch, kTouch);
  more->setToolTip("更多操作");
  auto* menu = new QMenu(more);
  menu->addAction("复制门店名称", this, [this, aPlatId] {
    QLabel* shop = FShop[aPlatId];
    // mid(3) drops the three-character "门店：" prefix, so "门店：Foo" copies as "Foo".
    QApplication::clipboard()->setText(shop->text().mid(3));
    // The name flashes in the accent colour so the copy is seen.
    const QString was = shop->styleSheet();
    shop->setStyleSheet("color:#FF8000;");
    // The old style is restored after 400 ms; the call is dropped if the label is destroyed first.
    QTimer::singleShot(400, shop, [shop, was] { shop->setStyleSheet(was); });
  });
  // The menu text differs by platform, but both entries call OnReuploadItems with the row's id.
  menu->addAction(aPlatId == 1 ? "上传已对应的商品" : "重新上传商品", this,
                  [this, aPlatId] { FPresenter->OnReuploadItems(aPlatId); });
  connect(more, &QPushButton::clicked, this,
          [more, menu] { menu->popup(more->mapToGlobal(QPoint(0, more->height()))); });
  top->addWidget(name, 1);
  top->addWidget(sw);
  top->addWidget(more);
  v->addLayout(top);
  FShop[aPlatId] = Line("门店：", row);
  FPlatHint[aPlatId] = Line("", row);
  FPlatHint[aPlatId]->setStyleSheet("color:#6A6A6A;");
  v->addWidget(FShop[aPlatId]);
  v->addWidget(FPlatHint[aPlatId]);
  (aPlatId == 1 ? FSwitch1 : FSwitch2) = sw;
  // The switch asks; the presenter decides and shows the outcome (ShowSwitch).
  sw->OnNVSwichBoxChecked = [this, aPlatId](TNVSwichBox*, bool& aChecked) {
    // Before Begin the callback leaves the switch's proposed value untouched and tells the
    // presenter nothing.
    if (!FBegun) return;
    // SwitchOn sets the value the switch takes now. OnSwitchClicked is queued, so it runs from the
    // event loop after the switch's own click handling has returned.
    aChecked = FPresenter->SwitchOn(aPlatId);
    QMetaObject::invokeMethod(
        this, [this, aPlatId] { FPresenter->OnSwitchClicked(aPlatId); }, Qt::QueuedConnection);
  };
  return row;
}

QWidget* TMainWindow::BuildLeft() {
  auto* left = new QWidget(this);
  left->setFixedWidth(320);
  left->setObjectName("left");
  left->setAttribute(Qt::WA_StyledBackground);
  left->setStyleSheet("#left{background:white;}");
  auto* v = new QVBoxLayout(left);
  v->setContentsMargins(16, 12, 16, 12);
  v->setSpacing(4);
  FSoftTitle = Line("", left, true);
  FSoftId = Line("", left);
  FBranch = Line("", left);
  FOper = Line("", left);
  for (auto* l : {FSoftTitle, FSoftId, FBranch, FOper}) v->addWidget(l);
  v->addSpacing(8);
  auto* list = Line("外卖平台列表", left, true);
  list->setToolTip("外卖平台列表[开启接单]");
  v->addWidget(list);
  v->addWidget(BuildPlatRow(1));
  v->addWidget(BuildPlatRow(2));
  v->addSpacing(8);
  FSummary = new QPushButton("今日订单概况  ⟳", left);
  FSummary->setMinimumHeight(kTouch);
  FSummary->setToolTip("今日订单概况[点击刷新]");
  FSummary->setStyleSheet(
      "QPushButton{background:transparent;color:black;text-align:left;font-weight:bold;border:none;}");
  // The label keeps its "refreshing" text until ShowTotals puts the plain title back.
  connect(FSummary, &QPushButton::clicked, this, [this] {
    FSummary->setText("今日订单概况，刷新中...");
    FPresenter->OnRefreshTotals();
  });
  v->addWidget(FSummary);
  FTotals[0] = Line("有效订单：0笔", left);
  FTotals[1] = Line("预计收入：0.00元", left);
  FTotals[2] = Line("无效订单：0笔", left);
  for (auto* l : FTotals) v->addWidget(l);
  v->addStretch();
  return left;
}

void TMainWindow::Begin() {
  // Runs only once. FBegun also opens the platform switches, whose callbacks do nothing before
  // this point.
  if (FBegun) return;
  FBegun = true;
  const QRect work = (screen() ? screen() : QGuiApplication::primaryScreen())->availableGeometry();
  // A window placed past the right edge of the work area is centred horizontally and keeps its y.
  // Example: a work area 1920 wide starting at 0 and a 1024 px window give x = 448.
  if (x() > work.right()) move(work.left() + (work.width() - width()) / 2, y());
  FPresenter->InitUI();
  FMini->Place(0);
  // The presenter's Start runs 300 ms later from the event loop, after InitUI and after the mini
  // window is parked collapsed.
  QTimer::singleShot(300, this, [this] { FPresenter->Start(kAppTitleText); });
}

void TMainWindow::AddPages(IBoardCore& aBoardCore, ITaskRunner& aRunner) {
  // Runs only once, guarded by FBoard. Both pages become children of FPages.
  if (FBoard) return;
  FBoard = new TBoardPage(aBoardCore, aRunner, FPages);
  FReport = new TO2OReportPage(aBoardCore, aRunner, FPages);
  FBoard->setStyleSheet("#TNVO2OOrder{background:#EDEEF0;}");
  FBoard->setAttribute(Qt::WA_StyledBackground);
  FReport->setStyleSheet("#TNVO2OReport{background:#EDEEF0;}");
  FReport->setAttribute(Qt::WA_StyledBackground);
  FPages->addWidget(FBoard);
  FPages->addWidget(FReport);
  for (int i : {0, 2}) {
    FTools[i]->setEnabled(true);
    FTools[i]->setToolTip("");
    FTools[i]->setCheckable(true);
    // Head button 0 opens page 1 (board) and button 2 opens page 2 (report); being checkable lets
    // ShowPage mark the current one.
    connect(FTools[i], &QPushButton::clicked, this, [this, i] { ShowPage(i == 0 ? 1 : 2); });
  }
  FRecord->setVisible(true);
  ShowPage(1);
}

void TMainWindow::ShowPage(int aPage) {
  QWidget* pages[] = {FPages->widget(0), FBoard, FReport};
  // An index outside 0 to 2, or a page not built yet (1 or 2 before AddPages), is ignored.
  if (aPage < 0 || aPage > 2 || !pages[aPage]) return;
  FPages->setCurrentWidget(pages[aPage]);
  if (FTools[0]) FTools[0]->setChecked(aPage == 1);
  if (FTools[2]) FTools[2]->setChecked(aPage == 2);
  if (aPage == 1) FBoard->setFocus();
}

void TMainWindow::HandleMessage(const TUiMessage& aMsg) {
  switch (aMsg.Msg) {
    case WM_MSG_SYNC_BROADCAST:
      // WParam carries the count of changed orders. The presenter sees every broadcast, but the
      // record line and the board refresh happen only when the count is above zero.
      FPresenter->OnSyncBroadcast(static_cast<int>(aMsg.WParam));
      if (aMsg.WParam > 0) AddActivity("订单数据已更新：" + QString::number(aMsg.WParam) + "笔");
      if (aMsg.WParam > 0 && FBoard) FBoard->Presenter().OnOrdersChanged();
      break;
    case WM_MSG_MAINFORM_SHOW_POIINFO:
      FPresenter->OnShopInfo(static_cast<int>(aMsg.WParam));
      break;
    default:
      // Texts never travel as pointers here; the core hands them over through the display slots.
      TnvLib::Log("忽略窗口消息：" + std::to_string(aMsg.Msg));
      break;
  }
}

void TMainWindow::AddActivity(const QString& aText) {
  // Newest entries go on top. Past 500 entries the oldest ones are taken from the bottom and
  // deleted, because takeItem hands ownership back to the caller.
  FActivity->insertItem(0, QDateTime::currentDateTime().toString("HH:mm:ss  ") + aText);
  while (FActivity->count() > 500) delete FActivity->takeItem(FActivity->count() - 1);
}

void TMainWindow::ShowAccount(const std::string& aWmId, const std::string& aSoftTitle, const std::string& aSoftIdLine,
                              const std::string& aBranchLine, const std::string& aOperLine) {
  FAccount->setText("平台账号：" + Qs(aWmId));
  FSoftTitle->setText(Qs(aSoftTitle));
  FSoftId->setText(Qs(aSoftIdLine));
  // The software id line is hidden when it is empty.
  FSoftId->setVisible(!aSoftIdLine.empty());
  FBranch->setText(Qs(aBranchLine));
  FOper->setText(Qs(aOperLine));
}

void TMainWindow::ShowHint(const std::string& aHint) {
  // The foot line only: the puller's progress texts would flood the record.
  FHint->setText(Qs(aHint));
}

void TMainWindow::ShowPlatHint(int aPlatId, const std::string& aHint) {
  // Ids other than 1 and 2 are ignored. An empty hint clears the row's label without adding a
  // record line.
  if (aPlatId != 1 && aPlatId != 2) return;
  FPlatHint[aPlatId]->setText(Qs(aHint));
  if (!aHint.empty()) AddActivity("[" + Qs(TNVO2OLib::GetPlatName(aPlatId)) + "] " + Qs(aHint));
}

void TMainWindow::ShowTips(const std::string& aTips) {
  FTips->setText(aTips.empty() ? QString() : "ⓘ " + Qs(aTips));
}

void TMainWindow::ShowBalloon(const std::string& aInfo, const std::string& aTitle, int aFlag, int aTimeoutMs) {
  AddActivity(Qs(aTitle) + "：" + Qs(aInfo));
  // Every balloon goes into the record; it is also sent to the desktop only when the
  // kDesktopNotify setting is "1".
  if (UiSetting(kDesktopNotify) == "1") FNotify->Notify(Qs(aTitle), Qs(aInfo), aFlag, aTimeoutMs);
}

void TMainWindow::Speak(const std::string&) {
  // Speech plays on the reminder thread that asked for it (see the display slots).
}

void TMainWindow::ShowShop(int aPlatId, const std::string& aName, const std::string& aOpenTime) {
  if (aPlatId != 1 && aPlatId != 2) return;
  FShop[aPlatId]->setText("门店：" + Qs(aName));
  FShop[aPlatId]->setToolTip("营业时间：" + Qs(aOpenTime));
}

void TMainWindow::ShowSwitch(int aPlatId, bool aOn) {
  TNVSwichBox* sw = Switch(aPlatId);
  // The callback is detached while the state is set, so this change does not call back into the
  // presenter and queue another OnSwitchClicked. It is reattached afterwards.
  auto callback = std::move(sw->OnNVSwichBoxChecked);
  sw->OnNVSwichBoxChecked = nullptr;
  sw->SetChecked(aOn);
  sw->OnNVSwichBoxChecked = std::move(callback);
  // A platform that is off shows its shop name in grey.
  FShop[aPlatId]->setStyleSheet(aOn ? "color:black;" : "color:#889194;");
}

void TMainWindow::ShowTotals(int aValid, const std::string& aAmount, int aInvalid) {
  // Restores the summary title that was replaced by the "refreshing" text when the user clicked to
  // refresh.
  FSummary->setText("今日订单概况  ⟳");
  FTotals[0]->setText("有效订单：" + QString::number(aValid) + "笔");
  FTotals[1]->setText("预计收入：" + Qs(aAmount) + "元");
  FTotals[2]->setText("无效订单：" + QString::number(aInvalid) + "笔");
}

void TMainWindow::ShowMiniCounters(const std::string& aBig, const std::string& aPlat1, const std::string& aPlat2,
                                   bool aOn1, bool aOn2) {
  FMini->ShowCounters(Qs(aBig), Qs(aPlat1), Qs(aPlat2), aOn1, aOn2);
}

void TMainWindow::ShowSqlDebug(bool aOn) {
  FSqlDebug->setVisible(aOn);
}

void TMainWindow::MsgBox(const std::string& aText, const std::string& aTitle) {
  // The box has no parent while the main window is hidden, so it still appears when only the tray
  // or the mini window is showing.
  nv::MsgBox(aText, aTitle, isVisible() ? this : nullptr);
}

void TMainWindow::HideMain(bool aToTray) {
  hide();
  if (aToTray) FTray->show();
}

void TMainWindow::ShowMain() {
  FTray->hide();
  show();
  raise();
  activateWindow();
}

void TMainWindow::ShowMini(bool aShow) {
  FMini->setVisible(aShow);
}

// The tray, the mini window and the last desktop notification are cleared before the event loop is
// told to stop, which makes GuiMain's exec() return.
void TMainWindow::Quit() {
  FTray->hide();
  FMini->hide();
  FNotify->CloseLast();
  qApp->quit();
}

bool TMainWindow::TrayAvailable() const {
  // A non-negative FTrayOverride forces the answer (1 means available, 0 means not); a negative
  // value defers to Qt's check.
  if (FTrayOverride >= 0) return FTrayOverride == 1;
  return QSystemTrayIcon::isSystemTrayAvailable();
}

// On a narrow window (1024 px at 125 % scaling) the head keeps the account and the page labels
// whole and drops the title text beside the logo.
void TMainWindow::resizeEvent(QResizeEvent* aEvent) {
  QMainWindow::resizeEvent(aEvent);
  FTitle->setVisible(width() >= 960);
}

void TMainWindow::closeEvent(QCloseEvent* aEvent) {
  // The presenter decides. An accepted close only hides the window, because the application does
  // not quit when its last window closes.
  if (FPresenter->OnCloseRequest()) {
    aEvent->accept();
  } else {
    aEvent->ignore();
  }
}

bool TMainWindow::eventFilter(QObject* aObject, QEvent* aEvent) {
  // Double-clicks that reach the head widget go to the presenter and are consumed; all other
  // events take Qt's normal path.
  if (aObject == FHead && aEvent->type() == QEvent::MouseButtonDblClick) {
    FPresenter->OnHeadDoubleClick();
    return true;
  }
  return QMainWindow::eventFilter(aObject, aEvent);
}

}  // namespace nv
