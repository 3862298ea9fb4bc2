// TMsgBox: the program's own message box ("消息") and question box ("询问"). Enter presses
// "确定(Enter)", Esc presses "取消(Esc)" when that button shows; closing otherwise is no decision.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "ui/qt/nv_forms.h"

namespace nv {

class TMsgBox : public TBaseForm {
  Q_OBJECT
 public:
  TMsgBox(const QString& aMsg, const QString& aTitle, const QString& aRemark, bool aQuestion,
          QWidget* aParent = nullptr);
  // FiResult: 1 OK, 0 Cancel, -1 closed without a decision.

  QPushButton* OkButton() const { return FOk; }
  QPushButton* CancelButton() const { return FCancel; }
  QLabel* MessageLabel() const { return FMsg; }
  QLabel* RemarkLabel() const { return FRemark; }

 protected:
  void keyPressEvent(QKeyEvent* aEvent) override;
  void showEvent(QShowEvent* aEvent) override;

 private:
  // The key named between the first "(" and ")" of a caption ("Enter", "Esc", "F1".."F12").
  static int KeyOf(const QString& aCaption);
  void Press(QPushButton* aButton);
  QLabel* FMsg;
  QLabel* FRemark;
  QPushButton* FOk;
  QPushButton* FCancel;
  QTimer FFront;
};

// The information box; returns when it closes.
void MsgBox(const std::string& aMsg, const std::string& aTitle = "消息", QWidget* aParent = nullptr);
// The question box; true only when it closed with OK.
bool MsgQuery(const std::string& aMsg, const std::string& aTitle = "询问", const std::string& aRemark = "",
              QWidget* aParent = nullptr);

}  // namespace nv
