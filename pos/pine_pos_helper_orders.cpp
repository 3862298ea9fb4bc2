// Order posting into the pine POS upload file "Up.pos": the daily sheet counter, the sale and return
// sheets written in one transaction, and the kitchen-print request sent afterwards.
#include <sys/stat.h>

#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "cloud/nv_net.h"
#include "foundation/nv_const.h"
#include "foundation/nv_lib.h"
#include "foundation/settings.h"
#include "foundation/text.h"
#include "pos/kitchen_print.h"
#include "pos/pine_pos_helper.h"
#include "pos/pinepos_sheet.h"
#include "pos/pos_link.h"
#include "records/pos_records.h"
#include "store/nvo2o_dm.h"
#include "store/sql_text.h"

namespace nv {

namespace {

// The print service of the logged-in configuration, else of the product's section.
std::string KitchenPrintUrl(TNVO2ODM& aDM) {
  const std::string url = Trim(GConfig.soft_pinepos_printsvrurl);
  return url.empty() ? Trim(ReadSetting(setting::DBPineposPrintSvrUrl, aDM.SoftVer())) : url;
}

using TIndexedSheet = TPosLink::TIndexedSheet;
using TPrefixSheets = TPosLink::TPrefixSheets;

void IndexSheet(TPrefixSheets& aPs, const std::string& aNo, TIndexedSheet aSheet) {
  for (size_t p = aSheet.Memo.find('['); p != std::string::npos; p = aSheet.Memo.find('[', p + 1)) {
    const size_t comma = aSheet.Memo.find(',', p);
    if (comma == std::string::npos) break;
    aPs.Marks[aSheet.Memo.substr(p, comma - p + 1)].insert(aNo);
  }
  if (aNo > aPs.Highest) aPs.Highest = aNo;
  aPs.Sheets[aNo] = std::move(aSheet);
}

// The POS file as it is now: a file put in its place (a restored copy) starts a new index.
std::string FileIdentity(const std::string& aFile) {
  struct stat st {};
  if (::stat(aFile.c_str(), &st) != 0) return aFile;
  return aFile + '\n' + std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino);
}

// The first sheet, by number, of the prefix in the table whose memo holds aKey with the type and
// source given; empty when there is none. A sheet found is looked up again by its key, since the
// POS may have removed it since it was read.
bool FindMarkedSheet(TNVO2ODM& aDM, int aSoftId, const std::string& aTable, const std::string& aPrefix,
                     const std::string& aType, const std::string& aFrm, const std::string& aKey, std::string& aFound,
                     std::string& aErro, bool aMayReread = true) {
  aFound.clear();
  TSqliteConnection* up = aDM.FUpSqliteConn();
  const std::string file = up ? up->Database() : std::string();
  TPrefixSheets& ps =
      TPosLink::Of(aDM).SheetIndex()[FileIdentity(file) + '\n' + IntToStr(aSoftId) + '\n' + aTable + '\n' + aPrefix];
  // One read from the highest sheet read before: it must still be the first row, as it was;
  // otherwise the file is not the one read (a copy put back, sheets removed) and is read again.
  TDataSet ds;
  const auto read = [&](const std::string& aFrom) {
    return aDM.SqlOpen(aErro, ds,
                       "select sheet_no,sheet_type,pos_frm,pos_memo from " + aTable +
                           " where softid=" + IntToStr(aSoftId) + " and sheet_no>=" + SqlQuoted(aFrom) +
                           " and sheet_no<=" + SqlQuoted(aPrefix + "~") + " order by sheet_no",
                       up);
  };
  int first = 0;
  if (!ps.Highest.empty()) {
    if (!read(ps.Highest)) return false;
    auto last = ps.Sheets.find(ps.Highest);
    if (ds.IsEmpty() || ds.Cell(0, 0).AsString() != ps.Highest || last == ps.Sheets.end() ||
        ds.Cell(0, 3).AsString() != last->second.Memo) {
      ps = TPrefixSheets{};
    } else {
      first = 1;
    }
  }
  if (ps.Highest.empty() && !read(aPrefix)) return false;
  for (int r = first; r < ds.RecordCount(); ++r)
    IndexSheet(ps, ds.Cell(r, 0).AsString(),
               TIndexedSheet{ds.Cell(r, 1).AsString(), ds.Cell(r, 2).AsString(), ds.Cell(r, 3).AsString()});
  // The candidates in sheet order: through the marks when the key is one "[...," text, else all.
  std::vector<std::string> candidates;
  if (aKey.size() >= 2 && aKey.front() == '[' && aKey.back() == ',' && aKey.find(',') == aKey.size() - 1) {
    auto m = ps.Marks.find(aKey);
    if (m != ps.Marks.end()) candidates.assign(m->second.begin(), m->second.end());
  } else {
    for (const auto& [no, sheet] : ps.Sheets) candidates.push_back(no);
  }
  for (const std::string& no : candidates) {
    auto it = ps.Sheets.find(no);
    if (it == ps.Sheets.end()) continue;
    const TIndexedSheet& sh = it->second;
    if (sh.Type != aType || sh.Frm != aFrm || sh.Memo.find(aKey) == std::string::npos) continue;
    TDataSet still;
    if (!aDM.SqlOpen(aErro, still,
                     "select sheet_type,pos_frm,pos_memo from " + aTable + " where softid=" + IntToStr(aSoftId) +
                         " and sheet_no=" + SqlQuoted(no),
                     up))
      return false;
    if (!still.IsEmpty() && still.Cell(0, 0).AsString() == aType && still.Cell(0, 1).AsString() == aFrm &&
        still.Cell(0, 2).AsString().find(aKey) != std::string::npos) {
      aFound = no;
      return true;
    }
    // Removed or changed by the POS since it was read: the prefix is read again.
    ps = TPrefixSheets{};
    if (aMayReread) return FindMarkedSheet(aDM, aSoftId, aTable, aPrefix, aType, aFrm, aKey, aFound, aErro, false);
    return true;
  }
  return true;
}

// One order line of the posting with the POS item it matches.
struct TPostLine {
  std::string ItemNo, Unit, QtyText, ItemSubno, ItemName, Barcode;
  double Price = 0;
};

std::string FieldText(const TDataSet& aDs, const char* aName) {
  const TField* f = aDs.FindField(aName);
  return f ? f->AsString() : std::string();
}

// Reads the order's lines and the catalogue item each one stands for: the item of the same number
// and platform, or the shared one (platform 0) when the number has no item on platform 1 or 2.
bool ReadPostLines(TNVO2ODM& aDM, int aPlatId, const std::string& aOrderId, const std::string& aSoftId,
                   const std::string& aBranchNo, std::vector<TPostLine>& aLines, std::string& aErro) {
  const std::string plat = IntToStr(aPlatId);
  TDataSet ds;
  std::string msg;
  if (!aDM.SqlOpen(msg, ds,
                   "select * from o2o_t_order_detail  where platId=" + SqlQuoted(plat) +
                       " and orderId=" + SqlQuoted(aOrderId) + " order by order_sort,cart_id,item_no")) {
    aErro = "查询订单明细时出错：" + msg;
    return false;
  }
  std::vector<std::string> numbers;
  for (ds.First(); !ds.Eof(); ds.Next()) {
    TPostLine line;
    line.ItemNo = FieldText(ds, "item_no");
    line.Unit = FieldText(ds, "item_unit");
    line.QtyText = FieldText(ds, "item_qty");
    line.ItemName = FieldText(ds, "item_name");
    line.Price = ds.FieldByName("item_price").AsFloat();
    numbers.push_back(SqlQuoted(line.ItemNo));
    aLines.push_back(std::move(line));
  }
  if (aLines.empty()) return true;

  std::string in;
  for (const auto& n : numbers) in += (in.empty() ? "" : ",") + n;
  TDataSet items;
  if (!aDM.SqlOpen(msg, items,
                   "select item_no,platId,softId,branch_no,item_subno,item_name,item_barcode from o2o_t_item_info "
                   "where item_no in (" +
                       in + ")")) {
    aErro = "生成外卖明细失败2：" + msg;
    return false;
  }
  struct TCandidate {
    int Row;
    int Plat;
    bool SameShop;
  };
  std::map<std::string, std::vector<TCandidate>> byNo;
  for (int r = 0; r < items.RecordCount(); ++r) {
    items.SetRecNo(r);
    byNo[FieldText(items, "item_no")].push_back(
        {r, StrToIntDef(FieldText(items, "platId"), -1),
         FieldText(items, "softId") == aSoftId && FieldText(items, "branch_no") == aBranchNo});
  }
  for (auto& line : aLines) {
    const auto it = byNo.find(line.ItemNo);
    if (it == byNo.end()) continue;
    bool onPlatform12 = false;
    for (const auto& c : it->second) onPlatform12 = onPlatform12 || c.Plat == 1 || c.Plat == 2;
    int best = -1;
    bool bestSameShop = false;
    for (const auto& c : it->second) {
      const bool fits = c.Plat == aPlatId || (c.Plat == 0 && !onPlatform12);
      if (!fits) continue;
      if (best < 0 || (c.SameShop && !bestSameShop)) {
        best = c.Row;
        bestSameShop = c.SameShop;
      }
    }
    if (best < 0) continue;
    items.SetRecNo(best);
    line.ItemSubno = FieldText(items, "item_subno");
    line.Barcode = FieldText(items, "item_barcode");
    const std::string name = FieldText(items, "item_name");
    if (!name.empty()) line.ItemName = name;
  }
  return true;
}

// Runs a statement on the store's database, a second time when the first attempt fails.
bool ExecTwice(TNVO2ODM& aDM, const std::string& aSql, TConnection* aConn, std::string& aMsg) {
  return aDM.SqlExec(aMsg, aSql, aConn) || aDM.SqlExec(aMsg, aSql, aConn);
}

}  // namespace

