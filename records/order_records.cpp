/*
 * Turns platform answers (JSON arrays of orders or refund orders) into TOrder and TRefundOrder
 * records with their lines, and moves those records to and from data-set rows and flat JSON. A
 * public JSONTo... call picks a source: TDocSource for a JSON document, or TTapeSource when the
 * answer is held in tape form. ConvertArray then walks the elements and calls ReadOrder or
 * ReadRefundOrder, which find answer keys by slot through the key enums and name tables, and then
 * read the lines with ReadLines. The field tables, built once, drive the row reading, text
 * visiting and JSON writing.
 */
#include "records/order_records.h"

#include <algorithm>
#include <array>
#include <exception>
#include <iterator>
#include <string_view>

#include "foundation/text.h"
#include "records/answer_doc.h"
#include "records/json_slots.h"
#include "records/json_tape.h"
#include "records/record_fields.h"

namespace nv {

using namespace detail;

namespace {

// Names here are the store and output field names, not the answer keys; for example, remark is
// filled from the answer key "caution". The table is a function-local static built on first use,
// so every later call shares it.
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

// Shared by the two order-line tables so that their fields stay alike; the two differ only in
// whether last_change is included.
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
  // Used for text visits and JSON writing, so these include the line's change number.
  static const TFieldTable<T> table{NV_ORDER_DETAIL_FIELDS, Int("last_change", &T::last_change)};
  return table;
}

// A stored line keeps the change number it was read with: the row's value is not copied.
const TFieldTable<TOrderDetail>& OrderDetailRowFields() {
  using T = TOrderDetail;
  // Used only by TOrderDetailHelper::Get through ReadRowSafe.
  static const TFieldTable<T> table{NV_ORDER_DETAIL_FIELDS};
  return table;
}
#undef NV_ORDER_DETAIL_FIELDS

// A refund order has no times other than create_date and modify_date, and no delivery, shop or
// recipient fields.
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

// Compared with an order line, a refund line has no org_price, item_discount, item_barcode or cart
// fields.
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

// Keys of service orders and refund orders (one table for both), in slot order.
enum TOrderKey : size_t {
  // Each value is the slot index of the name at the same place in kOrderKeyNames. A new key must
  // go into both lists at the same place, because the static_assert only compares their lengths
  // and a swap would go unnoticed.
  kWmid,
  kTakeawayType,
  kEPoiId,
  kOrderType,
  kOrderId,
  kOrderIdView,
  kCityId,
  kInvoiceTitle,
  kLogisticsCode,
  kLogisticsStatus,
  kLogisticsName,
  kLogisticsDispatcherName,
  kLogisticsDispatcherMobile,
  kPoiName,
  kPoiPhone,
  kPoiAddress,
  kRecipientName,
  kRecipientPhone,
  kRecipientAddress,
  kShipperPhone,
  kOriginalId,
  // Read into remark on orders.
  kCaution,
  // Read into refundMemo on orders; refund orders take refundMemo from kReason instead.
  kBackMemo,
  kDaySeq,
  kHasInvoiced,
  kIsFavorites,
  kIsPoiFirstOrder,
  kIsThirdShipping,
  kLogisticsId,
  kStatus,
  kDinnersNumber,
  kRefundType,
  kIsCompleted,
  kPayType,
  // Read into last_change, which Unread keeps even when the element fails.
  kChangeValue,
  kLatitude,
  kLongitude,
  kOriginalPrice,
  kShippingFee,
  kTotal,
  kRefundPrice,
  kRealTotalPrice,
  kDeliveryTime,
  kLogisticsCompletedTime,
  kLogisticsConfirmTime,
  kLogisticsFetchTime,
  kLogisticsSendTime,
  kOrderCompletedTime,
  kOrderConfirmTime,
  kOrderCancelTime,
  kOrderSendTime,
  kCtime,
  kUtime,
  // Used only by ReadRefundOrder.
  kReason,
  // This list key and the next one are read by ReadLines. Its error texts also take the key name
  // from here.
  kPosOrderDetailList,
  kPosRefundOrderDetailList,
  // Not a key: the count that sizes TOrderSlots.
  kOrderKeyCount
};

// These are the keys exactly as the answer spells them, mixing camelCase and snake_case.
constexpr std::string_view kOrderKeyNames[] = {"wmid",
                                               "takeaway_type",
                                               "ePoiId",
                                               "order_type",
                                               "orderId",
                                               "orderIdView",
                                               "cityId",
                                               "invoiceTitle",
                                               "logisticsCode",
                                               "logisticsStatus",
                                               "logisticsName",
                                               "logisticsDispatcherName",
                                               "logisticsDispatcherMobile",
                                               "poiName",
                                               "poiPhone",
                                               "poiAddress",
                                               "recipientName",
                                               "recipientPhone",
                                               "recipientAddress",
                                               "shipperPhone",
                                               "original_id",
                                               "caution",
                                               "back_memo",
                                               "daySeq",
                                               "hasInvoiced",
                                               "isFavorites",
                                               "isPoiFirstOrder",
                                               "isThirdShipping",
                                               "logisticsId",
                                               "status",
                                               "dinnersNumber",
                                               "refundType",
                                               "isCompleted",
                                               "payType",
                                               "change_value",
                                               "latitude",
                                               "longitude",
                                               "originalPrice",
                                               "shippingFee",
                                               "total",
                                               "refund_price",
                                               "real_total_price",
                                               "deliveryTime",
                                               "logisticsCompletedTime",
                                               "logisticsConfirmTime",
                                               "logisticsFetchTime",
                                               "logisticsSendTime",
                                               "orderCompletedTime",
                                               "orderConfirmTime",
                                               "orderCancelTime",
                                               "orderSendTime",
                                               "ctime",
                                               "utime",
                                               "reason",
                                               "posOrderDetailList",
                                               "posRefundOrderDetailList"};
// This check catches an added or removed name but not two names out of order.
static_assert(std::size(kOrderKeyNames) == kOrderKeyCount);

// One table serves both orders and refund orders, and it is built once on first use.
const TKeyTable& OrderKeys() {
  static const TKeyTable table(kOrderKeyNames);
  return table;
}

// Keys of order lines and refund lines.
enum TLineKey : size_t {
  // Shares the text "orderId" with kOrderId, but it indexes the separate line table.
  kLineOrderId,
  kOrderSort,
  kAppFoodCode,
  kFoodName,
  kBoxNum,
  kBoxPrice,
  kSkuId,
  kQuantity,
  kPrice,
  kUnit,
  kSpec,
  kFoodDiscount,
  kFoodProperty,
  kCartId,
  kCartType,
  kCartName,
  kLineKeyCount
};

// The order matches TLineKey entry for entry. For example, "quantity" sits at kQuantity and fills
// item_qty.
constexpr std::string_view kLineKeyNames[] = {
    "orderId", "order_sort", "app_food_code", "food_name",     "box_num",       "box_price", "sku_id",    "quantity",
    "price",   "unit",       "spec",          "food_discount", "food_property", "cart_id",   "cart_type", "cart_name"};
static_assert(std::size(kLineKeyNames) == kLineKeyCount);

// Built once and shared by every line that ReadLines reads.
const TKeyTable& LineKeys() {
  static const TKeyTable table(kLineKeyNames);
  return table;
}

// Slot arrays are sized by each key count, so one object's keys are looked up through a single
// table.
template <class TSource>
using TOrderSlots = TSlots<TSource, kOrderKeyCount>;
template <class TSource>
using TLineSlots = TSlots<TSource, kLineKeyCount>;
template <class TSource>
using TReader = TSlotReader<TSource>;

// A text of an order or refund as the store, the POS and the log get it: control characters from
// the platform (a NUL, a terminal sequence) are dropped, tabs and line breaks read as blanks.
template <class TSource>
std::string Text(const TReader<TSource>& aObj, size_t aSlot) {
  // Every text field of the records, lines included, goes through this function rather than
  // aObj.Str directly.
  return StripControls(aObj.Str(aSlot));
}

// The branch number is what follows the account id and "_" in the shop key.
std::string BranchFromShopKey(const std::string& aShopKey) {
  // Splits at the first '_' only. "1234_56" gives "56", "a_b_c" gives "b_c", and a key without '_'
  // is kept whole.
  const size_t p = aShopKey.find('_');
  return p == std::string::npos ? aShopKey : aShopKey.substr(p + 1);
}

// The header fields orders and refund orders share.
template <class TSource, class T>
void ReadShopKeys(int aPlatId, const TReader<TSource>& aObj, T& aRec) {
  aRec.wmid = Text(aObj, kWmid);
  aRec.platId = Text(aObj, kTakeawayType);
  // An absent or empty takeaway_type falls back to the caller's platform as decimal text, for
  // example 3 gives "3".
  if (aRec.platId.empty()) aRec.platId = IntToStr(aPlatId);
  aRec.softId.assign(1, '0');  // pulled orders belong to no POS product
  // The ePoiId key is reduced to the part after the first '_'.
  aRec.branch_no = BranchFromShopKey(Text(aObj, kEPoiId));
}

// The line fields order lines and refund lines share.
template <class TSource, class TOwner, class TLine>
void ReadLineCommon(const TOwner& aOwner, const TReader<TSource>& aObj, int aPosition, TLine& aLine) {
  // Copies the owner's shop keys, so ReadShopKeys must already have run on the owner. ReadOrder
  // and ReadRefundOrder both call it before ReadLines.
  aLine.wmid = aOwner.wmid;
  aLine.platId = aOwner.platId;
  aLine.softId = aOwner.softId;
  aLine.branch_no = aOwner.branch_no;
  aLine.orderId = Text(aObj, kLineOrderId);
  // An absent or unreadable number reads as 0 here, which the next step then replaces with the
  // line's place.
  aLine.order_sort = aObj.Int(kOrderSort, 0);
  // Lines without a number are numbered by their place so that each keeps its own store row.
  if (aLine.order_sort == 0) aLine.order_sort = aPosition;
  aLine.item_no = Text(aObj, kAppFoodCode);
  aLine.item_name = Text(aObj, kFoodName);
  aLine.box_num = aObj.Int(kBoxNum, 0);
  aLine.box_price = aObj.Float(kBoxPrice, 0.0);
  aLine.sku_id = Text(aObj, kSkuId);
  // The quantity is stored as the answer's text rather than as a number.
  aLine.item_qty = Text(aObj, kQuantity);
  aLine.item_price = aObj.Float(kPrice, 0.0);
  aLine.item_unit = Text(aObj, kUnit);
  aLine.item_spec = Text(aObj, kSpec);
}

// The lines under aKey into aLines with aRead; false with the reason in aWhy when the value is
// there but not an array (null means no lines) or a line is not an object.
template <class TSource, class TLine, class TRead>
bool ReadLines(const TSource& aSource, const TReader<TSource>& aObj, size_t aKey,
               std::vector<std::unique_ptr<TLine>>& aLines, std::string& aWhy, TRead aRead) {
  // Cleared first so that the list never mixes in old lines. On failure, it holds the lines read
  // before the bad one.
  aLines.clear();
  const auto lines = aObj[aKey];
  // An absent or null line list is not an error: the record is kept with no lines.
  if (!aSource.Present(lines) || aSource.IsNull(lines)) return true;
  if (!aSource.IsArray(lines)) {
    // The reason reads "<key> is not an array", for example "posOrderDetailList不是数组".
    aWhy = std::string(kOrderKeyNames[aKey]) + "不是数组";
    return false;
  }
  aLines.reserve(aSource.Count(lines));
  int position = 0;
  // The result of ReadLines is what ForEachElement returns. The callback gives false at the first
  // line that is not an object.
  return aSource.ForEachElement(lines, [&](typename TSource::THandle aLine) {
    // Counts before the check, so the reason text and the position passed to aRead both start at
    // 1.
    ++position;
    if (!aSource.IsObject(aLine)) {
      aWhy = std::string(kOrderKeyNames[aKey]) + "第" + std::to_string(position) + "行不是JSON对象";
      return false;
    }
    // Each line gets its own slot lookup over the line keys.
    const TLineSlots<TSource> lineObj(aSource, LineKeys(), aLine);
    auto line = std::make_unique<TLine>();
    aRead(lineObj, position, *line);
    aLines.push_back(std::move(line));
    return true;
  });
}

template <class TSource>
bool ReadOrder(int aPlatId, const TSource& aSource, typename TSource::THandle aValue, TOrder& aOrder,
               std::string& aWhy) {
  // A non-object element leaves aOrder untouched, so Unread keeps empty key fields and only the
  // text and the reason.
  if (!aSource.IsObject(aValue)) {
    aWhy = "不是JSON对象";
    return false;
  }
  // The slots are filled once here, and every field read below indexes them.
  const TOrderSlots<TSource> obj(aSource, OrderKeys(), aValue);
  ReadShopKeys(aPlatId, obj, aOrder);
  // No answer key supplies the POS order number.
  aOrder.soft_order_no.clear();
  aOrder.order_type = Text(obj, kOrderType);
  aOrder.orderId = Text(obj, kOrderId);
  aOrder.orderIdView = Text(obj, kOrderIdView);
  aOrder.cityId = Text(obj, kCityId);
  aOrder.invoiceTitle = Text(obj, kInvoiceTitle);
  aOrder.logisticsCode = Text(obj, kLogisticsCode);
  aOrder.logisticsStatus = Text(obj, kLogisticsStatus);
  aOrder.logisticsName = Text(obj, kLogisticsName);
  aOrder.logisticsDispatcherName = Text(obj, kLogisticsDispatcherName);
  aOrder.logisticsDispatcherMobile = Text(obj, kLogisticsDispatcherMobile);
  aOrder.poiName = Text(obj, kPoiName);
  aOrder.poiPhone = Text(obj, kPoiPhone);
  aOrder.poiAddress = Text(obj, kPoiAddress);
  aOrder.recipientName = Text(obj, kRecipientName);
  aOrder.recipientPhone = Text(obj, kRecipientPhone);
  aOrder.recipientAddress = Text(obj, kRecipientAddress);
  aOrder.shipperPhone = Text(obj, kShipperPhone);
  aOrder.original_id = Text(obj, kOriginalId);
  aOrder.remark = Text(obj, kCaution);
  aOrder.refundMemo = Text(obj, kBackMemo);

  aOrder.daySeq = obj.Int(kDaySeq, 0);
  aOrder.hasInvoiced = obj.Int(kHasInvoiced, 0);
  aOrder.isFavorites = obj.Int(kIsFavorites, 0);
  aOrder.isPoiFirstOrder = obj.Int(kIsPoiFirstOrder, 0);
  aOrder.isThirdShipping = obj.Int(kIsThirdShipping, 0);
  aOrder.logisticsId = obj.Int(kLogisticsId, 0);
  aOrder.status = obj.Int(kStatus, 0);
  aOrder.dinnersNumber = obj.Int(kDinnersNumber, 0);
  aOrder.refundType = obj.Int(kRefundType, 0);
  aOrder.isCompleted = obj.Int(kIsCompleted, 0);
  // A missing or unreadable payType gives 1, not 0 like the other numbers.
  aOrder.payType = obj.Int(kPayType, 1);
  aOrder.last_change = obj.Int(kChangeValue, 0);

  aOrder.latitude = obj.Float(kLatitude, 0.0);
  aOrder.longitude = obj.Float(kLongitude, 0.0);
  aOrder.originalPrice = obj.Float(kOriginalPrice, 0.0);
  aOrder.shippingFee = obj.Float(kShippingFee, 0.0);
  aOrder.total = obj.Float(kTotal, 0.0);
  aOrder.refund_amt = obj.Float(kRefundPrice, 0.0);
  aOrder.real_total_amt = obj.Float(kRealTotalPrice, 0.0);

  // Each of these times stays as obj.Date gives it; only the send time below gets a second
  // reading.
  aOrder.deliveryTime = obj.Date(kDeliveryTime);
  aOrder.logisticsCompletedTime = obj.Date(kLogisticsCompletedTime);
  aOrder.logisticsConfirmTime = obj.Date(kLogisticsConfirmTime);
  aOrder.logisticsFetchTime = obj.Date(kLogisticsFetchTime);
  aOrder.logisticsSendTime = obj.Date(kLogisticsSendTime);
  aOrder.orderCompletedTime = obj.Date(kOrderCompletedTime);
  aOrder.orderConfirmTime = obj.Date(kOrderConfirmTime);
  aOrder.orderCancelTime = obj.Date(kOrderCancelTime);
  // A time that was sent is never 0; only an order without one needs the clock.
  aOrder.orderSendTime = obj.Date(kOrderSendTime);
  // The second reading gives Now() as the default. By the reading rules, a missing or non-positive
  // value then yields that default, because the current time lies after 2017-12-01. A positive
  // value would already have been read above.
  if (aOrder.orderSendTime == 0) aOrder.orderSendTime = H::GetJSONDate(obj.Scalar(kOrderSendTime), Now());
  // UnixTime never falls back: a missing ctime gives 1970-01-01 08:00, not the clock time.
  aOrder.create_date = obj.UnixTime(kCtime);
  aOrder.modify_date = obj.UnixTime(kUtime);

  // Lines are read last, so when they fail the header fields, including orderId and last_change,
  // are already set for Unread.
  return ReadLines(aSource, obj, kPosOrderDetailList, aOrder.detaillist, aWhy,
                   [&aOrder](const TReader<TSource>& aLine, int aPosition, TOrderDetail& aDetail) {
                     ReadLineCommon(aOrder, aLine, aPosition, aDetail);
                     // The discount factor is a decimal (0.8 is 20% off), stored as one.
                     aDetail.item_discount = aLine.Float(kFoodDiscount, 1.0);
                     aDetail.item_prop = Text(aLine, kFoodProperty);
                     aDetail.cart_id = aLine.Int(kCartId, 0);
                     aDetail.cart_type = Text(aLine, kCartType);
                     aDetail.cart_name = Text(aLine, kCartName);
                   });
}

template <class TSource>
bool ReadRefundOrder(int aPlatId, const TSource& aSource, typename TSource::THandle aValue, TRefundOrder& aOrder,
                     std::string& aWhy) {
  if (!aSource.IsObject(aValue)) {
    aWhy = "不是JSON对象";
    return false;
  }
  // Uses the same key table as orders, so one set of slots serves both.
  const TOrderSlots<TSource> obj(aSource, OrderKeys(), aValue);
  ReadShopKeys(aPlatId, obj, aOrder);
  aOrder.order_type = Text(obj, kOrderType);
  aOrder.orderId = Text(obj, kOrderId);
  aOrder.total = obj.Float(kTotal, 0.0);
  aOrder.refundType = obj.Int(kRefundType, 0);
  // Refund orders take their memo from "reason", while orders take it from "back_memo".
  aOrder.refundMemo = Text(obj, kReason);
  aOrder.original_id = Text(obj, kOriginalId);
  aOrder.last_change = obj.Int(kChangeValue, 0);
  aOrder.create_date = obj.UnixTime(kCtime);
  aOrder.modify_date = obj.UnixTime(kUtime);
  // Refund lines read only the fields they share with order lines.
  return ReadLines(aSource, obj, kPosRefundOrderDetailList, aOrder.detaillist, aWhy,
                   [&aOrder](const TReader<TSource>& aLine, int aPosition, TRefundOrderDetail& aDetail) {
                     ReadLineCommon(aOrder, aLine, aPosition, aDetail);
                   });
}

// What is kept of an element that could not be read: the key fields read before the reader gave
// up, the element's text and the reason.
template <class TSource, class T>
TUnreadRecord Unread(const TSource& aSource, typename TSource::THandle aElement, const T& aRec, std::string aWhy) {
  // Built from whatever aRec holds at the time, so a record that failed early gives empty key
  // fields and last_change 0.
  TUnreadRecord u;
  u.orderId = aRec.orderId;
  u.platId = aRec.platId;
  u.last_change = aRec.last_change;
  // Keeps the element's own text, so the unreadable record can be looked at or read again later.
  u.text = aSource.Text(aElement);
  u.reason = std::move(aWhy);
  return u;
}

// Converts every element with aRead. Without aUnread it stops at the first element that cannot be
// read, keeping what was converted; with aUnread such an element is set aside there and the others
// are read on.
template <class T, class TSource, class TRead>
bool ConvertArray(int aPlatId, const TSource& aSource, typename TSource::THandle aArray,
                  std::vector<std::unique_ptr<T>>& aList, TUnreadList* aUnread, TRead aRead) {
  // Both output lists start empty, so a non-array input returns false with nothing in them.
  aList.clear();
  if (aUnread) aUnread->clear();
  if (!aSource.IsArray(aArray)) return false;
  // Any throw from Count, the walk or Unread ends the whole conversion with false. Records
  // converted before it stay in aList.
  try {
    aList.reserve(aSource.Count(aArray));
    return aSource.ForEachElement(aArray, [&](typename TSource::THandle aElement) {
      // A fresh record for each element, so a failed element's partial fields reach Unread and no
      // other record.
      auto rec = std::make_unique<T>();
      std::string why;
      bool read = false;
      try {
        // A std::exception from the reader becomes the reason "读取出错：" (read error) followed by its
        // what() text. Other kinds of throw reach the outer catch.
        read = aRead(aPlatId, aSource, aElement, *rec, why);
      } catch (const std::exception& e) {
        why = std::string("读取出错：") + e.what();
      }
      if (read) {
        aList.push_back(std::move(rec));
        return true;
      }
      // Without an unread list, the first failure stops the walk, and the result is false.
      if (!aUnread) return false;
      // With an unread list, the failed element is set aside and the walk goes on, so the result
      // stays true.
      aUnread->push_back(Unread(aSource, aElement, *rec, std::move(why)));
      return true;
    });
  } catch (...) {
    return false;
  }
}

}  // namespace

