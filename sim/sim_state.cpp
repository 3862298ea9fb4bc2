/*
 * Holds a simulated takeaway backend in memory: accounts, their shops, orders, refund records,
 * dishes and a capped log of recorded actions, with JSON save and load. Each account owns a change
 * counter. Every change to an order or refund goes through Touch, which stamps the record with
 * that account's next counter value and re-indexes it in a per-account map from change number to
 * order id. PullOrders and PullRefunds walk those maps past a caller's cursor. Client decisions
 * (Confirm, Cancel, Delivering and the rest) and platform or customer events (ApplyEvent) move the
 * numeric "status", "refundType" and logistics fields. A seeded generator feeds TSimDataMaker and
 * is reseeded on Reset.
 */
#include "sim/sim_state.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

#include "sim/sim_data_maker.h"
#include "sim/sim_json.h"

namespace nv::sim {

namespace {

// Cap on the action log; Record drops the oldest tenth (20000 entries) once this size is reached.
constexpr size_t kMaxActions = 200000;

// Rounds to cents, e.g. 3.456 -> 345.6 -> 346 -> 3.46.
double Round2(double v) {
  return std::round(v * 100.0) / 100.0;
}

// Returns the text before the first underscore, e.g. "abc_001" -> "abc"; an id without an
// underscore is returned whole. PutAccount forbids underscores in wmid, so for ids built as wmid +
// "_" + branch_no this prefix is the account.
std::string WmidOf(const std::string& aEPoiId) {
  auto p = aEPoiId.find('_');
  return p == std::string::npos ? aEPoiId : aEPoiId.substr(0, p);
}

// Missing or null keys give aDef; strings come back unquoted; any other value is returned as its
// JSON text, so the number 5 gives "5".
std::string StrField(const json& aObj, const char* aKey, const std::string& aDef = "") {
  auto it = aObj.find(aKey);
  if (it == aObj.end() || it->is_null()) return aDef;
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

// Status and refund type are read from the order's JSON, not from separate fields, so the "set"
// event and spec overrides change them too.
int Status(const TSimOrder& o) {
  return IntField(o.data, "status", 0);
}
int RefundType(const TSimOrder& o) {
  return IntField(o.data, "refundType", 0);
}

// Order keys the admin API may not override: they belong to the sim.
bool IsProtectedKey(const std::string& k) {
  return k == "wmid" || k == "ePoiId" || k == "takeaway_type" || k == "change_value" || k == "posOrderDetailList" ||
         k == "orderId";
}

}  // namespace

// Fills a shop from JSON, applying the same defaults a new shop gets when fields are absent;
// FromJson uses it to load saved shops.
TSimShop ShopFromJson(const json& j) {
  TSimShop s;
  s.wmid = StrField(j, "wmid");
  s.platId = IntField(j, "platId", 1);
  s.branch_no = StrField(j, "branch_no");
  s.ePoiName = StrField(j, "ePoiName");
  s.poiId = StrField(j, "poiId");
  s.poiName = StrField(j, "poiName");
  s.take_away = StrField(j, "take_away", "1");
  s.buy_and_shine = StrField(j, "buy_and_shine", "0");
  s.isOpen = IntField(j, "isOpen", 1);
  s.isOnline = IntField(j, "isOnline", 1);
  s.openTime = StrField(j, "openTime", "09:00-22:00");
  s.shippingFee = IntField(j, "shippingFee", 5);
  s.appAuthToken = StrField(j, "appAuthToken");
  s.softId = StrField(j, "softId");
  s.phone = StrField(j, "phone");
  s.address = StrField(j, "address");
  return s;
}

// Key names here must match the ones FromJson reads back for accounts.
json AccountToJson(const TSimAccount& a) {
  return json{{"wmid", a.wmid},
              {"password", a.password},
              {"verid", a.verid},
              {"softid", a.softid},
              {"status", a.status},
              {"change", a.change},
              {"eleme_token_expired", a.elemeTokenExpired},
              {"eleme_refresh_ok", a.elemeRefreshOk},
              {"dish_upload_error", a.dishUploadError}};
}

json ShopToJson(const TSimShop& s) {
  return json{{"wmid", s.wmid},
              {"platId", s.platId},
              {"branch_no", s.branch_no},
              {"ePoiName", s.ePoiName},
              {"poiId", s.poiId},
              {"poiName", s.poiName},
              {"take_away", s.take_away},
              {"buy_and_shine", s.buy_and_shine},
              {"isOpen", s.isOpen},
              {"isOnline", s.isOnline},
              {"openTime", s.openTime},
              {"shippingFee", s.shippingFee},
              {"appAuthToken", s.appAuthToken},
              {"softId", s.softId},
              {"phone", s.phone},
              {"address", s.address}};
}

// Wall-clock seconds; used for all order and refund timestamps.
int64_t SimNow() {
  return static_cast<int64_t>(std::time(nullptr));
}

// Monotonic milliseconds; only comparable with other SimSteadyMs values, used to measure when
// records were first pulled and when actions were recorded.
int64_t SimSteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The seed is kept so that Reset can restart the generator from the same point.
TSimState::TSimState(uint64_t aSeed) : FSeed(aSeed), FRng(aSeed) {}

// Empties every collection and restarts all id counters at 1. It marks the state dirty, so callers
// that save on dirty will write the empty state.
void TSimState::Reset() {
  FAccounts.clear();
  FShops.clear();
  FOrders.clear();
  FRefunds.clear();
  FOrderChanges.clear();
  FRefundChanges.clear();
  FDishes.clear();
  FDaySeq.clear();
  FActions.clear();
  FActionSeq = 0;
  FNextOrderNo = 1;
  FNextPicNo = 1;
  FNextDishNo = 1;
  FRng.seed(FSeed);
  FDirty = true;
}

// --- accounts and shops ---

TSimResult TSimState::PutAccount(const TSimAccount& aAccount) {
  if (aAccount.wmid.empty()) return TSimResult::Err("账号不能为空");
  if (aAccount.wmid.find('_') != std::string::npos) return TSimResult::Err("账号不能包含下划线");
  // An existing account is replaced whole except for its change counter, which keeps the larger
  // value. For example, stored 7 and incoming 3 keeps 7, so change numbers never go back below
  // cursors that clients already hold.
  if (TSimAccount* a = FindAccount(aAccount.wmid)) {
    int64_t change = a->change;
    *a = aAccount;
    a->change = std::max(change, aAccount.change);
  } else {
    FAccounts.push_back(aAccount);
  }
  FDirty = true;
  return TSimResult::Ok();
}

TSimAccount* TSimState::FindAccount(const std::string& aWmid) {
  for (auto& a : FAccounts)
    if (a.wmid == aWmid) return &a;
  return nullptr;
}

// Requires an existing account, a branch number and platId 1 or 2; any blank generated fields are
// filled before the shop is stored.
TSimResult TSimState::PutShop(const TSimShop& aShop) {
  if (!FindAccount(aShop.wmid)) return TSimResult::Err("账号不存在");
  if (aShop.branch_no.empty()) return TSimResult::Err("门店编号不能为空");
  if (aShop.platId != 1 && aShop.platId != 2) return TSimResult::Err("平台不支持");
  TSimShop s = aShop;
  TSimDataMaker maker(FRng);
  // Draws from the shared generator advance it, so the fields generated later depend on which
  // fields were left blank.
  if (s.poiId.empty())
    s.poiId =
        std::to_string(aShop.platId == 1 ? 6000000 + maker.Between(1, 999999) : 160000000 + maker.Between(1, 9999999));
  // poiName falls back to ePoiName and then to a generated name; ePoiName then copies poiName, so
  // both end up non-empty.
  if (s.poiName.empty()) s.poiName = s.ePoiName.empty() ? maker.ShopName() : s.ePoiName;
  if (s.ePoiName.empty()) s.ePoiName = s.poiName;
  if (s.appAuthToken.empty()) s.appAuthToken = "tk" + std::to_string(FRng());
  if (s.phone.empty()) s.phone = "021-" + std::to_string(maker.Between(50000000, 69999999));
  if (s.address.empty()) s.address = maker.Address();
  // A shop is identified by ePoiId plus platId, so one branch can exist once per platform and a
  // repeated put replaces it.
  if (TSimShop* old = FindShop(s.ePoiId(), s.platId))
    *old = s;
  else
    FShops.push_back(s);
  FDirty = true;
  return TSimResult::Ok();
}

// Linear search; the returned pointer is invalidated by any later push_back or erase on FShops.
TSimShop* TSimState::FindShop(const std::string& aEPoiId, int aPlatId) {
  for (auto& s : FShops)
    if (s.ePoiId() == aEPoiId && s.platId == aPlatId) return &s;
  return nullptr;
}

// aPlatId 0 means any platform.
std::vector<TSimShop*> TSimState::ShopsOf(const std::string& aWmid, int aPlatId) {
  std::vector<TSimShop*> out;
  for (auto& s : FShops)
    if (s.wmid == aWmid && (aPlatId == 0 || s.platId == aPlatId)) out.push_back(&s);
  return out;
}

std::vector<TSimShop*> TSimState::ShopsByEPoiId(const std::string& aEPoiId) {
  std::vector<TSimShop*> out;
  for (auto& s : FShops)
    if (s.ePoiId() == aEPoiId) out.push_back(&s);
  return out;
}

// Removes shops only; orders and refunds for that ePoiId stay in their maps and indexes.
bool TSimState::RemoveShop(const std::string& aEPoiId, int aPlatId) {
  auto it = std::remove_if(FShops.begin(), FShops.end(),
                           [&](const TSimShop& s) { return s.ePoiId() == aEPoiId && s.platId == aPlatId; });
  bool removed = it != FShops.end();
  FShops.erase(it, FShops.end());
  FDirty = FDirty || removed;
  return removed;
}

// --- change numbers ---

int64_t TSimState::NextChange(const std::string& aWmid) {
  // Unknown accounts give 0 and no counter moves; otherwise the counter is incremented and
  // returned, so numbers start at 1.
  TSimAccount* a = FindAccount(aWmid);
  if (!a) return 0;
  return ++a->change;
}

// Moves the order to the end of its account's change index. For example, an order at change 5 on
// an account whose counter is 9 loses index entry 5 and gains 10. The same number goes into
// "change_value" and "utime" is refreshed, so each order appears in the index exactly once, at its
// latest change.
void TSimState::Touch(TSimOrder& aOrder) {
  auto& index = FOrderChanges[aOrder.wmid];
  if (aOrder.change > 0) index.erase(aOrder.change);
  aOrder.change = NextChange(aOrder.wmid);
  aOrder.data["change_value"] = aOrder.change;
  aOrder.data["utime"] = SimNow();
  index[aOrder.change] = aOrder.data["orderId"].get<std::string>();
  // Any raw text replacement applies to one change only; callers that want raw text set it after
  // Touch.
  aOrder.raw.clear();
  FDirty = true;
}

// Same bookkeeping as the order overload, but in the refund index. An order and its refund draw
// from one account counter, so their change numbers interleave.
void TSimState::Touch(TSimRefund& aRefund) {
  auto& index = FRefundChanges[aRefund.wmid];
  if (aRefund.change > 0) index.erase(aRefund.change);
  aRefund.change = NextChange(aRefund.wmid);
  aRefund.data["change_value"] = aRefund.change;
  aRefund.data["utime"] = SimNow();
  index[aRefund.change] = aRefund.data["orderId"].get<std::string>();
  aRefund.raw.clear();
  FDirty = true;
}

std::string TSimState::NewOrderId() {
  // 17 digits, like the platforms' ids; still an exact integer in a double.
  for (;;) {
    // Ids start at 27000000000000001; the loop skips numbers already used by orders that were
    // created with an explicit "orderId" or loaded from a file.
    std::string id = std::to_string(27000000000000000LL + FNextOrderNo++);
    if (!FOrders.count(id)) return id;
  }
}

// Picture and dish counters are saved with the state, so ids keep increasing across a save and
// load.
std::string TSimState::NewPictureId() {
  return "img" + std::to_string(FNextPicNo++);
}
std::string TSimState::NewDishId() {
  return std::to_string(80000000 + FNextDishNo++);
}

// --- orders ---

TSimResult TSimState::CreateOrder(const json& aSpec, json& aOut) {
  // Builds a complete order JSON from a partial spec. It stores the order, gives it its first
  // change number and copies the result into aOut.
  if (!aSpec.is_object()) return TSimResult::Err("订单数据必须是JSON对象");
  std::string ePoiId = StrField(aSpec, "ePoiId");
  // Without "ePoiId", the id is built as wmid + "_" + branch_no, the same shape WmidOf splits.
  if (ePoiId.empty() && aSpec.contains("wmid") && aSpec.contains("branch_no"))
    ePoiId = StrField(aSpec, "wmid") + "_" + StrField(aSpec, "branch_no");
  // "takeaway_type" picks the platform and defaults to 1; the shop must exist for that platform.
  int platId = IntField(aSpec, "takeaway_type", 1);
  TSimShop* shop = FindShop(ePoiId, platId);
  if (!shop) return TSimResult::Err("门店不存在：" + ePoiId + "（平台" + std::to_string(platId) + "）");
  std::string orderId = StrField(aSpec, "orderId");
  if (orderId.empty()) {
    orderId = NewOrderId();
  } else if (FOrders.count(orderId)) {
    return TSimResult::Err("订单号已存在：" + orderId);
  }

  TSimDataMaker maker(FRng);
  json lines = json::array();
  auto specLines = aSpec.find("lines");
  // Explicit lines are numbered by order_sort from 1, and a non-object entry still yields a
  // generated line. Otherwise "line_count", or a random count from 1 to 4, is used, with negative
  // counts treated as 0.
  if (specLines != aSpec.end() && specLines->is_array() && !specLines->empty()) {
    int sort = 1;
    for (const auto& l : *specLines) lines.push_back(maker.Line(orderId, sort++, l.is_object() ? l : json::object()));
  } else {
    int count = IntField(aSpec, "line_count", maker.Between(1, 4));
    lines = maker.Lines(orderId, std::max(count, 0));
  }
  double goods = 0;
  // Goods cost counts each line as price times quantity plus box_num times box_price.
  for (const auto& l : lines)
    goods += l["price"].get<double>() * IntOf(l["quantity"], 1) + IntOf(l["box_num"], 0) * l["box_price"].get<double>();
  goods = Round2(goods);
  double shipping = shop->shippingFee;
  double discount = goods >= 40 ? 5.0 : 0.0;
  double total = Round2(goods + shipping - discount);

  int64_t now = SimNow();
  // Adding 28800 seconds (8 hours) before dividing by a day makes the day number roll over at
  // 16:00 UTC. The key has no platform, so both platforms of one branch share one daily sequence
  // 1, 2, 3, ...
  std::string dayKey = ePoiId + "#" + std::to_string((now + 28800) / 86400);
  int daySeq = ++FDaySeq[dayKey];
  std::string remark = maker.Remark();
  // Whether an invoice is requested depends only on whether the generated remark contains this
  // substring.
  bool invoice = remark.find("发票") != std::string::npos;

  json o;
  o["wmid"] = shop->wmid;
  o["takeaway_type"] = std::to_string(platId);
  o["ePoiId"] = ePoiId;
  o["orderId"] = orderId;
  o["orderIdView"] = orderId;
  o["order_type"] = "1";
  o["daySeq"] = daySeq;
  o["payType"] = 2;
  o["status"] = 2;
  o["original_id"] = "";
  o["refundType"] = 0;
  o["back_memo"] = "";
  o["isCompleted"] = 0;
  o["dinnersNumber"] = maker.Between(1, 4);
  o["caution"] = remark;
  o["orderSendTime"] = now;
  o["orderConfirmTime"] = 0;
  o["orderCancelTime"] = 0;
  o["orderCompletedTime"] = 0;
  o["originalPrice"] = Round2(goods + shipping);
  o["total"] = total;
  // With the example total 47 this is Round2(38.54) = 38.54.
  o["real_total_price"] = Round2(total * 0.82);
  o["refund_price"] = 0;
  o["shippingFee"] = shipping;
  o["shipperPhone"] = shop->phone;
  o["poiName"] = shop->poiName;
  o["poiPhone"] = shop->phone;
  o["poiAddress"] = shop->address;
  o["isFavorites"] = maker.Chance() < 0.3 ? 1 : 0;
  o["isPoiFirstOrder"] = maker.Chance() < 0.2 ? 1 : 0;
  o["cityId"] = std::to_string(310100 + maker.Between(0, 20) * 100);
  o["latitude"] = Round2(31.2 + maker.Chance() * 0.3);
  o["longitude"] = Round2(121.4 + maker.Chance() * 0.3);
  o["recipientName"] = maker.PersonName();
  o["recipientPhone"] = maker.Phone();
  o["recipientAddress"] = maker.Address();
  o["isThirdShipping"] = 0;
  o["logisticsCode"] = platId == 1 ? "1001" : "2001";
  o["logisticsStatus"] = "0";
  o["deliveryTime"] = now + 45 * 60;
  o["logisticsConfirmTime"] = 0;
  o["logisticsFetchTime"] = 0;
  o["logisticsSendTime"] = now;
  o["logisticsCompletedTime"] = 0;
  o["logisticsId"] = platId == 1 ? 101 : 201;
  o["logisticsName"] = platId == 1 ? "美团专送" : "蜂鸟专送";
  o["logisticsDispatcherName"] = "";
  o["logisticsDispatcherMobile"] = "";
  o["hasInvoiced"] = invoice ? 1 : 0;
  o["invoiceTitle"] = invoice ? "某某科技有限公司" : "";
  o["change_value"] = 0;
  o["ctime"] = now;
  o["utime"] = now;
  o["posOrderDetailList"] = lines;
  // Spec values override only keys that already exist in the order and are not protected; unknown
  // keys are ignored. The override runs after the totals are computed, so overriding "total" does
  // not touch the lines.
  for (auto it = aSpec.begin(); it != aSpec.end(); ++it)
    if (o.contains(it.key()) && !IsProtectedKey(it.key())) o[it.key()] = it.value();

  TSimOrder order;
  order.data = std::move(o);
  order.wmid = shop->wmid;
  order.ePoiId = ePoiId;
  order.platId = platId;
  // Touch runs on the stored copy because it writes the change index and account counter; running
  // it on the local would leave the map entry with change 0.
  auto& stored = FOrders[orderId] = std::move(order);
  Touch(stored);
  aOut = stored.data;
  return TSimResult::Ok();
}

TSimOrder* TSimState::FindOrder(const std::string& aOrderId) {
  auto it = FOrders.find(aOrderId);
  return it == FOrders.end() ? nullptr : &it->second;
}

TSimRefund* TSimState::FindRefund(const std::string& aOrderId) {
  auto it = FRefunds.find(aOrderId);
  return it == FRefunds.end() ? nullptr : &it->second;
}

// --- client decisions ---

TSimResult TSimState::Confirm(TSimOrder& o) {
  // Only statuses 1-3 move to 4. Status 4 returns Ok without a new change, so a repeated accept
  // causes no extra pull.
  switch (Status(o)) {
    case 1:
    case 2:
    case 3:
      o.data["status"] = 4;
      o.data["orderConfirmTime"] = SimNow();
      Touch(o);
      return TSimResult::Ok();
    case 4:
      return TSimResult::Ok();  // already accepted: nothing changes
    case 9:
      return TSimResult::Err("订单已取消，不能接单");
    default:
      return TSimResult::Err("订单已配送或已完成，不能接单");
  }
}

// An order that is already cancelled returns Ok untouched; only completed orders (8) refuse. Any
// other status, including 6, becomes 9.
TSimResult TSimState::Cancel(TSimOrder& o, const std::string& aReason, const std::string& aReasonCode) {
  int s = Status(o);
  if (s == 9) return TSimResult::Ok();
  if (s == 8) return TSimResult::Err("订单已完成，不能取消");
  o.data["status"] = 9;
  o.data["order_type"] = "2";
  o.data["orderCancelTime"] = SimNow();
  // A memo already set, for example a refund reason, is kept rather than overwritten by aReason.
  if (StrField(o.data, "back_memo").empty()) o.data["back_memo"] = aReason;
  Touch(o);
  return TSimResult::Ok();
}

TSimResult TSimState::Delivering(TSimOrder& o, const std::string& aCourier, const std::string& aPhone) {
  // Delivery starts only from status 4, moving it to 6 with logistics status "20"; repeating on 6
  // is a no-op.
  switch (Status(o)) {
    case 4:
      o.data["status"] = 6;
      o.data["logisticsStatus"] = "20";
      o.data["logisticsFetchTime"] = SimNow();
      o.data["logisticsDispatcherName"] = aCourier;
      o.data["logisticsDispatcherMobile"] = aPhone;
      Touch(o);
      return TSimResult::Ok();
    case 6:
      return TSimResult::Ok();
    case 9:
      return TSimResult::Err("订单已取消，不能配送");
    case 8:
      return TSimResult::Err("订单已完成，不能配送");
    default:
      return TSimResult::Err("订单未接单，不能配送");
  }
}

TSimResult TSimState::Served(TSimOrder& o) {
  // Accepted or delivering orders become 8, and both completion timestamps get the same second.
  switch (Status(o)) {
    case 4:
    case 6: {
      int64_t now = SimNow();
      o.data["status"] = 8;
      o.data["logisticsStatus"] = "40";
      o.data["logisticsCompletedTime"] = now;
      o.data["orderCompletedTime"] = now;
      Touch(o);
      return TSimResult::Ok();
    }
    case 8:
      return TSimResult::Ok();
    case 9:
      return TSimResult::Err("订单已取消，不能送达");
    default:
      return TSimResult::Err("订单未接单，不能送达");
  }
}

TSimResult TSimState::Completed(TSimOrder& o) {
  // Completion is a separate flag: cancelled orders keep status 9 but are flagged, and other
  // accepted statuses are forced to 8. An existing completion time is kept.
  if (IntField(o.data, "isCompleted", 0) == 1) return TSimResult::Ok();
  int s = Status(o);
  if (s == 1 || s == 2 || s == 3) return TSimResult::Err("订单未接单，不能完成");
  if (s != 9) {
    o.data["status"] = 8;
    if (IntField(o.data, "orderCompletedTime", 0) == 0) o.data["orderCompletedTime"] = SimNow();
  }
  o.data["isCompleted"] = 1;
  Touch(o);
  return TSimResult::Ok();
}

TSimResult TSimState::AgreeRefund(TSimOrder& o) {
  if (RefundType(o) != 1) return TSimResult::Err("该订单没有待处理的退款申请");
  TSimRefund* r = FindRefund(StrField(o.data, "orderId"));
  // With no refund record the whole order total is refunded as a full refund; otherwise the
  // record's order_type "2" decides full versus partial, and its "total" is the amount.
  bool full = !r || StrField(r->data, "order_type") == "2";
  double amount = r ? NumField(r->data, "total", 0) : NumField(o.data, "total", 0);
  o.data["refundType"] = 2;
  o.data["refund_price"] = amount;
  if (full) {
    o.data["status"] = 9;
    o.data["order_type"] = "2";
    o.data["orderCancelTime"] = SimNow();
  } else {
    o.data["order_type"] = "3";
  }
  // The order is touched before the refund, so the refund ends up with the higher change number.
  Touch(o);
  if (r) {
    r->data["refundType"] = 2;
    Touch(*r);
  }
  return TSimResult::Ok();
}

// Needs a pending request (refundType 1). A missing refund record is tolerated: only the order is
// marked 3.
TSimResult TSimState::RejectRefund(TSimOrder& o) {
  if (RefundType(o) != 1) return TSimResult::Err("该订单没有待处理的退款申请");
  o.data["refundType"] = 3;
  Touch(o);
  if (TSimRefund* r = FindRefund(StrField(o.data, "orderId"))) {
    r->data["refundType"] = 3;
    Touch(*r);
  }
  return TSimResult::Ok();
}

// --- platform and customer moves ---

TSimResult TSimState::ApplyEvent(const std::string& aOrderId, const std::string& aEvent, const json& aArgs) {
  // Applies one named event to an order. Every event that changes the order ends with a single
  // Touch, so all its field writes reach pullers as one change; errors return before Touch and
  // leave the change number unchanged.
  TSimOrder* po = FindOrder(aOrderId);
  if (!po) return TSimResult::Err("订单不存在：" + aOrderId);
  TSimOrder& o = *po;
  const json args = aArgs.is_object() ? aArgs : json::object();
  int64_t now = SimNow();
  int s = Status(o);
  TSimDataMaker maker(FRng);
  std::string raw;
  // Both raw events need a non-empty string "text" before any other checks run.
  if (aEvent == "raw" || aEvent == "refund_raw") {
    if (!args.contains("text") || !args["text"].is_string() || args["text"].get<std::string>().empty())
      return TSimResult::Err("缺少text");
    raw = args["text"].get<std::string>();
  }

  if (aEvent == "raw") {
    // The text replaces the order's JSON in the pulls of this change (set after the change below).
  } else if (aEvent == "refund_raw") {
    TSimRefund* r = FindRefund(aOrderId);
    if (!r) return TSimResult::Err("订单没有退款");
    // Touch clears raw, so the text is set afterwards and replaces the refund's JSON only for this
    // new change. The order itself is not touched.
    Touch(*r);
    r->raw = raw;
    return TSimResult::Ok();
  } else if (aEvent == "cancel") {
    // Rejects only an order that is already cancelled; completed orders can still be cancelled by
    // the platform.
    if (s == 9) return TSimResult::Err("订单已取消");
    o.data["status"] = 9;
    o.data["order_type"] = "2";
    o.data["orderCancelTime"] = now;
    o.data["back_memo"] = StrField(args, "reason", "用户取消订单");
  } else if (aEvent == "complete") {
    if (s == 9) return TSimResult::Err("订单已取消，不能完成");
    o.data["status"] = 8;
    o.data["orderCompletedTime"] = now;
    o.data["logisticsStatus"] = "40";
    if (IntField(o.data, "logisticsCompletedTime", 0) == 0) o.data["logisticsCompletedTime"] = now;
  } else if (aEvent == "refund_request") {
    if (s == 9) return TSimResult::Err("订单已取消，不能申请退款");
    if (RefundType(o) == 1) return TSimResult::Err("订单已有退款申请");
    // A full refund is the default: only a "full" value that is present, non-null and neither true
    // nor 1 makes the request partial.
    bool full = !args.contains("full") || args["full"].is_null() || args["full"] == true || args["full"] == 1;
    std::string reason = StrField(args, "reason", "商品与描述不符");
    const json& orderLines = o.data["posOrderDetailList"];
    json lines = json::array();
    double total = 0;
    if (full) {
      total = NumField(o.data, "total", 0);
      for (const auto& l : orderLines) lines.push_back(l);
    } else {
      // Partial: the lines named in "lines" ({"app_food_code", "quantity"}), else the first line.
      json wanted = args.contains("lines") && args["lines"].is_array() ? args["lines"] : json::array();
      for (const auto& l : orderLines) {
        int qty = 0;
        if (wanted.empty()) {
          // With no "lines" given, only the first order line is taken, at its full quantity; every
          // later line gets 0 and is skipped.
          qty = lines.empty() ? IntOf(l["quantity"], 1) : 0;
        } else {
          // When several wanted entries share a food code, the last one's quantity wins.
          for (const auto& w : wanted)
            if (StrField(w, "app_food_code") == StrField(l, "app_food_code")) qty = IntField(w, "quantity", 1);
        }
        if (qty <= 0) continue;
        json rl = l;
        rl["quantity"] = qty;
        lines.push_back(rl);
        // Box cost is charged for the line's whole box_num even when fewer items are refunded.
        // Example: price 12, 2 of 3 items, 2 boxes at 1.0 gives 12 * 2 + 2 = 26.
        total += l["price"].get<double>() * qty + IntOf(l["box_num"], 0) * l["box_price"].get<double>();
      }
      if (lines.empty()) return TSimResult::Err("退款商品不存在");
      total = Round2(total);
    }
    json rlines = json::array();
    for (const auto& l : lines) {
      rlines.push_back(json{{"orderId", aOrderId},
                            {"order_sort", l["order_sort"]},
                            {"app_food_code", l["app_food_code"]},
                            {"food_name", l["food_name"]},
                            {"sku_id", l["sku_id"]},
                            {"quantity", l["quantity"]},
                            {"price", l["price"]},
                            {"unit", l["unit"]},
                            {"spec", l["spec"]},
                            {"box_num", l["box_num"]},
                            {"box_price", l["box_price"]}});
    }
    // operator[] creates the record when none exists; a null data marks it as new so that a
    // repeated request keeps the first "ctime".
    TSimRefund& r = FRefunds[aOrderId];
    bool fresh = r.data.is_null();
    r.wmid = o.wmid;
    r.ePoiId = o.ePoiId;
    r.platId = o.platId;
    json rd;
    rd["wmid"] = o.wmid;
    rd["takeaway_type"] = std::to_string(o.platId);
    rd["ePoiId"] = o.ePoiId;
    rd["order_type"] = full ? "2" : "3";
    rd["orderId"] = aOrderId;
    rd["total"] = total;
    rd["refundType"] = 1;
    rd["reason"] = reason;
    rd["original_id"] = aOrderId;
    rd["change_value"] = r.change;
    rd["ctime"] = fresh ? now : IntField(r.data, "ctime", static_cast<int>(now));
    rd["utime"] = now;
    rd["posRefundOrderDetailList"] = rlines;
    r.data = std::move(rd);
    // Touch overwrites the change_value written above with a fresh number and indexes the refund
    // before the order is touched at the end.
    Touch(r);
    o.data["refundType"] = 1;
    o.data["back_memo"] = reason;
  } else if (aEvent == "refund_cancel") {
    if (RefundType(o) != 1) return TSimResult::Err("订单没有退款申请");
    o.data["refundType"] = 4;
    if (TSimRefund* r = FindRefund(aOrderId)) {
      r->data["refundType"] = 4;
      Touch(*r);
    }
  } else if (aEvent == "rider_accept") {
    o.data["logisticsStatus"] = "10";
    o.data["logisticsConfirmTime"] = now;
    o.data["logisticsDispatcherName"] = StrField(args, "name", maker.RiderName());
    o.data["logisticsDispatcherMobile"] = StrField(args, "phone", maker.Phone());
  } else if (aEvent == "rider_pickup") {
    if (s == 9) return TSimResult::Err("订单已取消");
    o.data["logisticsStatus"] = "20";
    o.data["logisticsFetchTime"] = now;
    if (s == 4) o.data["status"] = 6;
  } else if (aEvent == "rider_delivered") {
    if (s == 9) return TSimResult::Err("订单已取消");
    o.data["logisticsStatus"] = "40";
    o.data["logisticsCompletedTime"] = now;
  } else if (aEvent == "rider_cancel") {
    o.data["logisticsStatus"] = "100";
  } else if (aEvent == "set") {
    // All keys are checked before any is written, so a rejected request leaves the order
    // unchanged.
    if (!args.contains("fields") || !args["fields"].is_object()) return TSimResult::Err("缺少fields");
    for (auto it = args["fields"].begin(); it != args["fields"].end(); ++it) {
      if (IsProtectedKey(it.key())) return TSimResult::Err("不能修改字段：" + it.key());
      if (!o.data.contains(it.key())) return TSimResult::Err("未知字段：" + it.key());
    }
    for (auto it = args["fields"].begin(); it != args["fields"].end(); ++it) o.data[it.key()] = it.value();
  } else {
    // Unknown events return before Touch, so the order gets no new change.
    return TSimResult::Err("未知的事件：" + aEvent);
  }
  Touch(o);
  // Assigned after Touch because Touch clears raw; for non-raw events this clears it too.
  o.raw = raw;
  return TSimResult::Ok();
}

// --- pulls ---

namespace {

// An empty or "0" takeaway type matches every platform.
bool PlatMatches(const std::string& aTakeawayType, int aPlatId) {
  return aTakeawayType.empty() || aTakeawayType == "0" || aTakeawayType == std::to_string(aPlatId);
}

// Records are taken by non-const reference because the first pull stamps firstServedMs on each
// record it returns.
template <typename TMap>
json PullFrom(const std::map<int64_t, std::string>& aIndex, TMap& aRecords, const std::string& aEPoiId,
              const std::string& aTakeawayType, int64_t aCursor, size_t aLimit, int64_t& aNewCursor) {
  json out = json::array();
  aNewCursor = aCursor;
  // Walks change numbers strictly above the cursor in ascending order, stopping after aLimit
  // matches.
  for (auto it = aIndex.upper_bound(aCursor); it != aIndex.end() && out.size() < aLimit; ++it) {
    auto rec = aRecords.find(it->second);
    // Index entries without a record, or for another shop or platform, are skipped and do not
    // count toward the limit.
    if (rec == aRecords.end()) continue;
    if (rec->second.ePoiId != aEPoiId || !PlatMatches(aTakeawayType, rec->second.platId)) continue;
    out.push_back(rec->second.data);
    if (rec->second.firstServedMs == 0) rec->second.firstServedMs = SimSteadyMs();
    // The cursor advances only to the last returned change. For example, from cursor 10 with
    // entries 11 (this shop), 12 (another shop) and 13 (this shop) and limit 1, only 11 is
    // returned and the new cursor is 11. When nothing matches, the cursor stays where it was.
    aNewCursor = it->first;
  }
  return out;
}

}  // namespace

json TSimState::PullOrders(const std::string& aEPoiId, const std::string& aTakeawayType, int64_t aCursor, size_t aLimit,
                           int64_t& aNewCursor) {
  // operator[] adds an empty index for an unknown account, so the result is simply an empty array.
  return PullFrom(FOrderChanges[WmidOf(aEPoiId)], FOrders, aEPoiId, aTakeawayType, aCursor, aLimit, aNewCursor);
}

json TSimState::PullRefunds(const std::string& aEPoiId, const std::string& aTakeawayType, int64_t aCursor,
                            size_t aLimit, int64_t& aNewCursor) {
  return PullFrom(FRefundChanges[WmidOf(aEPoiId)], FRefunds, aEPoiId, aTakeawayType, aCursor, aLimit, aNewCursor);
}

// Empty filters match everything; non-empty ones compare against the integer field printed as
// decimal text, so "04" never matches 4.
json TSimState::OrdersOf(const std::string& aEPoiId, const std::string& aStatus, const std::string& aRefundType,
                         const std::string& aIsCompleted) {
  json out = json::array();
  // Results come in ascending change order, that is, least recently changed first.
  for (const auto& [change, id] : FOrderChanges[WmidOf(aEPoiId)]) {
    const TSimOrder& o = FOrders.at(id);
    if (o.ePoiId != aEPoiId) continue;
    if (!aStatus.empty() && std::to_string(Status(o)) != aStatus) continue;
    if (!aRefundType.empty() && std::to_string(RefundType(o)) != aRefundType) continue;
    if (!aIsCompleted.empty() && std::to_string(IntField(o.data, "isCompleted", 0)) != aIsCompleted) continue;
    out.push_back(o.data);
  }
  return out;
}

// --- actions ---

TSimAction& TSimState::Record(const std::string& aAction, const json& aParam, const std::string& aRaw) {
  // Dropping from the front keeps the newest entries, and seq keeps counting, so gaps in seq show
  // trimmed entries.
  if (FActions.size() >= kMaxActions) FActions.erase(FActions.begin(), FActions.begin() + kMaxActions / 10);
  TSimAction a;
  a.seq = ++FActionSeq;
  a.time = SimNow();
  a.monoMs = SimSteadyMs();
  a.action = aAction;
  a.param = aParam;
  a.raw = aRaw;
  // Only object params supply an orderId for filtering in Actions.
  if (aParam.is_object()) a.orderId = StrField(aParam, "orderId");
  FActions.push_back(std::move(a));
  // The reference points into the vector and is valid only until the next Record or ClearActions.
  return FActions.back();
}

// Empty filters match everything; the fault, applied and ok fields are written as they are stored
// on each action.
json TSimState::Actions(const std::string& aAction, const std::string& aOrderId) const {
  json out = json::array();
  for (const auto& a : FActions) {
    if (!aAction.empty() && a.action != aAction) continue;
    if (!aOrderId.empty() && a.orderId != aOrderId) continue;
    out.push_back(json{{"seq", a.seq},
                       {"time", a.time},
                       {"mono_ms", a.monoMs},
                       {"action", a.action},
                       {"json", a.param},
                       {"raw", a.raw},
                       {"orderId", a.orderId},
                       {"fault", a.fault},
                       {"applied", a.applied},
                       {"ok", a.ok}});
  }
  return out;
}

// seq is not reset here, only by Reset, so numbering continues after a clear.
void TSimState::ClearActions() {
  FActions.clear();
}

// --- persistence ---

json TSimState::ToJson() const {
  // Change indexes are not written; FromJson rebuilds them from each record's stored change. Raw
  // text and firstServedMs are not saved either.
  json doc;
  doc["version"] = 1;
  doc["nextOrderNo"] = FNextOrderNo;
  doc["nextPicNo"] = FNextPicNo;
  doc["nextDishNo"] = FNextDishNo;
  doc["accounts"] = json::array();
  for (const auto& a : FAccounts) doc["accounts"].push_back(AccountToJson(a));
  doc["shops"] = json::array();
  for (const auto& s : FShops) doc["shops"].push_back(ShopToJson(s));
  doc["orders"] = json::array();
  for (const auto& [id, o] : FOrders)
    doc["orders"].push_back(
        json{{"wmid", o.wmid}, {"ePoiId", o.ePoiId}, {"platId", o.platId}, {"change", o.change}, {"data", o.data}});
  doc["refunds"] = json::array();
  for (const auto& [id, r] : FRefunds)
    doc["refunds"].push_back(
        json{{"wmid", r.wmid}, {"ePoiId", r.ePoiId}, {"platId", r.platId}, {"change", r.change}, {"data", r.data}});
  // Dishes are grouped under their map key; each dish also keeps its own platId.
  doc["dishes"] = json::object();
  for (const auto& [poi, list] : FDishes) {
    json arr = json::array();
    for (const auto& d : list)
      arr.push_back(json{{"dishId", d.dishId},
                         {"dishName", d.dishName},
                         {"eDishCode", d.eDishCode},
                         {"dishSkuId", d.dishSkuId},
                         {"price", d.price},
                         {"categoryNo", d.categoryNo},
                         {"unit", d.unit},
                         {"platId", d.platId},
                         {"pictureId", d.pictureId},
                         {"mappingSent", d.mappingSent}});
    doc["dishes"][poi] = arr;
  }
  doc["daySeq"] = json::object();
  for (const auto& [k, v] : FDaySeq) doc["daySeq"][k] = v;
  return doc;
}

bool TSimState::FromJson(const json& aDoc, std::string& aErro) {
  try {
    if (!aDoc.is_object()) throw std::runtime_error("状态文件不是JSON对象");
    // Reset runs first, so a load replaces the state entirely and reseeds the generator. The catch
    // resets again, leaving an empty state rather than a partial one on any error.
    Reset();
    FNextOrderNo = aDoc.value("nextOrderNo", static_cast<int64_t>(1));
    FNextPicNo = aDoc.value("nextPicNo", static_cast<int64_t>(1));
    FNextDishNo = aDoc.value("nextDishNo", static_cast<int64_t>(1));
    for (const auto& j : aDoc.value("accounts", json::array())) {
      TSimAccount a;
      a.wmid = StrField(j, "wmid");
      a.password = StrField(j, "password");
      a.verid = IntField(j, "verid", 2);
      a.softid = StrField(j, "softid");
      a.status = IntField(j, "status", 1);
      a.change = j.value("change", static_cast<int64_t>(0));
      a.elemeTokenExpired = j.value("eleme_token_expired", false);
      a.elemeRefreshOk = j.value("eleme_refresh_ok", true);
      a.dishUploadError = StrField(j, "dish_upload_error");
      FAccounts.push_back(a);
    }
    for (const auto& j : aDoc.value("shops", json::array())) FShops.push_back(ShopFromJson(j));
    for (const auto& j : aDoc.value("orders", json::array())) {
      TSimOrder o;
      o.wmid = StrField(j, "wmid");
      o.ePoiId = StrField(j, "ePoiId");
      o.platId = IntField(j, "platId", 1);
      o.change = j.value("change", static_cast<int64_t>(0));
      // at() throws when "data" is missing, which fails the whole load.
      o.data = j.at("data");
      std::string id = StrField(o.data, "orderId");
      // The index entry comes from the saved change number, so records reappear in the same pull
      // order as before the save.
      FOrderChanges[o.wmid][o.change] = id;
      FOrders[id] = std::move(o);
    }
    for (const auto& j : aDoc.value("refunds", json::array())) {
      TSimRefund r;
      r.wmid = StrField(j, "wmid");
      r.ePoiId = StrField(j, "ePoiId");
      r.platId = IntField(j, "platId", 1);
      r.change = j.value("change", static_cast<int64_t>(0));
      r.data = j.at("data");
      std::string id = StrField(r.data, "orderId");
      FRefundChanges[r.wmid][r.change] = id;
      FRefunds[id] = std::move(r);
    }
    if (aDoc.contains("dishes") && aDoc["dishes"].is_object())
      for (auto it = aDoc["dishes"].begin(); it != aDoc["dishes"].end(); ++it)
        for (const auto& j : it.value()) {
          TSimDish d;
          d.dishId = StrField(j, "dishId");
          d.dishName = StrField(j, "dishName");
          d.eDishCode = StrField(j, "eDishCode");
          d.dishSkuId = StrField(j, "dishSkuId");
          d.price = NumField(j, "price", 0);
          d.categoryNo = StrField(j, "categoryNo");
          d.unit = StrField(j, "unit");
          // platId is read as a number and truncated to int.
          d.platId = static_cast<int>(NumField(j, "platId", 1));
          d.pictureId = StrField(j, "pictureId");
          d.mappingSent = j.value("mappingSent", false);
          FDishes[it.key()].push_back(d);
        }
    if (aDoc.contains("daySeq") && aDoc["daySeq"].is_object())
      for (auto it = aDoc["daySeq"].begin(); it != aDoc["daySeq"].end(); ++it) FDaySeq[it.key()] = it.value();
    // Set after Reset, which marks the state dirty, so a freshly loaded state is not written back
    // until something changes.
    FDirty = false;
    return true;
  } catch (const std::exception& e) {
    aErro = std::string("读取状态失败：") + e.what();
    // Reset leaves FDirty true, so after a failed load the empty state counts as changed.
    Reset();
    return false;
  }
}

}  // namespace nv::sim