int TPinePOSHelper::soft_getnewflowno(TNVO2ODM& aDM, int aSoftId, const std::string& aBranchNo,
                                      const std::string& aOperDate, const std::string& aJh, std::string& aNewflowNo,
                                      std::string& aErro) {
  TConnection* up = aDM.FUpSqliteConn();
  const std::string cond = " where softid=" + IntToStr(aSoftId) + " and branch_no=" + SqlQuoted(aBranchNo) +
                           " and oper_date=" + SqlQuoted(aOperDate) +
                           " and jh_no=" + SqlQuoted(TPinePosSheet::kCounterTill);
  std::string msg;
  TDataSet ds;
  if (!aDM.SqlOpen(msg, ds, "select max(flow_id) as old_flow FROM pos_t_sheetno " + cond, up)) {
    aErro = "查询单号流水失败：" + msg;
    return -1;
  }
  const int oldFlow = ds.IsEmpty() ? 0 : ds.Cell(0, 0).AsInteger();
  if (!aDM.SqlOpen(msg, ds, "select COUNT(*) as icount from pos_t_sheetno " + cond, up)) {
    aErro = "查询单号流水数失败：" + msg;
    return -1;
  }
  const int count = ds.IsEmpty() ? 0 : ds.Cell(0, 0).AsInteger();
  std::string flow;
  std::string sql;
  if (count > 0) {
    flow = TPinePosSheet::FlowText(oldFlow + 1);
    sql = "update pos_t_sheetno set flow_id=" + flow + " WHERE softid=" + IntToStr(aSoftId) +
          " and branch_no=" + SqlQuoted(aBranchNo) + " and oper_date=" + SqlQuoted(aOperDate) +
          " and jh_no=" + SqlQuoted(TPinePosSheet::kCounterTill);
  } else {
    flow = TPinePosSheet::FlowText(1);
    sql = "insert into pos_t_sheetno(softid,branch_no,jh_no,oper_date,flow_id) values(" + IntToStr(aSoftId) + "," +
          SqlQuoted(aBranchNo) + "," + SqlQuoted(TPinePosSheet::kCounterTill) + "," + SqlQuoted(aOperDate) + ",1)";
  }
  if (!aDM.SqlExec(msg, sql, up)) {
    aErro = "生成单号保存流水失败：" + msg;
    return -1;
  }
  aNewflowNo = TPinePosSheet::SheetNo(aBranchNo, aJh, aOperDate, flow);
  return 1;
}

