/*
 * Fills the operator and till lists from the core and stores the chosen pair. OnStartTimer reads
 * both lists on the task runner with OK disabled. Its callback checks FAlive, which the destructor
 * clears, before it touches the view. OnOperEnter, OnPosEnter and OnOK then work on the view's
 * selections.
 */
#include "ui/local_info_presenter.h"

#include "foundation/text.h"

namespace nv {

TLocalInfoPresenter::TLocalInfoPresenter(ILocalInfoView& aView, IClientCore& aCore, ITaskRunner& aRunner)
    : FView(aView), FCore(aCore), FRunner(aRunner), FAlive(std::make_shared<bool>(true)) {}

TLocalInfoPresenter::~TLocalInfoPresenter() {
  *FAlive = false;
}

void TLocalInfoPresenter::OnStartTimer() {
  FView.SetOkEnabled(false);
  // Without a SoftId or BranchNo nothing is read. The lists stay empty and OK is enabled, so OnOK
  // refuses for want of an operator.
  if (FCore.SoftId().empty() || FCore.BranchNo().empty()) {
    FView.SetLists({}, -1, {}, -1);
    FView.SetOkEnabled(true);
    FView.FocusOpers();
    return;
  }
  struct TRead {
    std::vector<TNameItem> Opers, Poses;
    bool Ok = false;
    std::string Erro;
  };
  auto read = std::make_shared<TRead>();
  auto alive = FAlive;
  IClientCore& core = FCore;
  FRunner.Run(
      [&core, read] { read->Ok = core.OperList(read->Opers, read->Erro) && core.PosList(read->Poses, read->Erro); },
      [this, read, alive] {
        if (!*alive) return;
        if (!read->Ok) {
          FView.MsgBox(read->Erro, "消息");
          return FView.Reject();
        }
        auto entries = [](const std::vector<TNameItem>& aItems, const std::string& aCurrent, int& aSel) {
          std::vector<std::string> out;
          // The first entry is preselected unless an id matches the current one
          // case-insensitively. Ids "01","02" with current "02" give 1; an empty list gives -1.
          aSel = aItems.empty() ? -1 : 0;
          for (size_t i = 0; i < aItems.size(); ++i) {
            out.push_back(aItems[i].Id + " " + aItems[i].Name);
            if (!aCurrent.empty() && SameText(aItems[i].Id, aCurrent)) aSel = static_cast<int>(i);
          }
          return out;
        };
        int operSel = -1, posSel = -1;
        auto opers = entries(read->Opers, FCore.OperId(), operSel);
        auto poses = entries(read->Poses, FCore.PosNo(), posSel);
        FView.SetLists(opers, operSel, poses, posSel);
        FView.SetOkEnabled(true);
        FView.FocusOpers();
      });
}

void TLocalInfoPresenter::OnOperEnter() {
  FView.FocusPoses();
}

void TLocalInfoPresenter::OnPosEnter() {
  OnOK();
}

void TLocalInfoPresenter::OnOK() {
  const std::string oper = FView.SelectedOper();
  const size_t blank = oper.find(' ');
  // "7 Front desk" yields id "7" and name "Front desk"; with no space the whole text is the id and
  // the name is empty.
  const std::string operId = Trim(oper.substr(0, blank));
  const std::string operName = blank == std::string::npos ? "" : Trim(oper.substr(blank + 1));
  if (operId.empty()) return FView.MsgBox("请选择对接软件中的操作员！", "消息");
  const std::string pos = FView.SelectedPos();
  const std::string posNo = Trim(pos.substr(0, pos.find(' ')));
  if (posNo.empty()) return FView.MsgBox("请选择对接软件中的机号！", "消息");
  FCore.SetOperator(operId, operName, posNo);
  FCore.WriteIni(setting::PosNo, posNo);
  FCore.WriteIni(setting::OperId, operId);
  FView.Accept();
}

}  // namespace nv
