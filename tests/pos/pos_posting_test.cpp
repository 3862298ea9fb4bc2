// Order posting of a pine POS shop: sheets written into a generated "Up.pos" from orders of the
// SQLite store, and the kitchen-print request they send to o2o-sim's print service.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <set>
#include <thread>

#include "foundation/logger.h"
#include "foundation/text.h"
#include "pos/pine_pos_helper.h"
#include "pos/pos_link.h"
#include "pos_fixture.h"
#include "tests/support/temp_dir.h"

namespace nv::test {
namespace {

// Fixture for the posting tests: each test starts from a store and an Up.pos opened through
// PinePosTest, and the helpers below read the written sheets back by sheet number through Up().
class PosPosting : public PinePosTest {
 protected:
  // The first argument true opens the fixture with a shift in progress; the test that passes false
  // gets the no-shift error instead. The print server's address is passed in, so posted sheets
  // produce kitchen-print requests that FPrint records.
  void SetUp() override { Open(true, FPrint.Url()); }

  TDataSet Master(const std::string& aSheetNo) {
    // The sheet number is pasted into the query text, so callers pass numbers taken from the order
    // row or from literals in the test.
    return Open("select * from pos_master where sheet_no='" + aSheetNo + "'", Up());
  }
  TDataSet Details(const std::string& aSheetNo) {
    // Ordering by sheet_sort makes the record that is current after Open the line with sheet_sort
    // 1. The tests read that line field by field without moving.
    return Open("select * from pos_detail where sheet_no='" + aSheetNo + "' order by sheet_sort", Up());
  }
  // Up.pos holds no sheet, no payment and no counter.
  void ExpectUpUntouched() {
    // The sheet counter table is checked too, so a rolled-back or refused posting must not even
    // advance the counter.
    EXPECT_EQ(UpCount("pos_master"), 0);
    EXPECT_EQ(UpCount("pos_detail"), 0);
    EXPECT_EQ(UpCount("pos_pay"), 0);
    EXPECT_EQ(UpCount("pos_t_sheetno"), 0);
  }
  // Runs SQL through the SQLite connection's native execution rather than the usual path. The
  // tests use it for trigger statements that make an insert or update abort, and a failure puts
  // the driver's message into the assertion.
  void NativeExec(TConnection* aConn, const std::string& aSql) {
    auto* sqlite = dynamic_cast<TSqliteConnection*>(aConn);
    ASSERT_NE(sqlite, nullptr);
    std::string err;
    ASSERT_TRUE(sqlite->ExecNative(aSql, err)) << err;
  }

