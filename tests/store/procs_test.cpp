// The o2o procedures and functions on the embedded store: their contracts as the callers see them
// through "exec pr_o2o_..." and "dbo.fn_o2o_..." statements.
#include <gtest/gtest.h>

#include "foundation/date_time.h"
#include "foundation/text.h"
#include "records/order_records.h"
#include "store/sql_text.h"
#include "store_fixture.h"

namespace nv {
namespace {

using test::StoreTest;

// Each helper sends the same "exec pr_o2o_..." text a caller sends, with the account w1 and branch
// 0001 fixed, and with every value passed through SqlQuoted so that quotes inside the JSON reach
// the procedure intact.
class ProcsTest : public StoreTest {
 protected:
  // Builds an order under account w1 with order id 8001, which the tests below query by; only the
  // status varies between calls.
  static TOrder MakeOrder(int aStatus) {
    TOrder o;
    o.wmid = "w1";
    o.platId = "1";
    o.softId = "0";
    o.branch_no = "0001";
    o.orderId = "8001";
    o.orderIdView = "V8001";
    o.order_type = "1";
    o.daySeq = 12;
    o.payType = 2;
    o.status = aStatus;
    // Double quotes, a backslash, a single quote and a newline in one value test both the JSON
    // escaping of GetJSON and the SQL quoting of SqlQuoted on the way in and out.
    o.remark = "少辣 \"别放葱\" \\ 'x'\n第二行";
    o.orderSendTime = EncodeDateTime(2018, 7, 27, 10, 0, 0);
    o.total = 27;
    o.real_total_amt = 25.5;
    o.isPoiFirstOrder = 1;
    o.recipientName = "张三";
    o.create_date = EncodeDateTime(2018, 7, 27, 10, 0, 1);
    o.modify_date = o.create_date;
    return o;
  }
  // The fixed arguments are the account, platform '1', soft id '0' and branch, followed by the
  // order id; the whole order travels as one JSON text.
  void SaveOrder(const TOrder& aOrder) {
    Exec("exec pr_o2o_set_pull_order_json 'w1','1','0','0001'," + SqlQuoted(aOrder.orderId) + "," +
         SqlQuoted(TOrderHelper::GetJSON(aOrder)));
  }
  // A line is addressed by its order id, item number and sku id in front of the JSON, so saving
  // the same three again targets the same row.
  void SaveLine(const TOrderDetail& aLine) {
    Exec("exec pr_o2o_set_pull_order_detail_json 'w1','1','0','0001'," + SqlQuoted(aLine.orderId) + "," +
         SqlQuoted(aLine.item_no) + "," + SqlQuoted(aLine.sku_id) + "," +
         SqlQuoted(TOrderDetailHelper::GetJSON(aLine)));
  }
  // The platform is the second argument here, and the soft id is '1', not the '0' used for orders.
  void SaveItem(const std::string& aPlat, const std::string& aItemNo, const std::string& aJson) {
    Exec("exec pr_o2o_item_adpter_json 'w1'," + SqlQuoted(aPlat) + ",'1','0001'," + SqlQuoted(aItemNo) + "," +
         SqlQuoted(aJson));
  }
};

// The order JSON never carries the POS number set in between. The second save must update the
// status and confirm time but leave soft_order_no as the POS wrote it.
TEST_F(ProcsTest, SavingAnOrderTwiceKeepsThePosOrderNumber) {
  TOrder o = MakeOrder(2);
  SaveOrder(o);
  // Stands in for the POS side giving the order its own number after the first save.
  Exec("update o2o_t_order set soft_order_no='W000101180727' where orderId='8001'");
  o.status = 4;
  o.orderConfirmTime = EncodeDateTime(2018, 7, 27, 10, 5, 0);
  SaveOrder(o);
  // A single row shows that the second save updated the existing order instead of inserting a new
  // one.
  TDataSet ds = Open("select * from o2o_t_order");
  ASSERT_EQ(ds.RecordCount(), 1);
  TOrder back;
  ASSERT_TRUE(TOrderHelper::Get(ds, back));
  EXPECT_EQ(back.soft_order_no, "W000101180727");
  EXPECT_EQ(back.status, 4);
  EXPECT_DOUBLE_EQ(back.orderConfirmTime, o.orderConfirmTime);
  EXPECT_EQ(back.remark, o.remark);
  EXPECT_DOUBLE_EQ(back.real_total_amt, 25.5);
  EXPECT_EQ(back.recipientName, "张三");
  // Dates that are not set are stored as no value.
  EXPECT_TRUE(ds.FieldByName("orderCancelTime").IsNull());
}

// The same order id under another account (a shop moved to a new account, or two accounts on one
// POS database) is a row of its own: the save neither updates nothing nor touches the other row.
TEST_F(ProcsTest, AnOrderOfAnotherAccountDoesNotSwallowTheSave) {
  // A row for account w0 with the same order id, status 9 and POS number 'OLD', written straight
  // to the table.
  Exec(
      "insert into o2o_t_order(wmid,platId,softId,branch_no,orderId,orderIdView,status,soft_order_no,"
      "isPoiFirstOrder) values('w0','1','0','0001','8001','V8001',9,'OLD',0)");
  TOrder o = MakeOrder(2);
  SaveOrder(o);
  // Two rows show the account is part of the key: w1's save inserted its own row instead of
  // matching w0's.
  EXPECT_EQ(Value("select count(*) from o2o_t_order where orderId='8001'"), "2");
  EXPECT_EQ(Value("select status from o2o_t_order where wmid='w1' and orderId='8001'"), "2");
  EXPECT_EQ(Value("select status from o2o_t_order where wmid='w0' and orderId='8001'"), "9");
  EXPECT_EQ(Value("select soft_order_no from o2o_t_order where wmid='w0' and orderId='8001'"), "OLD");
  // The second save must land on w1's row only; w0's status 9 stays.
  o.status = 4;
  SaveOrder(o);
  EXPECT_EQ(Value("select status from o2o_t_order where wmid='w1' and orderId='8001'"), "4");
  EXPECT_EQ(Value("select status from o2o_t_order where wmid='w0' and orderId='8001'"), "9");
}

// The longest texts a platform sends fit their columns the way SQL Server cuts them, so the same
// order saves on both stores instead of failing on one.
TEST_F(ProcsTest, TextsLongerThanTheirColumnAreCutToItsSize) {
  // Each text is longer than the column it goes to: 300 characters of remark against sizes 50 and
  // 200, a 120-character name against 200 and 30, and an address against 350.
  std::string remark, name, address;
  for (int i = 0; i < 300; ++i) remark += "请";
  for (int i = 0; i < 120; ++i) name += "长";
  for (int i = 0; i < 349; ++i) address += "路";  // the emoji after it takes two units: one too many
  TOrder o = MakeOrder(2);
  o.remark = remark;
  o.recipientName = name;
  o.recipientAddress = address + "😀";
  SaveOrder(o);
  TOrderDetail d;
  d.orderId = o.orderId;
  d.item_no = "1001";
  d.item_name = name;
  d.item_prop = remark;
  d.order_sort = 1;
  SaveLine(d);
  // Each expected value is computed with CutToColumnSize, using the column's size and flag, so the
  // stored text must match that cut exactly.
  struct Case {
    const char* sql;
    std::string expected;
  } cases[] = {
      {"select item_prop from o2o_t_order_detail", CutToColumnSize(remark, 50, false)},
      {"select item_name from o2o_t_order_detail", CutToColumnSize(name, 200, false)},
      {"select remark from o2o_t_order", CutToColumnSize(remark, 200, true)},
      {"select recipientName from o2o_t_order", CutToColumnSize(name, 30, true)},
      {"select recipientAddress from o2o_t_order", CutToColumnSize(address + "😀", 350, true)},
  };
  for (const auto& c : cases) EXPECT_EQ(Value(c.sql), c.expected) << c.sql;
  // The item_prop column has size 50 and the false flag, and it holds 25 UTF-16 units of '请', each
  // of which is one unit. Half the size is kept.
  EXPECT_EQ(Utf16Length(Value("select item_prop from o2o_t_order_detail")), 25u);
}

// The order JSON has no order_type, so the stored type defaults to '1'. soft_order_no reads back
// as an empty string.
TEST_F(ProcsTest, OrderWithoutTypeGetsASale) {
  Exec("exec pr_o2o_set_pull_order_json 'w1','2','0','0001','9','{\"orderIdView\":\"9\",\"status\":1}'");
  EXPECT_EQ(Value("select order_type from o2o_t_order where orderId='9'"), "1");
  EXPECT_EQ(Value("select soft_order_no from o2o_t_order where orderId='9'"), "");
  std::string err;
  // Text that does not parse as JSON makes the whole exec fail instead of saving a partial row.
  EXPECT_FALSE(FDM.SqlExec(err, "exec pr_o2o_set_pull_order_json 'w1','2','0','0001','9','{not json'"));
  // Only four arguments are given, without an order id or JSON, and the error names the missing
  // parameters.
  EXPECT_FALSE(FDM.SqlExec(err, "exec pr_o2o_set_pull_order_json 'w1','2','0','0001'"));
  EXPECT_NE(err.find("expects more parameters"), std::string::npos) << err;
}

// Every kind of JSON value lands as the same text, however the procedure reads the object.
TEST_F(ProcsTest, MemberValuesOfEveryKindLandAsText) {
  const struct {
    const char* json;  // the value of "remark"
    const char* stored;
  } cases[] = {
      {R"("少辣 \"别放葱\" \u0041")", "少辣 \"别放葱\" A"},
      {"12", "12"},
      {"-3", "-3"},
      {"10.5", "10.5"},
      {"10.0", "10.0"},
      {"1e2", "100.0"},
      {"18446744073709551615", "18446744073709551615"},
      {"123456789012345678901234567890", "1.2345678901234568e+29"},  // beyond 64 bits
      {"true", "true"},
      {R"({"x":1,"y":[1,"a"]})", R"({"x":1,"y":[1,"a"]})"},
      {"[1,2]", "[1,2]"},
  };
  // A counter gives each case its own order id (m1, m2, ...), so every case is a fresh row and not
  // an update of the one before.
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = "m" + std::to_string(++n);
    Exec("exec pr_o2o_set_pull_order_json 'w1','2','0','0001'," + SqlQuoted(id) + "," +
         SqlQuoted(std::string(R"({"orderIdView":"v","status":1,"remark":)") + c.json + "}"));
    EXPECT_EQ(Value("select remark from o2o_t_order where orderId=" + SqlQuoted(id)), c.stored) << c.json;
  }
  // null is no value; of two names that differ in case the last one counts
  Exec(
      R"(exec pr_o2o_set_pull_order_json 'w1','2','0','0001','n1','{"orderIdView":"v","status":1,"remark":null,"recipientName":"a","RECIPIENTNAME":"b"}')");
  // JSON null is stored as SQL NULL. Of recipientName "a" and RECIPIENTNAME "b", the later member
  // wins, so "b" is read back.
  TDataSet ds = Open("select remark, recipientName from o2o_t_order where orderId='n1'");
  ASSERT_EQ(ds.RecordCount(), 1);
  EXPECT_TRUE(ds.Cell(0, 0).IsNull());
  EXPECT_EQ(ds.Cell(0, 1).AsString(), "b");
}

