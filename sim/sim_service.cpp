/*
 * Emulates the cloud service endpoint: one POST route reads the form fields "json", which is
 * base64 JSON, and "action". HandleServiceRequest decodes the parameters, records the call, draws
 * a fault and dispatches through the kRoutes table to a Do handler, which answers with the
 * envelope built by ServiceAnswer. The whole of the handling runs under the state's mutex, so
 * handlers read and change the state and the fault settings directly. Fault draws can replace the
 * answer, repeat older pull records, delay the answer or cut its body.
 */
#include "sim/sim_service.h"

#include <httplib.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

#include "sim/sim_server.h"

namespace nv::sim {

namespace {

using THandler = TSimServiceAnswer (*)(TSimContext&, const json&, bool);

// Text is returned as it is and integers as decimal text; any other value gives its JSON text, so
// true gives "true" and 1.5 gives "1.5". A missing member or null gives "".
std::string Str(const json& aObj, const char* aKey) {
  if (!aObj.is_object()) return "";
  auto it = aObj.find(aKey);
  if (it == aObj.end() || it->is_null()) return "";
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_unsigned()) return std::to_string(it->get<uint64_t>());
  if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
  return it->dump();
}

TSimServiceAnswer Answer(bool aOk, const std::string& aMsg, const json& aResult = nullptr,
                         const std::string& aCode = "") {
  TSimServiceAnswer a;
  a.Body = ServiceAnswer(aOk, aMsg, aResult, aCode);
  return a;
}

TSimServiceAnswer Fail(const std::string& aMsg) {
  return Answer(false, aMsg);
}

// The search resumes after the inserted text, so it is never matched again: replacing `"` with
// `\"` turns `"a"` into `\"a\"` and then stops.
std::string ReplaceAllText(std::string aText, const std::string& aFrom, const std::string& aTo) {
  for (size_t p = aText.find(aFrom); p != std::string::npos; p = aText.find(aFrom, p + aTo.size()))
    aText.replace(p, aFrom.size(), aTo);
  return aText;
}

std::string WmidOf(const std::string& aEPoiId) {
  auto p = aEPoiId.find('_');
  // An ID without an underscore is treated as the account ID itself.
  return p == std::string::npos ? aEPoiId : aEPoiId.substr(0, p);
}

json ShopJson(const TSimShop& s, const TSimAccount* a) {
  json j;
  j["wmid"] = s.wmid;
  // The account's softid is used when the shop has none and the account is known.
  j["softId"] = s.softId.empty() && a ? a->softid : s.softId;
  j["branch_no"] = s.branch_no;
  j["ePoiName"] = s.ePoiName;
  j["appAuthToken"] = s.appAuthToken;
  j["buy_and_shine"] = s.buy_and_shine;
  j["take_away"] = s.take_away;
  j["poiId"] = s.poiId;
  j["poiName"] = s.poiName;
  j["isOpen"] = s.isOpen;
  j["isOnline"] = s.isOnline;
  j["openTime"] = s.openTime;
  j["shippingFee"] = s.shippingFee;
  return j;
}

bool ParseCursor(const json& aParam, int64_t& aOut) {
  auto it = aParam.find("changeValue");
  if (it == aParam.end()) return false;
  if (it->is_number_integer()) {
    aOut = it->get<int64_t>();
    // Negative integers are rejected.
    return aOut >= 0;
  }
  if (it->is_string()) {
    const std::string& s = it->get_ref<const std::string&>();
    // At most 18 digits always fit in int64_t, so std::stoll cannot overflow; an empty text, a
    // sign or a space fails.
    if (s.empty() || s.size() > 18) return false;
    for (char c : s)
      if (c < '0' || c > '9') return false;
    aOut = std::stoll(s);
    return true;
  }
  return false;
}

// The order addressed by "orderId" within the shop "ePoiId".
TSimOrder* OrderOf(TSimContext& c, const json& p, std::string& aErro) {
  std::string id = Str(p, "orderId");
  if (id.empty()) {
    aErro = "订单号不能为空";
    return nullptr;
  }
  TSimOrder* o = c.State.FindOrder(id);
  // An order of another shop gives the same "not found" error as an order that does not exist.
  if (!o || o->ePoiId != Str(p, "ePoiId")) {
    aErro = "订单不存在：" + id;
    return nullptr;
  }
  return o;
}

TSimServiceAnswer StatusOf(const TSimResult& r) {
  return r.ok ? Answer(true, "") : Fail(r.msg);
}

// --- account and shop ---

TSimServiceAnswer DoVerification(TSimContext& c, const json& p, bool) {
  TSimAccount* a = c.State.FindAccount(Str(p, "wmid"));
  if (!a) return Fail("账号不存在");
  std::string digest = SimMd5Hex(c.Options.PwdDigestPrefix + a->password + c.Options.PwdDigestSuffix);
  // The client must send the MD5 hex of the prefix, the stored password and the suffix; any other
  // value fails as a wrong account or password.
  if (Str(p, "register_pw") != digest) return Fail("账号或密码错误");
  json o;
  o["status"] = a->status;
  o["verid"] = a->verid;
  o["softid"] = a->softid;
  return Answer(true, "", o);
}

TSimServiceAnswer DoGetSysParameter(TSimContext& c, const json& p, bool) {
  std::string wmid = Str(p, "wmid");
  TSimAccount* a = c.State.FindAccount(wmid);
  if (!a) return Fail("账号不存在");
  std::string type = Str(p, "takeawayType");
  // "" and "0" mean all platforms, and so does any text that atoi reads as 0; "3" is rejected.
  int plat = (type.empty() || type == "0") ? 0 : std::atoi(type.c_str());
  if (plat != 0 && plat != 1 && plat != 2) return Fail("平台类型错误：" + type);
  if (plat == 2 && a->elemeTokenExpired) return Fail("饿了么授权token已过期，请刷新token");
  std::string ePoiId = Str(p, "ePoiId");
  json list = json::array();
  for (TSimShop* s : c.State.ShopsOf(wmid, plat))
    if (plat == 0 || ePoiId.empty() || s->ePoiId() == ePoiId) list.push_back(ShopJson(*s, a));
  return Answer(true, "", list);
}

TSimServiceAnswer DoOpenPoi(TSimContext& c, const json& p, bool) {
  int plat = std::atoi(Str(p, "takeawayType").c_str());
  TSimShop* s = c.State.FindShop(Str(p, "ePoiId"), plat);
  if (!s) return Fail("门店不存在");
  std::string open = Str(p, "isOpen");
  if (open != "0" && open != "1") return Fail("isOpen参数错误");
  // Open is stored as 1 and closed as 3, and the state is marked dirty only on an actual change.
  int v = open == "1" ? 1 : 3;
  if (s->isOpen != v) {
    s->isOpen = v;
    c.State.SetDirty(true);
  }
  return Answer(true, "");
}

TSimServiceAnswer DoSelHeart(TSimContext& c, const json& p, bool) {
  if (c.State.ShopsByEPoiId(Str(p, "ePoiId")).empty()) return Fail("门店不存在");
  return Answer(true, "");
}

TSimServiceAnswer DoQueryPoiInfo(TSimContext& c, const json& p, bool) {
  std::string ePoiId = Str(p, "ePoiId");
  TSimAccount* a = c.State.FindAccount(WmidOf(ePoiId));
  json list = json::array();
  for (TSimShop* s : c.State.ShopsByEPoiId(ePoiId)) list.push_back(ShopJson(*s, a));
  if (list.empty()) return Fail("门店不存在");
  return Answer(true, "", list);
}

// --- orders ---

TSimServiceAnswer Pull(TSimContext& c, const json& p, bool aRepeat, bool aRefunds) {
  std::string ePoiId = Str(p, "ePoiId");
  if (!c.State.FindAccount(WmidOf(ePoiId))) return Fail("账号不存在");
  int64_t cursor = 0;
  if (!ParseCursor(p, cursor)) return Fail("changeValue参数错误");
  if (aRepeat && cursor > 0) {
    // An answer from an older cursor: changes the client already has come again.
    cursor -= std::min<int64_t>(cursor, 1 + static_cast<int64_t>(c.State.Rng()() % 10));
  }
  int64_t next = cursor;
  std::string type = Str(p, "takeawayType");
  // At most 100 records come back, and next receives the cursor to send with the following pull.
  json list = aRefunds ? c.State.PullRefunds(ePoiId, type, cursor, 100, next)
                       : c.State.PullOrders(ePoiId, type, cursor, 100, next);
  // A repeated answer also lists its first record a second time at its end.
  if (aRepeat && list.is_array() && !list.empty()) list.push_back(list[0]);
  // A record given a raw text goes out as that text, which no JSON writer would make.
  bool anyRaw = false;
  std::string text = "[";
  for (const auto& e : list) {
    const std::string id = Str(e, "orderId");
    const std::string* raw = nullptr;
    if (aRefunds) {
      // A refund or order that has its own raw text is sent as that text instead of its JSON.
      if (TSimRefund* r = c.State.FindRefund(id); r && !r->raw.empty()) raw = &r->raw;
    } else if (TSimOrder* o = c.State.FindOrder(id); o && !o->raw.empty()) {
      raw = &o->raw;
    }
    anyRaw = anyRaw || raw;
    if (text.size() > 1) text += ',';
    text += raw ? *raw : e.dump(-1, ' ', false, json::error_handler_t::replace);
  }
  // Without raw records, the list goes out as the normal envelope.
  if (!anyRaw) return Answer(true, "", list, std::to_string(next));
  TSimServiceAnswer a = Answer(true, "", nullptr, std::to_string(next));
  const std::string slot = "\"oResult\":null";
  // The envelope is built with a null result and the hand-built array replaces that null; this
  // relies on ServiceAnswer dumping compactly, so the slot appears exactly as written.
  a.Body.replace(a.Body.find(slot), slot.size(), "\"oResult\":" + text + "]");
  return a;
}

TSimServiceAnswer DoGetOrderInfoByChg(TSimContext& c, const json& p, bool r) {
  return Pull(c, p, r, false);
}
TSimServiceAnswer DoGetRefundOrderByChg(TSimContext& c, const json& p, bool r) {
  return Pull(c, p, r, true);
}

TSimServiceAnswer DoGetOrderInfo(TSimContext& c, const json& p, bool) {
  std::string ePoiId = Str(p, "ePoiId");
  if (!c.State.FindAccount(WmidOf(ePoiId))) return Fail("账号不存在");
  return Answer(true, "", c.State.OrdersOf(ePoiId, Str(p, "statius"), Str(p, "refundType"), Str(p, "isCompleted")));
}

TSimServiceAnswer DoOrderQuery(TSimContext& c, const json& p, bool) {
  std::string erro;
  TSimOrder* o = OrderOf(c, p, erro);
  if (!o) return Fail(erro);
  // Even a single order is answered as an array of one.
  return Answer(true, "", json::array({o->data}));
}

json OrderStatusJson(const TSimOrder& o) {
  json j;
  j["orderId"] = o.data["orderId"];
  j["status"] = o.data["status"];
  j["refundType"] = o.data["refundType"];
  j["isCompleted"] = o.data["isCompleted"];
  j["logisticsStatus"] = o.data["logisticsStatus"];
  return j;
}

TSimServiceAnswer DoGetOrderStatus(TSimContext& c, const json& p, bool) {
  std::string erro;
  TSimOrder* o = OrderOf(c, p, erro);
  if (!o) return Fail(erro);
  return Answer(true, "", OrderStatusJson(*o));
}

TSimServiceAnswer DoOrderCompletedStatus(TSimContext& c, const json& p, bool) {
  std::string erro;
  TSimOrder* o = OrderOf(c, p, erro);
  if (!o) return Fail(erro);
  // Only "1" is accepted; any other value fails before the state is touched.
  if (Str(p, "isCompleted") != "1") return Fail("isCompleted参数错误");
  TSimResult r = c.State.Completed(*o);
  if (!r.ok) return Fail(r.msg);
  return Answer(true, "", OrderStatusJson(*o));
}

TSimServiceAnswer DoOrderConfirm(TSimContext& c, const json& p, bool) {
  std::string erro;
  TSimOrder* o = OrderOf(c, p, erro);
  // A state transition answers with an empty success, or with the state's message as a failure.
  return o ? StatusOf(c.State.Confirm(*o)) : Fail(erro);
}

TSimServiceAnswer DoOrderCancel(TSimContext& c, const json& p, bool) {
  std::string erro;
  TSimOrder* o = OrderOf(c, p, erro);
  return o ? StatusOf(c.State.Cancel(*o, Str(p, "reason"), Str(p, "reasonCode"))) : Fail(erro);
}

TSimServiceAnswer DoOrderDelivering(TSimContext& c, const json& p, bool) {
  std::string erro;
  TSimOrder* o = OrderOf(c, p, erro);
  return o ? StatusOf(c.State.Delivering(*o, Str(p, "courierName"), Str(p, "courierPhone"))) : Fail(erro);
}

TSimServiceAnswer DoOrderServed(TSimContext& c, const json& p, bool) {
  std::string erro;
  TSimOrder* o = OrderOf(c, p, erro);
  return o ? StatusOf(c.State.Served(*o)) : Fail(erro);
}

TSimServiceAnswer DoAgreeRefund(TSimContext& c, const json& p, bool) {
  std::string erro;
  TSimOrder* o = OrderOf(c, p, erro);
  return o ? StatusOf(c.State.AgreeRefund(*o)) : Fail(erro);
}

TSimServiceAnswer DoRejectRefund(TSimContext& c, const json& p, bool) {
  std::string erro;
  TSimOrder* o = OrderOf(c, p, erro);
  return o ? StatusOf(c.State.RejectRefund(*o)) : Fail(erro);
}

TSimServiceAnswer DoRefreshToken(TSimContext& c, const json& p, bool) {
  std::string ePoiId = Str(p, "ePoiId");
  TSimAccount* a = c.State.FindAccount(WmidOf(ePoiId));
  if (!a) return Fail("账号不存在");
  // A token refresh needs the shop to be bound on platform 2, and the account's elemeRefreshOk to
  // be set; on success the expiry flag is cleared and saved.
  if (!c.State.FindShop(ePoiId, 2)) return Fail("门店未绑定饿了么");
  if (!a->elemeRefreshOk) return Fail("饿了么授权已失效，请重新授权");
  a->elemeTokenExpired = false;
  c.State.SetDirty(true);
  return Answer(true, "");
}

// --- dishes ---

// The platform's dishes that can be mapped: Meituan's menu (platform 1).
TSimServiceAnswer DoQueryBaseList(TSimContext& c, const json& p, bool) {
  std::string ePoiId = Str(p, "ePoiId");
  if (c.State.ShopsByEPoiId(ePoiId).empty()) return Fail("门店不存在");
  json list = json::array();
  for (const auto& d : c.State.DishesOf(ePoiId)) {
    // Dishes of other platforms are left out of this list.
    if (d.platId != 1) continue;
    json j;
    j["dishId"] = d.dishId;
    j["dishName"] = d.dishName;
    j["eDishCode"] = d.eDishCode;
    j["waiMaiDishSkuBases"] = json::array({json{{"dishSkuId", d.dishSkuId}, {"price", d.price}}});
    list.push_back(j);
  }
  return Answer(true, "", list);
}

TSimServiceAnswer DoUploadImg(TSimContext& c, const json& p, bool) {
  if (c.State.ShopsByEPoiId(Str(p, "ePoiId")).empty()) return Fail("门店不存在");
  if (Str(p, "imageName").empty()) return Fail("图片名称不能为空");
  // Meituan sends the bytes in "file", Eleme the picture itself in "imageName".
  if (Str(p, "takeawayType") == "1" && (!p.contains("file") || !p["file"].is_array() || p["file"].empty()))
    return Fail("图片数据不能为空");
  // The answer's result is a new picture ID and not an object.
  return Answer(true, "", c.State.NewPictureId());
}

double Price(const json& aItem) {
  auto it = aItem.find("price");
  if (it == aItem.end()) return 0;
  if (it->is_number()) return it->get<double>();
  // atof stops at the first non-numeric character: "12.5x" gives 12.5 and "abc" gives 0.
  if (it->is_string()) return std::atof(it->get<std::string>().c_str());
  return 0;
}

// The rule of the sim's platforms for a dish they accept: a name and a price above 0.
std::string DishError(const TSimDish& d) {
  if (d.dishName.empty()) return "菜品名称不能为空";
  // Zero and negative prices are both rejected.
  if (d.price <= 0) return "菜品价格必须大于0";
  return "";
}

// Keeps the shop's menu of the platform: an item is found by its dish id (a mapped Meituan dish),
// else by its POS code; new codes become new dishes.
TSimServiceAnswer DoUploadDishes(TSimContext& c, const json& p, bool) {
  std::string ePoiId = Str(p, "ePoiId");
  if (c.State.ShopsByEPoiId(ePoiId).empty()) return Fail("门店不存在");
  // All three arrays must be present, even when empty.
  for (const char* k : {"itemList", "picList", "clsList"})
    if (!p.contains(k) || !p[k].is_array()) return Fail(std::string(k) + "参数错误");
  const int plat = std::atoi(Str(p, "takeawayType").c_str());
  auto& dishes = c.State.DishesOf(ePoiId);
  for (const auto& item : p["itemList"]) {
    std::string code = Str(item, "EDishCode");
    // The loop stops at the first item without a code, and the items before it stay applied.
    if (code.empty()) return Fail("菜品编码不能为空");
    std::string dishId = Str(item, "dishId");
    TSimDish* d = nullptr;
    for (auto& x : dishes)
      if (x.platId == plat && !dishId.empty() && x.dishId == dishId) d = &x;
    if (!d)
      for (auto& x : dishes)
        if (x.platId == plat && x.eDishCode == code) d = &x;
    if (!d) {
      dishes.push_back(TSimDish{});
      // The pointer is taken after push_back, so a reallocation of the vector cannot leave it
      // dangling.
      d = &dishes.back();
      d->platId = plat;
      d->dishId = dishId.empty() ? c.State.NewDishId() : dishId;
      d->dishSkuId = "sku" + d->dishId;
    }
    // A changed code clears mappingSent, so the mapping has to be uploaded again.
    if (d->eDishCode != code) d->mappingSent = false;
    d->eDishCode = code;
    // A Meituan dish is edited on Meituan: an upload without name or price only maps it.
    const bool mapOnly = plat == 1 && !dishId.empty() && (Str(item, "dishName").empty() || Price(item) <= 0);
    if (!mapOnly) {
      d->dishName = Str(item, "dishName");
      d->unit = Str(item, "unit");
      d->categoryNo = Str(item, "category_no");
      d->price = Price(item);
    }
  }
  // Every upload carries the whole menu: dishes of other platforms than Meituan that it no longer
  // lists are taken off. Meituan's dishes live on Meituan and stay.
  if (plat != 1) {
    std::set<std::string> listed;
    for (const auto& item : p["itemList"]) listed.insert(Str(item, "EDishCode"));
    // If the upload lists codes A and B, a dish with code C on the same platform is removed.
    std::erase_if(dishes, [&](const TSimDish& x) { return x.platId == plat && !listed.count(x.eDishCode); });
  }
  for (const auto& pic : p["picList"]) {
    for (auto& x : dishes)
      if (x.platId == plat && x.eDishCode == Str(pic, "EDishCode")) x.pictureId = Str(pic, "picture_id");
  }
  c.State.SetDirty(true);
  json o;
  // The answer only counts what was sent.
  o["items"] = p["itemList"].size();
  o["categories"] = p["clsList"].size();
  o["pictures"] = p["picList"].size();
  return Answer(true, "", o);
}

TSimServiceAnswer DoUploadDishMapping(TSimContext& c, const json& p, bool) {
  std::string ePoiId = Str(p, "ePoiId");
  if (c.State.ShopsByEPoiId(ePoiId).empty()) return Fail("门店不存在");
  json list = json::array();
  for (auto& d : c.State.DishesOf(ePoiId)) {
    // Every platform-1 dish that has a code goes into the answer and is marked as having its
    // mapping sent.
    if (d.platId != 1 || d.eDishCode.empty()) continue;
    d.mappingSent = true;
    list.push_back(json{{"eDishCode", d.eDishCode}, {"dishId", d.dishId}});
  }
  c.State.SetDirty(true);
  return Answer(true, "", list);
}

// Pushes the shop's menu of the platform onto the platform. Invalid dishes fail it: Meituan
// answers with its item-update text (the marker and an escaped error array), Eleme with a list.
TSimServiceAnswer DoUploadDishesToWm(TSimContext& c, const json& p, bool) {
  std::string ePoiId = Str(p, "ePoiId");
  TSimAccount* a = c.State.FindAccount(WmidOf(ePoiId));
  if (!a) return Fail("账号不存在");
  // An error set on the account is returned before any dish is checked.
  if (!a->dishUploadError.empty()) return Fail(a->dishUploadError);
  const int plat = std::atoi(Str(p, "takeawayType").c_str());
  json errors = json::array();
  for (const auto& d : c.State.DishesOf(ePoiId)) {
    if (d.platId != plat) continue;
    std::string e = DishError(d);
    if (!e.empty()) errors.push_back(json{{"app_food_code", d.eDishCode}, {"error_msg", e}});
  }
  if (!errors.empty()) {
    // Platform 1 answers with the error array as JSON text with every quote escaped, so
    // `[{"app_food_code":…` becomes `[{\"app_food_code\":…`.
    if (plat == 1) return Fail("商品更新,存在异常:" + ReplaceAllText(errors.dump(), "\"", "\\\""));
    std::string text;
    // Other platforms answer with one text per dish, code then message, joined by a separator.
    for (const auto& e : errors) text += (text.empty() ? "" : "；") + Str(e, "app_food_code") + Str(e, "error_msg");
    return Fail("商品上传失败：" + text);
  }
  return Answer(true, "", json::array());
}

struct TRoute {
  const char* action;
  THandler handler;
  // Only the two change-feed actions set this flag; it is passed to the fault draw.
  bool pull;
};

const TRoute kRoutes[] = {
    {"verification", DoVerification, false},
    {"getsysparameter", DoGetSysParameter, false},
    {"openpoi", DoOpenPoi, false},
    {"selheart", DoSelHeart, false},
    {"querypoiinfo", DoQueryPoiInfo, false},
    {"getorderinfobychg", DoGetOrderInfoByChg, true},
    {"getrefundorderbychg", DoGetRefundOrderByChg, true},
    {"getorderinfo", DoGetOrderInfo, false},
    {"orderquery", DoOrderQuery, false},
    {"getorderstatus", DoGetOrderStatus, false},
    {"ordercompletedstatus", DoOrderCompletedStatus, false},
    {"orderconfirm", DoOrderConfirm, false},
    {"ordercancel", DoOrderCancel, false},
    {"orderdelivering", DoOrderDelivering, false},
    {"orderserved", DoOrderServed, false},
    {"agreerefund", DoAgreeRefund, false},
    {"rejectrefund", DoRejectRefund, false},
    {"refreshtoken", DoRefreshToken, false},
    {"querybaselist", DoQueryBaseList, false},
    {"uploadimg", DoUploadImg, false},
    {"uploaddishes", DoUploadDishes, false},
    {"uploaddishmapping", DoUploadDishMapping, false},
    {"uploaddishestowm", DoUploadDishesToWm, false},
};

// The action must match exactly, including its case; an unknown action gives null.
const TRoute* FindRoute(const std::string& aAction) {
  for (const auto& r : kRoutes)
    if (aAction == r.action) return &r;
  return nullptr;
}

}  // namespace