  // Lives as long as the fixture, so its address stays valid for the whole test;
  // Service().Requests() returns what the print service received.
  TPrintServer FPrint;
};

TEST_F(PosPosting, ConfirmPostsASaleSheetOnceAndMarksTheOrder) {
  AddOrder("8001", 4, 60, {{"1001", "2", 20}, {"1020", "4", 5}});
  std::string err;
  // A return of 1 is success, and the sheet number is written back to the order's soft_order_no.
  ASSERT_EQ(FDM->soft_orderconfirm(1, "8001", err), 1) << err;
  const std::string sheet = OrderField("8001", "soft_order_no");
  // The order is dated 2018-07-27 and no sheet exists yet, so the number ends in 180727 followed
  // by counter 00001. The counter test below shows the last five digits restarting each day.
  EXPECT_EQ(sheet, "W00010118072700001");

  TDataSet m = Master(sheet);
  ASSERT_EQ(m.RecordCount(), 1);
  EXPECT_EQ(m.FieldByName("softid").AsString(), "1");
  EXPECT_EQ(m.FieldByName("sheet_type").AsString(), "11");
  EXPECT_EQ(m.FieldByName("branch_no").AsString(), "000101");
  EXPECT_EQ(m.FieldByName("oper_date").AsString(), "2018-07-27 10:00:00");
  EXPECT_EQ(m.FieldByName("oper_txt").AsString(), "20180727");
  // The sheet belongs to the shift that is still open, which is the pos_deal row without an end
  // date.
  EXPECT_EQ(m.FieldByName("deal_no").AsString(), Value("select deal_no from pos_deal where end_date is null", Up()));
  EXPECT_EQ(m.FieldByName("oper_id").AsString(), "1002");
  EXPECT_EQ(m.FieldByName("jh_no").AsString(), "01");
  EXPECT_TRUE(m.FieldByName("vip_no").IsNull());
  // Lines of 2 x 20 + 4 x 5 = 60 equal the real total of 60 given to AddOrder, so real and pay
  // amounts are both 60 and nothing is spread.
  EXPECT_DOUBLE_EQ(m.FieldByName("real_amt").AsFloat(), 60);
  EXPECT_DOUBLE_EQ(m.FieldByName("pay_amt").AsFloat(), 60);
  EXPECT_EQ(m.FieldByName("org_sheet").AsString(), "");
  EXPECT_EQ(m.FieldByName("pos_memo").AsString(), "美团#7[V8001,张三,13800000000]");
  EXPECT_EQ(m.FieldByName("pos_frm").AsString(), "WMPT1");

  TDataSet d = Details(sheet);
  ASSERT_EQ(d.RecordCount(), 2);
  EXPECT_EQ(d.FieldByName("sheet_sort").AsInteger(), 1);
  EXPECT_EQ(d.FieldByName("item_id").AsString(), "1001");
  EXPECT_EQ(d.FieldByName("sell_way").AsString(), "A");
  EXPECT_EQ(d.FieldByName("item_name").AsString(), "线上1001");  // no catalogue item: the line's name
  EXPECT_DOUBLE_EQ(d.FieldByName("sub_qty").AsFloat(), 2);
  EXPECT_EQ(d.FieldByName("sale_memo").AsString(), "美团");

  // One payment row carries the whole amount.
  TDataSet pay = Open("select * from pos_pay where sheet_no='" + sheet + "'", Up());
  ASSERT_EQ(pay.RecordCount(), 1);
  EXPECT_EQ(pay.FieldByName("pay_way").AsString(), "107");
  EXPECT_EQ(pay.FieldByName("pay_type").AsString(), "01");
  EXPECT_DOUBLE_EQ(pay.FieldByName("pay_amt").AsFloat(), 60);

  // a second confirmation, and a completion, find the order posted
  ASSERT_EQ(FDM->soft_orderconfirm(1, "8001", err), 1) << err;
  ASSERT_EQ(FDM->soft_ordercompleted(1, "8001", err), 1) << err;
  // The counts stay at one sheet and two lines and the mark keeps the same number, so repeated
  // state changes neither post again nor renumber.
  EXPECT_EQ(UpCount("pos_master"), 1);
  EXPECT_EQ(UpCount("pos_detail"), 2);
  EXPECT_EQ(OrderField("8001", "soft_order_no"), sheet);
}

TEST_F(PosPosting, SheetWhoseMarkOnTheOrderWasLostIsFoundNotPostedAgain) {
  // The sale and the return were written to Up.pos, but the order lost its marks (the program or
  // the machine stopped between the two files): the next state change must not post twice.
  AddOrder("8051", 4, 20, {{"1001", "2", 10}});
  AddOrder("8052", 4, 20, {{"1001", "2", 10}});  // another order of the same day stays apart
  std::string err;
  ASSERT_EQ(FDM->soft_orderconfirm(1, "8051", err), 1) << err;
  ASSERT_EQ(FDM->soft_orderagreerefund(1, "8051", err), 1) << err;
  const std::string sale = OrderField("8051", "soft_order_no");
  const std::string ret = OrderField("8051", "soft_refund_no");
  // Clearing both marks sets up the lost-mark state while both sheets stay in Up.pos.
  Exec("update o2o_t_order set soft_order_no='',soft_refund_no='' where orderId='8051'");

  // Completion searches Up.pos for the order's sale, finds it and writes the same number back
  // instead of posting.
  ASSERT_EQ(FDM->soft_ordercompleted(1, "8051", err), 1) << err;
  EXPECT_EQ(OrderField("8051", "soft_order_no"), sale);
  // The refund path does the same for the return sheet, so Up.pos still holds exactly the two
  // sheets.
  ASSERT_EQ(FDM->soft_orderagreerefund(1, "8051", err), 1) << err;
  EXPECT_EQ(OrderField("8051", "soft_refund_no"), ret);
  EXPECT_EQ(UpCount("pos_master"), 2);

  // Order 8052 has the same day, amount and lines as 8051, yet it gets a new sheet, so an equal
  // order's sheet is not taken for it.
  ASSERT_EQ(FDM->soft_orderconfirm(1, "8052", err), 1) << err;
  EXPECT_EQ(UpCount("pos_master"), 3);
  EXPECT_NE(OrderField("8052", "soft_order_no"), sale);
}

TEST_F(PosPosting, LostMarkSearchFollowsSheetsTheFileGainedMovedOrLost) {
  // Sheets known from earlier postings of this run: one moved to the copy of older sheets by the
  // POS, one removed. A lost mark finds the moved sheet; the removed one is posted again.
  AddOrder("8061", 4, 20, {{"1001", "2", 10}});
  AddOrder("8062", 4, 20, {{"1001", "2", 10}});
  std::string err;
  ASSERT_EQ(FDM->soft_orderconfirm(1, "8061", err), 1) << err;
  ASSERT_EQ(FDM->soft_orderconfirm(1, "8062", err), 1) << err;
  const std::string sale61 = OrderField("8061", "soft_order_no");
  const std::string sale62 = OrderField("8062", "soft_order_no");
  // sale61 is copied into pos_master_bak before both sales leave pos_master. One sheet now lives
  // only in the copy of older sheets and the other nowhere.
  Exec("insert into pos_master_bak select * from pos_master where sheet_no='" + sale61 + "'", Up());
  Exec("delete from pos_master where sheet_no in ('" + sale61 + "','" + sale62 + "')", Up());
  Exec("update o2o_t_order set soft_order_no='' where orderId in ('8061','8062')");

  // The search also looks in pos_master_bak, so 8061 gets its old number back without a new sheet.
  ASSERT_EQ(FDM->soft_ordercompleted(1, "8061", err), 1) << err;
  EXPECT_EQ(OrderField("8061", "soft_order_no"), sale61);
  // 8062 is found nowhere and is posted again. Its new number differs because the daily counter
  // has already moved past sale62.
  ASSERT_EQ(FDM->soft_ordercompleted(1, "8062", err), 1) << err;
  const std::string again = OrderField("8062", "soft_order_no");
  EXPECT_FALSE(again.empty());
  EXPECT_NE(again, sale62);
  // pos_master now holds only the reposting of 8062, and the copy still holds only sale61.
  EXPECT_EQ(UpCount("pos_master"), 1);
  EXPECT_EQ(Value("select count(*) from pos_master_bak", Up()), "1");
}

TEST_F(PosPosting, SheetCounterStartsAtOneEachDayAndCounts) {
  AddOrder("8101", 4, 10, {{"1001", "1", 10}});
  AddOrder("8102", 4, 10, {{"1001", "1", 10}});
  // This order is dated one day later, so its sheet is counted under 20180728.
  AddOrder("8103", 4, 10, {{"1001", "1", 10}}, 1, 2, "2018-07-28 09:00:00");
  std::string err;
  for (const char* id : {"8101", "8102", "8103"}) ASSERT_EQ(FDM->soft_orderconfirm(1, id, err), 1) << err;
  // Orders of 2018-07-27 take 00001 and 00002 in the order they are confirmed; 8103, on the 28th,
  // starts again at 00001.
  EXPECT_EQ(OrderField("8101", "soft_order_no"), "W00010118072700001");
  EXPECT_EQ(OrderField("8102", "soft_order_no"), "W00010118072700002");
  EXPECT_EQ(OrderField("8103", "soft_order_no"), "W00010118072800001");
  // The counter row is keyed by date and the jh_no value 'WM'. After two sheets on the 27th its
  // flow_id is 2.
  EXPECT_EQ(Value("select flow_id from pos_t_sheetno where oper_date='20180727' and jh_no='WM'", Up()), "2");
}

TEST_F(PosPosting, CancelledOrderPostsNothing) {
  AddOrder("8201", 9, 30, {{"1001", "1", 30}});
  std::string err;
  // An order created with status 9 makes confirmation return 1, not -1, with a message in err, and
  // nothing is written to either file.
  EXPECT_EQ(FDM->soft_orderconfirm(1, "8201", err), 1);
  EXPECT_EQ(err, "外卖单已取消");
  ExpectUpUntouched();
  EXPECT_EQ(OrderField("8201", "soft_order_no"), "");
}

TEST_F(PosPosting, RealTotalIsSpreadOverTheLines) {
  const struct {
    double real;
    const char* spec;
    const char* memo;
    double factor;
  } cases[] = {{27, "31", "饿了么[金额折]", 0.9}, {30, "", "饿了么", 1.0}};
  int n = 0;
  for (const auto& c : cases) {
    // Ids 830 and 831 keep the two cases apart.
    const std::string id = "83" + std::to_string(n++);
    AddOrder(id, 4, c.real, {{"1001", "2", 10}, {"1010", "1", 10}}, 2);
    std::string err;
    ASSERT_EQ(FDM->soft_orderconfirm(2, id, err), 1) << err;
    TDataSet d = Details(OrderField(id, "soft_order_no"));
    ASSERT_EQ(d.RecordCount(), 2);
    double sum = 0;
    for (d.First(); !d.Eof(); d.Next()) {
      const double org = d.FieldByName("org_amt").AsFloat();
      // Each line's real amount and real price are its original ones times the factor, within
      // 1e-6.
      EXPECT_NEAR(d.FieldByName("real_amt").AsFloat(), org * c.factor, 1e-6);
      EXPECT_NEAR(d.FieldByName("real_prc").AsFloat(), d.FieldByName("org_prc").AsFloat() * c.factor, 1e-6);
      EXPECT_EQ(d.FieldByName("spec_type").AsString(), c.spec);
      EXPECT_EQ(d.FieldByName("sale_memo").AsString(), c.memo);
      sum += d.FieldByName("real_amt").AsFloat();
    }
    // The spread keeps the order's total: 18 + 9 = 27 in the first case, 20 + 10 = 30 in the
    // second.
    EXPECT_NEAR(sum, c.real, 1e-6);
  }
}

TEST_F(PosPosting, QuantityThatIsNoNumberCountsOne) {
  AddOrder("8401", 4, 15, {{"1001", "abc", 5}, {"1020", "2", 5}});
  std::string err;
  ASSERT_EQ(FDM->soft_orderconfirm(1, "8401", err), 1) << err;
  TDataSet d = Details(OrderField("8401", "soft_order_no"));
  ASSERT_EQ(d.RecordCount(), 2);
  // The "abc" quantity of the first line becomes 1, so its original amount is 1 x 5.
  EXPECT_DOUBLE_EQ(d.FieldByName("sub_qty").AsFloat(), 1);
  EXPECT_DOUBLE_EQ(d.FieldByName("org_amt").AsFloat(), 5);
  EXPECT_EQ(d.FieldByName("spec_type").AsString(), "");  // 1 x 5 + 2 x 5 = 15: nothing to spread
}

TEST_F(PosPosting, CatalogueItemNamesTheLine) {
  std::string err;
  // Item 1001 is copied into the catalogue first. The line then takes its name, sub number and
  // input barcode from the catalogue item instead of from the order line.
  ASSERT_TRUE(FDM->soft_copyitem("1", "0001", "1001", err)) << err;
  AddOrder("8451", 4, 28, {{"1001", "1", 28}});
  ASSERT_EQ(FDM->soft_orderconfirm(1, "8451", err), 1) << err;
  TDataSet d = Details(OrderField("8451", "soft_order_no"));
  EXPECT_EQ(d.FieldByName("item_name").AsString(), "宫保鸡丁");
  EXPECT_EQ(d.FieldByName("item_subno").AsString(), "0101001");
  EXPECT_EQ(d.FieldByName("input_bar").AsString(), "2000000010011");
}

TEST_F(PosPosting, RefundPostsAReturnOfThePostedSaleOnce) {
  // Lines of 2 x 10 + 1 x 10 = 30 against a real total of 27, so the sale is spread by 0.9.
  AddOrder("8501", 4, 27, {{"1001", "2", 10}, {"1010", "1", 10}}, 1, 1);
  std::string err;
  ASSERT_EQ(FDM->soft_orderconfirm(1, "8501", err), 1) << err;
  const std::string sale = OrderField("8501", "soft_order_no");
  ASSERT_EQ(FDM->soft_orderagreerefund(1, "8501", err), 1) << err;
  const std::string ret = OrderField("8501", "soft_refund_no");
  // The return takes the next value of the same daily counter: 00002 after the sale's 00001.
  EXPECT_EQ(ret, "W00010118072700002");

  TDataSet m = Master(ret);
  ASSERT_EQ(m.RecordCount(), 1);
  EXPECT_EQ(m.FieldByName("sheet_type").AsString(), "31");
  EXPECT_EQ(m.FieldByName("org_sheet").AsString(), sale);
  // Return amounts are negative: -27 for the sheet. For the first line, quantity -2 at real price
  // 10 x 0.9 = 9 gives -18, while org_prc stays at the undiscounted 10.
  EXPECT_DOUBLE_EQ(m.FieldByName("real_amt").AsFloat(), -27);
  EXPECT_TRUE(StartsWith(m.FieldByName("pos_memo").AsString(), "[退]美团#7["));
  // The sale gets ret_flag "1" once its return is posted.
  EXPECT_EQ(Master(sale).FieldByName("ret_flag").AsString(), "1");
  TDataSet d = Details(ret);
  ASSERT_EQ(d.RecordCount(), 2);
  EXPECT_EQ(d.FieldByName("sell_way").AsString(), "B");
  EXPECT_DOUBLE_EQ(d.FieldByName("sub_qty").AsFloat(), -2);
  EXPECT_DOUBLE_EQ(d.FieldByName("org_prc").AsFloat(), 10);
  EXPECT_NEAR(d.FieldByName("real_prc").AsFloat(), 9, 1e-6);
  EXPECT_NEAR(d.FieldByName("real_amt").AsFloat(), -18, 1e-6);
  // The return's payment row uses a pay_way that differs from the sale's 107.
  EXPECT_EQ(Value("select pay_way from pos_pay where sheet_no='" + ret + "'", Up()), "108");

  // Cancelling after the refund adds no third sheet.
  ASSERT_EQ(FDM->soft_ordercancel(1, "8501", err), 1) << err;
  EXPECT_EQ(UpCount("pos_master"), 2);
}

TEST_F(PosPosting, RefundOfAnOrderNotYetAcceptedOrNotPostedPostsNothing) {
  const struct {
    const char* id;
    int status;
    const char* saleNo;
  } cases[] = {{"8601", 1, "W00010118072700009"}, {"8602", 2, "W00010118072700009"}, {"8603", 4, ""}};
  for (const auto& c : cases) {
    AddOrder(c.id, c.status, 10, {{"1001", "1", 10}});
    // The sale number is set directly in the store, so only the status decides the first two
    // cases.
    Exec(std::string("update o2o_t_order set soft_order_no='") + c.saleNo + "' where orderId='" + c.id + "'");
    std::string err;
    // Each refund returns 1 and leaves soft_refund_no empty.
    EXPECT_EQ(FDM->soft_orderagreerefund(1, c.id, err), 1) << c.id << " " << err;
    EXPECT_EQ(OrderField(c.id, "soft_refund_no"), "") << c.id;
  }
  ExpectUpUntouched();
}

TEST_F(PosPosting, RefundOfASaleMissingInThePosFails) {
  AddOrder("8651", 4, 10, {{"1001", "1", 10}});
  // Marks the order with a sale number that Up.pos does not contain.
  Exec("update o2o_t_order set soft_order_no='W00010118072799999' where orderId='8651'");
  std::string err;
  // With the sale in neither table, the refund fails with -1 and a message naming the sheet
  // number.
  EXPECT_EQ(FDM->soft_orderagreerefund(1, "8651", err), -1);
  EXPECT_EQ(err, "未找到松岭销售订单：W00010118072799999，不能退单");
  // a sale kept in the copy of older sheets is found there
  Exec("insert into pos_master_bak(softid,sheet_no,sheet_type,ret_flag) values(1,'W00010118072799999','11','0')", Up());
  ASSERT_EQ(FDM->soft_orderagreerefund(1, "8651", err), 1) << err;
  // The return sets ret_flag on the row it found in pos_master_bak.
  EXPECT_EQ(Value("select ret_flag from pos_master_bak", Up()), "1");
  EXPECT_FALSE(OrderField("8651", "soft_refund_no").empty());
}

TEST_F(PosPosting, RejectedRefundPostsNothing) {
  AddOrder("8661", 4, 10, {{"1001", "1", 10}});
  std::string err;
  // A rejected refund returns 1 and leaves Up.pos as it was.
  EXPECT_EQ(FDM->soft_orderrejectrefund(1, "8661", err), 1);
  ExpectUpUntouched();
}

TEST_F(PosPosting, FailureAfterTheSheetRowsLeavesNothingBehind) {
  AddOrder("8701", 4, 10, {{"1001", "1", 10}});
  // The trigger aborts every insert into pos_pay, which is written after the master and detail
  // rows of the same posting.
  NativeExec(Up(), "create trigger fail_pay before insert on pos_pay begin select raise(abort,'付款表已锁定'); end");
  std::string err;
  // The posting fails with -1, and err holds the payment step's prefix followed by the trigger's
  // message. The master, detail and counter rows written before the payment are gone as well.
  EXPECT_EQ(FDM->soft_orderconfirm(1, "8701", err), -1);
  EXPECT_TRUE(StartsWith(err, "保存订单支付数据到松岭失败：")) << err;
  EXPECT_NE(err.find("付款表已锁定"), std::string::npos) << err;
  ExpectUpUntouched();
  EXPECT_EQ(OrderField("8701", "soft_order_no"), "");

  // The order cannot be marked: the sheet was committed first, so the order is not marked with a
  // sheet the POS does not have, and the next state change finds the sheet instead of posting again.
  NativeExec(Up(), "drop trigger fail_pay");
  // This trigger aborts only the update of soft_order_no in the store, which comes after Up.pos
  // has been committed.
  NativeExec(FDM->FDConnection(),
             "create trigger fail_mark before update of soft_order_no on o2o_t_order "
             "begin select raise(abort,'订单表已锁定'); end");
  EXPECT_EQ(FDM->soft_orderconfirm(1, "8701", err), -1);
  EXPECT_TRUE(StartsWith(err, "更新外卖订单销售单号失败：")) << err;
  EXPECT_EQ(OrderField("8701", "soft_order_no"), "");
  // The sheet stays in Up.pos even though the call returned -1.
  EXPECT_EQ(UpCount("pos_master"), 1);

  NativeExec(FDM->FDConnection(), "drop trigger fail_mark");
  // With the trigger gone, confirmation finds the committed sheet and marks the order with 00001.
  // The first, rolled-back attempt used no counter value, and no second payment row appears.
  ASSERT_EQ(FDM->soft_orderconfirm(1, "8701", err), 1) << err;
  EXPECT_EQ(OrderField("8701", "soft_order_no"), "W00010118072700001");
  EXPECT_EQ(UpCount("pos_master"), 1);
  EXPECT_EQ(UpCount("pos_pay"), 1);
}

// A POS that takes uploaded sheets out of its file (into its own tables) leaves marks whose sheet
// is in neither table: the mark is trusted, so the shop never gets a second sale or return.
TEST_F(PosPosting, MarkedOrderIsNotPostedAgainWhenThePosClearedItsSheets) {
  AddOrder("8711", 4, 10, {{"1001", "1", 10}});
  std::string err;
  ASSERT_EQ(FDM->soft_orderconfirm(1, "8711", err), 1) << err;
  ASSERT_EQ(FDM->soft_orderagreerefund(1, "8711", err), 1) << err;
  const std::string sale = OrderField("8711", "soft_order_no");
  const std::string ret = OrderField("8711", "soft_refund_no");
  ASSERT_FALSE(sale.empty());
  ASSERT_FALSE(ret.empty());
  // Empties all three sheet tables while pos_master_bak stays empty, so neither sheet can be found
  // anywhere.
  for (const char* table : {"pos_master", "pos_detail", "pos_pay"}) Exec(std::string("delete from ") + table, Up());

  // Completion, a second refund and a cancel all return 1, post nothing and keep both marks
  // unchanged.
  ASSERT_EQ(FDM->soft_ordercompleted(1, "8711", err), 1) << err;
  ASSERT_EQ(FDM->soft_orderagreerefund(1, "8711", err), 1) << err;
  ASSERT_EQ(FDM->soft_ordercancel(1, "8711", err), 1) << err;
  EXPECT_EQ(UpCount("pos_master"), 0);
  EXPECT_EQ(OrderField("8711", "soft_order_no"), sale);
  EXPECT_EQ(OrderField("8711", "soft_refund_no"), ret);
}

TEST_F(PosPosting, NoOrderLinesOrUnknownOrderFails) {
  // An order with no lines at all.
  AddOrder("8751", 4, 10, {});
  std::string err;
  EXPECT_EQ(FDM->soft_orderconfirm(1, "8751", err), -1);
  EXPECT_EQ(err, "未找到订单明细数据");
  // An id with no order row also fails with -1, with its own message naming the id.
  EXPECT_EQ(FDM->soft_orderconfirm(1, "nope", err), -1);
  EXPECT_EQ(err, "外卖订单不存在[nope]");
  ExpectUpUntouched();
}

TEST_F(PosPosting, KitchenPrintRequestReachesTheServiceAndDeciphersToTheSheet) {
  AddOrder("8801", 4, 27, {{"1001", "2", 10}, {"1010", "1", 10}});
  std::string err;
  ASSERT_EQ(FDM->soft_orderconfirm(1, "8801", err), 1) << err;
  EXPECT_EQ(err, "");
  // Kitchen prints are queued and sent after the posting returns. Drain waits for the queue to
  // empty before the requests are read.
  FDM->KitchenPrints().Drain();
  const auto got = FPrint.Service().Requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].softid, "1");
  EXPECT_EQ(got[0].userID, "1002");
  EXPECT_EQ(got[0].upInfo, "sale");
  EXPECT_EQ(got[0].sheet_no, OrderField("8801", "soft_order_no"));
  // The request carries the posted sheet as JSON with master, detail, pay and tastes parts.
  const auto& sheet = got[0].sheet[0];
  EXPECT_EQ(sheet["master"]["sheet_type"], "11");
  ASSERT_EQ(sheet["detail"].size(), 2u);
  EXPECT_EQ(sheet["detail"][0]["sheet_sort"], 1);
  // The lines were spread (27 against 30), so detail[0] carries spec_type "31".
  EXPECT_EQ(sheet["detail"][0]["spec_type"], "31");
  ASSERT_EQ(sheet["pay"].size(), 1u);
  EXPECT_TRUE(sheet["tastes"].empty());

