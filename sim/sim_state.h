// TSimState: everything the o2o-sim remembers: accounts, shops per platform, orders and refunds
// with their change numbers, platform dishes, and the list of service actions it received.
//
// Change numbers: one increasing counter per account. Every change to an order or a refund takes
// the next number, so a pull "changed after cursor c" is a walk over the account's change index.
//
// Not thread-safe by itself: callers hold Mutex (the server takes it around every request).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace nv::sim {

using json = nlohmann::ordered_json;

struct TSimAccount {
  std::string wmid;
  std::string password;  // the sim keeps the clear password; the wire carries only the digest
  int verid = 2;         // 1 cloud product, 2 offline product, 0 unknown
  std::string softid;    // enterprise id
  int status = 1;        // 1 or 2 may log in
  int64_t change = 0;    // the account's change counter
  bool elemeTokenExpired = false;
  bool elemeRefreshOk = true;
  std::string dishUploadError;  // when set, "uploaddishestowm" fails with this message
};

struct TSimShop {
  std::string wmid;
  int platId = 1;
  std::string branch_no;
  std::string ePoiName;
  std::string poiId;
  std::string poiName;
  std::string take_away = "1";
  std::string buy_and_shine = "0";
  int isOpen = 1;  // 1 delivering, 3 resting, 0 not online
  int isOnline = 1;
  std::string openTime = "09:00-22:00";
  int shippingFee = 5;
  std::string appAuthToken;
  std::string softId;
  std::string phone;
  std::string address;

  std::string ePoiId() const { return wmid + "_" + branch_no; }
};

// Accounts and shops as the state file keeps them (every field, the secrets too).
json AccountToJson(const TSimAccount& a);
json ShopToJson(const TSimShop& s);
// A shop from its JSON (missing members take the defaults of a new shop).
TSimShop ShopFromJson(const json& j);

// Milliseconds of a steady clock, for time differences within one run.
int64_t SimSteadyMs();

struct TSimOrder {
  json data;  // the order exactly as the service sends it
  // When set, the text pulls carry in place of data (event "raw": a text no JSON writer would
  // make, such as a lone surrogate escape); the next change of the order clears it. Not saved.
  std::string raw;
  std::string wmid;
  std::string ePoiId;
  int platId = 1;
  int64_t change = 0;
  int64_t firstServedMs = 0;  // SimSteadyMs() of the first pull answer that listed it (not saved)
};

struct TSimRefund {
  json data;        // the refund exactly as the service sends it
  std::string raw;  // as TSimOrder::raw (event "refund_raw")
  std::string wmid;
  std::string ePoiId;
  int platId = 1;
  int64_t change = 0;
  int64_t firstServedMs = 0;  // SimSteadyMs() of the first pull answer that listed it (not saved)
};

struct TSimDish {
  std::string dishId;
  std::string dishName;
  std::string eDishCode;
  std::string dishSkuId;
  double price = 0;
  std::string categoryNo;
  std::string unit;
  int platId = 1;            // the platform whose menu holds the dish
  std::string pictureId;     // the picture given with the last upload
  bool mappingSent = false;  // "uploaddishmapping" has confirmed its POS code
};

struct TSimAction {
  int64_t seq = 0;
  int64_t time = 0;    // Unix seconds
  int64_t monoMs = 0;  // SimSteadyMs() when it arrived (for latency figures)
  std::string action;
  json param;       // the decoded JSON parameter (null when it could not be decoded)
  std::string raw;  // the decoded parameter text as sent
  std::string orderId;
  std::string fault;  // the fault that answered it, empty for a normal answer
  bool applied = true;
  bool ok = false;  // the bResult of the answer
};

// The outcome of one operation: ok, or a Chinese message.
struct TSimResult {
  bool ok = true;
  std::string msg;
  static TSimResult Ok() { return {}; }
  static TSimResult Err(std::string aMsg) { return {false, std::move(aMsg)}; }
};

class TSimState {
 public:
  explicit TSimState(uint64_t aSeed = 20180101);

  std::mutex Mutex;

  void Reset();

  // --- accounts and shops ---
  TSimResult PutAccount(const TSimAccount& aAccount);
  TSimAccount* FindAccount(const std::string& aWmid);
  TSimResult PutShop(const TSimShop& aShop);
  TSimShop* FindShop(const std::string& aEPoiId, int aPlatId);
  std::vector<TSimShop*> ShopsOf(const std::string& aWmid, int aPlatId /*0 = all*/);
  std::vector<TSimShop*> ShopsByEPoiId(const std::string& aEPoiId);
  bool RemoveShop(const std::string& aEPoiId, int aPlatId);
  const std::vector<TSimAccount>& Accounts() const { return FAccounts; }
  const std::vector<TSimShop>& Shops() const { return FShops; }