// --- TOrderHelper ---

bool TOrderHelper::JSONToOrderList(int aPlatId, const TJSONValue& aArray, TOrderList& aList) {
  // Calls the pointer form without an unread-list argument, so this form stops at the first
  // element it cannot read.
  return JSONToOrderList(aPlatId, &aArray, aList);
}

bool TOrderHelper::JSONToOrderList(int aPlatId, const TJSONValue* aArray, TOrderList& aList, TUnreadList* aUnread) {
  // Reads the array through the JSON document form.
  return ConvertArray<TOrder>(aPlatId, TDocSource(), aArray, aList, aUnread, ReadOrder<TDocSource>);
}

bool TOrderHelper::JSONToOrderList(int aPlatId, const TRespondResult& aArray, TOrderList& aList, TUnreadList* aUnread) {
  // The answer object, when there is one, tells whether the result is held in tape form.
  const TAnswerDoc* answer = aArray.Answer();
  // With no answer, or one not in tape form, the document value of the result is read instead.
  if (!answer || !answer->InTape()) return JSONToOrderList(aPlatId, aArray.get(), aList, aUnread);
  // Reads straight from the answer's tape node; no document value is used.
  return ConvertArray<TOrder>(aPlatId, TTapeSource(), answer->node, aList, aUnread, ReadOrder<TTapeSource>);
}