// Item 1001 is saved on the shared platform '0' with barcode 6901. An order line for 1001 picks up
// that barcode, while a line for an unknown item gets none.
TEST_F(ProcsTest, OrderLinesTakeOriginalPriceAndBarcode) {
  SaveItem("0", "1001", R"({"item_subno":"1001","item_name":"可乐","item_barcode":"6901","item_price":3.5})");
  TOrderDetail line;
  line.orderId = "8001";
  line.order_sort = 1;
  line.item_no = "1001";
  line.sku_id = "s1";
  line.item_name = "可乐";
  line.item_qty = "2";
  line.item_price = 4;
  // The org_price of 99 sent in the JSON is not what is stored: the expected value is 4, the
  // line's item_price.
  line.org_price = 99;
  line.cart_id = 0;
  SaveLine(line);
  // Only the quantity changes; the order, item and sku are the same, so this save updates row 1 to
  // quantity 3.
  line.item_qty = "3";
  SaveLine(line);  // the same line again
  line.order_sort = 2;
  line.item_no = "nomap";
  SaveLine(line);
  TDataSet ds =
      Open("select order_sort, item_qty, org_price, item_barcode from o2o_t_order_detail order by order_sort");
  // Two rows: one for 1001, updated in place, and one for "nomap" at order_sort 2.
  ASSERT_EQ(ds.RecordCount(), 2);
  EXPECT_EQ(ds.Cell(0, 1).AsString(), "3");
  EXPECT_DOUBLE_EQ(ds.Cell(0, 2).AsFloat(), 4);
  EXPECT_EQ(ds.Cell(0, 3).AsString(), "6901");
  EXPECT_EQ(ds.Cell(1, 3).AsString(), "");
}

