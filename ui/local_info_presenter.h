// TNVLocalInfo's logic: which POS operator and till this computer posts orders as.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/client_core.h"
#include "ui/task_runner.h"

namespace nv {

class ILocalInfoView {
 public:
  virtual ~ILocalInfoView() = default;
  // Entries are "id name"; aSelected -1 for none.
  virtual void SetLists(const std::vector<std::string>& aOpers, int aOperSel, const std::vector<std::string>& aPoses,
                        int aPosSel) = 0;
  virtual std::string SelectedOper() const = 0;  // empty when none
  virtual std::string SelectedPos() const = 0;
  virtual void SetOkEnabled(bool aEnabled) = 0;
  virtual void FocusOpers() = 0;
  virtual void FocusPoses() = 0;
  virtual void MsgBox(const std::string& aText, const std::string& aTitle) = 0;
  virtual void Accept() = 0;
  virtual void Reject() = 0;
};

class TLocalInfoPresenter {
 public:
  TLocalInfoPresenter(ILocalInfoView& aView, IClientCore& aCore, ITaskRunner& aRunner);
  ~TLocalInfoPresenter();

  static constexpr const char* kNote = "注意：请选择当前电脑系统登录使用的机号，若选错订单可能会有误";

  // 300 ms after showing: reads both lists off the UI thread.
  void OnStartTimer();
  void OnOperEnter();
  void OnPosEnter();
  void OnOK();

 private:
  ILocalInfoView& FView;
  IClientCore& FCore;
  ITaskRunner& FRunner;
  std::shared_ptr<bool> FAlive;
};

}  // namespace nv