void TOrderHelper::ForEachText(const TOrder& aRecord, const TTextVisit& aVisit) {
  // Visits the fields listed in OrderFields, so text fields missing from that table are never
  // visited.
  OrderFields().ForEachText(aRecord, aVisit);
}

std::string TOrderHelper::GetJSON(const TOrder& aOrder) {
  // Writes the header fields only; the lines are not part of this text.
  return OrderFields().GetJSON(aOrder);
}

// Any throw from ReadRow or a field lookup is caught and gives false.
bool TOrderHelper::Get(const TDataSet& aDataSet, TOrder& aOrder) {
  try {
    OrderFields().ReadRow(aDataSet, aOrder);
    // A row without its service times counts as made now.
    const TField* f = aDataSet.FindField("create_date");
    // Only a field that exists and is null is replaced. A data set without that column keeps what
    // ReadRow gave.
    if (f && f->IsNull()) aOrder.create_date = Now();
    f = aDataSet.FindField("modify_date");
    if (f && f->IsNull()) aOrder.modify_date = Now();
    // A row carries no lines, so any earlier lines in aOrder are dropped.
    aOrder.detaillist.clear();
    // A row is accepted only with a non-empty orderId.
    return !aOrder.orderId.empty();
  } catch (...) {
    return false;
  }
}