// A refund saved with only a total gets order_type 1 and refundType 0. A second save that sends
// only the two types keeps the total of 12.5 from the first.
TEST_F(ProcsTest, RefundOrderDefaults) {
  Exec("exec pr_o2o_set_pull_refund_order_json 'w1','1','0','0001','r1','{\"total\":12.5}'");
  // || is SQLite's string concatenation, used to check several columns in one value.
  EXPECT_EQ(Value("select order_type||'/'||refundType from o2o_t_refund_order where orderId='r1'"), "1/0");
  Exec("exec pr_o2o_set_pull_refund_order_json 'w1','1','0','0001','r1','{\"order_type\":\"2\",\"refundType\":2}'");
  EXPECT_EQ(Value("select order_type||'/'||refundType||'/'||total from o2o_t_refund_order"), "2/2/12.5");
  Exec(
      "exec pr_o2o_set_pull_refund_order_detail_json 'w1','1','0','0001','r1','1001','', "
      "'{\"order_sort\":1,\"item_qty\":\"1\"}'");
  Exec(
      "exec pr_o2o_set_pull_refund_order_detail_json 'w1','1','0','0001','r1','1001','', "
      "'{\"order_sort\":1,\"item_qty\":\"2\"}'");
  // Both detail saves share order r1, item 1001 and an empty sku, so a single row remains and
  // holds the later quantity 2.
  EXPECT_EQ(Value("select count(*)||':'||max(item_qty) from o2o_t_refund_order_detail"), "1:2");
}

