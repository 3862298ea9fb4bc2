/*
 * Qt view for choosing the operator and the machine number: two touch-scrollable lists side by
 * side, an orange note and the form's OK button, with TLocalInfoPresenter deciding what they hold.
 * The widgets exist before the presenter is made, so any call it makes back finds FOpers, FPoses
 * and FOk set. On the first show OK is disabled, and 300 ms later the presenter's start timer
 * runs. Enter in either list and the OK button go to the presenter, which answers through
 * SetLists, SetOkEnabled, the focus calls, MsgBox, Accept and Reject.
 */
#include "ui/qt/local_info_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScroller>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/qt/msg_box.h"
#include "ui/qt/skin_style.h"

namespace nv {

TLocalInfoDialog::TLocalInfoDialog(IClientCore& aCore, ITaskRunner& aRunner, QWidget* aParent) : TNVUIForm(aParent) {
  setWindowTitle("选择操作员和机号");
  SetTitle("请选择操作员和机号");
  setObjectName("TNVLocalInfo");
  resize(640, 560);
  QVBoxLayout* box = ClientLayout();
  auto* lists = new QHBoxLayout;
  lists->setContentsMargins(0, 0, 0, 0);
  lists->setSpacing(16);
  // Adds a titled list column with stretch 1, so both columns share the width evenly. aList is a
  // reference, so the new list is stored in whichever member is passed.
  auto column = [&](const QString& aTitle, QListWidget*& aList) {
    auto* col = new QVBoxLayout;
    col->addWidget(new QLabel(aTitle, Client()));
    aList = new QListWidget(Client());
    // A left-button drag scrolls the list like a finger swipe; per-pixel scrolling keeps that drag
    // smooth instead of jumping by rows.
    QScroller::grabGesture(aList->viewport(), QScroller::LeftMouseButtonGesture);
    aList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    col->addWidget(aList, 1);
    lists->addLayout(col, 1);
  };
  column("操作员：", FOpers);
  column("机号：", FPoses);
  box->addLayout(lists, 1);
  auto* note = new QLabel(TLocalInfoPresenter::kNote, Client());
  note->setWordWrap(true);
  note->setStyleSheet("color:#FF8000;");
  box->addWidget(note);
  FOk = OkButton();
  FPresenter = std::make_unique<TLocalInfoPresenter>(*this, aCore, aRunner);
}

void TLocalInfoDialog::OnOK() {
  FPresenter->OnOK();
}

TLocalInfoDialog::~TLocalInfoDialog() = default;

void TLocalInfoDialog::showEvent(QShowEvent* aEvent) {
  TNVUIForm::showEvent(aEvent);
  // showEvent fires again each time the dialog is shown after a hide or a restore, so FStarted
  // keeps the start timer from running twice.
  if (FStarted) return;
  FStarted = true;
  // OK stays off until the presenter turns it on through SetOkEnabled.
  FOk->setEnabled(false);
  // Because this is the timer's context object, the call is dropped if the dialog is destroyed
  // within the 300 ms.
  QTimer::singleShot(300, this, [this] { FPresenter->OnStartTimer(); });
}

void TLocalInfoDialog::keyPressEvent(QKeyEvent* aEvent) {
  // Enter is routed to the presenter according to which list has focus. It is swallowed even when
  // neither list has focus, so the base form never handles it.
  if (aEvent->key() == Qt::Key_Return || aEvent->key() == Qt::Key_Enter) {
    if (FOpers->hasFocus()) {
      FPresenter->OnOperEnter();
    } else if (FPoses->hasFocus()) {
      FPresenter->OnPosEnter();
    }
    return;
  }
  TNVUIForm::keyPressEvent(aEvent);
}

void TLocalInfoDialog::SetLists(const std::vector<std::string>& aOpers, int aOperSel,
                                const std::vector<std::string>& aPoses, int aPosSel) {
  FOpers->clear();
  FPoses->clear();
  for (const auto& o : aOpers) FOpers->addItem(Qs(o));
  for (const auto& p : aPoses) FPoses->addItem(Qs(p));
  // A row index of -1 or one past the end leaves no current item, and SelectedOper or SelectedPos
  // then returns an empty string.
  FOpers->setCurrentRow(aOperSel);
  FPoses->setCurrentRow(aPosSel);
}

std::string TLocalInfoDialog::SelectedOper() const {
  return FOpers->currentItem() ? Ss(FOpers->currentItem()->text()) : "";
}
std::string TLocalInfoDialog::SelectedPos() const {
  return FPoses->currentItem() ? Ss(FPoses->currentItem()->text()) : "";
}
void TLocalInfoDialog::SetOkEnabled(bool aEnabled) {
  FOk->setEnabled(aEnabled);
}
void TLocalInfoDialog::FocusOpers() {
  FOpers->setFocus();
}
void TLocalInfoDialog::FocusPoses() {
  FPoses->setFocus();
}
void TLocalInfoDialog::MsgBox(const std::string& aText, const std::string& aTitle) {
  nv::MsgBox(aText, aTitle, this);
}
// Accept and Reject set the QDialog result that TLoginDialog::RunLocalInfo compares with Accepted.
void TLocalInfoDialog::Accept() {
  accept();
}
void TLocalInfoDialog::Reject() {
  reject();
}

}  // namespace nv