std::string ServiceAnswer(bool aOk, const std::string& aErrMsg, const json& aResult, const std::string& aErrCode) {
  json a;
  a["bResult"] = aOk;
  a["errMsg"] = aErrMsg;
  a["oResult"] = aResult;
  a["sErrCode"] = aErrCode;
  // Invalid UTF-8 in any field is replaced rather than thrown on.
  return a.dump(-1, ' ', false, json::error_handler_t::replace);
}

TSimServiceAnswer HandleServiceRequest(TSimContext& aCtx, const std::string& aJsonBase64, const std::string& aAction) {
  // The lock also covers Faults, which the state's mutex guards.
  std::lock_guard<std::mutex> lock(aCtx.State.Mutex);
  const TRoute* route = FindRoute(aAction);
  // The fault is drawn before the parameters are read, and also for unknown actions, which draw as
  // non-pull.
  TSimFaultDraw draw = aCtx.Faults.Draw(route && route->pull);

  json param;  // stays null when the field cannot be read
  std::string decoded;
  // Parameters that fail to decode, or that are not a JSON object, leave param null and readable
  // false.
  bool readable = SimBase64Decode(aJsonBase64, decoded);
  if (readable) {
    param = json::parse(decoded, nullptr, false);
    readable = !param.is_discarded() && param.is_object();
    if (!readable) param = nullptr;
  }
  // What the sim keeps of a verification never holds the password digest.
  json recorded = param;
  std::string raw = decoded;
  if (recorded.is_object() && recorded.contains("register_pw")) {
    recorded["register_pw"] = "***";
    raw = recorded.dump(-1, ' ', false, json::error_handler_t::replace);
  }
  // An unreadable request is recorded as its raw base64, except for a verification, which is
  // recorded as empty because its text could hold the password digest.
  if (!readable) raw = aAction == "verification" ? std::string() : aJsonBase64;
  TSimAction& act = aCtx.State.Record(aAction, recorded, raw);
  act.fault = FaultName(draw.Kind);

  TSimServiceAnswer out;
  switch (draw.Kind) {
    case TSimFault::HttpError:
      // Faults that never reach a handler mark the call as not applied.
      act.applied = false;
      out.Status = 500;
      out.Body = "Internal Server Error";
      out.ContentType = "text/plain; charset=utf-8";
      break;
    case TSimFault::NotJson:
      act.applied = false;
      out.Body = "<html><head><title>服务器错误</title></head><body>服务器内部错误，请稍后再试</body></html>";
      out.ContentType = "text/html; charset=utf-8";
      break;
    case TSimFault::BResultFalse:
      act.applied = false;
      out = Answer(false, "服务器繁忙，请稍后再试");
      break;
    default:
      if (!readable) {
        out = Fail("参数格式错误");
      } else if (!route) {
        out = Fail("不支持的接口：" + aAction);
      } else {
        // The Repeat fault passes true as the third argument; only the two pull handlers use it.
        out = route->handler(aCtx, param, draw.Kind == TSimFault::Repeat);
      }
      out.Cut = draw.Kind == TSimFault::Cut;
      // Success is read from the body's prefix, which relies on bResult being the first key of the
      // dumped envelope.
      act.ok = out.Body.rfind("{\"bResult\":true", 0) == 0;
      break;
  }
  // A call counts as applied only when no fault stopped it and its answer was a success.
  act.applied = act.applied && act.ok;
  // The delay applies to every answer, faults included.
  out.SlowMs = draw.SlowMs;
  return out;
}

