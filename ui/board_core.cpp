/*
 * TBoardCore serves the order board from the local database and the global library objects. Reads
 * go through DM(), with the account, product and branch taken from GSyn; when either is missing,
 * the database methods report "数据库未连接". Order actions are passed straight to GO2OLib's Intf_
 * calls, which fill aResult. Printing and message deletion go through global hooks that may not be
 * installed.
 */
#include "ui/board_core.h"

#include "core/nvo2o_lib.h"
#include "foundation/data_set.h"
#include "foundation/text.h"
#include "records/catalogue_records.h"
#include "records/syn_data.h"
#include "records/syn_total.h"
#include "store/nvo2o_dm.h"
#include "store/sql_text.h"

namespace nv {

// The core's own FDM takes precedence. Otherwise the global library's DM is used, and the result
// is null when neither exists.
TNVO2ODM* TBoardCore::DM() const {
  if (FDM) return FDM;
  return GO2OLib ? GO2OLib->DM() : nullptr;
}

// Returns the count of all matching orders, not the page size, so the caller can page; it returns
// -1 on error. Example: with 250 rows, offset 200 and count 100, rows 200 to 249 become 50
// records. A negative offset starts at row 0 but still ends at aOffset + aCount.
int TBoardCore::GetOrderPage(const std::string& aWhere, int aOffset, int aCount, TOrderList& aPage,
                             std::string& aErro) {
  aPage.clear();
  if (!DM() || !GSyn) {
    aErro = "数据库未连接";
    return -1;
  }
  TDataSet ds;
  const int n = DM()->GetOrderList(GSyn->WmId(), 0, GSyn->SoftId(), GSyn->BranchNo(), aWhere, ds, aErro);
  if (n < 0) return -1;
  // Only the visible page becomes records: a tab of hundreds of orders costs one read.
  for (int i = std::max(aOffset, 0); i < n && i < aOffset + aCount; ++i) {
    ds.SetRecNo(i);
    auto order = std::make_unique<TOrder>();
    // Records converted before the failure stay in aPage.
    if (!TOrderHelper::Get(ds, *order)) {
      aErro = "转换订单数据集失败";
      return -1;
    }
    aPage.push_back(std::move(order));
  }
  return n;
}

int TBoardCore::GetOrderDetail(const TOrder& aOrder, TOrderDetailList& aLines, std::string& aErro) {
  if (!DM() || !GSyn) {
    aErro = "数据库未连接";
    return -1;
  }
  // A non-numeric platId is passed as 0.
  return DM()->GetOrderDetail(GSyn->WmId(), StrToIntDef(aOrder.platId, 0), aOrder.softId, aOrder.branch_no,
                              aOrder.orderId, "", aLines, aErro);
}

// Runs one query for all ids. The map holds entries only for orders with a print task in a known
// state. It is empty on empty input, with no database, or when the query fails, in which case the
// error text is dropped.
std::map<std::string, TPrintState> TBoardCore::PrintStates(const std::vector<std::string>& aOrderIds) {
  std::map<std::string, TPrintState> states;
  if (aOrderIds.empty() || !DM() || !GSyn) return states;
  std::string ids;
  // Each id is quoted on its own and the ids are joined with commas for the "in" list.
  for (const std::string& id : aOrderIds) ids += (ids.empty() ? "" : ",") + SqlQuoted(id);
  TDataSet ds;
  std::string err;
  if (!DM()->SqlOpen(err, ds,
                     "select orderId,task_state,tries from o2o_t_print_task where wmid=" + SqlQuoted(GSyn->WmId()) +
                         " and softId=" + SqlQuoted(GSyn->SoftId()) + " and branch_no=" + SqlQuoted(GSyn->BranchNo()) +
                         " and orderId in (" + ids + ")")) {
    return states;
  }
  for (ds.First(); !ds.Eof(); ds.Next()) {
    // A missing or non-numeric state becomes -1 and the row is skipped by the last branch.
    const int state = StrToIntDef(ds.FieldByName("task_state").AsString(), -1);
    const int tries = StrToIntDef(ds.FieldByName("tries").AsString(), 0);
    TPrintState s;
    if (state == 3 || (state == 1 && tries > 0)) {
      s = TPrintState::Failed;  // given up, or being tried again after a failure
    } else if (state == 0 || state == 1) {
      s = TPrintState::Waiting;
    } else if (state == 2) {
      s = TPrintState::Printed;
    } else {
      continue;
    }
    // One order has a record per occasion: a failure outweighs a waiting ticket, which outweighs a
    // printed one.
    auto [it, added] = states.emplace(ds.FieldByName("orderId").AsString(), s);
    // A later row replaces the kept state only when its enum value is larger, so the enum's
    // numeric order decides the outcome.
    if (!added && static_cast<int>(s) > static_cast<int>(it->second)) it->second = s;
  }
  return states;
}

bool TBoardCore::OrderConfirm(int aPlatId, const std::string& aOrderId, std::string& aResult) {
  return GO2OLib->Intf_orderconfirm(aPlatId, aOrderId, aResult);
}

bool TBoardCore::OrderCancel(int aPlatId, const std::string& aOrderId, const std::string& aReasonCode,
                             const std::string& aReason, std::string& aResult) {
  return GO2OLib->Intf_ordercancel(aPlatId, aOrderId, aReasonCode, aReason, aResult);
}

bool TBoardCore::OrderDelivering(int aPlatId, const std::string& aOrderId, const std::string& aName,
                                 const std::string& aPhone, std::string& aResult) {
  return GO2OLib->Intf_orderdelivering(aPlatId, aOrderId, aName, aPhone, aResult);
}

bool TBoardCore::OrderServed(int aPlatId, const std::string& aOrderId, std::string& aResult) {
  return GO2OLib->Intf_orderserved(aPlatId, aOrderId, aResult);
}

bool TBoardCore::OrderCompleted(int aPlatId, const std::string& aOrderId, std::string& aResult) {
  return GO2OLib->Intf_ordercompleted(aPlatId, aOrderId, aResult);
}

bool TBoardCore::AgreeRefund(int aPlatId, const std::string& aOrderId, std::string& aResult) {
  return GO2OLib->Intf_agreerefund(aPlatId, aOrderId, aResult);
}

bool TBoardCore::RejectRefund(int aPlatId, const std::string& aOrderId, std::string& aResult) {
  return GO2OLib->Intf_rejectrefund(aPlatId, aOrderId, aResult);
}

// Without an installed hook this reports success and leaves aResult untouched, whereas Reprint
// below reports failure with a message.
bool TBoardCore::PrintTickets(int aOccasion, const TOrder& aOrder, std::string& aResult) {
  if (!GPrintOrderTickets) return true;
  return GPrintOrderTickets(aOccasion, GSyn->WmId(), &aOrder, aOrder.orderId, GSyn->PosNo(), aOrder.branch_no,
                            aOrder.softId, StrToIntDef(aOrder.platId, 0), aResult);
}

bool TBoardCore::Reprint(int aOccasion, const TOrder& aOrder, std::string& aResult) {
  if (!GPrintHooks.Reprint) {
    aResult = "本程序未安装小票打印";
    return false;
  }
  return GPrintHooks.Reprint(aOccasion, GSyn->WmId(), &aOrder, aOrder.orderId, GSyn->PosNo(), aOrder.branch_no,
                             aOrder.softId, StrToIntDef(aOrder.platId, 0), aResult);
}

// This does nothing when no hook is installed.
void TBoardCore::MSGDel(int aType, const std::string& aOrderId) {
  if (GMSGDel) GMSGDel(aType, aOrderId);
}

bool TBoardCore::ShopContact(std::string& aBranchName, std::string& aBranchTel, std::string& aErro) {
  if (!DM() || !GSyn) {
    aErro = "数据库未连接";
    return false;
  }
  TShopInfo shop;
  if (!DM()->GetShopInfo(GSyn->WmId(), "0", GSyn->SoftId(), GSyn->BranchNo(), shop, aErro)) return false;
  aBranchName = shop.branch_name;
  aBranchTel = shop.branch_tel;
  return true;
}

bool TBoardCore::PullFailed() const {
  return GO2OLib && GO2OLib->LastOrderPullFailed();
}

bool TBoardCore::PlatDailyTotal(int aPlatId, const std::string& aStart, const std::string& aEnd, TPeriodTotal& aTotal,
                                std::string& aErro) {
  if (!DM() || !GSyn) {
    aErro = "数据库未连接";
    return false;
  }
  // This account and product only: one store may hold the orders of several.
  TSynTotal t;
  if (!DM()->PlatDailyTotal(GSyn->WmId(), aPlatId, GSyn->SoftId(), GSyn->BranchNo(), aStart, aEnd, 0, t, aErro))
    return false;
  // The order figures come from the sample total, and the payment and amount parts come from t
  // directly.
  aTotal.ValidAmt = t.SampleTotal().ValidAmt();
  aTotal.ValidNum = t.SampleTotal().ValidNum();
  aTotal.InvalidNum = t.SampleTotal().InvalidNum();
  aTotal.PayType1Amt = t.PayType1Amt();
  aTotal.PayType2Amt = t.PayType2Amt();
  aTotal.ItemAmt = t.ItemAmt();
  aTotal.BoxAmt = t.BoxAmt();
  aTotal.ExpAmt = t.ExpAmt();
  return true;
}

// Values are read back trimmed of blanks, while SetSetting stores them exactly as given.
std::string TBoardCore::Setting(const TSetting& aKey) {
  return Trim(ReadSetting(aKey));
}

void TBoardCore::SetSetting(const TSetting& aKey, const std::string& aValue) {
  WriteSetting(aKey, aValue);
}

}  // namespace nv
