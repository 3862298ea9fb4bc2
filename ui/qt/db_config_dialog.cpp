/*
 * Dialog for choosing the linked software and its database settings, acting as the view of
 * TDBConfigPresenter. The presenter fills and reshapes the form through SetProducts, ShowPanel,
 * SetFields and SetBusy, and closes it only through Accept. Product, engine and path-hint events,
 * the Enter key in the server fields, and the OK button are all forwarded to the presenter. While
 * SetBusy is on, the form, OK and Cancel are disabled and reject is ignored, so the dialog stays
 * open until the presenter clears the busy state.
 */
#include "ui/qt/db_config_dialog.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "ui/qt/msg_box.h"
#include "ui/qt/skin_style.h"

namespace nv {

namespace {

// A label that reports a double click (the installation folder hint copies its folder).
class THintLabel : public QLabel {
 public:
  using QLabel::QLabel;
  std::function<void()> OnDoubleClick;

 protected:
  // The double click is forwarded only when the hook is set; the presenter decides what it does.
  void mouseDoubleClickEvent(QMouseEvent*) override {
    if (OnDoubleClick) OnDoubleClick();
  }
};

// Wraps one labelled field in its own widget, so a whole row, label included, can be shown or
// hidden; the 130 px right-aligned labels line up across rows.
QWidget* Row(const QString& aLabel, QWidget* aField, QWidget* aParent) {
  auto* w = new QWidget(aParent);
  auto* l = new QFormLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* label = new QLabel(aLabel, w);
  label->setMinimumWidth(130);
  l->addRow(label, aField);
  return w;
}

}  // namespace

TDBConfigDialog::TDBConfigDialog(IClientCore& aCore, ITaskRunner& aRunner, bool aLockProduct, QWidget* aParent)
    : TNVUIForm(aParent) {
  setWindowTitle("数据库设置");
  SetTitle("对接软件设置");
  setObjectName("TNVDBConfig");
  resize(640, 600);
  QWidget* client = Client();
  QVBoxLayout* form = ClientLayout();
  FProducts = new QComboBox(client);
  form->addWidget(Row("对接软件：", FProducts, client));

  FPanel = new QWidget(client);
  auto* panel = new QVBoxLayout(FPanel);
  panel->setContentsMargins(0, 0, 0, 0);
  panel->setSpacing(kGap);
  FEngineRow = new QWidget(FPanel);
  auto* engine = new QHBoxLayout(FEngineRow);
  engine->setContentsMargins(0, 0, 0, 0);
  FEmbedded = new QRadioButton("内置数据库", FEngineRow);
  FServer = new QRadioButton("SQL Server", FEngineRow);
  for (auto* r : {FEmbedded, FServer}) r->setMinimumHeight(kTouch);
  auto* group = new QButtonGroup(this);
  group->addButton(FEmbedded);
  group->addButton(FServer);
  engine->addWidget(FEmbedded);
  engine->addWidget(FServer);
  engine->addStretch();
  panel->addWidget(Row("数据库类型：", FEngineRow, FPanel));

  FServerBox = new QWidget(FPanel);
  auto* server = new QVBoxLayout(FServerBox);
  server->setContentsMargins(0, 0, 0, 0);
  server->setSpacing(kGap);
  FHost = new QLineEdit(FServerBox);
  FHost->setMaxLength(255);
  FHost->setPlaceholderText("地址,端口");
  FUser = new QLineEdit(FServerBox);
  FUser->setMaxLength(20);
  FPswd = new QLineEdit(FServerBox);
  FPswd->setMaxLength(50);
  FPswd->setEchoMode(QLineEdit::Password);
  FName = new QLineEdit(FServerBox);
  FName->setMaxLength(20);
  server->addWidget(Row("数据库服务器：", FHost, FServerBox));
  server->addWidget(Row("数据库账号：", FUser, FServerBox));
  server->addWidget(Row("数据库密码：", FPswd, FServerBox));
  server->addWidget(Row("数据库名：", FName, FServerBox));
  panel->addWidget(FServerBox);

  FPathBox = new QWidget(FPanel);
  auto* path = new QVBoxLayout(FPathBox);
  path->setContentsMargins(0, 0, 0, 0);
  FPath = new QLineEdit(FPathBox);
  FPath->setMaxLength(255);
  path->addWidget(Row("软件安装目录：", FPath, FPathBox));
  auto* hint = new THintLabel(FPathBox);
  hint->setWordWrap(true);
  // The indent places the hint under the field column instead of under the labels.
  hint->setContentsMargins(138, 0, 0, 0);
  hint->setStyleSheet("color:#6A6A6A;");
  FHint = hint;
  path->addWidget(hint);
  panel->addWidget(FPathBox);

  FPrintBox = new QWidget(FPanel);
  auto* print = new QVBoxLayout(FPrintBox);
  print->setContentsMargins(0, 0, 0, 0);
  FPrint = new QLineEdit(FPrintBox);
  FPrint->setMaxLength(2048);
  print->addWidget(Row("厨打服务器：", FPrint, FPrintBox));
  panel->addWidget(FPrintBox);

  form->addWidget(FPanel);
  form->addStretch();
  FStatus = new QLabel(client);
  form->addWidget(FStatus);
  FOk = OkButton();
  FCancel = CancelButton();

  // Created after every widget exists. OnOpen runs before the connects below, so filling the form
  // at open does not fire OnProductChanged or OnEngineChanged.
  FPresenter = std::make_unique<TDBConfigPresenter>(*this, aCore, aRunner);
  hint->OnDoubleClick = [this] { FPresenter->OnPathHintDoubleClick(); };
  FPresenter->OnOpen(aLockProduct);
  connect(FProducts, &QComboBox::currentIndexChanged, this,
          [this](int aIndex) { FPresenter->OnProductChanged(aIndex); });
  connect(FEmbedded, &QRadioButton::toggled, this, [this](bool aOn) { FPresenter->OnEngineChanged(aOn); });
  FProducts->setFocus();  // the first choice; the keyboard starts there
}

TDBConfigDialog::~TDBConfigDialog() = default;

void TDBConfigDialog::SetProducts(const std::vector<std::string>& aTitles, int aSelected, bool aLocked) {
  // The blocker stops the clear and refill from reporting index changes to the presenter.
  QSignalBlocker block(FProducts);
  FProducts->clear();
  for (const auto& t : aTitles) FProducts->addItem(Qs(t));
  FProducts->setCurrentIndex(aSelected);
  FLocked = aLocked;
  FProducts->setEnabled(!aLocked);
}

void TDBConfigDialog::ShowPanel(bool aVisible, bool aEngineChoice, bool aEmbedded, bool aServer, bool aSoftPath,
                                bool aPrintUrl) {
  FPanel->setVisible(aVisible);
  // Hides the Row wrapper rather than the radio row, so the label goes too.
  FEngineRow->parentWidget()->setVisible(aEngineChoice);
  {
    // Setting the radios in code must not fire OnEngineChanged. FServer is always the opposite of
    // FEmbedded.
    QSignalBlocker b1(FEmbedded), b2(FServer);
    FEmbedded->setChecked(aEmbedded);
    FServer->setChecked(!aEmbedded);
  }
  FServerBox->setVisible(aServer);
  FPathBox->setVisible(aSoftPath);
  FPrintBox->setVisible(aPrintUrl);
}

void TDBConfigDialog::SetFields(const TDBFields& aFields, const std::string& aPathHint) {
  FHost->setText(Qs(aFields.Host));
  FUser->setText(Qs(aFields.User));
  FPswd->setText(Qs(aFields.Pswd));
  FName->setText(Qs(aFields.Name));
  FPath->setText(Qs(aFields.SoftPath));
  FPrint->setText(Qs(aFields.PrintUrl));
  FHint->setText(Qs(aPathHint));
}

TDBFields TDBConfigDialog::Fields() const {
  return {Ss(FHost->text()), Ss(FUser->text()), Ss(FPswd->text()),
          Ss(FName->text()), Ss(FPath->text()), Ss(FPrint->text())};
}

QLineEdit* TDBConfigDialog::Edit(TDBField aField) const {
  switch (aField) {
    case TDBField::Host:
      return FHost;
    case TDBField::User:
      return FUser;
    case TDBField::Pswd:
      return FPswd;
    case TDBField::Name:
      return FName;
    case TDBField::SoftPath:
      return FPath;
    case TDBField::PrintUrl:
      return FPrint;
  }
  // Reached only for a value outside the listed fields.
  return FHost;
}

void TDBConfigDialog::Focus(TDBField aField) {
  Edit(aField)->setFocus();
}

void TDBConfigDialog::SetBusy(bool aBusy, const std::string& aText) {
  FBusy = aBusy;
  FOk->setEnabled(!aBusy);
  FCancel->setEnabled(!aBusy);
  FPanel->setEnabled(!aBusy);
  // FLocked keeps the product list disabled even after the busy state ends.
  FProducts->setEnabled(!aBusy && !FLocked);
  FStatus->setText(Qs(aText));
  if (aBusy) {
    setCursor(Qt::BusyCursor);
  } else {
    unsetCursor();
  }
}

void TDBConfigDialog::MsgBox(const std::string& aText, const std::string& aTitle) {
  nv::MsgBox(aText, aTitle, this);
}

void TDBConfigDialog::Accept() {
  accept();
}

void TDBConfigDialog::OnOK() {
  FPresenter->OnOK();
}

void TDBConfigDialog::reject() {
  // Also covers Escape, which goes through reject.
  if (FBusy) return;  // the connection test is still running
  TNVUIForm::reject();
}

void TDBConfigDialog::keyPressEvent(QKeyEvent* aEvent) {
  if (aEvent->key() == Qt::Key_Return || aEvent->key() == Qt::Key_Enter) {
    // Enter in one of the four server fields is handed to the presenter; anywhere else it is
    // swallowed.
    for (TDBField f : {TDBField::Host, TDBField::User, TDBField::Pswd, TDBField::Name}) {
      if (Edit(f)->hasFocus()) {
        FPresenter->OnEnter(f);
        return;
      }
    }
    return;  // Enter never closes the dialog by accident
  }
  TNVUIForm::keyPressEvent(aEvent);
}

}  // namespace nv