// A transfer record for o2o_t_item_info, kind BI, platform '0' and soft '1', holds the cursor 57.
// A new item takes it as its last_change.
TEST_F(ProcsTest, ItemsTakeTheUploadCursorAndAMinimumOrder) {
  Exec(
      "insert into o2o_t_trans_record(wmid,platId,softId,branch_no,trans_table,trans_type,transed_maxchange1) "
      "values('w1','0','1','0001','o2o_t_item_info','BI',57)");
  SaveItem("0", "1001", R"({"item_subno":"A1","item_name":"可乐","min_order":0,"item_plat_no":"p9","is_maped":1})");
  // The expected "1/57//0" shows four things: min_order 0 was raised to 1, last_change took 57,
  // item_plat_no p9 was dropped to empty, and is_maped 1 was stored as 0, not NULL.
  EXPECT_EQ(Value("select min_order||'/'||last_change||'/'||item_plat_no||'/'||ifnull(is_maped,'null') "
                  "from o2o_t_item_info"),
            "1/57//0");
  Exec("update o2o_t_item_info set item_plat_no='kept'");
  // A partial JSON updates only what it sends: the name and min_order 3. item_plat_no 'kept' and
  // item_subno A1 stay as they were.
  SaveItem("0", "1001", R"({"item_name":"可口可乐","min_order":3})");
  EXPECT_EQ(Value("select item_name||'/'||min_order||'/'||item_plat_no||'/'||item_subno from o2o_t_item_info"),
            "可口可乐/3/kept/A1");
}

// A platform dish is first saved unmapped, with item_no d1 and is_maped 0. After it is mapped by
// hand to POS item 1001, a later save refreshes only the platform's own fields.
TEST_F(ProcsTest, MappedPlatformDishesKeepTheirPosItem) {
  const std::string dish = R"({"item_no":"d1","item_subno":"d1","item_name":"","item_plat_no":"d1",)"
                           R"("item_plat_name":"宫保鸡丁","item_sale_price":18.00,"sku_id":"k1"})";
  Exec("exec pr_o2o_plat_item_adpter_json 'w1','1','1','0001','d1'," + SqlQuoted(dish));
  EXPECT_EQ(Value("select item_no||'/'||is_maped from o2o_t_item_info where item_plat_no='d1'"), "d1/0");
  Exec(
      "update o2o_t_item_info set is_maped=1, item_no='1001', item_name='宫保鸡丁(POS)', item_price=20 "
      "where item_plat_no='d1'");
  const std::string renamed = R"({"item_no":"d1","item_name":"","item_plat_name":"新宫保鸡丁","item_price":0,)"
                              R"("is_maped":0,"item_sale_price":19.5})";
  Exec("exec pr_o2o_plat_item_adpter_json 'w1','1','1','0001','d1'," + SqlQuoted(renamed));
  // The POS number, name, price and mapping survive the save of is_maped 0 and item_price 0. The
  // platform name and sale price take the new values.
  EXPECT_EQ(Value("select item_no||'/'||item_name||'/'||item_price||'/'||is_maped||'/'||item_plat_name||'/'||"
                  "item_sale_price from o2o_t_item_info where item_plat_no='d1'"),
            "1001/宫保鸡丁(POS)/20/1/新宫保鸡丁/19.5");
}

