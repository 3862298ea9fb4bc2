// TNVLocalInfo ("选择操作员和机号"): the Qt view of TLocalInfoPresenter.
#pragma once

#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <memory>

#include "ui/local_info_presenter.h"
#include "ui/qt/nv_forms.h"

namespace nv {

// View half of the operator and machine-number choice. TLocalInfoPresenter calls the overrides
// below, and TLoginDialog::RunLocalInfo runs the dialog modally and reads only whether it was
// accepted.
class TLocalInfoDialog : public TNVUIForm, public ILocalInfoView {
  Q_OBJECT
 public:
  TLocalInfoDialog(IClientCore& aCore, ITaskRunner& aRunner, QWidget* aParent = nullptr);
  ~TLocalInfoDialog() override;

  void SetLists(const std::vector<std::string>& aOpers, int aOperSel, const std::vector<std::string>& aPoses,
                int aPosSel) override;
  std::string SelectedOper() const override;
  std::string SelectedPos() const override;
  void SetOkEnabled(bool aEnabled) override;
  void FocusOpers() override;
  void FocusPoses() override;
  void MsgBox(const std::string& aText, const std::string& aTitle) override;
  void Accept() override;
  void Reject() override;

 protected:
  void showEvent(QShowEvent* aEvent) override;
  void keyPressEvent(QKeyEvent* aEvent) override;
  void OnOK() override;

 private:
  std::unique_ptr<TLocalInfoPresenter> FPresenter;
  QListWidget* FOpers;
  QListWidget* FPoses;
  QPushButton* FOk;
  // Set on the first showEvent, so the presenter's start timer is armed only once however often
  // the dialog is shown.
  bool FStarted = false;
};

}  // namespace nv
