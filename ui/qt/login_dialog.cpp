/*
 * Qt login form driven by TLoginPresenter. It holds account and password edits, a docked-software
 * label with a bind button, two check boxes, a login button and a status line. Clicks, Enter in
 * the edits, the show event and a 600 ms timer after it are forwarded to the presenter, which
 * reads and fills the form through the ILoginView methods. The presenter can open TDBConfigDialog
 * or TLocalInfoDialog as modal children that share this dialog's core and runner, and it ends the
 * login with Accept or Reject. Escape or a window close is refused while the presenter reports
 * Busy().
 */
#include "ui/qt/login_dialog.h"

#include <QFormLayout>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/qt/db_config_dialog.h"
#include "ui/qt/local_info_dialog.h"
#include "ui/qt/msg_box.h"
#include "ui/qt/skin_style.h"

namespace nv {

TLoginDialog::TLoginDialog(IClientCore& aCore, ITaskRunner& aRunner, QWidget* aParent)
    : TBaseForm(aParent), FCore(aCore), FRunner(aRunner) {
  SetTitle("登录");
  ShowMinimize(true);
  setObjectName("TNVLogin");
  resize(560, 560);
  auto* box = new QVBoxLayout;
  Body()->addLayout(box, 1);
  box->setContentsMargins(40, 8, 40, 24);
  box->setSpacing(kGap + 4);
  auto* title = new QLabel("青禾外卖平台助手", this);
  title->setAlignment(Qt::AlignCenter);
  QFont tf = title->font();
  tf.setPointSize(tf.pointSize() + 8);
  tf.setBold(true);
  title->setFont(tf);
  // With a skin loaded the title takes the skin's accent colour; otherwise it keeps the default
  // label colour.
  if (GSkin) title->setStyleSheet("color:" + Qs(TNVSkin::Hex(GSkin->button_defback)));
  box->addWidget(title);
  box->addSpacing(8);

  auto* form = new QFormLayout;
  form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
  form->setVerticalSpacing(kGap + 4);
  FAccount = new QLineEdit(this);
  FAccount->setPlaceholderText("请输入青禾外卖平台账号");
  FPassword = new QLineEdit(this);
  FPassword->setEchoMode(QLineEdit::Password);
  FPassword->setPlaceholderText("请输入青禾外卖平台账号的密码");
  form->addRow("平台账号：", FAccount);
  form->addRow("登录密码：", FPassword);
  auto* softRow = new QHBoxLayout;
  FSoft = new QLabel("无", this);
  FBind = SkinButton("绑定", false, this);
  // Auto-default is turned off, so Enter on a focused button does not press it; Enter handling
  // stays with keyPressEvent.
  FBind->setAutoDefault(false);
  softRow->addWidget(FSoft, 1);
  softRow->addWidget(FBind);
  form->addRow("对接软件：", softRow);
  box->addLayout(form);

  auto* checks = new QHBoxLayout;
  FSave = new TNVCheckBox("记住账号", this);
  FFull = new TNVCheckBox("全屏显示", this);
  checks->addWidget(FSave);
  checks->addSpacing(24);
  checks->addWidget(FFull);
  checks->addStretch();
  box->addLayout(checks);

  FLogin = SkinButton("登    录", false, this);
  FLogin->setAutoDefault(false);
  FLogin->setMinimumHeight(56);
  box->addWidget(FLogin);
  FStatus = new QLabel(this);
  FStatus->setWordWrap(true);
  FStatus->setMinimumHeight(48);
  FStatus->setStyleSheet("color:#6A6A6A;");
  box->addWidget(FStatus);
  box->addStretch();

  // The presenter is made only after every widget exists, and OnCreate runs after the click
  // connections, so it can fill and enable the form right away.
  FPresenter = std::make_unique<TLoginPresenter>(*this, aCore, aRunner);
  connect(FLogin, &QPushButton::clicked, this, [this] { FPresenter->OnLogin(); });
  connect(FBind, &QPushButton::clicked, this, [this] { FPresenter->OnBind(); });
  FPresenter->OnCreate();
}

TLoginDialog::~TLoginDialog() = default;

void TLoginDialog::showEvent(QShowEvent* aEvent) {
  TBaseForm::showEvent(aEvent);
  // OnShow's answer decides whether the window is brought forward and the 600 ms init timer is
  // armed. The timer is dropped if the dialog goes away first.
  if (FPresenter->OnShow()) {
    raise();
    activateWindow();
    QTimer::singleShot(600, this, [this] { FPresenter->OnInitTimer(); });
  }
}

void TLoginDialog::keyPressEvent(QKeyEvent* aEvent) {
  // Enter moves through the form via the presenter according to focus. It is swallowed elsewhere,
  // so the base form never turns it into a default-button press.
  if (aEvent->key() == Qt::Key_Return || aEvent->key() == Qt::Key_Enter) {
    if (FAccount->hasFocus()) {
      FPresenter->OnAccountEnter();
    } else if (FPassword->hasFocus()) {
      FPresenter->OnPasswordEnter();
    }
    return;
  }
  TBaseForm::keyPressEvent(aEvent);
}

void TLoginDialog::reject() {
  // While a step runs the dialog stays: the step's result still has to land somewhere.
  if (FPresenter->Busy()) return;
  TBaseForm::reject();
}

void TLoginDialog::SetAccount(const std::string& aText) {
  FAccount->setText(Qs(aText));
}
std::string TLoginDialog::Account() const {
  return Ss(FAccount->text());
}
std::string TLoginDialog::Password() const {
  return Ss(FPassword->text());
}
void TLoginDialog::SetChecks(bool aSaveAccount, bool aFullScreen) {
  FSave->SetChecked(aSaveAccount);
  FFull->SetChecked(aFullScreen);
}
bool TLoginDialog::SaveAccountChecked() const {
  return FSave->Checked();
}
bool TLoginDialog::FullScreenChecked() const {
  return FFull->Checked();
}
void TLoginDialog::SetSoftTitle(const std::string& aTitle) {
  // An empty title shows "无", the same text the label starts with.
  FSoft->setText(aTitle.empty() ? "无" : Qs(aTitle));
}
void TLoginDialog::SetStatus(const std::string& aText) {
  FStatus->setText(Qs(aText));
}
// The busy cursor follows only aLogin: it is set while login is disabled, whatever aBind is.
void TLoginDialog::SetButtonsEnabled(bool aLogin, bool aBind) {
  FLogin->setEnabled(aLogin);
  FBind->setEnabled(aBind);
  if (aLogin) {
    unsetCursor();
  } else {
    setCursor(Qt::BusyCursor);
  }
}
void TLoginDialog::FocusPassword() {
  FPassword->setFocus();
}
void TLoginDialog::MsgBox(const std::string& aText, const std::string& aTitle) {
  nv::MsgBox(aText, aTitle, this);
}
// Opens modally over the login with the shared core and runner; the result is true only when the
// dialog ends with Accepted.
bool TLoginDialog::RunDBConfig(bool aLockProduct) {
  TDBConfigDialog dlg(FCore, FRunner, aLockProduct, this);
  return dlg.exec() == QDialog::Accepted;
}
bool TLoginDialog::RunLocalInfo() {
  TLocalInfoDialog dlg(FCore, FRunner, this);
  return dlg.exec() == QDialog::Accepted;
}
void TLoginDialog::Accept() {
  accept();
}
// Calls QDialog::reject directly, skipping both the Busy() check in the reject override and
// TBaseForm::reject, so the presenter can close the form even while a step is running.
void TLoginDialog::Reject() {
  QDialog::reject();
}

}  // namespace nv
