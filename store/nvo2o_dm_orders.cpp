// Order store: saving pulled orders and refunds, the order's state columns, the order and line
// queries, the reminder message of an order and the day's totals.
#include "foundation/nv_const.h"
#include "foundation/text.h"
#include "records/order_records.h"
#include "records/syn_data.h"
#include "records/syn_total.h"
#include "store/nvo2o_dm.h"
#include "store/sql_text.h"

namespace nv {

namespace {

// Quotes text values for the SQL built below.
std::string Q(const std::string& aText) {
  return SqlQuoted(aText);
}

// The order's key condition; the platform is a bare number.
std::string OrderKey(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                     const std::string& aOrderId) {
  // The " where 1=1 " prefix lets SetOrderRefundStatus and SetOrderCompletedStatus cut it off by
  // its length (11 characters) and keep " and wmid=…". Changing the prefix's text breaks both.
  return " where 1=1  and wmid=" + Q(aWMId) + " and platid=" + IntToStr(aPlatId) + " and softid=" + Q(aSoftId) +
         " and branch_no=" + Q(aBranchNo) + " and orderId=" + Q(aOrderId);
}

// Every value is quoted, the platform included, and joined with commas. An empty list yields an
// empty string.
std::string ExecArgs(std::initializer_list<std::string> aValues) {
  std::string s;
  for (const auto& v : aValues) {
    if (!s.empty()) s += ",";
    s += Q(v);
  }
  return s;
}

}  // namespace

namespace {

// An order or refund and its lines through their two procedures: 1 all saved, 0 the order (or
// the commit) failed, -1 a line failed.
template <class TRecord, class TRecordHelper, class TLineHelper>
int SavePulled(TNVO2ODM& aDM, const char* aOrderProc, const char* aLineProc, const std::string& aWMId,
               const std::string& aPlat, const std::string& aSoftId, const std::string& aBranchNo,
               const TRecord& aOrder, std::string& aErro, const char* aWhat, const char* aTable,
               const char* aLineTable) {
  // A text longer than its column is cut by the procedure; the log says where.
  const std::string what = aWhat + aOrder.orderId;
  // Only logs which text fields exceed their column. The values sent below are not changed here.
  TRecordHelper::ForEachText(aOrder, [&](std::string_view aField, const std::string& aValue) {
    aDM.NoteCutText(aTable, what, aField, aValue);
  });
  // The line number counts every entry, nulls included. A logged "line n" is therefore the nth
  // entry of detaillist.
  int sort = 0;
  for (const auto& d : aOrder.detaillist) {
    ++sort;
    if (!d) continue;
    const std::string line = what + "第" + IntToStr(sort) + "行";
    TLineHelper::ForEachText(*d, [&](std::string_view aField, const std::string& aValue) {
      aDM.NoteCutText(aLineTable, line, aField, aValue);
    });
  }

  // The statements of one order share one transaction on the embedded store: one commit instead of
  // one per statement. What is kept stays the same: each procedure runs in its own savepoint, so a
  // failed one leaves nothing of itself, and the others' rows are committed.
  TConnection* conn = aDM.FDConnection();
  // A shared transaction is used only when a connection exists and its dialect reports that
  // savepoints share one transaction. Otherwise the scope runs without one.
  TDMTransaction scope(aDM, nullptr, conn && conn->Dialect().SavesShareATransaction());
  int rc = 1;
  // The order procedure runs first. Its lines run only if it succeeded; a failed order gives 0 and
  // sends no lines.
  if (!aDM.SqlExec(aErro,
                   std::string("exec ") + aOrderProc + " " +
                       ExecArgs({aWMId, aPlat, aSoftId, aBranchNo, aOrder.orderId, TRecordHelper::GetJSON(aOrder)}))) {
    rc = 0;
  } else {
    for (const auto& d : aOrder.detaillist) {
      if (!d) continue;
      // Each line goes with its own orderId, item_no and sku_id. The first failing line stops the
      // rest with -1, and lines already saved are kept.
      if (!aDM.SqlExec(aErro, std::string("exec ") + aLineProc + " " +
                                  ExecArgs({aWMId, aPlat, aSoftId, aBranchNo, d->orderId, d->item_no, d->sku_id,
                                            TLineHelper::GetJSON(*d)}))) {
        rc = -1;
        break;
      }
    }
  }
  std::string commitErr;
  // The commit runs on every path so that successful statements are kept. A commit failure
  // replaces aErro and overrides rc with 0.
  if (!scope.Commit(commitErr)) {
    aErro = commitErr;
    return 0;
  }
  return rc;
}

}  // namespace

int TNVO2ODM::SavePullOrder(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                            const std::string& aBranchNo, const TOrder& aOrder, std::string& aErro) {
  // The platform goes as text, so ExecArgs quotes it like the other values.
  return SavePulled<TOrder, TOrderHelper, TOrderDetailHelper>(
      *this, "pr_o2o_set_pull_order_json", "pr_o2o_set_pull_order_detail_json", aWMId, IntToStr(aPlatId), aSoftId,
      aBranchNo, aOrder, aErro, "订单", "o2o_t_order", "o2o_t_order_detail");
}

int TNVO2ODM::SavePullRefundOrder(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                                  const std::string& aBranchNo, const TRefundOrder& aOrder, std::string& aErro) {
  return SavePulled<TRefundOrder, TRefundOrderHelper, TRefundOrderDetailHelper>(
      *this, "pr_o2o_set_pull_refund_order_json", "pr_o2o_set_pull_refund_order_detail_json", aWMId, IntToStr(aPlatId),
      aSoftId, aBranchNo, aOrder, aErro, "退单", "o2o_t_refund_order", "o2o_t_refund_order_detail");
}

const TNVO2ODM::TTextColumns& TNVO2ODM::TextColumns(const std::string& aTable) {
  {
    // The cache lookup is done under the lock. A hit returns the stored map at once.
    std::lock_guard<std::mutex> lock(FTextColumnsLock);
    auto it = FTextColumns.find(aTable);
    if (it != FTextColumns.end()) return it->second;
  }
  // Read once, without holding the lock over the statement; a store that cannot tell (an unknown
  // driver) leaves the check out.
  TTextColumns columns;
  TConnection* conn = FDConnection();
  TDataSet ds;
  std::string err;
  // A missing connection or a failed query caches an empty map. Later calls find that entry and
  // never check the table again.
  if (conn && SqlOpen(err, ds, conn->Dialect().ColumnTypesSql(aTable))) {
    for (ds.First(); !ds.Eof(); ds.Next()) {
      TTextColumn c;
      // TextColumnSize decides which types are text and fills their size and wide flag; other
      // types are skipped. Names are lowercased so lookups ignore case.
      if (TextColumnSize(ds.FieldByName("type").AsString(), c.Size, c.Wide))
        columns[LowerCase(ds.FieldByName("name").AsString())] = c;
    }
  }
  std::lock_guard<std::mutex> lock(FTextColumnsLock);
  // If two threads read the same table at once, emplace keeps the first entry stored. Both return
  // that entry.
  return FTextColumns.emplace(aTable, std::move(columns)).first->second;
}

void TNVO2ODM::NoteCutText(const std::string& aTable, const std::string& aWhat, std::string_view aField,
                           const std::string& aValue) {
  // Empty values can never exceed a column.
  if (aValue.empty()) return;
  const TTextColumns& columns = TextColumns(aTable);
  const auto it = columns.find(LowerCase(aField));
  // This is a quick pass: an unknown column, or a byte length within the size, is skipped without
  // cutting.
  if (it == columns.end() || aValue.size() <= it->second.Size) return;
  // Byte length overstates wide columns. A size-10 wide column holding 8 three-byte characters (24
  // bytes) passes the quick check but survives the cut whole, so nothing is logged.
  if (CutToColumnSize(aValue, it->second.Size, it->second.Wide).size() == aValue.size()) return;
  DMLog(aWhat + "的" + std::string(aField) + "超过" + IntToStr(static_cast<int64_t>(it->second.Size)) +
            (it->second.Wide ? "字" : "字节") + "，保存时已截断",
        true);
}

bool TNVO2ODM::SetOrderStatus(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                              const std::string& aBranchNo, const std::string& aOrderId, int aStatus,
                              const std::string& aOrderType, std::string& aErro) {
  // With neither a status (negative) nor a type given, nothing runs. It returns false and aErro is
  // untouched.
  if (aStatus < 0 && aOrderType.empty()) return false;
  std::string set;
  if (aStatus >= 0) set = "status=" + IntToStr(aStatus);
  // Status 4 with type "1" gives "status=4,order_type='1'". Type alone gives "order_type='1'".
  if (!aOrderType.empty()) set += std::string(set.empty() ? "" : ",") + "order_type=" + Q(aOrderType);
  return SqlExec(aErro, "update o2o_t_order set " + set + OrderKey(aWMId, aPlatId, aSoftId, aBranchNo, aOrderId));
}

bool TNVO2ODM::SetOrderExpStatus(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                                 const std::string& aBranchNo, const std::string& aOrderId, int aExpStatus,
                                 std::string& aErro) {
  // logisticsStatus is written as given, under the full order key.
  return SqlExec(aErro, "update o2o_t_order set logisticsStatus=" + IntToStr(aExpStatus) +
                            OrderKey(aWMId, aPlatId, aSoftId, aBranchNo, aOrderId));
}

bool TNVO2ODM::SetOrderRefundStatus(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                                    const std::string& aBranchNo, const std::string& aOrderId, int aRefundType,
                                    const std::string& aRefundMemo, std::string& aErro) {
  std::string sql = "update o2o_t_order set refundType=" + IntToStr(aRefundType);
  // An empty memo leaves the stored refundMemo as it is.
  if (!aRefundMemo.empty()) sql += ",refundMemo=" + Q(aRefundMemo);
  // Only completed or cancelled orders take a refund state.
  std::string key = OrderKey(aWMId, aPlatId, aSoftId, aBranchNo, aOrderId);
  // The status guard takes the place of "1=1", and the rest of the key follows with its leading "
  // and".
  sql += " where status in (8,9) " + key.substr(std::string(" where 1=1 ").size());
  return SqlExec(aErro, sql);
}

bool TNVO2ODM::SetOrderCompletedStatus(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                                       const std::string& aBranchNo, const std::string& aOrderId, int aCompleted,
                                       std::string& aErro) {
  std::string key = OrderKey(aWMId, aPlatId, aSoftId, aBranchNo, aOrderId);
  std::string err;
  // This uses the same status guard, so orders not in status 8 or 9 get no completion time or
  // flag.
  if (!SqlExec(err, "update o2o_t_order set orderCompletedTime=getdate(),isCompleted=" + IntToStr(aCompleted) +
                        " where status in (8,9) " + key.substr(std::string(" where 1=1 ").size()))) {
    aErro = "更新订单完成状态出错：" + err;
    return false;
  }
  return true;
}

std::string TNVO2ODM::OrderListSql(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                                   const std::string& aBranchNo, const std::string& aWhere) {
  // wmid is left unqualified here, unlike the other columns.
  std::string sql = " select a.* from o2o_t_order a where a.softid=" + Q(aSoftId);
  // Platform 0 lists orders of every platform.
  if (aPlatId != 0) sql += " and a.platid=" + IntToStr(aPlatId);
  sql += " and wmid=" + Q(aWMId) + " and a.branch_no=" + Q(aBranchNo);
  // aWhere is appended after "and". It may end with its own order by, which then replaces the
  // default.
  if (!Trim(aWhere).empty()) sql += " and " + aWhere;
  if (!ContainsText(aWhere, "order by"))
    sql += " order by substring(convert(varchar,a.orderSendTime,112),1,10),a.daySeq";
  return sql;
}

int TNVO2ODM::GetOrderList(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                           const std::string& aBranchNo, const std::string& aWhere, TDataSet& aOrderList,
                           std::string& aErro) {
  std::string err;
  // Returns the row count, or -1 with the prefixed store error.
  if (!SqlOpen(err, aOrderList, OrderListSql(aWMId, aPlatId, aSoftId, aBranchNo, aWhere))) {
    aErro = "查询订单列表失败" + err;
    return -1;
  }
  return aOrderList.RecordCount();
}

int TNVO2ODM::GetOrderList(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                           const std::string& aBranchNo, const std::string& aWhere, TOrderList& aOrderList,
                           std::string& aErro) {
  TDataSet ds;
  const int n = GetOrderList(aWMId, aPlatId, aSoftId, aBranchNo, aWhere, ds, aErro);
  if (n < 0) return -1;
  // The list is cleared only after the query succeeded. On a failed query it keeps what it held.
  aOrderList.clear();
  if (n > 0 && !TOrderHelper::GetList(ds, aOrderList)) {
    aErro = "转换订单数据集失败";
    return -1;
  }
  return n;
}

int TNVO2ODM::GetOrder(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                       const std::string& aOrderId, TOrder& aOrder, std::string& aErro) {
  // Platform 0 matches any platform. The order id is matched under the shop's softid, wmid and
  // branch.
  std::string sql = " select a.* from o2o_t_order a where a.softid=" + Q(aSoftId);
  if (aPlatId != 0) sql += " and a.platid=" + IntToStr(aPlatId);
  sql += " and wmid=" + Q(aWMId) + " and a.branch_no=" + Q(aBranchNo) + " and orderid=" + Q(aOrderId);
  TDataSet ds;
  std::string err;
  if (!SqlOpen(err, ds, sql)) {
    aErro = "查询订单信息失败" + err;
    return -1;
  }
  if (ds.IsEmpty()) {
    aErro = "未找到订单“" + aOrderId + "”";
    // Not found returns 0 with a message naming the order id.
    return 0;
  }
  ds.First();
  // Only the first row is converted when the id matched several platforms.
  if (!TOrderHelper::Get(ds, aOrder)) {
    aErro = "转换订单数据集失败";
    return -1;
  }
  return 1;
}

int TNVO2ODM::GetOrderDetail(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                             const std::string& aBranchNo, const std::string& aOrderId, const std::string& aWhere,
                             TDataSet& aOrderDetail, std::string& aErro) {
  // Platform 0 again widens the search to every platform.
  std::string sql = " select a.* from o2o_t_order_detail a where a.wmid=" + Q(aWMId) + " and a.softid=" + Q(aSoftId);
  if (aPlatId != 0) sql += " and a.platid=" + IntToStr(aPlatId);
  sql += " and a.branch_no=" + Q(aBranchNo) + " and a.orderId=" + Q(aOrderId);
  if (!Trim(aWhere).empty()) sql += " and " + aWhere;
  sql += " order by a.orderId";
  std::string err;
  if (!SqlOpen(err, aOrderDetail, sql)) {
    aErro = "查询订单明细失败" + err;
    return -1;
  }
  return aOrderDetail.RecordCount();
}

int TNVO2ODM::GetOrderDetail(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                             const std::string& aBranchNo, const std::string& aOrderId, const std::string& aWhere,
                             TOrderDetailList& aOrderDetail, std::string& aErro) {
  TDataSet ds;
  // -1 on failure, otherwise the row count. The list is replaced only after a successful query.
  const int n = GetOrderDetail(aWMId, aPlatId, aSoftId, aBranchNo, aOrderId, aWhere, ds, aErro);
  if (n < 0) return -1;
  aOrderDetail.clear();
  if (n > 0 && !TOrderDetailHelper::GetList(ds, aOrderDetail)) {
    aErro = "转换订单明细数据集失败";
    return -1;
  }
  return n;
}

bool TNVO2ODM::AddOrderMsg(const TOrder& aOrder, std::string& aErro) {
  TMsgInfo msg;
  msg.wmid = aOrder.wmid;
  msg.platId = aOrder.platId;
  msg.softId = aOrder.softId;
  msg.branch_no = aOrder.branch_no;
  msg.msg_id = aOrder.orderId;
  msg.msg_state = 0;
  msg.tips_type = 0;
  msg.tips_flag = 0;
  msg.tips_time = 0;
  // Three reminders are allowed, and none has been shown yet.
  msg.tips_times = 3;
  msg.tips_count = 0;
  msg.create_date = Now();
  msg.modify_date = msg.create_date;
  // A non-numeric platId reads as 0 when its name is looked up.
  const std::string platName = TNVConst::GetPlatName(StrToIntDef(aOrder.platId, 0));
  auto text = [&](const char* aVarNo) {
    // The template is a GSyn parameter; without GSyn the text is empty. "[平台名称]" in it is replaced
    // by the platform name.
    const std::string tpl = GSyn ? GSyn->GetParam(aVarNo, "", 1) : std::string();
    return ReplaceAll(tpl, "[平台名称]", platName);
  };
  bool result = false;
  // Status 2 or below records a new-order message (type 1). Status 3 or 4 with refundType 0
  // records an accepted message (type 2); with refundType 1 it records a cancel request (type 3).
  // Any other case adds nothing and returns false with aErro untouched.
  if (aOrder.status <= 2) {
    msg.msg_type = 1;
    msg.msg_title = "新订单";
    msg.msg_info = text("BT011");
    result = AddMsgInfo(&msg, aErro);
  } else if (aOrder.status == 3 || aOrder.status == 4) {
    if (aOrder.refundType == 0) {
      msg.msg_type = 2;
      msg.msg_title = "已接新单";
      msg.msg_info = text("BT012");
      result = AddMsgInfo(&msg, aErro);
    } else if (aOrder.refundType == 1) {
      msg.msg_type = 3;
      msg.msg_title = "申请退单";
      msg.msg_info = "有用户申请取消订单";
      result = AddMsgInfo(&msg, aErro);
    }
  }
  return result;
}

bool TNVO2ODM::PlatDailyTotal(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                              const std::string& aBranchNo, const std::string& aStartDate, const std::string& aEndDate,
                              int aTotalType, TSynTotal& aPlatTotal, std::string& aErro) {
  std::string filter;
  // Each filter part is added only when given and starts with "and", so the parts follow "where
  // 1=1 " directly. Platform 0 and empty texts widen the totals.
  if (aPlatId > 0) filter += "and platid=" + IntToStr(aPlatId) + " ";
  if (!aWMId.empty()) filter += "and wmid=" + Q(aWMId) + " ";
  if (!aSoftId.empty()) filter += "and softid=" + Q(aSoftId) + " ";
  if (!aBranchNo.empty()) filter += "and branch_no=" + Q(aBranchNo) + " ";
  // Only order_type 1 orders not in status 9 count as valid and add to the amounts. invalidcount
  // counts the rest: other types, or status 9. Of the valid ones, status 1–2 count as new and
  // status 4 counts in expcount.
  const std::string sql =
      "select  sum(case when order_type=1 and status in (1,2) then 1 else 0 end) as newcount, "
      "sum(case when order_type=1 and status=4 then 1 else 0 end) as expcount, "
      "sum(case when order_type=1 and status<>9 then 1 else 0 end) as validcount, "
      "sum(case when order_type<>1 or status=9 then 1 else 0 end) as invalidcount, "
      "sum(case when order_type=1 and status<>9 then real_total_amt else 0 end) as orderamt, "
      "sum(case when order_type=1 and status<>9 and payType=1 then real_total_amt else 0 end) as paytype1, "
      "sum(case when order_type=1 and status<>9 and payType=2 then real_total_amt else 0 end) as paytype2, "
      "sum(case when order_type=1 and status<>9 then shippingFee else 0 end) as shippingFee "
      " from o2o_t_order where 1=1 " +
      filter + " and (orderSendTime between " + Q(aStartDate) + " and " + Q(aEndDate) + " )";
  TDataSet ds;
  std::string err;
  if (!SqlOpen(err, ds, sql)) {
    aErro = "统计数据出错：" + err;
    return false;
  }
  ds.First();
  // An aggregate query returns one row even when no order matches. Missing fields and a missing
  // row both read as zero.
  auto num = [&](const char* aName) -> const TField* { return ds.Eof() ? nullptr : ds.FindField(aName); };
  auto asInt = [&](const char* aName) {
    const TField* f = num(aName);
    return f ? f->AsInteger() : 0;
  };
  auto asReal = [&](const char* aName) {
    const TField* f = num(aName);
    return f ? f->AsFloat() : 0.0;
  };
  TSynSampleTotal& s = aPlatTotal.SampleTotal();
  s.SetNew(asInt("newcount"));
  s.SetRev(asInt("expcount"));
  s.SetValidNum(asInt("validcount"));
  s.SetInvalidNum(asInt("invalidcount"));
  s.SetValidAmt(asReal("orderamt"));
  aPlatTotal.SetPayType1Amt(asReal("paytype1"));
  aPlatTotal.SetPayType2Amt(asReal("paytype2"));
  aPlatTotal.SetExpAmt(asReal("shippingFee"));

  std::string boxFilter;
  if (aPlatId > 0) boxFilter += "and a.platid=" + IntToStr(aPlatId) + " ";
  if (!aWMId.empty()) boxFilter += "and a.wmid=" + Q(aWMId) + " ";
  if (!aSoftId.empty()) boxFilter += "and a.softid=" + Q(aSoftId) + " ";
  if (!aBranchNo.empty()) boxFilter += "and a.branch_no=" + Q(aBranchNo) + " ";
  const std::string boxSql =
      // Lines belong to the order of the same account, platform, product and branch: an order id
      // alone can repeat across accounts sharing one store.
      "select sum(b.box_num*b.box_price) as boxamt from o2o_t_order a, o2o_t_order_detail b where a.orderId=b.orderId "
      "and a.wmid=b.wmid and a.platId=b.platId and a.softId=b.softId and a.branch_no=b.branch_no " +
      boxFilter + " and (a.order_type=1 and (status<>9)) and (a.orderSendTime between " + Q(aStartDate) + " and " +
      Q(aEndDate) + " )";
  TDataSet box;
  double boxAmt = 0;
  // A failed or empty box query counts as a box amount of 0 and is not reported as an error.
  if (SqlOpen(err, box, boxSql) && !box.IsEmpty()) {
    box.First();
    if (const TField* f = box.FindField("boxamt")) boxAmt = f->AsFloat();
  }
  aPlatTotal.SetBoxAmt(boxAmt);
  // Items are what is left of the valid amount. For example 100 valid, 4 in boxes and 6 shipping
  // gives 90.
  aPlatTotal.SetItemAmt(s.ValidAmt() - boxAmt - aPlatTotal.ExpAmt());
  return true;
}

bool TNVO2ODM::PlatTodayTotal(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                              const std::string& aBranchNo, TSynSampleTotal& aTodayTotal, std::string& aErro) {
  TSynTotal total;
  const TDateTime today = Date();
  // Today is taken as 00:00:00 through 23:59:59, both ends included by between.
  if (!PlatDailyTotal(aWMId, aPlatId, aSoftId, aBranchNo, FormatDateTime("yyyy-MM-dd 00:00:00", today),
                      FormatDateTime("yyyy-MM-dd 23:59:59", today), 0, total, aErro))
    return false;
  // Only the counts and valid amount are copied; payment, shipping and box amounts are dropped.
  const TSynSampleTotal& s = total.SampleTotal();
  aTodayTotal.SetNew(s.New());
  aTodayTotal.SetRev(s.Rev());
  aTodayTotal.SetValidNum(s.ValidNum());
  aTodayTotal.SetInvalidNum(s.InvalidNum());
  aTodayTotal.SetValidAmt(s.ValidAmt());
  return true;
}

bool TNVO2ODM::AddOrderFault(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                             const std::string& aBranchNo, const TOrder& aOrder, int aFailCount,
                             const std::string& aReason, std::string& aErro) {
  // The order is stored as JSON, so the fault can be replayed from it later.
  return AddOrderFault(aWMId, aPlatId, aSoftId, aBranchNo, aOrder.orderId, aOrder.last_change,
                       TOrderHelper::GetJSON(aOrder), aFailCount, aReason, aErro);
}

bool TNVO2ODM::AddOrderFault(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                             const std::string& aBranchNo, const std::string& aOrderId, int64_t aLastChange,
                             const std::string& aOrderJson, int aFailCount, const std::string& aReason,
                             std::string& aErro) {
  // Id and reason are cut by UTF-16 units, to 60 and 1000. The cut id is used in both the key and
  // the insert, so repeated faults of one long id hit the same row.
  const std::string id = Utf16Copy(aOrderId, 0, 60);
  const std::string key = " where wmid=" + Q(aWMId) + " and platId=" + Q(IntToStr(aPlatId)) +
                          " and softId=" + Q(aSoftId) + " and branch_no=" + Q(aBranchNo) + " and orderId=" + Q(id);
  const std::string change = IntToStr(aLastChange);
  const std::string reason = Utf16Copy(aReason, 0, 1000);
  // One batch either updates the existing row or inserts a new one, so each order has at most one
  // fault row. An update sets fault_state back to 0, reopening a closed fault while keeping its
  // create_date.
  return SqlExec(aErro, "if exists(select 1 from o2o_t_order_fault" + key +
                            ") update o2o_t_order_fault set last_change=" + change +
                            ",fail_count=" + IntToStr(aFailCount) + ",reason=" + Q(reason) +
                            ",order_json=" + Q(aOrderJson) + ",fault_state=0,modify_date=getdate()" + key +
                            " else insert into o2o_t_order_fault(wmid,platId,softId,branch_no,orderId,last_change,"
                            "fail_count,reason,order_json,fault_state,create_date,modify_date) values(" +
                            ExecArgs({aWMId, IntToStr(aPlatId), aSoftId, aBranchNo, id}) + "," + change + "," +
                            IntToStr(aFailCount) + "," + Q(reason) + "," + Q(aOrderJson) + ",0,getdate(),getdate())");
}

bool TNVO2ODM::CloseOrderFault(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                               const std::string& aBranchNo, const std::string& aOrderId, std::string& aErro) {
  // Only open faults (state 0) are closed. The id is matched as given.
  return SqlExec(aErro,
                 "update o2o_t_order_fault set fault_state=1,modify_date=getdate() where fault_state=0 and wmid=" +
                     Q(aWMId) + " and platId=" + Q(IntToStr(aPlatId)) + " and softId=" + Q(aSoftId) +
                     " and branch_no=" + Q(aBranchNo) + " and orderId=" + Q(aOrderId));
}

int TNVO2ODM::GetOrderFaults(const std::string& aWMId, const std::string& aSoftId, const std::string& aBranchNo,
                             TDataSet& aFaults, std::string& aErro) {
  // Open faults of every platform are listed, newest change first. The result is the row count, or
  // -1 with SqlOpen's error.
  if (!SqlOpen(aErro, aFaults,
               "select * from o2o_t_order_fault where fault_state=0 and wmid=" + Q(aWMId) +
                   " and softId=" + Q(aSoftId) + " and branch_no=" + Q(aBranchNo) + " order by modify_date desc")) {
    return -1;
  }
  return aFaults.RecordCount();
}

}  // namespace nv