void RegisterServiceRoutes(httplib::Server& aServer, TSimContext& aCtx) {
  // The form is read here rather than by httplib, which refuses url-encoded bodies above 8 KiB with
  // 413: a menu upload carries every dish of the shop in its "json" field.
  aServer.Post("/NvService.ashx", [&aCtx](const httplib::Request& req, httplib::Response& res,
                                          const httplib::ContentReader& aReader) {
    // A form above 64 MiB makes the reader callback return false, which stops reading and answers
    // 413.
    constexpr size_t kMaxForm = 64u << 20;
    std::string text;
    const bool read = aReader([&text](const char* aData, size_t aLen) {
      text.append(aData, aLen);
      return text.size() <= kMaxForm;
    });
    if (!read) {
      res.status = 413;
      return;
    }
    httplib::Params form;
    httplib::detail::parse_query_text(text, form);
    auto param = [&](const char* aKey) {
      auto it = form.find(aKey);
      // A field of the form body is preferred; otherwise the request's own parameter of that name
      // is used.
      return it != form.end() ? it->second : req.get_param_value(aKey);
    };
    TSimServiceAnswer a = HandleServiceRequest(aCtx, param("json"), param("action"));
    // The sleep happens after HandleServiceRequest has returned, so the state lock is not held and
    // other requests go on.
    if (a.SlowMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(a.SlowMs));
    res.status = a.Status;
    if (!a.Cut) {
      res.set_content(a.Body, a.ContentType.c_str());
      return;
    }
    // Announce the whole length, send half of it and give up: the client sees the connection
    // closed in the middle of the body.
    auto body = std::make_shared<std::string>(std::move(a.Body));
    res.set_content_provider(body->size(), a.ContentType, [body](size_t aOffset, size_t, httplib::DataSink& aSink) {
      // Only the first call writes anything: with a body of 101 bytes, 50 are sent before false
      // ends the response.
      if (aOffset == 0) aSink.write(body->data(), body->size() / 2);
      return false;
    });
  });
}