  // a sheet moved to the copy of older sheets is printed from there
  const std::string no = OrderField("8801", "soft_order_no");
  // Moves every row of the three tables into their _bak copies and empties the originals.
  for (const char* t : {"pos_master", "pos_detail", "pos_pay"}) {
    Exec(std::string("insert into ") + t + "_bak select * from " + t, Up());
    Exec(std::string("delete from ") + t, Up());
  }
  // A direct kitchen-print call sends at once, since the second request is there without Drain. A
  // first argument of 0 prints the sale sheet of the order given last.
  EXPECT_EQ(FDM->soft_order_kitchen_print(0, 1, "1", "0001", "01", "1002", "8801", err), 1) << err;
  ASSERT_EQ(FPrint.Service().Requests().size(), 2u);
  EXPECT_EQ(FPrint.Service().Requests()[1].sheet_no, no);
  EXPECT_EQ(FPrint.Service().Requests()[1].sheet[0]["detail"].size(), 2u);
}

// The POS's files are not ours: one created without column types keeps every value as written, so
// an integer column compared with a quoted text never matches. Posting, the kitchen print's reads
// and the master data reads must use one form for each column.
class PosPostingTypeless : public PinePosTest {
 protected:
  // The third argument true creates the POS files without column types.
  void SetUp() override { Open(true, FPrint.Url(), true); }
  TPrintServer FPrint;
};