bool TOrderHelper::GetList(TDataSet& aDataSet, TOrderList& aList) {
  // Only the refund order list passes true as the last argument; this one and the detail lists
  // pass false.
  return GetListKeepLast(
      aDataSet, aList, [](const TDataSet& d, TOrder& r) { return Get(d, r); }, false);
}

// --- TOrderDetailHelper ---

void TOrderDetailHelper::ForEachText(const TOrderDetail& aRecord, const TTextVisit& aVisit) {
  OrderDetailFields().ForEachText(aRecord, aVisit);
}

std::string TOrderDetailHelper::GetJSON(const TOrderDetail& aDetail) {
  return OrderDetailFields().GetJSON(aDetail);
}

bool TOrderDetailHelper::Get(const TDataSet& aDataSet, TOrderDetail& aDetail) {
  // Reads with the table that leaves out last_change, as noted at OrderDetailRowFields.
  return ReadRowSafe(OrderDetailRowFields(), aDataSet, aDetail);
}

bool TOrderDetailHelper::GetList(TDataSet& aDataSet, TOrderDetailList& aList) {
  return GetListKeepLast(
      aDataSet, aList, [](const TDataSet& d, TOrderDetail& r) { return Get(d, r); }, false);
}

// --- TRefundOrderHelper ---

