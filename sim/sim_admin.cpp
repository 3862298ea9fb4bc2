/*
 * Adds the /sim/ admin routes to the httplib server; every handler works on the TSimContext held
 * by aSim and its TSimState. Most handlers parse the body with Body before taking the state lock,
 * then hold st.Mutex while they read or change the state, the faults or the print service, and
 * answer through Reply or Error so each answer carries "ok". The lambdas capture ctx, st and aSim
 * by reference, so aSim must outlive the server. The generator routes and /sim/save call their
 * objects without the state lock, except the shop check in POST /sim/generator.
 */
#include "sim/sim_admin.h"

#include <httplib.h>

#include "sim/sim_json.h"
#include "sim/sim_server.h"

namespace nv::sim {

namespace {

// Adds "ok" only when the body lacks it, and derives it from the status: {"shops":[...]} with 200
// becomes {"ok":true,"shops":[...]}. The new object gets "ok" first and the other keys after it.
// The replace handler makes dump substitute invalid UTF-8 instead of throwing.
void Reply(httplib::Response& res, json aBody, int aStatus = 200) {
  if (!aBody.contains("ok")) {
    json b;
    b["ok"] = aStatus < 400;
    for (auto it = aBody.begin(); it != aBody.end(); ++it) b[it.key()] = it.value();
    aBody = std::move(b);
  }
  res.status = aStatus;
  res.set_content(aBody.dump(-1, ' ', false, json::error_handler_t::replace), "application/json; charset=utf-8");
}

// Passes "ok":false itself, so Reply keeps it whatever status is given; 400 unless the caller
// picks 404, 409 or 500.
void Error(httplib::Response& res, const std::string& aMsg, int aStatus = 400) {
  Reply(res, json{{"ok", false}, {"error", aMsg}}, aStatus);
}

// An empty body counts as an empty object, so a bare POST runs with every default. Parsing does
// not throw; bad JSON or a non-object, such as an array, is answered with 400 here and false is
// returned, and the caller must then return without writing res.
bool Body(const httplib::Request& req, httplib::Response& res, json& aOut) {
  if (req.body.empty()) {
    aOut = json::object();
    return true;
  }
  aOut = json::parse(req.body, nullptr, false);
  if (aOut.is_discarded() || !aOut.is_object()) {
    Error(res, "请求内容必须是JSON对象");
    return false;
  }
  return true;
}

// Missing or null gives aDef; a string is returned as it stands; any other value is dumped as JSON
// text, so {"wmid":123} reads as "123" and true reads as "true".
std::string Str(const json& j, const char* k, const std::string& aDef = "") {
  auto it = j.find(k);
  if (it == j.end() || it->is_null()) return aDef;
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

// Numbers count as true when non-zero. A string is true only for exactly "1" or "true"; any other
// string, such as "yes" or "TRUE", gives false rather than aDef. Arrays and objects fall back to
// aDef.
bool Bool(const json& j, const char* k, bool aDef) {
  auto it = j.find(k);
  if (it == j.end() || it->is_null()) return aDef;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  if (it->is_string()) return it->get<std::string>() == "1" || it->get<std::string>() == "true";
  return aDef;
}

// What the admin API shows of an account and a shop: what the state keeps, without the secrets.
json AccountJson(const TSimAccount& a) {
  // Starts from the full account JSON and drops only the password key.
  json j = AccountToJson(a);
  j.erase("password");
  return j;
}

// Drops the token and the contact keys, then adds ePoiId from s.ePoiId().
json ShopJson(const TSimShop& s) {
  json j = ShopToJson(s);
  for (const char* k : {"appAuthToken", "phone", "address"}) j.erase(k);
  j["ePoiId"] = s.ePoiId();
  return j;
}

}  // namespace

// ctx and st are bound once here and captured by reference in every handler below.
void RegisterAdminRoutes(httplib::Server& svr, TSimServer& aSim) {
  TSimContext& ctx = aSim.Context();
  TSimState& st = ctx.State;

  // The counts are read under the state lock so they come from one consistent state.
  svr.Get("/sim/health", [&](const httplib::Request&, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(st.Mutex);
    Reply(res, json{{"ok", true},
                    {"service", "o2o-sim"},
                    {"accounts", st.Accounts().size()},
                    {"shops", st.Shops().size()},
                    {"orders", st.OrderCount()}});
  });

  // The generator's rate is set to 0 before the state lock is taken; then, under the lock, the
  // state, the fault config, the recorded print requests and the update faults are all cleared.
  svr.Post("/sim/reset", [&](const httplib::Request&, httplib::Response& res) {
    ctx.Generator.SetRate(0);
    std::lock_guard<std::mutex> lock(st.Mutex);
    st.Reset();
    ctx.Faults.Clear();
    ctx.PrintService.Reset();
    ctx.Update.ClearFaults();
    Reply(res, json::object());
  });

  svr.Get("/sim/accounts", [&](const httplib::Request&, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(st.Mutex);
    json list = json::array();
    for (const auto& a : st.Accounts()) list.push_back(AccountJson(a));
    Reply(res, json{{"accounts", list}});
  });

  // Works as an upsert: an existing account with the same wmid is copied first, so each key the
  // body leaves out keeps its stored value; a new wmid starts from a default TSimAccount.
  svr.Post("/sim/accounts", [&](const httplib::Request& req, httplib::Response& res) {
    json b;
    if (!Body(req, res, b)) return;
    std::lock_guard<std::mutex> lock(st.Mutex);
    TSimAccount a;
    if (TSimAccount* old = st.FindAccount(Str(b, "wmid"))) a = *old;
    a.wmid = Str(b, "wmid");
    a.password = Str(b, "password", a.password);
    a.verid = IntField(b, "verid", a.verid);
    a.softid = Str(b, "softid", a.softid);
    a.status = IntField(b, "status", a.status);
    a.elemeTokenExpired = Bool(b, "eleme_token_expired", a.elemeTokenExpired);
    a.elemeRefreshOk = Bool(b, "eleme_refresh_ok", a.elemeRefreshOk);
    a.dishUploadError = Str(b, "dish_upload_error", a.dishUploadError);
    // PutAccount decides whether the account is accepted; its message becomes a 400 answer. On
    // success the stored account is looked up again, so the answer shows what the state kept.
    TSimResult r = st.PutAccount(a);
    if (!r.ok) return Error(res, r.msg);
    Reply(res, json{{"account", AccountJson(*st.FindAccount(a.wmid))}});
  });

  // An absent wmid parameter reads as empty and lists every shop.
  svr.Get("/sim/shops", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(st.Mutex);
    std::string wmid = req.get_param_value("wmid");
    json list = json::array();
    for (const auto& s : st.Shops())
      if (wmid.empty() || s.wmid == wmid) list.push_back(ShopJson(s));
    Reply(res, json{{"shops", list}});
  });