int TPinePOSHelper::soft_order_create(TNVO2ODM& aDM, int aType, int aPlatId, const std::string& aSoftId,
                                      const std::string& aPosNo, const std::string& aOperId,
                                      const std::string& aOrderId, std::string& aErro) {
  const bool isReturn = aType == 1;
  const std::string plat = IntToStr(aPlatId);
  const std::string orderCond = " where platId=" + SqlQuoted(plat) + " and orderId=" + SqlQuoted(aOrderId);
  TConnection* up = aDM.FUpSqliteConn();
  std::string msg;
  std::string sheetNo;
  int softId = 0;
  std::string branchNo;
  {
    std::lock_guard<std::mutex> lock(TPosLink::Of(aDM).PostingLock());

    // 1. The order.
    TDataSet ord;
    if (!aDM.SqlOpen(msg, ord,
                     "select softId,branch_no,isnull(orderCompletedTime,getdate()) as oper_date,payType,daySeq,"
                     "case when platid=2 then orderId else orderIdView end as order_id,status,originalPrice,total,"
                     "real_total_amt,refund_amt,shippingFee,soft_order_no,soft_refund_no,poiName,poiPhone,poiAddress,"
                     "recipientName,recipientPhone from o2o_t_order where platId=" +
                         SqlQuoted(plat) + "  and orderId=" + SqlQuoted(aOrderId))) {
      aErro = "查询外卖订单失败：" + msg;
      return -1;
    }
    if (ord.IsEmpty()) {
      aErro = "外卖订单不存在[" + aOrderId + "]";
      return -1;
    }
    softId = StrToIntDef(FieldText(ord, "softId"), 0);
    branchNo = FieldText(ord, "branch_no");
    TDateTime operDate = ord.FieldByName("oper_date").AsDateTime();
    if (operDate <= 0) operDate = Now();
    const double realTotal = ord.FieldByName("real_total_amt").AsFloat();
    std::string amount = FormatFloat("#0.00", realTotal);
    const int status = ord.FieldByName("status").AsInteger();
    const std::string saleNo = Trim(FieldText(ord, "soft_order_no"));
    const std::string refundNo = Trim(FieldText(ord, "soft_refund_no"));

    // 2. A cancelled order is not posted.
    if (status == 9) {
      aErro = "外卖单已取消";
      return 1;
    }
    // The reads of the upload file from here on share the posting's transaction (one lock for all
    // of them); it is only ever begun under PostingLock, since the connection is shared.
    TDMTransaction posting(aDM, up);
    // 3. Posted once only; a return needs an accepted, posted, not yet returned sale that exists.
    // A mark on the order is trusted: it is only written after the POS file committed its sheet,
    // and a POS that takes uploaded sheets out of its file must not get them a second time.
    if (!isReturn) {
      if (!saleNo.empty()) return 1;
    } else {
      amount = "-" + amount;
      if (status == 1 || status == 2 || saleNo.empty()) return 1;
      if (!refundNo.empty()) return 1;
      TDataSet found;
      const std::string where = " where softid=" + IntToStr(softId) + " and sheet_no=" + SqlQuoted(saleNo);
      if (!aDM.SqlOpen(msg, found, "select 1 from pos_master" + where, up)) {
        aErro = "查询松岭销售订单失败：" + msg;
        return -1;
      }
      if (found.IsEmpty()) {
        if (!aDM.SqlOpen(msg, found, "select 1 from pos_master_bak" + where, up)) {
          aErro = "查询松岭销售订单BAK失败：" + msg;
          return -1;
        }
        if (found.IsEmpty()) {
          aErro = "未找到松岭销售订单：" + saleNo + "，不能退单";
          return -1;
        }
      }
    }

    // A sheet of this order written before, whose mark on the order was lost (the program or the
    // machine stopped between the two files): mark the order with it instead of posting twice.
    {
      const std::string key = "[" + FieldText(ord, "order_id") + ",";
      const std::string sheetType = isReturn ? TPinePosSheet::kReturnType : TPinePosSheet::kSaleType;
      // Only the sheets this till wrote on the posting's day and the day before are candidates
      // (sheet numbers "W" + branch + till + yyMMdd + counter).
      const std::vector<std::string> prefixes{"W" + branchNo + aPosNo + FormatDateTime("yymmdd", operDate - 1),
                                              "W" + branchNo + aPosNo + FormatDateTime("yymmdd", operDate)};
      for (const char* table : {"pos_master", "pos_master_bak"}) {
        std::string foundNo;
        for (const std::string& prefix : prefixes) {
          // A table the POS file does not have holds no such sheet.
          std::string err;
          if (!FindMarkedSheet(aDM, softId, table, prefix, sheetType, "WMPT" + plat, key, foundNo, err))
            TnvLib::Log(std::string("[松岭]查找") + table + "中订单" + aOrderId + "的单据失败：" + err, true);
          if (!foundNo.empty()) break;
        }
        if (!foundNo.empty()) {
          const std::string found = Trim(foundNo);
          const char* column = isReturn ? "soft_refund_no" : "soft_order_no";
          if (!ExecTwice(aDM, std::string("update o2o_t_order set ") + column + "=" + SqlQuoted(found) + orderCond,
                         nullptr, msg)) {
            aErro = "更新外卖订单销售单号失败：" + msg;
            return -1;
          }
          TnvLib::Log("[松岭]订单" + aOrderId + "已有单据" + found + "，补记单号", true);
          return 1;
        }
      }
    }

    // 4. Memo.
    const std::string memo =
        TPinePosSheet::Memo(aPlatId, isReturn, FieldText(ord, "daySeq"), FieldText(ord, "order_id"),
                            FieldText(ord, "recipientName"), FieldText(ord, "recipientPhone"));

    // 5. The open POS shift.
    TDataSet deal;
    if (!aDM.SqlOpen(msg, deal, "select deal_no from pos_deal order by start_date desc limit 1", up)) {
      aErro = "查询松岭当班记录失败：" + msg;
      return -1;
    }
    const std::string dealNo = deal.IsEmpty() ? std::string() : Trim(deal.Cell(0, 0).AsString());
    if (dealNo.empty()) {
      aErro = "松岭前台还未当班，请先进入前台当班";
      return -1;
    }

    // 6. The lines and their total (a quantity that is not a number counts 1 here as on the line).
    std::vector<TPostLine> lines;
    if (!ReadPostLines(aDM, aPlatId, aOrderId, FieldText(ord, "softId"), branchNo, lines, aErro)) return -1;
    if (lines.empty()) {
      aErro = "未找到订单明细数据";
      return -1;
    }
    double lineTotal = 0;
    for (const auto& l : lines) lineTotal += TPinePosSheet::LineQty(l.QtyText) * l.Price;

    // 7. to 14. One transaction on the upload file.
    const std::string soft = IntToStr(softId);
    const std::string dateText = SqlQuoted(DateTimeToStr(operDate));
    const std::string operDay = FormatDateTime("yyyyMMdd", operDate);
    const char* marker = isReturn ? "soft_refund_no" : "soft_order_no";
    const auto fail = [&](const std::string& aMessage) {
      aErro = aMessage;
      posting.Rollback();
      return -1;
    };
    try {
      if (!posting.Begin(msg)) return fail("保存完单数据失败：" + msg);

      // 8. Sheet number.
      if (soft_getnewflowno(aDM, softId, branchNo, operDay, aPosNo, sheetNo, msg) != 1) return fail(msg);

      // 9. Master.
      const std::string sql9 =
          "Insert Into pos_master(softid,sheet_no,sheet_type,branch_no,oper_date,oper_txt,deal_no,oper_id,jh_no,"
          "vip_no,org_amt,real_amt,pay_amt,ml_amt,ret_flag,org_sheet,appr_flag,pos_memo,desk_no,sect_no,pos_frm)"
          "Values(" +
          soft + "," + SqlQuoted(sheetNo) + "," +
          SqlQuoted(isReturn ? TPinePosSheet::kReturnType : TPinePosSheet::kSaleType) + "," +
          SqlQuoted(branchNo + "01") + "," + dateText + "," + SqlQuoted(operDay) + "," + SqlQuoted(dealNo) + "," +
          SqlQuoted(aOperId) + "," + SqlQuoted(aPosNo) + ",null," + amount + "," + amount + "," + amount +
          ",0.00,'0'," + SqlQuoted(isReturn ? saleNo : std::string()) + ",'0'," + SqlQuoted(memo) + ",'',''," +
          SqlQuoted("WMPT" + plat) + ")";
      if (!aDM.SqlExec(msg, sql9, up)) return fail("插入松岭销售主表失败：" + msg);

      // 10., 11. Lines.
      int sort = 0;
      for (const auto& l : lines) {
        const TPineLineValues v =
            TPinePosSheet::Line(TPinePosSheet::LineQty(l.QtyText), l.Price, lineTotal, realTotal, isReturn, aPlatId);
        const std::string sql11 =
            "insert Into pos_detail(softid,sheet_no,sheet_sort,oper_date,item_id,input_bar,sell_way,unit_type,"
            "unit_no,unit_pack,sub_qty,org_prc,real_prc,org_amt,real_amt,spec_type,spec_sheet,vip_integral,"
            "sale_man,ml_amt,power_id,cost_prc,cost_amt,sale_memo,item_subno,item_name)"
            "values(" +
            soft + "," + SqlQuoted(sheetNo) + "," + IntToStr(++sort) + "," + dateText + "," +
            TPinePosSheet::IntColumn(l.ItemNo) + "," + SqlQuoted(l.Barcode) + "," + SqlQuoted(isReturn ? "B" : "A") +
            ",'A'," + SqlQuoted(l.Unit) + ",1," + FormatFloat("#0.00", v.sub_qty) + "," +
            FormatFloat("#0.000", v.org_prc) + "," + FormatFloat("#0.000", v.real_prc) + "," +
            FormatFloat("#0.000", v.org_amt) + "," + FormatFloat("#0.000", v.real_amt) + "," + SqlQuoted(v.spec_type) +
            ",null,0.00,null,0.00,null,0.00,0.00," + SqlQuoted(v.sale_memo) + "," + SqlQuoted(l.ItemSubno) + "," +
            SqlQuoted(l.ItemName) + ")";
        if (!aDM.SqlExec(msg, sql11, up)) return fail("保存订单明细到松岭失败：" + msg);
      }

      // 12. Payment.
      const int payType = ord.FieldByName("payType").AsInteger();
      const std::string sql12 =
          "insert into pos_pay(softid,sheet_no,sheet_sort,oper_date,pay_type,pay_way,card_no,pay_amt,pay_memo,"
          "trade_no)select " +
          soft + "," + SqlQuoted(sheetNo) + ",1," + dateText + ",'01'," + SqlQuoted(TPinePosSheet::PayWay(payType)) +
          ",''," + amount + ",null,null";
      if (!aDM.SqlExec(msg, sql12, up)) return fail("保存订单支付数据到松岭失败：" + msg);

      // 13. Marks: the returned sale, then the order.
      if (isReturn) {
        for (const char* table : {"pos_master", "pos_master_bak"}) {
          const std::string sql = std::string("update ") + table + " set ret_flag='1' where softid=" + soft +
                                  " and sheet_no=" + SqlQuoted(saleNo);
          if (!ExecTwice(aDM, sql, up, msg)) return fail("更新松岭订单BAK退单状态失败：" + msg);
        }
      }
      // 14. Commit, then mark the order. The order lives in another database, so the two cannot
      // commit together: the sheet goes first, so a mark never names a sheet that was not written.
      // A mark lost between the two is found again by the memo search above.
      if (!posting.Commit(msg)) return fail("保存完单数据失败：" + msg);
      if (!ExecTwice(aDM, std::string("update o2o_t_order set ") + marker + "=" + SqlQuoted(sheetNo) + orderCond,
                     nullptr, msg)) {
        aErro = "更新外卖订单销售单号失败：" + msg;
        TnvLib::Log("[松岭]订单" + aOrderId + "的单据" + sheetNo + "已写入松岭，" + aErro, true);
        return -1;
      }
    } catch (const std::exception& e) {
      return fail(std::string("保存完单数据失败：") + e.what());
    }
  }

  // The sheet is posted; the kitchen ticket follows in the background. The print service is an
  // outside program whose answer is only logged, and one that is slow or hangs (each request may
  // wait out the connection and read timeouts) must not hold up the orders behind this one.
  if (KitchenPrintUrl(aDM).empty()) {
    aErro = "发送厨打请求失败：未配置厨打服务地址";
    return 1;
  }
  const std::string soft = IntToStr(softId);
  auto print = [&aDM, aType, aPlatId, soft, branchNo, posNo = aPosNo, operId = aOperId, orderId = aOrderId] {
    std::string printErr;
    try {
      if (soft_order_kitchen_print(aDM, aType, aPlatId, soft, branchNo, posNo, operId, orderId, printErr) != 1) {
        TnvLib::Log("发送厨打请求失败：" + orderId + "：" + printErr, true);
      }
    } catch (const std::exception& e) {
      TnvLib::Log("发送厨打请求失败：" + orderId + "：" + e.what(), true);
    }
  };
  if (!aDM.KitchenPrints().Post(aOrderId, print)) print();  // the queue has stopped: print here
  return 1;
}

