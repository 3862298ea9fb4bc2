#include "records/order_records.h"

#include <exception>

#include "foundation/text.h"
#include "records/record_fields.h"

namespace nv {

using namespace detail;

namespace {

const char* const kParseError = "解析返回数据出错";

const TFieldTable<TOrder>& OrderFields() {
  using T = TOrder;
  static const TFieldTable<T> table{
      Text("wmid", &T::wmid),
      Text("platId", &T::platId),
      Text("softId", &T::softId),
      Text("branch_no", &T::branch_no),
      Text("soft_order_no", &T::soft_order_no),
      Text("orderId", &T::orderId),
      Text("orderIdView", &T::orderIdView),
      Text("order_type", &T::order_type),
      Int("daySeq", &T::daySeq),
      Int("payType", &T::payType),
      Int("status", &T::status),
      Text("original_id", &T::original_id),
      Int("refundType", &T::refundType),
      Text("refundMemo", &T::refundMemo),
      Int("isCompleted", &T::isCompleted),
      Int("dinnersNumber", &T::dinnersNumber),
      Text("remark", &T::remark),
      Date("orderSendTime", &T::orderSendTime),
      Date("orderConfirmTime", &T::orderConfirmTime),
      Date("orderCancelTime", &T::orderCancelTime),
      Date("orderCompletedTime", &T::orderCompletedTime),
      Real("originalPrice", &T::originalPrice),
      Real("total", &T::total),
      Real("real_total_amt", &T::real_total_amt),
      Real("refund_amt", &T::refund_amt),
      Real("shippingFee", &T::shippingFee),
      Text("shipperPhone", &T::shipperPhone),
      Text("poiName", &T::poiName),
      Text("poiPhone", &T::poiPhone),
      Text("poiAddress", &T::poiAddress),
      Int("isFavorites", &T::isFavorites),
      Int("isPoiFirstOrder", &T::isPoiFirstOrder),
      Text("cityId", &T::cityId),
      Real("latitude", &T::latitude),
      Real("longitude", &T::longitude),
      Text("recipientName", &T::recipientName),
      Text("recipientPhone", &T::recipientPhone),
      Text("recipientAddress", &T::recipientAddress),
      Int("isThirdShipping", &T::isThirdShipping),
      Text("logisticsCode", &T::logisticsCode),
      Text("logisticsStatus", &T::logisticsStatus),
      Date("deliveryTime", &T::deliveryTime),
      Date("logisticsConfirmTime", &T::logisticsConfirmTime),
      Date("logisticsFetchTime", &T::logisticsFetchTime),
      Date("logisticsSendTime", &T::logisticsSendTime),
      Date("logisticsCompletedTime", &T::logisticsCompletedTime),
      Int("logisticsId", &T::logisticsId),
      Text("logisticsName", &T::logisticsName),
      Text("logisticsDispatcherName", &T::logisticsDispatcherName),
      Text("logisticsDispatcherMobile", &T::logisticsDispatcherMobile),
      Int("hasInvoiced", &T::hasInvoiced),
      Text("invoiceTitle", &T::invoiceTitle),
      Int("last_change", &T::last_change),
      Date("create_date", &T::create_date),
      Date("modify_date", &T::modify_date),
  };
  return table;
}

#define NV_ORDER_DETAIL_FIELDS                                                                                      \
  Text("wmid", &T::wmid), Text("platId", &T::platId), Text("softId", &T::softId), Text("branch_no", &T::branch_no), \
      Text("orderId", &T::orderId), Int("order_sort", &T::order_sort), Text("sku_id", &T::sku_id),                  \
      Text("item_no", &T::item_no), Text("item_name", &T::item_name), Text("item_qty", &T::item_qty),               \
      Real("org_price", &T::org_price), Real("item_price", &T::item_price), Text("item_unit", &T::item_unit),       \
      Real("item_discount", &T::item_discount), Text("item_barcode", &T::item_barcode),                             \
      Text("item_spec", &T::item_spec), Text("item_prop", &T::item_prop), Int("box_num", &T::box_num),              \
      Real("box_price", &T::box_price), Int("cart_id", &T::cart_id), Text("cart_type", &T::cart_type),              \
      Text("cart_name", &T::cart_name)

const TFieldTable<TOrderDetail>& OrderDetailFields() {
  using T = TOrderDetail;
  static const TFieldTable<T> table{NV_ORDER_DETAIL_FIELDS, Int("last_change", &T::last_change)};
  return table;
}

// A stored line keeps the change number it was read with: the row's value is not copied.
const TFieldTable<TOrderDetail>& OrderDetailRowFields() {
  using T = TOrderDetail;
  static const TFieldTable<T> table{NV_ORDER_DETAIL_FIELDS};
  return table;
}
#undef NV_ORDER_DETAIL_FIELDS

const TFieldTable<TRefundOrder>& RefundOrderFields() {
  using T = TRefundOrder;
  static const TFieldTable<T> table{
      Text("wmid", &T::wmid),
      Text("platId", &T::platId),
      Text("softId", &T::softId),
      Text("branch_no", &T::branch_no),
      Text("order_type", &T::order_type),
      Text("orderId", &T::orderId),
      Real("total", &T::total),
      Int("refundType", &T::refundType),
      Text("refundMemo", &T::refundMemo),
      Text("original_id", &T::original_id),
      Int("last_change", &T::last_change),
      Date("create_date", &T::create_date),
      Date("modify_date", &T::modify_date),
  };
  return table;
}

const TFieldTable<TRefundOrderDetail>& RefundOrderDetailFields() {
  using T = TRefundOrderDetail;
  static const TFieldTable<T> table{
      Text("wmid", &T::wmid),           Text("platId", &T::platId),          Text("softId", &T::softId),
      Text("branch_no", &T::branch_no), Text("orderId", &T::orderId),        Int("order_sort", &T::order_sort),
      Text("sku_id", &T::sku_id),       Text("item_no", &T::item_no),        Text("item_name", &T::item_name),
      Text("item_qty", &T::item_qty),   Real("item_price", &T::item_price),  Text("item_unit", &T::item_unit),
      Text("item_spec", &T::item_spec), Text("item_prop", &T::item_prop),    Int("box_num", &T::box_num),
      Real("box_price", &T::box_price), Int("last_change", &T::last_change),
  };
  return table;
}

using H = TObjHelper;

// The branch number is what follows the account id and "_" in the shop key.
std::string BranchFromShopKey(const std::string& aShopKey) {
  const size_t p = aShopKey.find('_');
  return p == std::string::npos ? aShopKey : aShopKey.substr(p + 1);
}

// The header fields orders and refund orders share.
template <class T>
void ReadShopKeys(int aPlatId, const TJSONIndex& aObj, T& aRec) {
  aRec.wmid = aObj.Str("wmid");
  aRec.platId = aObj.Str("takeaway_type");
  if (aRec.platId.empty()) aRec.platId = IntToStr(aPlatId);
  aRec.softId.assign(1, '0');  // pulled orders belong to no POS product
  aRec.branch_no = BranchFromShopKey(aObj.Str("ePoiId"));
}

// The line array under aKey: nullptr when absent or null (no lines); false when it is there but
// not an array.
bool FindLines(const TJSONIndex& aObj, const char* aKey, const TJSONValue*& aLines) {
  aLines = aObj.Find(aKey);
  if (aLines && aLines->is_null()) aLines = nullptr;
  return !aLines || aLines->is_array();
}

// The line fields order lines and refund lines share.
template <class TOwner, class TLine>
void ReadLineCommon(const TOwner& aOwner, const TJSONIndex& aObj, int aPosition, TLine& aLine) {
  aLine.wmid = aOwner.wmid;
  aLine.platId = aOwner.platId;
  aLine.softId = aOwner.softId;
  aLine.branch_no = aOwner.branch_no;
  aLine.orderId = aObj.Str("orderId");
  aLine.order_sort = aObj.Int("order_sort", 0);
  // Lines without a number are numbered by their place so that each keeps its own store row.
  if (aLine.order_sort == 0) aLine.order_sort = aPosition;
  aLine.item_no = aObj.Str("app_food_code");
  aLine.item_name = aObj.Str("food_name");
  aLine.box_num = aObj.Int("box_num", 0);
  aLine.box_price = aObj.Float("box_price", 0.0);
  aLine.sku_id = aObj.Str("sku_id");
  aLine.item_qty = aObj.Str("quantity");
  aLine.item_price = aObj.Float("price", 0.0);
  aLine.item_unit = aObj.Str("unit");
  aLine.item_spec = aObj.Str("spec");
}

bool ReadOrder(int aPlatId, const TJSONValue& aValue, TOrder& aOrder) {
  if (!aValue.is_object()) return false;
  const TJSONIndex obj(aValue);
  ReadShopKeys(aPlatId, obj, aOrder);
  aOrder.soft_order_no.clear();
  aOrder.order_type = obj.Str("order_type");
  aOrder.orderId = obj.Str("orderId");
  aOrder.orderIdView = obj.Str("orderIdView");
  aOrder.cityId = obj.Str("cityId");
  aOrder.invoiceTitle = obj.Str("invoiceTitle");
  aOrder.logisticsCode = obj.Str("logisticsCode");
  aOrder.logisticsStatus = obj.Str("logisticsStatus");
  aOrder.logisticsName = obj.Str("logisticsName");
  aOrder.logisticsDispatcherName = obj.Str("logisticsDispatcherName");
  aOrder.logisticsDispatcherMobile = obj.Str("logisticsDispatcherMobile");
  aOrder.poiName = obj.Str("poiName");
  aOrder.poiPhone = obj.Str("poiPhone");
  aOrder.poiAddress = obj.Str("poiAddress");
  aOrder.recipientName = obj.Str("recipientName");
  aOrder.recipientPhone = obj.Str("recipientPhone");
  aOrder.recipientAddress = obj.Str("recipientAddress");
  aOrder.shipperPhone = obj.Str("shipperPhone");
  aOrder.original_id = obj.Str("original_id");
  aOrder.remark = obj.Str("caution");
  aOrder.refundMemo = obj.Str("back_memo");

  aOrder.daySeq = obj.Int("daySeq", 0);
  aOrder.hasInvoiced = obj.Int("hasInvoiced", 0);
  aOrder.isFavorites = obj.Int("isFavorites", 0);
  aOrder.isPoiFirstOrder = obj.Int("isPoiFirstOrder", 0);
  aOrder.isThirdShipping = obj.Int("isThirdShipping", 0);
  aOrder.logisticsId = obj.Int("logisticsId", 0);
  aOrder.status = obj.Int("status", 0);
  aOrder.dinnersNumber = obj.Int("dinnersNumber", 0);
  aOrder.refundType = obj.Int("refundType", 0);
  aOrder.isCompleted = obj.Int("isCompleted", 0);
  aOrder.payType = obj.Int("payType", 1);
  aOrder.last_change = obj.Int("change_value", 0);

  aOrder.latitude = obj.Float("latitude", 0.0);
  aOrder.longitude = obj.Float("longitude", 0.0);
  aOrder.originalPrice = obj.Float("originalPrice", 0.0);
  aOrder.shippingFee = obj.Float("shippingFee", 0.0);
  aOrder.total = obj.Float("total", 0.0);
  aOrder.refund_amt = obj.Float("refund_price", 0.0);
  aOrder.real_total_amt = obj.Float("real_total_price", 0.0);

  aOrder.deliveryTime = obj.Date("deliveryTime", 0);
  aOrder.logisticsCompletedTime = obj.Date("logisticsCompletedTime", 0);
  aOrder.logisticsConfirmTime = obj.Date("logisticsConfirmTime", 0);
  aOrder.logisticsFetchTime = obj.Date("logisticsFetchTime", 0);
  aOrder.logisticsSendTime = obj.Date("logisticsSendTime", 0);
  aOrder.orderCompletedTime = obj.Date("orderCompletedTime", 0);
  aOrder.orderConfirmTime = obj.Date("orderConfirmTime", 0);
  aOrder.orderCancelTime = obj.Date("orderCancelTime", 0);
  aOrder.orderSendTime = obj.Date("orderSendTime", Now());
  aOrder.create_date = obj.UnixTime("ctime");
  aOrder.modify_date = obj.UnixTime("utime");

  aOrder.detaillist.clear();
  const TJSONValue* lines = nullptr;
  if (!FindLines(obj, "posOrderDetailList", lines)) return false;
  if (!lines) return true;
  aOrder.detaillist.reserve(lines->size());
  int position = 0;
  for (const auto& lineValue : *lines) {
    ++position;
    if (!lineValue.is_object()) return false;
    const TJSONIndex lineObj(lineValue);
    auto line = std::make_unique<TOrderDetail>();
    ReadLineCommon(aOrder, lineObj, position, *line);
    // The discount factor is taken only when whole; a fractional one (0.8) counts as none.
    line->item_discount = lineObj.Int("food_discount", 1);
    line->item_prop = lineObj.Str("food_property");
    line->cart_id = lineObj.Int("cart_id", 0);
    line->cart_type = lineObj.Str("cart_type");
    line->cart_name = lineObj.Str("cart_name");
    aOrder.detaillist.push_back(std::move(line));
  }
  return true;
}

bool ReadRefundOrder(int aPlatId, const TJSONValue& aValue, TRefundOrder& aOrder) {
  if (!aValue.is_object()) return false;
  const TJSONIndex obj(aValue);
  ReadShopKeys(aPlatId, obj, aOrder);
  aOrder.order_type = obj.Str("order_type");
  aOrder.orderId = obj.Str("orderId");
  aOrder.total = obj.Float("total", 0.0);
  aOrder.refundType = obj.Int("refundType", 0);
  aOrder.refundMemo = obj.Str("reason");
  aOrder.original_id = obj.Str("original_id");
  aOrder.last_change = obj.Int("change_value", 0);
  aOrder.create_date = obj.UnixTime("ctime");
  aOrder.modify_date = obj.UnixTime("utime");

  aOrder.detaillist.clear();
  const TJSONValue* lines = nullptr;
  if (!FindLines(obj, "posRefundOrderDetailList", lines)) return false;
  if (!lines) return true;
  aOrder.detaillist.reserve(lines->size());
  int position = 0;
  for (const auto& lineValue : *lines) {
    ++position;
    if (!lineValue.is_object()) return false;
    const TJSONIndex lineObj(lineValue);
    auto line = std::make_unique<TRefundOrderDetail>();
    ReadLineCommon(aOrder, lineObj, position, *line);
    aOrder.detaillist.push_back(std::move(line));
  }
  return true;
}

// Converts every element with aRead; stops at the first failure, keeping what was converted.
template <class T, class TRead>
bool ConvertArray(int aPlatId, const TJSONValue* aArray, std::vector<std::unique_ptr<T>>& aList, TRead aRead) {
  aList.clear();
  if (!aArray || !aArray->is_array()) return false;
  try {
    aList.reserve(aArray->size());
    for (const auto& element : *aArray) {
      auto rec = std::make_unique<T>();
      if (!aRead(aPlatId, element, *rec)) return false;
      aList.push_back(std::move(rec));
    }
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

// --- TSDKRespondHelper ---

TSDKRespond TSDKRespondHelper::JSONToRespond(const std::string& aText) {
  TSDKRespond r;
  try {
    if (Trim(aText).empty()) return r;
    // Bytes that are no UTF-8 are read as U+FFFD so that one bad text does not make the whole
    // answer unreadable.
    auto doc = std::make_shared<TJSONValue>(TJSONValue::parse(aText, nullptr, false));
    if (doc->is_discarded() && !IsValidUtf8(aText)) *doc = TJSONValue::parse(FixUtf8(aText), nullptr, false);
    if (doc->is_discarded() || !doc->is_object()) {
      r.errMsg = kParseError;
      return r;
    }
    r.Doc = doc;
    r.oResult = H::Find(*doc, "oResult");
    const TJSONValue* b = H::Find(*doc, "bResult");
    const TJSONValue* e = H::Find(*doc, "errMsg");
    const TJSONValue* c = H::Find(*doc, "sErrCode");
    r.bResult = SameText(Trim(H::GetJSONValue(b)), "true");
    r.errMsg = H::GetJSONValue(e);
    r.sErrCode = H::GetJSONValue(c);
    if (!b || !e || !c) {
      r.bResult = false;
      r.errMsg = kParseError;
    }
  } catch (...) {
    r = TSDKRespond();
    r.errMsg = kParseError;
  }
  return r;
}

// --- TOrderHelper ---

bool TOrderHelper::JSONToOrderList(int aPlatId, const TJSONValue& aArray, TOrderList& aList) {
  return ConvertArray(aPlatId, &aArray, aList, ReadOrder);
}

bool TOrderHelper::JSONToOrderList(int aPlatId, const TJSONValue* aArray, TOrderList& aList) {
  return ConvertArray(aPlatId, aArray, aList, ReadOrder);
}

std::string TOrderHelper::GetJSON(const TOrder& aOrder) {
  return OrderFields().GetJSON(aOrder);
}

bool TOrderHelper::Get(const TDataSet& aDataSet, TOrder& aOrder) {
  try {
    OrderFields().ReadRow(aDataSet, aOrder);
    // A row without its service times counts as made now.
    const TField* f = aDataSet.FindField("create_date");
    if (f && f->IsNull()) aOrder.create_date = Now();
    f = aDataSet.FindField("modify_date");
    if (f && f->IsNull()) aOrder.modify_date = Now();
    aOrder.detaillist.clear();
    return !aOrder.orderId.empty();
  } catch (...) {
    return false;
  }
}

bool TOrderHelper::GetList(TDataSet& aDataSet, TOrderList& aList) {
  return GetListKeepLast(
      aDataSet, aList, [](const TDataSet& d, TOrder& r) { return Get(d, r); }, false);
}

// --- TOrderDetailHelper ---

std::string TOrderDetailHelper::GetJSON(const TOrderDetail& aDetail) {
  return OrderDetailFields().GetJSON(aDetail);
}

bool TOrderDetailHelper::Get(const TDataSet& aDataSet, TOrderDetail& aDetail) {
  return ReadRowSafe(OrderDetailRowFields(), aDataSet, aDetail);
}

bool TOrderDetailHelper::GetList(TDataSet& aDataSet, TOrderDetailList& aList) {
  return GetListKeepLast(
      aDataSet, aList, [](const TDataSet& d, TOrderDetail& r) { return Get(d, r); }, false);
}

// --- TRefundOrderHelper ---

bool TRefundOrderHelper::JSONToRefundOrderList(int aPlatId, const TJSONValue& aArray, TRefundOrderList& aList) {
  return ConvertArray(aPlatId, &aArray, aList, ReadRefundOrder);
}

bool TRefundOrderHelper::JSONToRefundOrderList(int aPlatId, const TJSONValue* aArray, TRefundOrderList& aList) {
  return ConvertArray(aPlatId, aArray, aList, ReadRefundOrder);
}

std::string TRefundOrderHelper::GetJSON(const TRefundOrder& aOrder) {
  return RefundOrderFields().GetJSON(aOrder);
}

bool TRefundOrderHelper::Get(const TDataSet& aDataSet, TRefundOrder& aOrder) {
  return ReadRowSafe(RefundOrderFields(), aDataSet, aOrder);
}

bool TRefundOrderHelper::GetList(TDataSet& aDataSet, TRefundOrderList& aList) {
  return GetListKeepLast(
      aDataSet, aList, [](const TDataSet& d, TRefundOrder& r) { return Get(d, r); }, true);
}

// --- TRefundOrderDetailHelper ---

std::string TRefundOrderDetailHelper::GetJSON(const TRefundOrderDetail& aDetail) {
  return RefundOrderDetailFields().GetJSON(aDetail);
}

bool TRefundOrderDetailHelper::Get(const TDataSet& aDataSet, TRefundOrderDetail& aDetail) {
  return ReadRowSafe(RefundOrderDetailFields(), aDataSet, aDetail);
}

bool TRefundOrderDetailHelper::GetList(TDataSet& aDataSet, TRefundOrderDetailList& aList) {
  return GetListKeepLast(
      aDataSet, aList, [](const TDataSet& d, TRefundOrderDetail& r) { return Get(d, r); }, false);
}

}  // namespace nv