TEST_F(PosPostingTypeless, PostingKitchenPrintAndMasterDataWorkOnFilesWithoutColumnTypes) {
  // An empty declared type confirms that softid has no type in this file.
  ASSERT_EQ(Value("select type from pragma_table_info('pos_master') where name='softid'", Up()), "");
  AddOrder("8811", 4, 27, {{"1001", "2", 10}, {"1010", "1", 10}});
  std::string err;
  ASSERT_EQ(FDM->soft_orderconfirm(1, "8811", err), 1) << err;
  FDM->KitchenPrints().Drain();
  ASSERT_EQ(FPrint.Service().Requests().size(), 1u);
  EXPECT_EQ(FPrint.Service().Requests()[0].sheet_no, OrderField("8811", "soft_order_no"));
  EXPECT_EQ(FPrint.Service().Requests()[0].sheet[0]["detail"].size(), 2u);
  // Posting stored item_id as an integer value, so a comparison with quoted text would not match
  // it. The direct print below has to read it back.
  EXPECT_EQ(Value("select typeof(item_id) from pos_detail where sheet_sort=1", Up()), "integer");
  // The direct print re-reads the sheet from the typeless tables by its number.
  EXPECT_EQ(FDM->soft_order_kitchen_print(0, 1, "1", "0001", "01", "1002", "8811", err), 1) << err;

  // The master-data reads must work on the same file: branch 0001 is listed and at least one till
  // is returned.
  TSoftbranchList branches;
  EXPECT_EQ(FDM->soft_getbranchlist("1", branches, err), 1) << err;
  EXPECT_TRUE(std::any_of(branches.begin(), branches.end(), [](const auto& b) { return b->branch_no == "0001"; }));
  TSoftPosList tills;
  EXPECT_EQ(FDM->soft_getposlist("1", "0001", tills, err), 1) << err;
  EXPECT_FALSE(tills.empty());
}

