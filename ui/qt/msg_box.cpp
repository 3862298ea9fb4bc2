/*
 * The program's modal message and question boxes. The constructor lays out the message, an
 * optional remark and two buttons on TBaseForm's body. keyPressEvent maps a key to the button
 * whose caption names it, and a one-second timer keeps raising a visible box above other windows.
 * MsgBox and MsgQuery build a box on the stack and run it with exec; the question version reads
 * FiResult after the box closes.
 */
#include "ui/qt/msg_box.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "ui/qt/skin_style.h"

namespace nv {

TMsgBox::TMsgBox(const QString& aMsg, const QString& aTitle, const QString& aRemark, bool aQuestion, QWidget* aParent)
    : TBaseForm(aParent) {
  SetTitle(aTitle);
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setModal(true);
  setFixedWidth(480);
  setMinimumHeight(280);
  auto* box = new QVBoxLayout;
  Body()->addLayout(box, 1);
  box->setContentsMargins(24, 8, 24, 20);
  FMsg = new QLabel(aMsg, this);
  FMsg->setWordWrap(true);
  FMsg->setAlignment(Qt::AlignCenter);
  FMsg->setTextInteractionFlags(Qt::TextSelectableByMouse);
  box->addWidget(FMsg, 1);
  FRemark = new QLabel(aRemark, this);
  FRemark->setWordWrap(true);
  QFont rf = FRemark->font();
  rf.setPointSize(10);
  FRemark->setFont(rf);
  if (GSkin) FRemark->setStyleSheet("color:" + Qs(TNVSkin::Hex(GSkin->form_hint_font)));
  // The remark shows only on a question box whose remark text is not empty.
  FRemark->setVisible(aQuestion && !aRemark.isEmpty());
  box->addWidget(FRemark);
  auto* row = new QHBoxLayout;
  row->setSpacing(16);
  FOk = SkinButton("确定(Enter)", false, this);
  FCancel = SkinButton("取消(Esc)", true, this);
  FOk->setMinimumWidth(120);
  FCancel->setMinimumWidth(120);
  // Auto-default is off so that Enter reaches keyPressEvent and is matched against the captions,
  // rather than firing a default button.
  FOk->setAutoDefault(false);
  FCancel->setAutoDefault(false);
  row->addStretch();
  row->addWidget(FOk);
  row->addWidget(FCancel);
  row->addStretch();
  box->addLayout(row);
  // An information box shows only OK.
  FCancel->setVisible(aQuestion);
  connect(FOk, &QPushButton::clicked, this, [this] {
    // The raise timer is stopped before the dialog closes.
    FFront.stop();
    FiResult = 1;
    accept();
  });
  connect(FCancel, &QPushButton::clicked, this, [this] {
    FFront.stop();
    FiResult = 0;
    reject();
  });
  // The timer starts in showEvent; each second it raises the box again if the box is visible.
  FFront.setInterval(1000);
  connect(&FFront, &QTimer::timeout, this, [this] {
    if (isVisible()) raise();
  });
}

int TMsgBox::KeyOf(const QString& aCaption) {
  const int open = aCaption.indexOf('(');
  const int close = aCaption.indexOf(')');
  // For example, "确定(Enter)" gives "enter", which returns Qt::Key_Return. A caption without a
  // well-formed "(...)" pair gives 0, and 0 matches no key.
  if (open < 0 || close <= open) return 0;
  const QString key = aCaption.mid(open + 1, close - open - 1).toLower();
  if (key == "enter") return Qt::Key_Return;
  if (key == "esc") return Qt::Key_Escape;
  if (key.size() >= 2 && key[0] == 'f') {
    bool ok = false;
    const int n = key.mid(1).toInt(&ok);
    // Qt's key codes for F1 to F12 are consecutive, so "f5" gives Qt::Key_F1 + 4.
    if (ok && n >= 1 && n <= 12) return Qt::Key_F1 + n - 1;
  }
  return 0;
}

void TMsgBox::Press(QPushButton* aButton) {
  // A hidden Cancel button, as on an information box, is not pressed by its key.
  if (aButton->isVisible() && aButton->isEnabled()) aButton->click();
}

void TMsgBox::keyPressEvent(QKeyEvent* aEvent) {
  int key = aEvent->key();
  // The keypad's Enter is treated as Return, so both keys press "确定(Enter)".
  if (key == Qt::Key_Enter) key = Qt::Key_Return;
  // Only the buttons' keys act; the dialog's own Esc (close without a decision) does not apply.
  for (QPushButton* b : {FOk, FCancel}) {
    if (KeyOf(b->text()) == key) {
      Press(b);
      aEvent->accept();
      return;
    }
  }
  // Every other key is swallowed as well. This includes Esc on an information box, where no
  // visible button names it.
  aEvent->accept();
}

void TMsgBox::showEvent(QShowEvent* aEvent) {
  TBaseForm::showEvent(aEvent);
  FFront.start();
}

void MsgBox(const std::string& aMsg, const std::string& aTitle, QWidget* aParent) {
  // With no parent given, the active window becomes the parent; exec blocks until the box closes.
  TMsgBox box(Qs(aMsg), Qs(aTitle), "", false, aParent ? aParent : QApplication::activeWindow());
  box.exec();
}

bool MsgQuery(const std::string& aMsg, const std::string& aTitle, const std::string& aRemark, QWidget* aParent) {
  TMsgBox box(Qs(aMsg), Qs(aTitle), Qs(aRemark), true, aParent ? aParent : QApplication::activeWindow());
  box.exec();
  return box.FiResult == 1;
}

}  // namespace nv
