// TNV3PlatSDK: the client of the cloud takeaway service. Every action is a form POST of
// "json" (Base64 of the compact JSON parameter), "action", "md5" and "key" (both empty) to one
// endpoint, answered by {"bResult","errMsg","oResult","sErrCode"}.
//
// Result patterns of the actions:
//   status  - result bResult, aResult errMsg
//   payload - result bResult, aResult the JSON text of oResult on success, else errMsg
//   raw     - result the waimai_request flag, aResult the whole answer text
// Local checks (blank branch, blank order id) answer with a local error answer and send nothing.
// The object holds no per-request state; any thread may call it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cloud/base_sdk.h"
#include "cloud/service_config.h"
#include "records/catalogue_records.h"
#include "records/order_records.h"

namespace nv {

class TNV3PlatSDK : public TBaseSDK {
 public:
  // Reads [NetConfig] (service URL, developer id and sign key, page hosts); platform id 1.
  TNV3PlatSDK();
  explicit TNV3PlatSDK(const TServiceConfig& aConfig);

  const TServiceConfig& Config() const { return FConfig; }
  const std::string& ServiceUrl() const { return FConfig.ServiceUrl; }

  // Opens the binding and registration pages; TnvLib::OpenUrl by default (tests capture URLs).
  void SetUrlOpener(std::function<bool(const std::string&)> aOpener);

  // --- envelope ---
  // The shop key WmId + "_" + BranchNo.
  static std::string ShopKey();
  // {"oResult":null,"bResult":false,"errMsg":<aMsg>,"sErrCode":null}
  static std::string LocalErrorAnswer(const std::string& aMsg);
  // "json=" + Base64 + "\r\naction=" + aAction + "\r\nmd5=\r\nkey="
  static std::string BuildForm(const std::string& aAction, const std::string& aJSONParam);
  // True when the lower-cased answer contains "\"bresult\":true"; aRespond always gets the answer
  // (or a local error answer).
  bool waimai_request(const std::string& aAction, const std::string& aJSONParam, std::string& aRespond);

  // --- account and shop ---
  bool waimai_getepoiinfo(int aPlatId, std::string& aResult);  // raw
  bool waimai_getepoiinfo(int aPlatId, TShopInfoList& aShopList, std::string& aErro);
  bool waimai_openpoi(int aPlatId, bool aIsOpen, std::string& aResult);  // status
  bool waimai_heart(int aPlatId, std::string& aResult);                  // status
  bool waimai_querypoiinfo(std::string& aResult);                        // raw
  bool comm_register();
  bool comm_shop_bind(std::string& aResult);
  bool comm_shop_unbind(std::string& aResult);

  // --- orders ---
  // aRetChange starts as aChangValue and becomes "sErrCode" on success.
  bool waimai_getorderinfobychg(int aPlatId, int64_t aChangValue, std::string& aResult, std::string& aRetChange);
  // With aUnread, an order of the answer that cannot be read is set aside there and the others
  // are read; without it such an order fails the whole list.
  bool waimai_getorderinfobychg(int aPlatId, int64_t aChangValue, std::string& aResult, std::string& aRetChange,
                                TOrderList& aOrderList, TUnreadList* aUnread = nullptr);
  bool waimai_getrefundorderbychg(int aPlatId, int64_t aChangValue, std::string& aResult, std::string& aRetChange);
  bool waimai_getrefundorderbychg(int aPlatId, int64_t aChangValue, std::string& aResult, std::string& aRetChange,
                                  TRefundOrderList& aOrderList, TUnreadList* aUnread = nullptr);
  bool waimai_getorderinfo(const std::string& aStatius, const std::string& aRefundType, const std::string& aIsCompleted,
                           std::string& aResult);
  bool waimai_getorderinfo(const std::string& aStatius, const std::string& aRefundType, const std::string& aIsCompleted,
                           std::string& aResult, TOrderList& aOrderList);
  // The order id is written as a bare JSON number.
  bool waimai_orderquery(const std::string& aOrderId, std::string& aResult);
  bool waimai_getorderstatus(const std::string& aStatius, const std::string& aOrderId, const std::string& aIsCompleted,
                             std::string& aResult);
  bool waimai_ordercompletedstatus(int aPlatId, const std::string& aOrderId, const std::string& aIsCompleted,
                                   std::string& aResult);
  bool waimai_orderconfirm(int aPlatId, const std::string& aOrderId, std::string& aResult);
  bool waimai_ordercancel(int aPlatId, const std::string& aOrderId, const std::string& reason,
                          const std::string& reasonCode, std::string& aResult);
  bool waimai_orderdelivering(int aPlatId, const std::string& aOrderId, const std::string& courierName,
                              const std::string& courierPhone, std::string& aResult);
  bool waimai_orderserved(int aPlatId, const std::string& aOrderId, std::string& aResult);
  bool waimai_agreerefund(int aPlatId, const std::string& aOrderId, std::string& aResult);
  bool waimai_rejectrefund(int aPlatId, const std::string& aOrderId, std::string& aResult);
  bool waimai_elme_refreshtoken(std::string& aResult);