  svr.Post("/sim/shops", [&](const httplib::Request& req, httplib::Response& res) {
    json b;
    if (!Body(req, res, b)) return;
    std::lock_guard<std::mutex> lock(st.Mutex);
    // The whole shop is built from the body; the answer looks it up by its ePoiId and platId.
    const TSimShop s = ShopFromJson(b);
    TSimResult r = st.PutShop(s);
    if (!r.ok) return Error(res, r.msg);
    Reply(res, json{{"shop", ShopJson(*st.FindShop(s.ePoiId(), s.platId))}});
  });

  svr.Post("/sim/shops/remove", [&](const httplib::Request& req, httplib::Response& res) {
    json b;
    if (!Body(req, res, b)) return;
    std::lock_guard<std::mutex> lock(st.Mutex);
    // platId defaults to 1 when the body leaves it out; an unknown shop gives 404.
    if (!st.RemoveShop(Str(b, "ePoiId"), IntField(b, "platId", 1))) return Error(res, "门店不存在", 404);
    Reply(res, json::object());
  });

  svr.Post("/sim/orders", [&](const httplib::Request& req, httplib::Response& res) {
    json b;
    if (!Body(req, res, b)) return;
    std::lock_guard<std::mutex> lock(st.Mutex);
    json order;
    TSimResult r = st.CreateOrder(b, order);
    if (!r.ok) return Error(res, r.msg);
    Reply(res, json{{"order", order}});
  });

  // Absent query parameters reach OrdersOf as empty strings.
  svr.Get("/sim/orders", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(st.Mutex);
    Reply(res, json{{"orders", st.OrdersOf(req.get_param_value("ePoiId"), req.get_param_value("status"),
                                           req.get_param_value("refundType"), req.get_param_value("isCompleted"))}});
  });