// --- helpers ---

bool SimBase64Decode(const std::string& aText, std::string& aOut) {
  aOut.clear();
  // Only the standard alphabet is accepted, with padding and no line breaks; the empty text
  // decodes to nothing and succeeds.
  if (aText.size() % 4 != 0) return false;
  auto val = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  for (size_t i = 0; i < aText.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      char c = aText[i + k];
      // "=" is accepted only in the last group and only in its third or fourth place; any data
      // character after a "=" fails.
      if (c == '=' && i + 4 == aText.size() && k >= 2) {
        v[k] = 0;
        ++pad;
      } else {
        if (pad > 0) return false;
        v[k] = val(c);
        if (v[k] < 0) return false;
      }
    }
    uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    aOut += static_cast<char>((n >> 16) & 0xFF);
    // One padding character yields two bytes from the group and two yield one byte.
    if (pad < 2) aOut += static_cast<char>((n >> 8) & 0xFF);
    if (pad < 1) aOut += static_cast<char>(n & 0xFF);
  }
  return true;
}

std::string SimBase64Encode(const std::string& aBytes) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Each three bytes become four characters; a remainder of one byte gives two characters and
  // "==", and a remainder of two bytes gives three characters and "=", so 5 bytes give 8
  // characters.
  for (; i + 2 < aBytes.size(); i += 3) {
    uint32_t n = (uint8_t(aBytes[i]) << 16) | (uint8_t(aBytes[i + 1]) << 8) | uint8_t(aBytes[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  if (i + 1 == aBytes.size()) {
    uint32_t n = uint8_t(aBytes[i]) << 16;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += "==";
  } else if (i + 2 == aBytes.size()) {
    uint32_t n = (uint8_t(aBytes[i]) << 16) | (uint8_t(aBytes[i + 1]) << 8);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += '=';
  }
  return out;
}

std::string SimMd5Hex(const std::string& aText) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // MD5 fills 16 bytes, which the loop writes as 32 lowercase hex digits.
  EVP_Digest(aText.data(), aText.size(), md, &len, EVP_md5(), nullptr);
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < len; ++i) {
    out += kHex[md[i] >> 4];
    out += kHex[md[i] & 15];
  }
  return out;
}

}  // namespace nv::sim
