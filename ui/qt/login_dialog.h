// TNVLogin ("登录"): the Qt view of TLoginPresenter.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "ui/login_presenter.h"
#include "ui/qt/nv_controls.h"
#include "ui/qt/nv_forms.h"

namespace nv {

// Login view: TBaseForm for the look and ILoginView for TLoginPresenter. GuiMain runs it once a
// valid product is set and builds the main window only when it returns Accepted.
class TLoginDialog : public TBaseForm, public ILoginView {
  Q_OBJECT
 public:
  TLoginDialog(IClientCore& aCore, ITaskRunner& aRunner, QWidget* aParent = nullptr);
  ~TLoginDialog() override;

  void SetAccount(const std::string& aText) override;
  std::string Account() const override;
  std::string Password() const override;
  void SetChecks(bool aSaveAccount, bool aFullScreen) override;
  bool SaveAccountChecked() const override;
  bool FullScreenChecked() const override;
  void SetSoftTitle(const std::string& aTitle) override;
  void SetStatus(const std::string& aText) override;
  void SetButtonsEnabled(bool aLogin, bool aBind) override;
  void FocusPassword() override;
  void MsgBox(const std::string& aText, const std::string& aTitle) override;
  bool RunDBConfig(bool aLockProduct) override;
  bool RunLocalInfo() override;
  void Accept() override;
  void Reject() override;

  // Widget accessors let outside code reach the edits, buttons and labels directly.
  QLineEdit* AccountEdit() const { return FAccount; }
  QLineEdit* PasswordEdit() const { return FPassword; }
  QPushButton* LoginButton() const { return FLogin; }
  QPushButton* BindButton() const { return FBind; }
  QLabel* StatusLabel() const { return FStatus; }
  QLabel* SoftLabel() const { return FSoft; }

 protected:
  void showEvent(QShowEvent* aEvent) override;
  void keyPressEvent(QKeyEvent* aEvent) override;
  // Qt's reject (Escape, close) is guarded by the presenter's Busy() state; the view method Reject
  // is not.
  void reject() override;

 private:
  // References only: in GuiMain the core and the runner are locals created before this dialog and
  // destroyed after it.
  IClientCore& FCore;
  ITaskRunner& FRunner;
  std::unique_ptr<TLoginPresenter> FPresenter;
  QLineEdit* FAccount;
  QLineEdit* FPassword;
  QLabel* FSoft;
  QPushButton* FBind;
  TNVCheckBox* FSave;
  TNVCheckBox* FFull;
  QPushButton* FLogin;
  QLabel* FStatus;
};

}  // namespace nv