int TPinePOSHelper::soft_order_kitchen_print(TNVO2ODM& aDM, int aType, int aPlatId, const std::string& aSoftId,
                                             const std::string& aBranchNo, const std::string& aPosNo,
                                             const std::string& aOperId, const std::string& aOrderId,
                                             std::string& aErro) {
  const std::string url = KitchenPrintUrl(aDM);
  if (url.empty()) {
    aErro = "未配置厨打服务地址";
    return -1;
  }
  const std::string kind = aType == 1 ? "退货" : "销售";
  TConnection* up = aDM.FUpSqliteConn();
  std::string msg;

  TDataSet ord;
  if (!aDM.SqlOpen(msg, ord,
                   "select soft_order_no,soft_refund_no from o2o_t_order where platId=" + IntToStr(aPlatId) +
                       " and softid=" + SqlQuoted(aSoftId) + " and branch_no=" + SqlQuoted(aBranchNo) +
                       " and orderId=" + SqlQuoted(aOrderId))) {
    aErro = "查询外卖订单失败：" + msg;
    return -1;
  }
  const std::string sheetNo =
      ord.IsEmpty() ? std::string() : Trim(FieldText(ord, aType == 1 ? "soft_refund_no" : "soft_order_no"));
  if (sheetNo.empty()) {
    aErro = "还未生成软件" + kind + "订单：" + aOrderId;
    return -1;
  }

  const std::string where =
      " where softid=" + TPinePosSheet::IntColumn(aSoftId) + " and sheet_no=" + SqlQuoted(sheetNo);
  const std::string pre = "查询软件" + kind;
  // A sheet not found in the main table is looked up in its copy of older sheets.
  const auto read = [&](const std::string& aTable, const std::string& aOrder, const std::string& aErr,
                        const std::string& aBakErr, TDataSet& aDs) {
    if (!aDM.SqlOpen(msg, aDs, "select * from " + aTable + where + aOrder, up)) {
      aErro = pre + aErr + msg;
      return false;
    }
    if (!aDs.IsEmpty()) return true;
    if (!aDM.SqlOpen(msg, aDs, "select * from " + aTable + "_bak" + where + aOrder, up)) {
      aErro = pre + aBakErr + msg;
      return false;
    }
    return true;
  };
  TDataSet masterDs, detailDs, payDs;
  std::unique_lock<std::mutex> lock(TPosLink::Of(aDM).PostingLock());
  TDMTransaction reads(aDM, up);  // one lock for the three reads
  if (!read("pos_master", "", "订单失败：", "订单BAK失败：", masterDs)) return -1;
  if (masterDs.IsEmpty()) {
    aErro = "未找到软件" + kind + "订单：" + aOrderId + "[" + kind + "单号：" + sheetNo + "]";
    return -1;
  }
  if (!read("pos_detail", " order by sheet_sort", "明细失1败：", "明细BAK失败：", detailDs)) return -1;
  if (!read("pos_pay", "", "付款信息失败：", "付款信息失败：", payDs)) return -1;
  reads.Rollback();  // it wrote nothing
  lock.unlock();

  TMaster master;
  TDetailList details;
  TPayList pays;
  masterDs.First();
  if (!TMasterHelper::Get(masterDs, master)) {
    aErro = "软件" + kind + "订单数据集转换失败";
    return -1;
  }
  // The converters report an empty data set as false: only rows that do not convert are a failure.
  if (!detailDs.IsEmpty() && !TDetailHelper::GetList(detailDs, details)) {
    aErro = "软件" + kind + "订单明细数据集转换失败";
    return -1;
  }
  if (!payDs.IsEmpty() && !TPayHelper::GetList(payDs, pays)) {
    aErro = "软件" + kind + "付款明细数据集转换失败";
    return -1;
  }

  std::string request;
  try {
    request = TKitchenPrint::RequestJSON(aSoftId, aOperId, TKitchenPrint::SheetText(master, details, pays));
  } catch (const std::exception& e) {
    aErro = "生成" + kind + "厨打请求JSON出错：" + e.what();
    return -1;
  }
  TKitchenPrintEnvelope env;
  if (!TKitchenPrint::Seal(url, request, TKitchenPrint::ConfiguredKey(aDM.SoftVer()), env, msg)) {
    aErro = "生成" + kind + "厨打请求JSON出错：" + msg;
    return -1;
  }
  TnvLib::Log("请求：" + env.LogUrl);
  std::string answer;
  const int rc = TNvNet::PostStream(env.Url, env.Body, false, answer);
  TnvLib::Log(std::string("发送厨打请求") + (rc == 1 ? "成功" : "失败") + "：" + answer);
  if (rc != 1) aErro = answer;
  return rc;
}

}  // namespace nv