TEST_F(PosPosting, KitchenPrintNeedsAPostedSheet) {
  AddOrder("8851", 4, 10, {{"1001", "1", 10}});
  std::string err;
  // Without a soft_order_no the sale print fails before sending anything. Argument 1 asks for the
  // return sheet and gets its own message.
  EXPECT_EQ(FDM->soft_order_kitchen_print(0, 1, "1", "0001", "01", "1002", "8851", err), -1);
  EXPECT_EQ(err, "还未生成软件销售订单：8851");
  EXPECT_EQ(FDM->soft_order_kitchen_print(1, 1, "1", "0001", "01", "1002", "8851", err), -1);
  EXPECT_EQ(err, "还未生成软件退货订单：8851");
  // A mark that names a sheet existing nowhere gives a third message with the sheet number, and
  // still nothing is sent.
  Exec("update o2o_t_order set soft_order_no='W0' where orderId='8851'");
  EXPECT_EQ(FDM->soft_order_kitchen_print(0, 1, "1", "0001", "01", "1002", "8851", err), -1);
  EXPECT_EQ(err, "未找到软件销售订单：8851[销售单号：W0]");
  EXPECT_TRUE(FPrint.Service().Requests().empty());
}

TEST_F(PosPosting, ConcurrentPostingsNeverShareOrInterleaveSheets) {
  constexpr int kOrders = 8;
  for (int i = 0; i < kOrders; ++i) {
    AddOrder("89" + std::to_string(i), 4, 30, {{"1001", "1", 10}, {"1010", "2", 10}});
  }
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  // Threads 0 and 2 take the even orders and threads 1 and 3 the odd ones, so each order is
  // completed by two threads at once.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // every order is posted by two threads
      for (int i = t % 2; i < kOrders; i += 2) {
        std::string err;
        // Both calls for an order must return 1, one posting and the other finding the sheet,
        // which gives 2 x 8 = 16 successes.
        if (FDM->soft_ordercompleted(1, "89" + std::to_string(i), err) == 1) ++done;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(done.load(), 2 * kOrders);
  // One sheet per order, and the set check below rejects any number used twice.
  EXPECT_EQ(UpCount("pos_master"), kOrders);
  std::set<std::string> sheets;
  for (int i = 0; i < kOrders; ++i) {
    const std::string no = OrderField("89" + std::to_string(i), "soft_order_no");
    EXPECT_TRUE(sheets.insert(no).second) << no;
    TDataSet d = Details(no);
    ASSERT_EQ(d.RecordCount(), 2) << no;
    // Each sheet's two lines carry sorts 1 and 2, so the lines of two postings were not mixed
    // under one number.
    EXPECT_EQ(Value("select count(*) from pos_detail where sheet_no='" + no + "' and sheet_sort in (1,2)", Up()), "2");
  }
  // All eight orders share one day, so the counter row ends at 8, matching the eight distinct
  // sheets.
  EXPECT_EQ(Value("select flow_id from pos_t_sheetno", Up()), std::to_string(kOrders));
}

// Fixture without a print server; each test opens the store itself with its own shift flag and
// print address.
class PosPostingWithoutService : public PinePosTest {};

TEST_F(PosPostingWithoutService, NoOpenShiftStopsBeforeAnyRow) {
  // false opens without a shift in progress.
  Open(false, "");
  AddOrder("9001", 4, 10, {{"1001", "1", 10}});
  std::string err;
  // Fails with -1 before writing any row, not even a counter row.
  EXPECT_EQ(FDM->soft_orderconfirm(1, "9001", err), -1);
  EXPECT_EQ(err, "松岭前台还未当班，请先进入前台当班");
  for (const char* t : {"pos_master", "pos_detail", "pos_pay", "pos_t_sheetno"}) EXPECT_EQ(UpCount(t), 0) << t;
}

TEST_F(PosPostingWithoutService, FailedKitchenPrintKeepsThePostingAndIsLogged) {
  // The print request fails here because nothing listens on port 9.
  Open(true, "http://127.0.0.1:9/");  // nothing listens there
  InitLogging("NVWM");
  AddOrder("9101", 4, 10, {{"1001", "1", 10}});
  std::string err;
  // The posting succeeds and err stays empty. The failure happens later on the queue and goes only
  // to the log, with the order id in the message.
  EXPECT_EQ(FDM->soft_orderconfirm(1, "9101", err), 1);
  EXPECT_EQ(err, "") << "the ticket goes out after the posting has returned";
  // Drain first, so the failure has been logged before the log file is read.
  FDM->KitchenPrints().Drain();
  const std::string log = nv::test::ReadText(GLogger()->LogName());
  DoneLogging();
  EXPECT_NE(log.find("发送厨打请求失败：9101："), std::string::npos) << log;
  EXPECT_EQ(UpCount("pos_master"), 1);
  EXPECT_FALSE(OrderField("9101", "soft_order_no").empty());
  // A direct print to the same address returns 0, which is neither success nor the -1 of the
  // checks that fail before sending.
  EXPECT_EQ(FDM->soft_order_kitchen_print(0, 1, "1", "0001", "01", "1002", "9101", err), 0);
}

// A print service that takes its time: the postings return at once and their tickets arrive
// later, one per posting, in the order of the postings.
TEST_F(PosPostingWithoutService, SlowKitchenPrintDoesNotHoldUpThePostings) {
  // Every request waits in the pre-routing handler until release is set.
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  sim::TPinePosPrintService service;
  httplib::Server server;
  sim::RegisterPinePosPrint(server, service);
  // Returning Unhandled lets the request go on to the print route registered above once the gate
  // opens.
  server.set_pre_routing_handler([gate](const httplib::Request&, httplib::Response&) {
    gate.wait();
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // The system picks a free port, so the test needs no fixed one.
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  // The fixture is opened only now, pointing at that port.
  Open(true, "http://127.0.0.1:" + std::to_string(port) + "/");
  for (const char* id : {"9301", "9302", "9303"}) AddOrder(id, 4, 10, {{"1001", "1", 10}});
  std::string err;
  for (const char* id : {"9301", "9302", "9303"}) {
    EXPECT_EQ(FDM->soft_orderconfirm(1, id, err), 1) << err;
    EXPECT_EQ(err, "");
  }
  EXPECT_EQ(UpCount("pos_master"), 3);
  // The three postings returned while the gate was still closed, so the service has recorded
  // nothing and at least one ticket is still queued.
  EXPECT_TRUE(service.Requests().empty()) << "the service has not taken a request yet";
  EXPECT_GE(FDM->KitchenPrints().Pending(), 1u);
  // Opening the gate lets the queued tickets through, and Drain waits for all three before the
  // server stops.
  release.set_value();
  FDM->KitchenPrints().Drain();
  server.stop();
  serving.join();
  const auto got = service.Requests();
  ASSERT_EQ(got.size(), 3u);
  // Tickets arrive in posting order: 9301, 9302, 9303.
  EXPECT_EQ(got[0].sheet_no, OrderField("9301", "soft_order_no"));
  EXPECT_EQ(got[1].sheet_no, OrderField("9302", "soft_order_no"));
  EXPECT_EQ(got[2].sheet_no, OrderField("9303", "soft_order_no"));
}

TEST_F(PosPostingWithoutService, UnconfiguredKitchenPrintIsReported) {
  Open(true, "");
  AddOrder("9201", 4, 10, {{"1001", "1", 10}});
  std::string err;
  // With no print address the posting still returns 1, but err reports that the kitchen print
  // could not be sent.
  EXPECT_EQ(FDM->soft_orderconfirm(1, "9201", err), 1);
  EXPECT_EQ(err, "发送厨打请求失败：未配置厨打服务地址");
  // A direct print fails with -1 and only the bare message.
  EXPECT_EQ(FDM->soft_order_kitchen_print(0, 1, "1", "0001", "01", "1002", "9201", err), -1);
  EXPECT_EQ(err, "未配置厨打服务地址");
}

TEST(PosRouting, OtherProductsCallTheirPackageProcedures) {
  TProgramDir dir;
  namespace fs = std::filesystem;
  // Copies the test data folder into the temporary program folder before the store is opened.
  fs::copy(fs::path(NV_TEST_BIN_DIR) / "data", fs::path(dir.Path()) / "data", fs::copy_options::recursive);
  TNVO2ODM dm;
  dm.SetPosLink(std::make_unique<TPosLink>());
  // The store is opened and upgraded under this product.
  dm.SetSoftVer("db_waimai_nvwaimai");
  std::string err;
  ASSERT_TRUE(dm.SQLiteStoreConn(err, "data/o2o.db")) << err;
  ASSERT_TRUE(dm.DBUpgrader(err)) << err;
  // Switching the product after the upgrade sends the posting calls to the back office's package
  // procedures.
  dm.SetSoftVer("db_t3dinner_nvdinner");
  TSynData syn;
  // GSyn points at this local object for the calls below and is cleared at the end.
  GSyn = &syn;
  // The embedded store has no product procedures: the call fails with the prefix of the operation.
  const struct {
    // A pointer to a TNVO2ODM member with the shared posting signature, so one loop drives all
    // seven operations.
    int (TNVO2ODM::*op)(int, const std::string&, std::string&);
    const char* prefix;
  } cases[] = {
      {&TNVO2ODM::soft_orderconfirm, "软件订单确认出错："},
      {&TNVO2ODM::soft_ordercancel, "软件订单取消出错："},
      {&TNVO2ODM::soft_orderdelivering, "软件订单配送出错："},
      {&TNVO2ODM::soft_orderserved, "软件订单已送达出错："},
      {&TNVO2ODM::soft_orderagreerefund, "软件订单同意退款出错："},
      {&TNVO2ODM::soft_orderrejectrefund, "软件订单拒绝退款出错："},
      {&TNVO2ODM::soft_ordercompleted, "软件订单完单出错："},
  };
  for (const auto& c : cases) {
    err.clear();
    // Each call returns 0, not -1, and err holds the operation's prefix followed by the server's
    // message.
    EXPECT_EQ((dm.*c.op)(1, "8001", err), 0);
    EXPECT_TRUE(StartsWith(err, c.prefix)) << err;
    EXPECT_GT(err.size(), std::string(c.prefix).size()) << "the server's message follows";
  }
  // The kitchen print still returns 1 for this product.
  EXPECT_EQ(dm.soft_order_kitchen_print(0, 1, "1", "0001", "01", "1002", "8001", err), 1);
  GSyn = nullptr;
}

}  // namespace
}  // namespace nv::test
