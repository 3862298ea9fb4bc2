// Orders and refund orders as plain records, and their converters between the service's JSON,
// the flat JSON the store's saving procedures take, and store rows.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/data_set.h"
#include "foundation/date_time.h"
#include "records/obj_helper.h"
#include "records/sdk_respond.h"

namespace nv {

struct TOrderDetail {
  std::string wmid;
  std::string platId;
  std::string softId;
  std::string branch_no;
  std::string orderId;
  int order_sort = 0;  // 1-based line number
  std::string item_no;
  std::string sku_id;
  std::string item_name;
  std::string item_qty;  // as the platform delivered it
  double org_price = 0;
  double item_price = 0;
  std::string item_unit;
  double item_discount = 0;  // factor, 1 = none
  std::string item_barcode;
  std::string item_spec;
  std::string item_prop;
  int box_num = 0;
  double box_price = 0;
  int cart_id = 0;
  std::string cart_type;
  std::string cart_name;
  int last_change = 0;
};
using POrderDetail = std::unique_ptr<TOrderDetail>;
using TOrderDetailList = std::vector<POrderDetail>;

struct TOrder {
  std::string wmid;
  std::string platId;
  std::string softId;
  std::string branch_no;
  std::string soft_order_no;
  std::string orderId;
  std::string orderIdView;
  std::string order_type;
  int daySeq = 0;
  int payType = 0;
  int status = 0;
  std::string original_id;
  int refundType = 0;
  std::string refundMemo;
  int isCompleted = 0;
  int dinnersNumber = 0;
  std::string remark;
  TDateTime orderSendTime = 0;
  TDateTime orderConfirmTime = 0;
  TDateTime orderCancelTime = 0;
  TDateTime orderCompletedTime = 0;
  double originalPrice = 0;
  double total = 0;
  double real_total_amt = 0;
  double refund_amt = 0;
  double shippingFee = 0;
  std::string shipperPhone;
  std::string poiName;
  std::string poiPhone;
  std::string poiAddress;
  int isFavorites = 0;
  int isPoiFirstOrder = 0;
  std::string cityId;
  double latitude = 0;
  double longitude = 0;
  std::string recipientName;
  std::string recipientPhone;
  std::string recipientAddress;
  int isThirdShipping = 0;
  std::string logisticsCode;
  std::string logisticsStatus;
  TDateTime deliveryTime = 0;
  TDateTime logisticsConfirmTime = 0;
  TDateTime logisticsFetchTime = 0;
  TDateTime logisticsSendTime = 0;
  TDateTime logisticsCompletedTime = 0;
  int logisticsId = 0;
  std::string logisticsName;
  std::string logisticsDispatcherName;
  std::string logisticsDispatcherMobile;
  int hasInvoiced = 0;
  std::string invoiceTitle;
  int last_change = 0;
  TDateTime create_date = 0;
  TDateTime modify_date = 0;
  TOrderDetailList detaillist;  // owned lines
};
using POrder = std::unique_ptr<TOrder>;
using TOrderList = std::vector<POrder>;
// A copy of an order's header and lines (the records own their lines, so they do not copy).
TOrder CopyOrder(const TOrder& aOrder);

struct TRefundOrderDetail {
  std::string wmid;
  std::string platId;
  std::string softId;
  std::string branch_no;
  std::string orderId;
  int order_sort = 0;
  std::string sku_id;
  std::string item_no;
  std::string item_name;
  std::string item_qty;
  double item_price = 0;
  std::string item_unit;
  std::string item_spec;
  std::string item_prop;
  int box_num = 0;
  double box_price = 0;
  int last_change = 0;
};
using PRefundOrderDetail = std::unique_ptr<TRefundOrderDetail>;
using TRefundOrderDetailList = std::vector<PRefundOrderDetail>;

struct TRefundOrder {
  std::string wmid;
  std::string platId;
  std::string softId;
  std::string branch_no;
  std::string order_type;
  std::string orderId;
  double total = 0;
  int refundType = 0;
  std::string refundMemo;
  std::string original_id;
  int last_change = 0;
  TDateTime create_date = 0;
  TDateTime modify_date = 0;
  TRefundOrderDetailList detaillist;  // owned lines
};
using PRefundOrder = std::unique_ptr<TRefundOrder>;
using TRefundOrderList = std::vector<PRefundOrder>;

// One printed label; printing makes one per unit of quantity of each order line.
struct TOrderLabel {
  std::string orderId;
  std::string item_no;
  std::string item_name;
  int item_qty = 0;
  double org_price = 0;
  double item_price = 0;
  std::string item_unit;
  double item_discount = 0;
  std::string item_barcode;
  std::string item_spec;
  std::string item_prop;
  int label_index = 0;  // 1-based within its line
};
using POrderLabel = std::unique_ptr<TOrderLabel>;
using TOrderLabelList = std::vector<POrderLabel>;

// An element of a pulled list that could not be read as an order or refund: what could be read of
// its key (empty or 0 when nothing), its JSON text and why, so that the puller records it for the
// operator and the others of the list go on.
struct TUnreadRecord {
  std::string orderId;
  std::string platId;
  int last_change = 0;
  std::string text;
  std::string reason;
};
using TUnreadList = std::vector<TUnreadRecord>;

// Visits a text field of a record by the name its flat JSON (and the store's column) gives it.
using TTextVisit = std::function<void(std::string_view aName, const std::string& aValue)>;

class TOrderHelper {
 public:
  // The text fields GetJSON writes, each with its name.
  static void ForEachText(const TOrder& aRecord, const TTextVisit& aVisit);
  // Empties aList, then appends one order per element of aArray. False when aArray is not an
  // array or an element cannot be converted; the orders converted before stay in aList. With
  // aUnread (emptied first) an element that cannot be converted goes there instead and the
  // others are read on: the result is then false only when aArray is not an array.
  static bool JSONToOrderList(int aPlatId, const TJSONValue& aArray, TOrderList& aList);
  static bool JSONToOrderList(int aPlatId, const TJSONValue* aArray, TOrderList& aList, TUnreadList* aUnread = nullptr);
  // The same straight from a parsed answer, without building its document.
  static bool JSONToOrderList(int aPlatId, const TRespondResult& aArray, TOrderList& aList,
                              TUnreadList* aUnread = nullptr);
  // Flat single-line JSON of the order without its lines.
  static std::string GetJSON(const TOrder& aOrder);
  // The current row into aOrder; true when orderId is not empty.
  static bool Get(const TDataSet& aDataSet, TOrder& aOrder);
  // Empties aList and appends the records of all rows whose Get succeeds; the result of the last
  // row's Get (false for an empty data set).
  static bool GetList(TDataSet& aDataSet, TOrderList& aList);
};

class TOrderDetailHelper {
 public:
  // The text fields GetJSON writes, each with its name.
  static void ForEachText(const TOrderDetail& aRecord, const TTextVisit& aVisit);
  static std::string GetJSON(const TOrderDetail& aDetail);
  static bool Get(const TDataSet& aDataSet, TOrderDetail& aDetail);  // always true
  static bool GetList(TDataSet& aDataSet, TOrderDetailList& aList);  // false for an empty data set
};

class TRefundOrderHelper {
 public:
  // The text fields GetJSON writes, each with its name.
  static void ForEachText(const TRefundOrder& aRecord, const TTextVisit& aVisit);
  static bool JSONToRefundOrderList(int aPlatId, const TJSONValue& aArray, TRefundOrderList& aList);
  // As JSONToOrderList.
  static bool JSONToRefundOrderList(int aPlatId, const TJSONValue* aArray, TRefundOrderList& aList,
                                    TUnreadList* aUnread = nullptr);
  static bool JSONToRefundOrderList(int aPlatId, const TRespondResult& aArray, TRefundOrderList& aList,
                                    TUnreadList* aUnread = nullptr);
  static std::string GetJSON(const TRefundOrder& aOrder);
  static bool Get(const TDataSet& aDataSet, TRefundOrder& aOrder);   // always true
  static bool GetList(TDataSet& aDataSet, TRefundOrderList& aList);  // true also for an empty data set
};

class TRefundOrderDetailHelper {
 public:
  // The text fields GetJSON writes, each with its name.
  static void ForEachText(const TRefundOrderDetail& aRecord, const TTextVisit& aVisit);
  static std::string GetJSON(const TRefundOrderDetail& aDetail);
  static bool Get(const TDataSet& aDataSet, TRefundOrderDetail& aDetail);  // always true
  static bool GetList(TDataSet& aDataSet, TRefundOrderDetailList& aList);  // false for an empty data set
};

}  // namespace nv