// Item 1001 exists on platforms 0, 1 and 2, and 1002 on platform 1. Deleting 1001 through platform
// '0' removes all three rows of 1001 and leaves only 1002.
TEST_F(ProcsTest, DeletingAnItemOfAllPlatformsLeavesTwoRecords) {
  for (const char* plat : {"0", "1", "2"}) SaveItem(plat, "1001", R"({"item_subno":"1001"})");
  SaveItem("1", "1002", R"({"item_subno":"1002"})");
  Exec("exec pr_o2o_del_item_info 'w1','0','1','0001','1001'");
  EXPECT_EQ(FDM.SqlCount("select 1 from o2o_t_item_info"), 1);
  TDataSet ds = Open(
      "select del_key1, del_key2, del_key3, del_key4 from o2o_t_delete_record "
      "where del_table='o2o_t_item_info' order by del_key2");
  // Deletion records are kept only for platforms 1 and 2 (del_key2); the shared platform 0 row
  // leaves none. del_key1 holds the item number and del_key4 the branch.
  ASSERT_EQ(ds.RecordCount(), 2);
  EXPECT_EQ(ds.Cell(0, 1).AsString(), "1");
  EXPECT_EQ(ds.Cell(1, 1).AsString(), "2");
  EXPECT_EQ(ds.Cell(0, 0).AsString(), "1001");
  EXPECT_EQ(ds.Cell(0, 3).AsString(), "0001");
  Exec("exec pr_o2o_del_item_info 'w1','1','1','0001','1002'");
  // Deleting 1002 on platform 1 adds its own record, giving 3 in all.
  EXPECT_EQ(FDM.SqlCount("select 1 from o2o_t_delete_record"), 3);
}

// The trigger refuses every insert into o2o_t_delete_record, so the delete procedure fails
// partway. The test expects the trigger's message as the error and the item row restored.
TEST_F(ProcsTest, AFailingProcedureChangesNothing) {
  SaveItem("1", "1001", R"({"item_subno":"1001"})");
  // A trigger is SQLite's own text; it goes to the engine as it stands.
  auto* conn = dynamic_cast<TSqliteConnection*>(FDM.FDConnection());
  ASSERT_NE(conn, nullptr);
  std::string err;
  ASSERT_TRUE(conn->ExecNative(
      "create trigger no_deletes before insert on o2o_t_delete_record begin select raise(abort,'refused'); end", err))
      << err;
  EXPECT_FALSE(FDM.SqlExec(err, "exec pr_o2o_del_item_info 'w1','1','1','0001','1001'"));
  EXPECT_EQ(err, "refused");
  EXPECT_EQ(FDM.SqlCount("select 1 from o2o_t_item_info where item_no='1001'"), 1) << "the delete was undone";
}

// The same message is sent twice and yields one row. tips_count starts at 0 although the JSON
// sends tips_times 3.
TEST_F(ProcsTest, MessagesFromJson) {
  const std::string json = R"({"msg_type":3,"msg_id":"o7","msg_title":"申请退单","msg_info":"有用户申请取消订单",)"
                           R"("msg_state":0,"tips_type":0,"tips_flag":0,"tips_time":"","tips_times":3})";
  Exec("exec pr_o2o_add_msg_info_json 'w1','2','0','0001'," + SqlQuoted(json));
  Exec("exec pr_o2o_add_msg_info_json 'w1','2','0','0001'," + SqlQuoted(json));
  EXPECT_EQ(Value("select count(*)||'/'||max(msg_title)||'/'||max(tips_count) from o2o_t_msg_info"), "1/申请退单/0");
}