  // --- orders ---
  // Creates an order from a partial description: "ePoiId" (required), "takeaway_type", "status",
  // "lines" ([{food_name, quantity, price, ...}]) and any order key as an override; what is missing
  // is filled with realistic data. aOut gets the order as sent.
  TSimResult CreateOrder(const json& aSpec, json& aOut);
  TSimOrder* FindOrder(const std::string& aOrderId);
  // Records a change of the order (new change number, "utime" now). Also used after direct edits.
  void Touch(TSimOrder& aOrder);
  void Touch(TSimRefund& aRefund);
  TSimRefund* FindRefund(const std::string& aOrderId);
  size_t OrderCount() const { return FOrders.size(); }

  // Platform and customer moves: "cancel", "complete", "refund_request" ({"full", "reason",
  // "lines"}), "refund_cancel", "rider_accept", "rider_pickup", "rider_delivered",
  // "rider_cancel", "set" ({"fields":{...}}); and a spoilt record: "raw" / "refund_raw"
  // ({"text"}) give the order / its refund a new change whose pulls carry the text as it stands.
  TSimResult ApplyEvent(const std::string& aOrderId, const std::string& aEvent, const json& aArgs);

  // Client decisions (the service actions).
  TSimResult Confirm(TSimOrder& aOrder);
  TSimResult Cancel(TSimOrder& aOrder, const std::string& aReason, const std::string& aReasonCode);
  TSimResult Delivering(TSimOrder& aOrder, const std::string& aCourier, const std::string& aPhone);
  TSimResult Served(TSimOrder& aOrder);
  TSimResult Completed(TSimOrder& aOrder);
  TSimResult AgreeRefund(TSimOrder& aOrder);
  TSimResult RejectRefund(TSimOrder& aOrder);

  // Orders (or refunds) of the shop changed after aCursor, platform filter "0"/"" = all, at most
  // aLimit in change order; aNewCursor = highest change returned, aCursor when none.
  json PullOrders(const std::string& aEPoiId, const std::string& aTakeawayType, int64_t aCursor, size_t aLimit,
                  int64_t& aNewCursor);
  json PullRefunds(const std::string& aEPoiId, const std::string& aTakeawayType, int64_t aCursor, size_t aLimit,
                   int64_t& aNewCursor);
  json OrdersOf(const std::string& aEPoiId, const std::string& aStatus, const std::string& aRefundType,
                const std::string& aIsCompleted);

  // --- dishes ---
  std::vector<TSimDish>& DishesOf(const std::string& aEPoiId) { return FDishes[aEPoiId]; }
  std::string NewPictureId();
  std::string NewDishId();

  // --- what the client did ---
  TSimAction& Record(const std::string& aAction, const json& aParam, const std::string& aRaw);
  json Actions(const std::string& aAction, const std::string& aOrderId) const;
  size_t ActionCount() const { return FActions.size(); }
  void ClearActions();

  // --- persistence ---
  json ToJson() const;
  bool FromJson(const json& aDoc, std::string& aErro);
  bool Dirty() const { return FDirty; }
  void SetDirty(bool aValue) { FDirty = aValue; }

  std::mt19937_64& Rng() { return FRng; }

 private:
  int64_t NextChange(const std::string& aWmid);
  std::string NewOrderId();

  std::vector<TSimAccount> FAccounts;
  std::vector<TSimShop> FShops;
  std::map<std::string, TSimOrder> FOrders;    // by order id
  std::map<std::string, TSimRefund> FRefunds;  // by order id
  // Per account: change number -> order id (the latest change of each order only).
  std::map<std::string, std::map<int64_t, std::string>> FOrderChanges;
  std::map<std::string, std::map<int64_t, std::string>> FRefundChanges;
  std::map<std::string, std::vector<TSimDish>> FDishes;  // by ePoiId
  std::map<std::string, int> FDaySeq;                    // by ePoiId + date
  std::vector<TSimAction> FActions;
  int64_t FActionSeq = 0;
  int64_t FNextOrderNo = 1;
  int64_t FNextPicNo = 1;
  int64_t FNextDishNo = 1;
  bool FDirty = false;
  uint64_t FSeed;
  std::mt19937_64 FRng;
};

// Unix seconds now.
int64_t SimNow();

}  // namespace nv::sim