bool TRefundOrderHelper::JSONToRefundOrderList(int aPlatId, const TJSONValue& aArray, TRefundOrderList& aList) {
  // Calls the pointer form without an unread-list argument, so it stops at the first refund it
  // cannot read.
  return JSONToRefundOrderList(aPlatId, &aArray, aList);
}

bool TRefundOrderHelper::JSONToRefundOrderList(int aPlatId, const TJSONValue* aArray, TRefundOrderList& aList,
                                               TUnreadList* aUnread) {
  return ConvertArray<TRefundOrder>(aPlatId, TDocSource(), aArray, aList, aUnread, ReadRefundOrder<TDocSource>);
}

bool TRefundOrderHelper::JSONToRefundOrderList(int aPlatId, const TRespondResult& aArray, TRefundOrderList& aList,
                                               TUnreadList* aUnread) {
  const TAnswerDoc* answer = aArray.Answer();
  // Falls back to the document form when there is no answer or the answer is not in tape form, as
  // for orders.
  if (!answer || !answer->InTape()) return JSONToRefundOrderList(aPlatId, aArray.get(), aList, aUnread);
  return ConvertArray<TRefundOrder>(aPlatId, TTapeSource(), answer->node, aList, aUnread, ReadRefundOrder<TTapeSource>);
}