// Items: 1001 shared (platform 0); 1002 shared and on platform 1; 1003 on platform 2. A shared row
// is left out whenever platform 1 has the same item: for platform 2 the result is 1001 and 1003,
// without shared 1002.
TEST_F(ProcsTest, UploadSelectionTakesSharedRowsWithoutAMeituanTwin) {
  SaveItem("0", "1001", R"({"item_subno":"1001","cls_no":"01"})");
  SaveItem("0", "1002", R"({"item_subno":"1002","cls_no":"01"})");
  SaveItem("1", "1002", R"({"item_subno":"1002","cls_no":"01"})");
  SaveItem("2", "1003", R"({"item_subno":"1003","cls_no":"02"})");
  Exec("update o2o_t_item_info set last_change=5 where item_no='1001'");
  // The arguments of the function are the account, platform, soft id, branch, a comma list of item
  // numbers (empty for all) and a last_change cursor.
  auto items = [&](const std::string& aArgs) {
    TDataSet ds = Open("select platId, item_no from dbo.fn_o2o_get_trans_item_info(" + aArgs + ")");
    std::string r;
    for (int i = 0; i < ds.RecordCount(); ++i) r += ds.Cell(i, 0).AsString() + ":" + ds.Cell(i, 1).AsString() + " ";
    return r;
  };
  EXPECT_EQ(items("'w1','1','1','0001','',0"), "0:1001 1:1002 ");
  // The platform is given unquoted, as the number 2, and gives the same rows as '2'.
  EXPECT_EQ(items("'w1',2,'1','0001','',0"), "0:1001 2:1003 ");
  EXPECT_EQ(items("'w1','2','1','0001','1003,1001',0"), "0:1001 2:1003 ");
  EXPECT_EQ(items("'w1','2','1','0001','1003',0"), "2:1003 ");
  // A cursor of 5 leaves only 1001, the one row whose last_change was set to 5.
  EXPECT_EQ(items("'w1','1','1','0001','',5"), "0:1001 ");
  EXPECT_EQ(Value("select count(*) as DataCount from dbo.fn_o2o_get_trans_item_info('w1',1,'1','0001','',0) "
                  " where platId=1 and item_plat_no<>''"),
            "0");
  // Classes follow the same rule. For platform 1 with '01,02', shared 01 is kept but shared 02 is
  // dropped for platform 1's own 02, giving "001,102".
  Exec(
      "insert into o2o_t_item_cls(wmid,platId,softId,branch_no,cls_no,cls_Name) values"
      "('w1','0','1','0001','01','饮料'),('w1','0','1','0001','02','主食'),('w1','1','1','0001','02','主食')");
  EXPECT_EQ(
      Value("select group_concat(platId||cls_no) from dbo.fn_o2o_get_trans_item_cls('w1','1','1','0001','01,02',0)"),
      "001,102");
}

// Platform 2 receives its own picture and the shared one. Platform 0 receives only the shared one.
TEST_F(ProcsTest, PicturesOfTheSharedCatalogueOnlyForAPlatform) {
  Exec(
      "insert into o2o_t_item_pic(wmid,platId,softId,branch_no,item_no,pic_class,pic_id,pic_sort) values"
      "('w1','0','1','0001','1001','I','b',1),('w1','2','1','0001','1001','I','a',2)");
  EXPECT_EQ(Value("select group_concat(platId||pic_id) from dbo.fn_o2o_get_trans_item_pic('w1','2','1','0001','',0)"),
            "2a,0b");
  EXPECT_EQ(Value("select group_concat(platId||pic_id) from dbo.fn_o2o_get_trans_item_pic('w1','0','1','0001','',0)"),
            "0b");
}

// With no matching transfer record the cursor reads "0".
TEST_F(ProcsTest, TransferCursorFunction) {
  EXPECT_EQ(Value("select dbo.fn_o2o_get_trans_maxchange1('w1','0','1','0001','o2o_t_item_pic','BI')"), "0");
  Exec(
      "insert into o2o_t_trans_record(wmid,platId,softId,branch_no,trans_table,trans_type,transed_maxchange1) "
      "values('other','1','9','9999','o2o_t_item_pic','BI',12)");
  // Matched on table and kind only; an empty kind means "BI".
  EXPECT_EQ(Value("select dbo.fn_o2o_get_trans_maxchange1('w1','0','1','0001','o2o_t_item_pic','')"), "12");
}

// The filter drops the rows that have no NAME and leaves the four members. The escaped quote is
// decoded, null gives a NULL StringValue, and the array reports ValueType "array".
TEST_F(ProcsTest, JsonParseGivesNameValueRows) {
  TDataSet ds = Open(
      "select NAME, StringValue, ValueType from dbo.fn_o2o_json_parse(N'{\"a\":\"x\\\"y\",\"b\":12.5,"
      "\"c\":null,\"d\":[1,2]}') where NAME is not null order by element_id");
  ASSERT_EQ(ds.RecordCount(), 4);
  EXPECT_EQ(ds.Cell(0, 1).AsString(), "x\"y");
  EXPECT_EQ(ds.Cell(0, 2).AsString(), "string");
  EXPECT_EQ(ds.Cell(1, 1).AsString(), "12.5");
  EXPECT_TRUE(ds.Cell(2, 1).IsNull());
  EXPECT_EQ(ds.Cell(3, 2).AsString(), "array");
}

}  // namespace
}  // namespace nv