  // The id is the path segment captured by ([^/]+) in req.matches[1]; "refund" is null when the
  // order has none.
  svr.Get(R"(/sim/orders/([^/]+))", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(st.Mutex);
    TSimOrder* o = st.FindOrder(req.matches[1]);
    if (!o) return Error(res, "订单不存在", 404);
    TSimRefund* r = st.FindRefund(req.matches[1]);
    Reply(res, json{{"order", o->data}, {"refund", r ? r->data : json(nullptr)}});
  });

  svr.Post(R"(/sim/orders/([^/]+)/event)", [&](const httplib::Request& req, httplib::Response& res) {
    json b;
    if (!Body(req, res, b)) return;
    std::lock_guard<std::mutex> lock(st.Mutex);
    std::string id = req.matches[1];
    TSimResult r = st.ApplyEvent(id, Str(b, "event"), b);
    // A refused event gives 409 when the order exists and 404 when it does not.
    if (!r.ok) return Error(res, r.msg, st.FindOrder(id) ? 409 : 404);
    Reply(res, json{{"order", st.FindOrder(id)->data}});
  });

  // A refund request is the refund_request event of the order named by "orderId"; on success both
  // the order and the refund it created are returned.
  svr.Post("/sim/refunds", [&](const httplib::Request& req, httplib::Response& res) {
    json b;
    if (!Body(req, res, b)) return;
    std::lock_guard<std::mutex> lock(st.Mutex);
    std::string id = Str(b, "orderId");
    TSimResult r = st.ApplyEvent(id, "refund_request", b);
    if (!r.ok) return Error(res, r.msg, st.FindOrder(id) ? 409 : 404);
    Reply(res, json{{"order", st.FindOrder(id)->data}, {"refund", st.FindRefund(id)->data}});
  });

  svr.Get("/sim/actions", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(st.Mutex);
    Reply(res, json{{"actions", st.Actions(req.get_param_value("action"), req.get_param_value("orderId"))}});
  });

  svr.Post("/sim/actions/clear", [&](const httplib::Request&, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(st.Mutex);
    st.ClearActions();
    Reply(res, json::object());
  });

  // The fault config is read and set under the state lock.
  svr.Get("/sim/faults", [&](const httplib::Request&, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(st.Mutex);
    Reply(res, json{{"faults", ctx.Faults.Get()}});
  });

  svr.Post("/sim/faults", [&](const httplib::Request& req, httplib::Response& res) {
    json b;
    if (!Body(req, res, b)) return;
    std::lock_guard<std::mutex> lock(st.Mutex);
    std::string erro;
    // An invalid config is answered with Set's message, and the previous config stays in force.
    if (!ctx.Faults.Set(b, erro)) return Error(res, erro);
    Reply(res, json{{"faults", ctx.Faults.Get()}});
  });

  // Read without the state lock.
  svr.Get("/sim/generator", [&](const httplib::Request&, httplib::Response& res) {
    Reply(res, json{{"orders_per_minute", ctx.Generator.Rate()},
                    {"ePoiId", ctx.Generator.Target()},
                    {"generated", ctx.Generator.Generated()}});
  });

  svr.Post("/sim/generator", [&](const httplib::Request& req, httplib::Response& res) {
    json b;
    if (!Body(req, res, b)) return;
    auto it = b.find("orders_per_minute");
    // The rate must be a number from 0 to 60000 orders per minute; 60000 means 1000 a second.
    if (it == b.end() || !it->is_number() || it->get<double>() < 0 || it->get<double>() > 60000)
      return Error(res, "orders_per_minute 必须是0到60000之间的数");
    std::string target = Str(b, "ePoiId");
    // A target is checked against the shops only when given; an empty ePoiId is passed through to
    // SetRate as it stands.
    if (!target.empty()) {
      std::lock_guard<std::mutex> lock(st.Mutex);
      if (st.ShopsByEPoiId(target).empty()) return Error(res, "门店不存在：" + target);
    }
    ctx.Generator.SetRate(it->get<double>(), target);
    Reply(res, json{{"orders_per_minute", ctx.Generator.Rate()}, {"ePoiId", ctx.Generator.Target()}});
  });

  svr.Post("/sim/preload", [&](const httplib::Request& req, httplib::Response& res) {
    json b;
    if (!Body(req, res, b)) return;
    // orders defaults to 0 so it must be given (1 to 1000000); lines defaults to 3 and may be 0 to
    // 200.
    int n = IntField(b, "orders", 0), k = IntField(b, "lines", 3);
    if (n <= 0 || n > 1000000) return Error(res, "orders 必须是1到1000000之间的整数");
    if (k < 0 || k > 200) return Error(res, "lines 必须是0到200之间的整数");
    std::lock_guard<std::mutex> lock(st.Mutex);
    json spec;
    spec["ePoiId"] = Str(b, "ePoiId");
    spec["takeaway_type"] = Str(b, "takeaway_type", "1");
    spec["line_count"] = k;
    // status reaches the spec only when the body has it.
    if (b.contains("status")) spec["status"] = IntField(b, "status", 2);
    json first, last;
    // Every order is created under one hold of the state lock. The first failure answers 400, and
    // the orders created before it stay in the state.
    for (int i = 0; i < n; ++i) {
      json order;
      TSimResult r = st.CreateOrder(spec, order);
      if (!r.ok) return Error(res, r.msg);
      if (i == 0) first = order["orderId"];
      last = order;
    }
    // first_order and last_order are the orderId of the first and last order created; last_change
    // is the last order's change_value.
    Reply(res, json{{"created", n},
                    {"first_order", first},
                    {"last_order", last["orderId"]},
                    {"last_change", last["change_value"]}});
  });

  svr.Get("/sim/dishes", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(st.Mutex);
    json list = json::array();
    for (const auto& d : st.DishesOf(req.get_param_value("ePoiId")))
      list.push_back(json{{"dishId", d.dishId},
                          {"dishName", d.dishName},
                          {"eDishCode", d.eDishCode},
                          {"dishSkuId", d.dishSkuId},
                          {"price", d.price},
                          {"unit", d.unit},
                          {"categoryNo", d.categoryNo}});
    Reply(res, json{{"dishes", list}});
  });

  // The shop must exist before the dishes array is checked. The dishes are appended to the shop's
  // list rather than replacing it.
  svr.Post("/sim/dishes", [&](const httplib::Request& req, httplib::Response& res) {
    json b;
    if (!Body(req, res, b)) return;
    std::lock_guard<std::mutex> lock(st.Mutex);
    std::string ePoiId = Str(b, "ePoiId");
    if (st.ShopsByEPoiId(ePoiId).empty()) return Error(res, "门店不存在：" + ePoiId);
    if (!b.contains("dishes") || !b["dishes"].is_array()) return Error(res, "缺少dishes数组");
    auto& dishes = st.DishesOf(ePoiId);
    for (const auto& j : b["dishes"]) {
      TSimDish d;
      d.dishId = Str(j, "dishId");
      // A dish without a dishId gets one from NewDishId, and its default sku becomes "sku" plus
      // that id.
      if (d.dishId.empty()) d.dishId = st.NewDishId();
      d.dishName = Str(j, "dishName");
      d.eDishCode = Str(j, "eDishCode");
      d.dishSkuId = Str(j, "dishSkuId", "sku" + d.dishId);
      // A missing or non-numeric price becomes 0.
      d.price = j.contains("price") && j["price"].is_number() ? j["price"].get<double>() : 0;
      d.unit = Str(j, "unit", "份");
      d.categoryNo = Str(j, "categoryNo");
      dishes.push_back(d);
    }
    // Marks the state changed; count is the shop's total number of dishes after the append.
    st.SetDirty(true);
    Reply(res, json{{"count", dishes.size()}});
  });

  svr.Post("/sim/save", [&](const httplib::Request&, httplib::Response& res) {
    std::string erro;
    // Saves without the state lock; a failure answers 500 with Save's message.
    if (!aSim.Save(erro)) return Error(res, erro, 500);
    Reply(res, json::object());
  });
}