void TRefundOrderHelper::ForEachText(const TRefundOrder& aRecord, const TTextVisit& aVisit) {
  RefundOrderFields().ForEachText(aRecord, aVisit);
}

std::string TRefundOrderHelper::GetJSON(const TRefundOrder& aOrder) {
  return RefundOrderFields().GetJSON(aOrder);
}

bool TRefundOrderHelper::Get(const TDataSet& aDataSet, TRefundOrder& aOrder) {
  return ReadRowSafe(RefundOrderFields(), aDataSet, aOrder);
}

bool TRefundOrderHelper::GetList(TDataSet& aDataSet, TRefundOrderList& aList) {
  // The only list reader here that passes true.
  return GetListKeepLast(
      aDataSet, aList, [](const TDataSet& d, TRefundOrder& r) { return Get(d, r); }, true);
}

// --- TRefundOrderDetailHelper ---

void TRefundOrderDetailHelper::ForEachText(const TRefundOrderDetail& aRecord, const TTextVisit& aVisit) {
  RefundOrderDetailFields().ForEachText(aRecord, aVisit);
}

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

// Copies field by field. The lines are copied into new TOrderDetail objects, so the copy shares
// nothing with a. Null line pointers are skipped, so the copy can hold fewer lines than a.
TOrder CopyOrder(const TOrder& a) {
  TOrder o;
  o.wmid = a.wmid;
  o.platId = a.platId;
  o.softId = a.softId;
  o.branch_no = a.branch_no;
  o.soft_order_no = a.soft_order_no;
  o.orderId = a.orderId;
  o.orderIdView = a.orderIdView;
  o.order_type = a.order_type;
  o.daySeq = a.daySeq;
  o.payType = a.payType;
  o.status = a.status;
  o.original_id = a.original_id;
  o.refundType = a.refundType;
  o.refundMemo = a.refundMemo;
  o.isCompleted = a.isCompleted;
  o.dinnersNumber = a.dinnersNumber;
  o.remark = a.remark;
  o.orderSendTime = a.orderSendTime;
  o.orderConfirmTime = a.orderConfirmTime;
  o.orderCancelTime = a.orderCancelTime;
  o.orderCompletedTime = a.orderCompletedTime;
  o.originalPrice = a.originalPrice;
  o.total = a.total;
  o.real_total_amt = a.real_total_amt;
  o.refund_amt = a.refund_amt;
  o.shippingFee = a.shippingFee;
  o.shipperPhone = a.shipperPhone;
  o.poiName = a.poiName;
  o.poiPhone = a.poiPhone;
  o.poiAddress = a.poiAddress;
  o.isFavorites = a.isFavorites;
  o.isPoiFirstOrder = a.isPoiFirstOrder;
  o.cityId = a.cityId;
  o.latitude = a.latitude;
  o.longitude = a.longitude;
  o.recipientName = a.recipientName;
  o.recipientPhone = a.recipientPhone;
  o.recipientAddress = a.recipientAddress;
  o.isThirdShipping = a.isThirdShipping;
  o.logisticsCode = a.logisticsCode;
  o.logisticsStatus = a.logisticsStatus;
  o.deliveryTime = a.deliveryTime;
  o.logisticsConfirmTime = a.logisticsConfirmTime;
  o.logisticsFetchTime = a.logisticsFetchTime;
  o.logisticsSendTime = a.logisticsSendTime;
  o.logisticsCompletedTime = a.logisticsCompletedTime;
  o.logisticsId = a.logisticsId;
  o.logisticsName = a.logisticsName;
  o.logisticsDispatcherName = a.logisticsDispatcherName;
  o.logisticsDispatcherMobile = a.logisticsDispatcherMobile;
  o.hasInvoiced = a.hasInvoiced;
  o.invoiceTitle = a.invoiceTitle;
  o.last_change = a.last_change;
  o.create_date = a.create_date;
  o.modify_date = a.modify_date;
  for (const auto& d : a.detaillist)
    if (d) o.detaillist.push_back(std::make_unique<TOrderDetail>(*d));
  return o;
}

}  // namespace nv
