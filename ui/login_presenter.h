// TNVLogin's logic: connect the store, optionally change the docked product, verify the account
// and drive the login steps. Every long step runs through the task runner, with the buttons
// disabled meanwhile, so the window keeps painting.
#pragma once

#include <memory>
#include <string>

#include "ui/client_core.h"
#include "ui/task_runner.h"

namespace nv {

class ILoginView {
 public:
  virtual ~ILoginView() = default;
  virtual void SetAccount(const std::string& aText) = 0;
  virtual std::string Account() const = 0;
  virtual std::string Password() const = 0;
  virtual void SetChecks(bool aSaveAccount, bool aFullScreen) = 0;
  virtual bool SaveAccountChecked() const = 0;
  virtual bool FullScreenChecked() const = 0;
  virtual void SetSoftTitle(const std::string& aTitle) = 0;
  virtual void SetStatus(const std::string& aText) = 0;
  virtual void SetButtonsEnabled(bool aLogin, bool aBind) = 0;
  virtual void FocusPassword() = 0;
  virtual void MsgBox(const std::string& aText, const std::string& aTitle) = 0;
  // The database dialog, modal; true when it ended with OK.
  virtual bool RunDBConfig(bool aLockProduct) = 0;
  // The operator and till dialog, modal; true when it ended with OK.
  virtual bool RunLocalInfo() = 0;
  // Ends the dialog with OK / cancelled.
  virtual void Accept() = 0;
  virtual void Reject() = 0;
};

class TLoginPresenter {
 public:
  TLoginPresenter(ILoginView& aView, IClientCore& aCore, ITaskRunner& aRunner);
  ~TLoginPresenter();

  void OnCreate();
  // Show; true the first time (the view then starts the 600 ms initialisation timer).
  bool OnShow();
  void OnInitTimer();
  void OnBind();
  void OnLogin();
  void OnAccountEnter();
  void OnPasswordEnter();

  bool Busy() const { return FBusy; }
  bool LoginEnabled() const { return FLoginEnabled; }

 private:
  void Ready();
  void SetButtons(bool aEnabled);
  void Fail(const std::string& aStatus, const std::string& aMessage);
  void AfterLogin();
  void AfterUpgrade();
  void LoadShops();

  ILoginView& FView;
  IClientCore& FCore;
  ITaskRunner& FRunner;
  bool FShown = false;
  bool FBusy = false;
  bool FLoginEnabled = false;
  // What a worker step hands back to the UI thread; shared so a step that finishes after the
  // dialog went away writes into memory it still owns.
  struct TStep {
    bool Ok = false;
    std::string Erro;
    std::vector<std::string> Messages;
  };
  std::shared_ptr<TStep> FStep;
  std::shared_ptr<bool> FAlive;
};

}  // namespace nv
