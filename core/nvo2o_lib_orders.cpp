// The order workflow: pulled orders and refunds, the automatic accept and complete rules, and the
// operator's decisions (POS first when the docked product wants it, then the platform, then the
// store).
#include <algorithm>
#include <set>

#include "cloud/nv3_plat_sdk.h"
#include "core/nvo2o_lib.h"
#include "core/ui_bridge.h"
#include "foundation/logger.h"
#include "foundation/nv_const.h"
#include "foundation/nv_lib.h"
#include "foundation/text.h"
#include "records/syn_data.h"
#include "store/nvo2o_dm.h"

namespace nv {

std::function<bool(int aOccasion, const std::string& aWmId, const TOrder* aOrder, const std::string& aOrderId,
                   const std::string& aPosNo, const std::string& aBranchNo, const std::string& aSoftId, int aPlatId,
                   std::string& aErro)>
    GPrintOrderTickets;
std::function<void(int aMsgType, const std::string& aOrderId)> GMSGDel;
TPrintHooks GPrintHooks;

namespace {

// How far an order has come; used to keep a re-delivered change from undoing a decision taken
// here in the meantime.
int StatusRank(int aStatus) {
  switch (aStatus) {
    case 1:
    case 2:
      return 1;
    case 3:
    case 4:
      return 2;
    case 6:
      return 3;
    case 8:
    case 9:
      return 4;
    default:
      return 0;
  }
}

bool PrintTickets(int aOccasion, const TOrder* aOrder, const std::string& aOrderId, int aPlatId, std::string& aErro) {
  if (!GPrintOrderTickets) {
    TnvLib::Log("未加载打印模块，跳过打印：" + aOrderId);
    return true;
  }
  return GPrintOrderTickets(aOccasion, GSyn->WmId(), aOrder, aOrderId, GSyn->PosNo(), GSyn->BranchNo(), GSyn->SoftId(),
                            aPlatId, aErro);
}

void MSGDel(int aMsgType, const std::string& aOrderId) {
  if (GMSGDel) GMSGDel(aMsgType, aOrderId);
}

// A warning for the shop: in the log at warning level and as the main window's hint line.
void Warn(const std::string& aText) {
  if (auto logger = GLoggerShared()) logger->WriteLog(aText, 2);
  auto show = [aText] {
    if (GO2OLib) GO2OLib->ShowMainFormHint(0, aText);
  };
  if (GUiBridge) {
    GUiBridge->Invoke(show);
  } else {
    show();
  }
}

// A handled order is announced no more: its open reminder rows are cancelled in the store, and the
// reminder thread drops one it is playing at its next repetition.
void StopReminders(TNVO2ODM* aDM, int aPlatId, const std::string& aOrderId) {
  std::string err;
  if (!aDM->CancelMsgInfo(GSyn->WmId(), IntToStr(aPlatId), GSyn->SoftId(), GSyn->BranchNo(), aOrderId, err))
    TnvLib::Log("停止订单提醒失败：" + aOrderId + "，" + err, true);
}

// A pulled change that shows the order handled since it was stored: accepted, cancelled, turned
// into a refund, or its refund request decided.
bool HandledSince(const TOrder& aStored, const TOrder& aPulled) {
  return (StatusRank(aStored.status) == 1 && StatusRank(aPulled.status) >= 2) ||
         (aPulled.status == 9 && aStored.status != 9) || (aStored.refundType == 1 && aPulled.refundType != 1) ||
         (aStored.order_type == "1" && !aPulled.order_type.empty() && aPulled.order_type != "1");
}

}  // namespace

bool TNVO2OLib::Intf_CheckOrderRefund(const TOrder& aOrder, std::string& aErro) {
  TOrder stored;
  std::string err;
  const int found = FDM->GetOrder(aOrder.wmid, StrToIntDef(aOrder.platId, 0), aOrder.softId, aOrder.branch_no,
                                  aOrder.orderId, stored, err);
  if (found == 0) {
    Log("保存订单前查询，" + err);
    return true;
  }
  if (found < 0) {
    Log("保存订单前查询失败：" + err);
    aErro = err;
    return false;
  }
  return CheckOrderRefund(aOrder, stored, aErro);
}

bool TNVO2OLib::CheckOrderRefund(const TOrder& q, const TOrder& p, std::string& aErro) {
  Log("[拉取]检查订单是否退款，查询到订单：" + q.orderId + "，原类型：" + p.order_type + "，新类型：" + q.order_type +
      "，新订单状态：" + IntToStr(q.status) + "，新退单状态：" + IntToStr(q.refundType));
  if (!(p.order_type == "1" && q.order_type != "1" && (q.refundType == 0 || q.refundType == 2))) return false;
  const int plat = StrToIntDef(q.platId, 0);
  std::string err;
  if (q.refundType == 2 && GConfig.soft_orderagreerefund == 1) {
    if (FDM->soft_orderagreerefund(plat, q.orderId, err) == 1) {
      Log("[拉取]订单同意退款操作成功");
    } else {
      Log("[拉取]订单同意退款操作失败：" + err, true);
    }
  } else if (q.refundType == 0 && GConfig.soft_ordercancel == 1) {
    if (FDM->soft_ordercancel(plat, q.orderId, err) == 1) {
      Log("[拉取]订单取消操作成功");
    } else {
      Log("[拉取]订单取消操作失败：" + err, true);
    }
  } else {
    return false;
  }
  MSGDel(q.status != 1 && q.status != 2 ? 2 : 1, q.orderId);
  std::string printErr;
  if (!PrintTickets(3, &q, q.orderId, plat, printErr)) Log("退单打印失败：" + printErr);
  return true;
}

int TNVO2OLib::CountFailedPass(const std::string& aKey, int64_t aChange) {
  std::lock_guard<std::mutex> lock(FSaveFailuresLock);
  TSaveFailure& f = FSaveFailures[aKey];
  if (f.Passes == 0 || f.Change != aChange) f = TSaveFailure{aChange, 0, false};
  return ++f.Passes;
}

bool TNVO2OLib::RecordFault(int aPlatId, const std::string& aFaultId, int64_t aChange, const std::string& aText,
                            int aPasses, const std::string& aReason, const std::string& aHint) {
  // Recorded first: a record is only passed when the operator can find it, so a store that
  // refuses everything (down, full) still keeps the cursor.
  std::string err;
  if (!FDM->AddOrderFault(GSyn->WmId(), aPlatId, GSyn->SoftId(), GSyn->BranchNo(), aFaultId, aChange, aText, aPasses,
                          aReason, err)) {
    Log("记录保存失败的订单" + aFaultId + "失败：" + err, true);
    return false;
  }
  const std::string key = IntToStr(aPlatId) + "|" + aFaultId;
  bool shown = false;
  {
    std::lock_guard<std::mutex> lock(FSaveFailuresLock);
    FOpenFaults.insert(key);
    TSaveFailure& f = FSaveFailures[key];
    shown = f.Shown;
    f.Shown = true;
  }
  if (shown) {
    Log(aHint, true);
  } else {
    Warn(aHint);
  }
  return true;
}

bool TNVO2OLib::PassFailedOrder(int aPlatId, const TOrder& aOrder, const std::string& aReason) {
  const int passes = CountFailedPass(IntToStr(aPlatId) + "|" + aOrder.orderId, aOrder.last_change);
  if (passes < kSaveFailurePasses) return false;
  return RecordFault(aPlatId, aOrder.orderId, aOrder.last_change, TOrderHelper::GetJSON(aOrder), passes, aReason,
                     "订单" + aOrder.orderId + "连续" + IntToStr(passes) +
                         "次保存失败，已记录并跳过，订单再有变化时重新保存。原因：" + aReason);
}

namespace {

// The most of a record's text a fault row keeps (UTF-16 units): enough for any real order, and a
// hostile one of megabytes does not go into the store whole.
constexpr size_t kFaultTextUnits = 32768;

std::string FaultText(const std::string& aText) {
  if (aText.size() <= kFaultTextUnits) return aText;
  const size_t units = Utf16Length(aText);
  if (units <= kFaultTextUnits) return aText;
  return Utf16Copy(aText, 0, kFaultTextUnits) + "…（原文共" + IntToStr(static_cast<int64_t>(units)) + "字，以下略）";
}

// A record that could not be read and has no order id of its own is kept under one made from its
// text, so that the same text finds the same row.
std::string UnreadFaultId(const TUnreadRecord& aRecord, bool aRefund) {
  std::string id = Utf16Copy(aRecord.orderId, 0, 40);
  if (id.empty()) id = "无单号" + TnvLib::GetMd5(aRecord.text).substr(0, 12);
  return aRefund ? "退单:" + id : id;
}

// Why a pulled order's lines can be no sale for the POS: a quantity of 0 or below, a negative price
// or box count. Empty when they can. A quantity that is no number counts as 1, as the POS and the
// tickets count it.
std::string BadLines(const TOrder& aOrder) {
  int n = 0;
  for (const auto& d : aOrder.detaillist) {
    ++n;
    if (!d) continue;
    const std::string where = "第" + IntToStr(n) + "行商品[" + Utf16Copy(d->item_name, 0, 30) + "]";
    double qty = 0;
    if (TryStrToFloat(d->item_qty, qty) && qty <= 0) return where + "数量为" + Utf16Copy(Trim(d->item_qty), 0, 20);
    if (d->item_price < 0) return where + "单价为负数" + FloatToStr(d->item_price);
    if (d->box_num < 0) return where + "餐盒数量为负数" + IntToStr(d->box_num);
    if (d->box_price < 0) return where + "餐盒单价为负数" + FloatToStr(d->box_price);
  }
  return std::string();
}

}  // namespace

bool TNVO2OLib::SetAsideUnread(int aPlatId, const TUnreadRecord& aRecord, bool aRefund) {
  const int p = StrToIntDef(aRecord.platId, aPlatId);
  const std::string id = UnreadFaultId(aRecord, aRefund);
  const std::string what = aRefund ? "退单" : "订单";
  const std::string name = aRefund ? id : what + id;  // a refund's id already says "退单:"
  const std::string reason = what + "数据无法读取：" + aRecord.reason;
  Log("[拉取]" + name + "数据无法读取：" + aRecord.reason, true);
  const int passes = CountFailedPass(IntToStr(p) + "|" + id, aRecord.last_change);
  return RecordFault(p, id, aRecord.last_change, FaultText(aRecord.text), passes, reason,
                     name + "数据无法读取，已记录并跳过，" + what + "再有变化时重新读取。原因：" + aRecord.reason);
}

bool TNVO2OLib::SetAsideInvalid(int aPlatId, const TOrder& aOrder, const std::string& aReason) {
  const std::string reason = "订单明细无效：" + aReason;
  Log("[拉取]订单" + aOrder.orderId + "明细无效，不保存、不接单、不记入POS：" + aReason, true);
  std::string text = TOrderHelper::GetJSON(aOrder);
  // The lines hold the reason: they are kept with the order.
  text.pop_back();
  text += ",\"posOrderDetailList\":[";
  for (size_t i = 0; i < aOrder.detaillist.size(); ++i) {
    if (!aOrder.detaillist[i]) continue;
    if (text.back() != '[') text += ',';
    text += TOrderDetailHelper::GetJSON(*aOrder.detaillist[i]);
  }
  text += "]}";
  const int passes = CountFailedPass(IntToStr(aPlatId) + "|" + aOrder.orderId, aOrder.last_change);
  return RecordFault(aPlatId, aOrder.orderId, aOrder.last_change, FaultText(text), passes, reason,
                     "订单" + aOrder.orderId + "的明细无效（" + aReason +
                         "），未保存、未接单，也不会记入POS，已记录并跳过，请到平台上核对该订单。");
}

void TNVO2OLib::FaultCleared(int aPlatId, const std::string& aFaultId) {
  const std::string key = IntToStr(aPlatId) + "|" + aFaultId;
  bool wasFault = false;
  {
    std::lock_guard<std::mutex> lock(FSaveFailuresLock);
    if (!FSaveFailures.empty()) FSaveFailures.erase(key);
    if (!FOpenFaultsLoaded) {
      // Rows left open by an earlier run are closed too when their order saves.
      FOpenFaultsLoaded = true;
      TDataSet ds;
      std::string err;
      if (FDM->GetOrderFaults(GSyn->WmId(), GSyn->SoftId(), GSyn->BranchNo(), ds, err) > 0) {
        for (ds.First(); !ds.Eof(); ds.Next())
          FOpenFaults.insert(ds.FieldByName("platId").AsString() + "|" + ds.FieldByName("orderId").AsString());
      }
    }
    wasFault = FOpenFaults.erase(key) > 0;
  }
  if (!wasFault) return;
  std::string err;
  if (FDM->CloseOrderFault(GSyn->WmId(), aPlatId, GSyn->SoftId(), GSyn->BranchNo(), aFaultId, err)) {
    Log("订单" + aFaultId + "已重新保存成功", true);
  } else {
    Log("关闭订单" + aFaultId + "的保存失败记录失败：" + err, true);
  }
}

bool TNVO2OLib::Intf_GetOrderList(int aPlatId, std::string& aErro) {
  const std::string wmid = GSyn->WmId(), branch = GSyn->BranchNo(), softId = GSyn->SoftId();
  std::string cursorErr;
  const int64_t c = FDM->GetTransOrderMaxChange1(wmid, aPlatId, softId, branch, &cursorErr);
  if (c < 0) {
    // Pulling from an unknown point could store a cursor behind the real one.
    aErro = "读取订单变更号失败：" + cursorErr;
    Log(aErro, true);
    return false;
  }
  TOrderList orders;
  TUnreadList unread;
  std::string result, retChange;
  FLastOrderPullCount = 0;
  FLastOrderPullAdvanced = false;
  if (!FPlatSDK->waimai_getorderinfobychg(aPlatId, std::max<int64_t>(c, 0), result, retChange, orders, &unread)) {
    FLastOrderPullFailed = true;
    aErro = result;
    return false;
  }
  FLastOrderPullFailed = false;
  FLastOrderPullCount = static_cast<int>(orders.size() + unread.size());
  bool allSaved = true;
  // An order that cannot be read does not stop the others of the answer.
  for (const auto& u : unread) {
    if (!SetAsideUnread(aPlatId, u, false)) allSaved = false;
  }
  // Orders the automatic accept was sent for in this answer. An answer may list an order twice; a
  // second accept in the same pass would only repeat one whose outcome is unknown (its answer was
  // lost on the way, while the platform may have taken it): the next pull brings its real state.
  std::set<std::string> acceptSent;
  for (auto& po : orders) {
    if (!po) continue;
    TOrder& q = *po;
    const int p = StrToIntDef(q.platId, aPlatId);
    q.wmid = wmid;
    q.softId = softId;
    q.branch_no = branch;

    // The stored copy decides the refund check and tells a re-delivered change from a new one.
    TOrder stored;
    std::string err;
    const int found = FDM->GetOrder(wmid, p, softId, branch, q.orderId, stored, err);
    if (found < 0) Log("保存订单前查询失败：" + err);
    if (found == 0) Log("保存订单前查询，" + err);
    if (found == 1 && q.last_change < stored.last_change) {
      // An answer older than what the store holds (the service repeated earlier changes): saving
      // it would undo newer states, and accepting it again would send a second confirmation.
      Log("[拉取]订单" + q.orderId + "的变更号" + IntToStr(q.last_change) + "早于已保存的" +
          IntToStr(stored.last_change) + "，跳过");
      continue;
    }
    // Lines no sale can have are neither stored nor accepted, so they never reach the POS.
    if (const std::string bad = BadLines(q); !bad.empty()) {
      if (!SetAsideInvalid(p, q, bad)) allSaved = false;
      continue;
    }
    bool alreadyAccepted = false;
    if (found == 1) {
      try {
        std::string checkErr;
        CheckOrderRefund(q, stored, checkErr);
      } catch (const std::exception& e) {
        Log(std::string("检查是否已经退单异常：") + e.what());
      }
      // The same change delivered again: keep what this client decided on top of it.
      if (q.last_change == stored.last_change && StatusRank(stored.status) > StatusRank(q.status)) {
        q.status = stored.status;
      }
      if (q.last_change == stored.last_change && stored.isCompleted == 1) q.isCompleted = 1;
      alreadyAccepted = StatusRank(stored.status) >= 2;
      if (HandledSince(stored, q)) StopReminders(FDM, p, q.orderId);
    }

    // The automatic complete runs when the platform reports the order finished, also when it
    // already says completed: products that post the sale at completion need the call. An order the
    // store already knew as completed was completed on an earlier pass and is not asked again.
    const bool wantsComplete = (q.status == 8 || q.status == 9) && GSyn->GetParam("BO008", "1", 1) == "1" &&
                               !(found == 1 && stored.isCompleted == 1);

    std::string saveErr;
    if (FDM->SavePullOrder(wmid, p, softId, branch, q, saveErr) != 1) {
      Log("保存订单:" + q.orderId + "数据失败：" + saveErr, true);
      if (!PassFailedOrder(p, q, saveErr)) allSaved = false;
    } else {
      FaultCleared(p, q.orderId);
    }

    if ((q.status == 1 || q.status == 2) && !alreadyAccepted && GSyn->GetParam("BO001", "1", 1) == "1" &&
        acceptSent.insert(IntToStr(p) + "|" + q.orderId).second) {
      std::string msg;
      if (GPrintHooks.Pending)
        GPrintHooks.Pending(1, GSyn->WmId(), q.orderId, GSyn->PosNo(), GSyn->BranchNo(), GSyn->SoftId(), p);
      if (Intf_orderconfirm(p, q.orderId, msg)) {
        q.status = 3;
        Log("自动接单成功:" + q.orderId);
        std::string printErr;
        if (!PrintTickets(1, nullptr, q.orderId, p, printErr)) Log("自动接单成功打印失败:" + printErr);
      } else {
        Log("自动接单失败:" + q.orderId + "，消息失败：" + msg, true);
      }
    }
    if (wantsComplete) {
      std::string msg;
      if (Intf_ordercompleted(p, q.orderId, msg)) {
        q.isCompleted = 1;
        Log("自动完单成功:" + q.orderId);
      } else {
        Log("自动完单失败:" + q.orderId + "，消息失败：" + msg, true);
      }
    }
    std::string msgErr;
    // An order accepted here before this pull was announced then (or decided by the operator): its
    // later changes add no "accepted" reminder, only a refund request does.
    const bool announced = alreadyAccepted && q.refundType == 0;
    if (!announced && !FDM->AddOrderMsg(q, msgErr) && !msgErr.empty()) {
      Log("插入订单:" + q.orderId + "，消息失败：" + msgErr, true);
    }
  }
  if ((!orders.empty() || !unread.empty()) && allSaved) {
    const int64_t r = StrToInt64Def(retChange, c);
    // The cursor only moves forward: a repeated old answer must not send the puller back.
    if (r > c) {
      FDM->SetTransOrderMaxChange1(wmid, aPlatId, softId, branch, r);
      FLastOrderPullAdvanced = true;
    }
    if (!orders.empty()) SyncBroadcast(3025, aPlatId, IntToStr(static_cast<int64_t>(orders.size())));
  }
  return true;
}

bool TNVO2OLib::Intf_GetRefunOrderList(int aPlatId, std::string& aErro) {
  const std::string wmid = GSyn->WmId(), branch = GSyn->BranchNo(), softId = GSyn->SoftId();
  std::string cursorErr;
  const int64_t c = FDM->GetTransRefundOrderMaxChange1(wmid, aPlatId, softId, branch, &cursorErr);
  if (c < 0) {
    aErro = "读取退单变更号失败：" + cursorErr;
    Log(aErro, true);
    return false;
  }
  TRefundOrderList refunds;
  TUnreadList unread;
  std::string result, retChange;
  if (!FPlatSDK->waimai_getrefundorderbychg(aPlatId, std::max<int64_t>(c, 0), result, retChange, refunds, &unread)) {
    aErro = result;
    return false;
  }
  bool allSaved = true;
  for (const auto& u : unread) {
    if (!SetAsideUnread(aPlatId, u, true)) allSaved = false;
  }
  for (auto& pr : refunds) {
    if (!pr) continue;
    pr->wmid = wmid;
    pr->softId = softId;
    pr->branch_no = branch;
    // Saved under the refund's own platform, as orders are: the puller asks for all platforms (0).
    const int p = StrToIntDef(pr->platId, aPlatId);
    std::string err;
    if (FDM->SavePullRefundOrder(wmid, p, softId, branch, *pr, err) != 1) {
      allSaved = false;
      Log("保存退单:" + pr->orderId + "数据失败：" + err, true);
    } else {
      FaultCleared(p, "退单:" + pr->orderId);
    }
  }
  if ((!refunds.empty() || !unread.empty()) && allSaved) {
    const int64_t r = StrToInt64Def(retChange, c);
    if (r > c) FDM->SetTransRefundOrderMaxChange1(wmid, aPlatId, softId, branch, r);
  }
  return true;
}

namespace {
// Step (a) of every decision: the POS first when the docked product wants it.
bool PosFirst(int aFlag, int aResult, const std::string& aErr, std::string& aResult2) {
  if (aFlag != 1) return true;
  if (aResult == 1) return true;
  aResult2 = aErr;
  return false;
}
}  // namespace

bool TNVO2OLib::Intf_orderconfirm(int aPlatId, const std::string& aOrderId, std::string& aResult) {
  std::string err;
  if (GConfig.soft_orderconfirm == 1 && !PosFirst(1, FDM->soft_orderconfirm(aPlatId, aOrderId, err), err, aResult))
    return false;
  if (!FPlatSDK->waimai_orderconfirm(aPlatId, aOrderId, aResult)) return false;
  StopReminders(FDM, aPlatId, aOrderId);
  return FDM->SetOrderStatus(GSyn->WmId(), aPlatId, GSyn->SoftId(), GSyn->BranchNo(), aOrderId, 4, "", aResult);
}

bool TNVO2OLib::Intf_ordercancel(int aPlatId, const std::string& aOrderId, const std::string& aReasonCode,
                                 const std::string& aReason, std::string& aResult) {
  std::string err;
  if (GConfig.soft_ordercancel == 1 && !PosFirst(1, FDM->soft_ordercancel(aPlatId, aOrderId, err), err, aResult))
    return false;
  if (!FPlatSDK->waimai_ordercancel(aPlatId, aOrderId, aReason, aReasonCode, aResult)) return false;
  StopReminders(FDM, aPlatId, aOrderId);
  std::string storeErr;
  if (!FDM->SetOrderStatus(GSyn->WmId(), aPlatId, GSyn->SoftId(), GSyn->BranchNo(), aOrderId, 9, "2", storeErr))
    Log("取消订单后更新本地状态失败：" + storeErr);
  return true;
}

bool TNVO2OLib::Intf_orderdelivering(int aPlatId, const std::string& aOrderId, const std::string& aCourierName,
                                     const std::string& aCourierPhone, std::string& aResult) {
  std::string err;
  if (GConfig.soft_orderdelivering == 1 &&
      !PosFirst(1, FDM->soft_orderdelivering(aPlatId, aOrderId, err), err, aResult))
    return false;
  if (!FPlatSDK->waimai_orderdelivering(aPlatId, aOrderId, aCourierName, aCourierPhone, aResult)) return false;
  std::string storeErr;
  if (!FDM->SetOrderStatus(GSyn->WmId(), aPlatId, GSyn->SoftId(), GSyn->BranchNo(), aOrderId, 6, "", storeErr))
    Log("配送订单后更新本地状态失败：" + storeErr);
  return true;
}

bool TNVO2OLib::Intf_orderserved(int aPlatId, const std::string& aOrderId, std::string& aResult) {
  std::string err;
  if (GConfig.soft_orderserved == 1 && !PosFirst(1, FDM->soft_orderserved(aPlatId, aOrderId, err), err, aResult))
    return false;
  if (!FPlatSDK->waimai_orderserved(aPlatId, aOrderId, aResult)) return false;
  std::string storeErr;
  if (!FDM->SetOrderExpStatus(GSyn->WmId(), aPlatId, GSyn->SoftId(), GSyn->BranchNo(), aOrderId, 40, storeErr))
    Log("订单送达后更新本地状态失败：" + storeErr);
  return true;
}

bool TNVO2OLib::Intf_ordercompleted(int aPlatId, const std::string& aOrderId, std::string& aResult) {
  std::string err;
  if (GConfig.soft_ordercompleted == 1 && !PosFirst(1, FDM->soft_ordercompleted(aPlatId, aOrderId, err), err, aResult))
    return false;
  if (!FPlatSDK->waimai_ordercompletedstatus(aPlatId, aOrderId, "1", aResult)) return false;
  return FDM->SetOrderCompletedStatus(GSyn->WmId(), aPlatId, GSyn->SoftId(), GSyn->BranchNo(), aOrderId, 1, aResult);
}

bool TNVO2OLib::Intf_agreerefund(int aPlatId, const std::string& aOrderId, std::string& aResult) {
  std::string err;
  if (GConfig.soft_orderagreerefund == 1 &&
      !PosFirst(1, FDM->soft_orderagreerefund(aPlatId, aOrderId, err), err, aResult))
    return false;
  if (!FPlatSDK->waimai_agreerefund(aPlatId, aOrderId, aResult)) return false;
  StopReminders(FDM, aPlatId, aOrderId);
  std::string storeErr;
  if (!FDM->SetOrderStatus(GSyn->WmId(), aPlatId, GSyn->SoftId(), GSyn->BranchNo(), aOrderId, -1, "2", storeErr))
    Log("同意退款后更新本地状态失败：" + storeErr);
  // The platform took the agreement: the store says so at once ("确认退款"), so the board does not
  // show the refund as still waiting until the next pull brings the same step.
  if (!FDM->SetOrderRefundStatus(GSyn->WmId(), aPlatId, GSyn->SoftId(), GSyn->BranchNo(), aOrderId, 2, "", storeErr))
    Log("同意退款后更新本地退款状态失败：" + storeErr);
  return true;
}

bool TNVO2OLib::Intf_rejectrefund(int aPlatId, const std::string& aOrderId, std::string& aResult) {
  std::string err;
  if (GConfig.soft_orderrejectrefund == 1 &&
      !PosFirst(1, FDM->soft_orderrejectrefund(aPlatId, aOrderId, err), err, aResult))
    return false;
  if (!FPlatSDK->waimai_rejectrefund(aPlatId, aOrderId, aResult)) return false;
  StopReminders(FDM, aPlatId, aOrderId);
  std::string storeErr;
  if (!FDM->SetOrderRefundStatus(GSyn->WmId(), aPlatId, GSyn->SoftId(), GSyn->BranchNo(), aOrderId, 0, "", storeErr))
    Log("拒绝退款后更新本地退款状态失败：" + storeErr);
  return true;
}

}  // namespace nv