  // --- dishes --- (nv3_plat_sdk_dishes.cpp: link nv_cloud_dishes)
  bool waimai_downloaddishes(int aPlatId, std::string& aResult);  // payload
  bool waimai_downloaddishes(int aPlatId, TItemList& aItemList, std::string& aResult);
  // Texts: comma-separated JSON elements of the three lists.
  bool waimai_uploaddishes(int aPlatId, const std::string& aItemList, const std::string& aPicList,
                           const std::string& aClsList, std::string& aResult);
  // Records: nullptr stands for "no list".
  bool waimai_uploaddishes(int aPlatId, const TItemList* aItemList, const TItemPicList* aPicList,
                           const TItemClsList* aClsList, std::string& aResult);
  // Platform 1: the file name in pinyin initials and the bytes as numbers; platform 2: the picture
  // re-encoded as a square JPEG in Base64. On success aResult is the picture id.
  bool waimai_uploadimg(int aPlatId, const std::string& aImgFile, std::string& aResult);
  // Each picture's file (pic_path + pic_name when the name has no folder); stops at the first
  // failure. A success stores the id in pic_id and in pic_id1 (platform 1) or pic_id2 (platform 2).
  bool waimai_uploadimg(int aPlatId, TItemPicList& aPicList, std::string& aResult);
  bool waimai_cleardishes(int aPlatId, std::string& aResult);
  bool waimai_uploaddishmapping(int aPlatId, std::string& aResult);
  bool waimai_uploaddishestomt(int aPlatId, std::string& aResult);

  // The JSON elements of the dish upload (keys in fixed order, no blanks).
  static std::string ItemElement(const TItem& aItem);
  static std::string ClsElement(const TItemCls& aCls);
  static std::string PicElement(int aPlatId, const TItemPic& aPic);
  // A file name in pinyin initials: through the GB2312/GBK code page, single bytes kept, GB2312
  // level-1 characters by the standard letter boundaries, level-2 characters by a table made from
  // the Unihan readings at build time, every other double-byte character (symbols) dropped.
  static std::string PinyinInitials(const std::string& aName);

 private:
  enum class TPattern { Status, Payload, Raw };
  bool Call(const std::string& aAction, const std::string& aJSON, TPattern aPattern, std::string& aResult);
  static bool Fail(const std::string& aMsg, TPattern aPattern, std::string& aResult);
  bool CheckBranch(TPattern aPattern, std::string& aResult);
  bool CheckBranchAndId(const std::string& aOrderId, TPattern aPattern, std::string& aResult);
  // aRespond (list forms): receives the parsed answer; aResult then takes the payload as it came.
  bool ChangePull(const std::string& aAction, int aPlatId, int64_t aChangValue, std::string& aResult,
                  std::string& aRetChange, TSDKRespond* aRespond = nullptr);
  void Log(const std::string& aText);

  TServiceConfig FConfig;
  std::function<bool(const std::string&)> FOpener;
};

}  // namespace nv
