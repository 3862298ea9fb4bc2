/*
 * Borderless dialog bases that the program's forms build on. TBaseForm draws its own title bar
 * with an optional minimize button and a close button that rejects. Its event filter lets a
 * top-level form be dragged by that bar, and it reapplies the skin's style sheet on every show;
 * subclasses place their content in the Body layout. TNVUIForm adds a white client area and an
 * OK/Cancel footer. TNVO2OForm turns the form into an embedded page with a head, a divider, a
 * client area with a loading label and a footer, and refreshes its data shortly after each show.
 */
#include "ui/qt/nv_forms.h"

#include <QHBoxLayout>
#include <QMouseEvent>

#include "ui/qt/skin_style.h"

namespace nv {

namespace {

QString Hex(TRgb aRgb) {
  return Qs(TNVSkin::Hex(aRgb));
}

QWidget* Panel(const char* aName, QWidget* aParent) {
  auto* w = new QWidget(aParent);
  w->setObjectName(aName);
  // Without this attribute a plain QWidget does not paint a style-sheet background.
  w->setAttribute(Qt::WA_StyledBackground);
  return w;
}

}  // namespace

// ---- TBaseForm ----

TBaseForm::TBaseForm(QWidget* aParent) : QDialog(aParent) {
  setWindowFlag(Qt::FramelessWindowHint);
  auto* back = new QVBoxLayout(this);
  back->setContentsMargins(0, 0, 0, 0);
  back->setSpacing(0);
  FTitleBar = Panel("titlebar", this);
  FTitleBar->setMinimumHeight(kTouch);
  auto* bar = new QHBoxLayout(FTitleBar);
  bar->setContentsMargins(16, 0, 0, 0);
  bar->setSpacing(0);
  FTitle = new QLabel(FTitleBar);
  QFont tf = FTitle->font();
  tf.setBold(true);
  FTitle->setFont(tf);
  bar->addWidget(FTitle, 1);
  FMin = new QPushButton("-", FTitleBar);
  FClose = new QPushButton("X", FTitleBar);
  // Neither title button takes focus or acts as the default, so keyboard input and Enter stay with
  // the form's body.
  for (QPushButton* b : {FMin, FClose}) {
    b->setObjectName(b == FMin ? "minimize" : "close");
    b->setFixedSize(kTouch, kTouch);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    bar->addWidget(b);
  }
  // The minimize button stays hidden until ShowMinimize(true) is called.
  FMin->hide();
  connect(FMin, &QPushButton::clicked, this, &QWidget::showMinimized);
  connect(FClose, &QPushButton::clicked, this, [this] { reject(); });
  FTitleBar->installEventFilter(this);
  FTitle->installEventFilter(this);
  back->addWidget(FTitleBar);
  FBody = new QVBoxLayout;
  FBody->setContentsMargins(0, 0, 0, 0);
  FBody->setSpacing(0);
  back->addLayout(FBody, 1);
}

void TBaseForm::SetTitle(const QString& aTitle) {
  // Only the first title set becomes the window title; later calls change just the label.
  if (windowTitle().isEmpty()) setWindowTitle(aTitle);
  FTitle->setText(aTitle);
}

void TBaseForm::ShowMinimize(bool aShow) {
  FMin->setVisible(aShow);
}

void TBaseForm::LoadSkin() {
  if (!GSkin) return;
  const TNVSkin& s = *GSkin;
  // %1, %2 and %3 are filled from the skin's colors; nothing is styled when no skin is loaded.
  setStyleSheet(QString("TBaseForm{background:%1;}"
                        "#titlebar{background:%1;} #titlebar QLabel{color:%2;}"
                        "#minimize{background:%1;color:%2;border-radius:0;}"
                        "#close{background:%3;color:white;font-weight:bold;border-radius:0;}")
                    .arg(Hex(s.form_back), Hex(s.form_font), Hex(s.button_exit_defback)));
}

void TBaseForm::showEvent(QShowEvent* aEvent) {
  // The skin loads on every show, so a skin changed since the last show takes effect.
  LoadSkin();
  QDialog::showEvent(aEvent);
}

bool TBaseForm::eventFilter(QObject* aObject, QEvent* aEvent) {
  // Borderless: the title bar moves the window (a top-level window only).
  const QEvent::Type type = aEvent->type();
  const bool mouse =
      type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease;
  // An embedded form, made a plain widget, is not a window and so ignores drags.
  if (mouse && isWindow() && (aObject == FTitleBar || aObject == FTitle)) {
    auto* me = static_cast<QMouseEvent*>(aEvent);
    switch (type) {
      case QEvent::MouseButtonPress:
        if (me->button() == Qt::LeftButton) {
          FDragging = true;
          // For example, pressing at global (500,300) with the frame at (400,250) stores (100,50).
          // Moving to (520,310) then moves the frame to (420,260), keeping the cursor on the same
          // spot of the bar.
          FDragFrom = me->globalPosition().toPoint() - frameGeometry().topLeft();
          // Returning true consumes the press and the moves, so the bar and the label do not also
          // handle them.
          return true;
        }
        break;
      case QEvent::MouseMove:
        if (FDragging) {
          move(me->globalPosition().toPoint() - FDragFrom);
          return true;
        }
        break;
      case QEvent::MouseButtonRelease:
        // The release ends the drag but still passes on to the default handling.
        FDragging = false;
        break;
      default:
        break;
    }
  }
  return QDialog::eventFilter(aObject, aEvent);
}

// ---- TNVUIForm ----

TNVUIForm::TNVUIForm(QWidget* aParent) : TBaseForm(aParent) {
  setModal(true);
  FClient = Panel("uiclient", this);
  FClientLayout = new QVBoxLayout(FClient);
  FClientLayout->setContentsMargins(24, 16, 24, 8);
  FClientLayout->setSpacing(kGap);
  Body()->addWidget(FClient, 1);
  FFoot = Panel("uifoot", this);
  FFoot->setMinimumHeight(65);
  auto* row = new QHBoxLayout(FFoot);
  row->setContentsMargins(24, 8, 24, 8);
  row->addStretch();
  FOk = SkinButton("确定", false, FFoot);
  FCancel = SkinButton("取消", true, FFoot);
  for (QPushButton* b : {FOk, FCancel}) b->setAutoDefault(false);
  row->addWidget(FOk);
  row->addSpacing(16);
  row->addWidget(FCancel);
  Body()->addWidget(FFoot);
  connect(FOk, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(FCancel, &QPushButton::clicked, this, [this] {
    // Cancel sets FiResult to -1, the same value as a close without a decision.
    FiResult = -1;
    reject();
  });
}

void TNVUIForm::LoadSkin() {
  TBaseForm::LoadSkin();
  QString sheet = styleSheet();
  // These rules are appended after the base sheet, so for this form they override its title bar
  // colors.
  sheet +=
      "#titlebar{background:#30353B;min-height:45px;} #titlebar QLabel{color:white;}"
      "#uiclient{background:white;} #uiclient QLabel{color:#30353B;}"
      "#uifoot{background:#EDEEF0;}";
  setStyleSheet(sheet);
}

// ---- TNVO2OForm ----

TNVO2OForm::TNVO2OForm(const QString& aTitle, QWidget* aParent) : TBaseForm(aParent) {
  // An embedded page: a child widget of the main window, without a title bar of its own.
  setWindowFlags(Qt::Widget);
  TitleBar()->hide();
  SetTitle(aTitle);
  FHead = Panel("pagehead", this);
  FHead->setMinimumHeight(48);
  auto* head = new QHBoxLayout(FHead);
  head->setContentsMargins(16, 0, 16, 0);
  FPageTitle = new QLabel(aTitle, FHead);
  FPageTitle->setObjectName("pagetitle");
  head->addWidget(FPageTitle);
  head->addStretch();
  Body()->addWidget(FHead);
  FLine = Panel("pageline", this);
  FLine->setFixedHeight(1);
  Body()->addWidget(FLine);
  FClient = Panel("pageclient", this);
  auto* client = new QVBoxLayout(FClient);
  client->setContentsMargins(0, 0, 0, 0);
  FLoading = new QLabel("正在加载...", FClient);
  FLoading->setAlignment(Qt::AlignCenter);
  client->addWidget(FLoading, 1);
  Body()->addWidget(FClient, 1);
  FFoot = Panel("pagefoot", this);
  FFoot->setMinimumHeight(30);
  Body()->addWidget(FFoot);
  FStart.setSingleShot(true);
  FStart.setInterval(300);
  connect(&FStart, &QTimer::timeout, this, [this] { RefreshData(); });
}

void TNVO2OForm::InitUI() {
  FIsUIInited = true;
}

void TNVO2OForm::LoadSkin() {
  TBaseForm::LoadSkin();
  if (!GSkin) return;
  const TNVSkin& s = *GSkin;
  // The base has just replaced the sheet, so this page's rules do not pile up across shows.
  setStyleSheet(styleSheet() + QString("#pagehead{background:%1;} #pagetitle{color:#6A6A6A;font-size:19px;}"
                                       "#pageline{background:%2;}"
                                       "#pageclient{background:#EDEEF0;color:black;}"
                                       "#pagefoot{background:white;color:black;}")
                                   .arg(Hex(s.form_back), Hex(s.button_defback)));
}

void TNVO2OForm::showEvent(QShowEvent* aEvent) {
  TBaseForm::showEvent(aEvent);
  if (!FIsUIInited) {
    InitUI();
    // The flag is set here as well, so InitUI runs only on the first show even where an override
    // does not set it.
    FIsUIInited = true;
  }
  FLoading->hide();
  // RefreshData runs 300 ms after each show. A show while the timer is still pending restarts the
  // wait, so only one refresh follows.
  FStart.start();
}

}  // namespace nv