std::string AdminApiHelp() {
  return R"(Admin API (JSON in, JSON out; every answer has "ok" and, on failure, "error"):
  GET  /sim/health                       service state
  POST /sim/reset                        empty the state, clear faults, stop the generator
  GET  /sim/accounts                     list accounts
  POST /sim/accounts                     {"wmid","password","verid","softid","status",
                                          "eleme_token_expired","eleme_refresh_ok","dish_upload_error"}
  GET  /sim/shops?wmid=                  list shops
  POST /sim/shops                        {"wmid","platId","branch_no","ePoiName","poiName","take_away",...}
  POST /sim/shops/remove                 {"ePoiId","platId"}
  POST /sim/orders                       {"ePoiId","takeaway_type","status","lines":[{"food_name",
                                          "quantity","price",...}],"line_count", any order key}
  GET  /sim/orders?ePoiId=&status=       list orders of a shop
  GET  /sim/orders/<id>                  one order and its refund
  POST /sim/orders/<id>/event            {"event":"cancel|complete|refund_request|refund_cancel|
                                          rider_accept|rider_pickup|rider_delivered|rider_cancel|set",...}
  POST /sim/refunds                      {"orderId","full","reason","lines"}: a refund request
  GET  /sim/actions?action=&orderId=     the service actions received, with their decoded JSON
  POST /sim/actions/clear
  GET|POST /sim/faults                   {"http_error","slow","slow_ms","cut","not_json",
                                          "bresult_false","repeat","seed"} (shares 0..1)
  GET|POST /sim/generator                {"orders_per_minute","ePoiId"}
  POST /sim/preload                      {"ePoiId","takeaway_type","orders":N,"lines":K,"status"}
  GET|POST /sim/dishes                   platform dishes of a shop
  POST /sim/save                         write the state file now
  GET  /sim/printer/requests             what the kitchen-print service was asked to print
  POST /sim/printer/reset                forget those requests
)";
}

}  // namespace nv::sim
