// Parameters, printers, print templates, the shop record and reminder messages on the embedded
// store, through the same statements the SQL Server store runs.
#include <gtest/gtest.h>

#include "foundation/date_time.h"
#include "foundation/text.h"
#include "store/sql_text.h"
#include "store_fixture.h"

namespace nv {
namespace {

using test::StoreTest;

// Builds a parameter for account w1, soft '1' and branch 0001. The value under test goes in
// var_param1, and var_name is derived from the number.
TParam MakeParam(const std::string& aPlat, const std::string& aVarNo, const std::string& aValue) {
  TParam p;
  p.softVer = "1";
  p.wmid = "w1";
  p.platId = aPlat;
  p.softId = "1";
  p.branch_no = "0001";
  p.var_no = aVarNo;
  p.var_group = "打印";
  p.var_style = 1;
  p.var_name = "名称" + aVarNo;
  p.var_param1 = aValue;
  return p;
}

// No helpers beyond StoreTest; every test goes through FDM's settings methods or plain SQL.
class SettingsTest : public StoreTest {};

// The text holds quotes, backslash, newline, tab, Chinese and "-- ; drop". It must come back
// unchanged through SetParam and GetParam.
TEST_F(SettingsTest, ParamRoundTripKeepsAwkwardText) {
  const std::string awkward = "O'Brien \\ \"quoted\"\nline2\t制表 'x' -- ; drop";
  TParam p = MakeParam("1", "BT011", awkward);
  std::string err;
  ASSERT_TRUE(FDM.SetParam("w1", "1", "1", "0001", &p, err)) << err;
  TParam back;
  // GetParam returns the number of rows found: 1 here, 0 below for a missing number.
  ASSERT_EQ(FDM.GetParam("w1", "1", "1", "0001", "BT011", back, err), 1) << err;
  EXPECT_EQ(back.var_param1, awkward);
  EXPECT_EQ(back.var_name, "名称BT011");
  EXPECT_EQ(back.var_style, 1);
  // last_change is 1 after the insert and 2 after the update that follows.
  EXPECT_EQ(back.last_change, "1");
  // Saving again updates the row and counts the change.
  p.var_param1 = "second";
  ASSERT_TRUE(FDM.SetParam("w1", "1", "1", "0001", &p, err)) << err;
  ASSERT_EQ(FDM.GetParam("w1", "1", "1", "0001", "BT011", back, err), 1) << err;
  EXPECT_EQ(back.var_param1, "second");
  EXPECT_EQ(back.last_change, "2");
  // Not found leaves the record alone.
  TParam untouched = MakeParam("1", "X", "keep");
  EXPECT_EQ(FDM.GetParam("w1", "1", "1", "0001", "NOPE", untouched, err), 0);
  EXPECT_EQ(untouched.var_param1, "keep");
  // A null record is refused with an error message, and nothing is written.
  EXPECT_FALSE(FDM.SetParam("w1", "1", "1", "0001", nullptr, err));
  EXPECT_EQ(err, "参数信息不能为空");
}

TEST_F(SettingsTest, ParamListTakesSharedAndPlatformRows) {
  std::string err;
  // Rows: BT002 on platform 2, BO001 and A0001 shared on '0', and BO008 on platform 1.
  for (auto [plat, no] : {std::pair{"2", "BT002"}, {"0", "BO001"}, {"1", "BO008"}, {"0", "A0001"}}) {
    TParam p = MakeParam(plat, no, "v");
    ASSERT_TRUE(FDM.SetParam("w1", plat, "1", "0001", &p, err)) << err;
  }
  auto numbers = [&](const std::string& aPlat, const std::string& aWhere) {
    TParamList list;
    EXPECT_TRUE(FDM.GetParamList("w1", aPlat, "1", "0001", aWhere, list, err)) << err;
    std::vector<std::string> r;
    for (const auto& p : list) r.push_back(p->var_no);
    return r;
  };
  // Platform 2 sees its own row plus the shared ones, sorted by var_no; BO008 of platform 1 is
  // left out. Platform 0 sees only the shared two.
  EXPECT_EQ(numbers("2", ""), (std::vector<std::string>{"A0001", "BO001", "BT002"}));
  EXPECT_EQ(numbers("0", ""), (std::vector<std::string>{"A0001", "BO001"}));
  // The extra condition is added to the query, so 'B%' keeps BO001 and BT002 of the three.
  EXPECT_EQ(numbers("2", "var_no like 'B%'"), (std::vector<std::string>{"BO001", "BT002"}));
  EXPECT_TRUE(numbers("9", "1=0").empty());
}

// InitParam inserts only when the number is missing. The second call with "second" neither adds a
// row nor overwrites "first".
TEST_F(SettingsTest, InitParamAddsOnlyWhenMissing) {
  TParam p = MakeParam("0", "BO001", "first");
  std::string err;
  ASSERT_TRUE(FDM.InitParam(&p, err)) << err;
  p.var_param1 = "second";
  ASSERT_TRUE(FDM.InitParam(&p, err)) << err;
  EXPECT_EQ(FDM.SqlCount("select 1 from o2o_t_param where var_no='BO001'"), 1);
  TParam back;
  ASSERT_EQ(FDM.GetParam("w1", "0", "1", "0001", "BO001", back, err), 1);
  EXPECT_EQ(back.var_param1, "first");
}

// Builds a template for product '1', branch 0001 and operator 1001, shared (share_flag "1"), with
// a file path derived from the name.
TNVPrintModel MakeModel(int aStyle, const std::string& aId, const std::string& aName) {
  TNVPrintModel m;
  m.softId = "1";
  m.model_style = aStyle;
  m.model_id = aId;
  m.model_name = aName;
  m.model_file = "WMReport/" + aName + ".fr3";
  m.share_flag = "1";
  m.branch_no = "0001";
  m.oper_id = "1001";
  return m;
}

// Ids follow the style: style 1 with no templates starts at 100001. Style 2, with 200001 and
// 200002 saved, gives 200003, one past the highest.
TEST_F(SettingsTest, PrintTemplateIdsFollowTheStyleSequence) {
  std::string id, err;
  ASSERT_TRUE(FDM.GetNVPrintModelNewId("1", 1, id, err)) << err;
  EXPECT_EQ(id, "100001");
  for (const char* existing : {"200001", "200002"}) {
    TNVPrintModel m = MakeModel(2, existing, std::string("厨打") + existing);
    ASSERT_EQ(FDM.SetNVPrintModel(&m, err), 1) << err;
  }
  ASSERT_TRUE(FDM.GetNVPrintModelNewId("1", 2, id, err)) << err;
  EXPECT_EQ(id, "200003");
  // Saved with an empty id, the template takes the next one.
  TNVPrintModel fresh = MakeModel(2, "", "新厨打");
  ASSERT_EQ(FDM.SetNVPrintModel(&fresh, err), 1) << err;
  EXPECT_EQ(Value("select model_name from o2o_t_nvprint_model where model_id='200003'"), "新厨打");
  // Another product's ids do not count.
  ASSERT_TRUE(FDM.GetNVPrintModelNewId("2", 2, id, err)) << err;
  EXPECT_EQ(id, "200001");
  // An existing id is updated in place.
  TNVPrintModel again = MakeModel(2, "200001", "改名");
  ASSERT_EQ(FDM.SetNVPrintModel(&again, err), 1) << err;
  EXPECT_EQ(FDM.SqlCount("select 1 from o2o_t_nvprint_model where softId='1'"), 3);
  EXPECT_EQ(Value("select last_change from o2o_t_nvprint_model where model_id='200001'"), "2");

  TNVPrintModelList list;
  // Operator 9999 did not create any of them, yet gets all three because they are shared. Style 1
  // has none.
  ASSERT_TRUE(FDM.GetNVPrintModelList("1", 2, "0001", "9999", "", list, err)) << err;
  EXPECT_EQ(list.size(), 3u);  // shared templates of any operator
  ASSERT_TRUE(FDM.GetNVPrintModelList("1", 1, "0001", "1001", "", list, err)) << err;
  EXPECT_TRUE(list.empty());
}

TEST_F(SettingsTest, DeletingATemplateRecordsTheDeletion) {
  std::string err;
  TNVPrintModel m = MakeModel(3, "300001", "顾客联");
  ASSERT_EQ(FDM.SetNVPrintModel(&m, err), 1) << err;
  // An id of only spaces counts as empty and is refused before anything is deleted.
  EXPECT_FALSE(FDM.DelNVPrintModel("1", 3, "  ", err));
  EXPECT_EQ(err, "模板编号不能为空");
  ASSERT_TRUE(FDM.DelNVPrintModel("1", 3, "300001", err)) << err;
  EXPECT_EQ(FDM.SqlCount("select 1 from o2o_t_nvprint_model"), 0);
  TDataSet ds = Open(
      "select del_key1, del_key2, del_key3, del_flag from o2o_t_delete_record "
      "where del_table='o2o_t_nvprint_model'");
  // One deletion record holds the template id, the style and the product, with del_flag 0.
  ASSERT_EQ(ds.RecordCount(), 1);
  EXPECT_EQ(ds.Cell(0, 0).AsString(), "300001");
  EXPECT_EQ(ds.Cell(0, 1).AsString(), "3");
  EXPECT_EQ(ds.Cell(0, 2).AsString(), "1");
  EXPECT_EQ(ds.Cell(0, 3).AsInteger(), 0);
}

// Builds a printer that is enabled or disabled by aIsPrint, 80 wide, with 2 copies of style 2
// template 200001.
TNVPrinter MakePrinter(const std::string& aName, const std::string& aIsPrint) {
  TNVPrinter p;
  p.softVer = "db_waimai_nvwaimai";
  p.printer = aName;
  p.printer_size = 80;
  p.is_print = aIsPrint;
  p.is_style2 = "1";
  p.style2_model = "200001";
  p.style2_copys = 2;
  return p;
}

// The fifth argument is the till. The same printer saved on tills 01 and 02 gives two rows, and
// till 03 finds none.
TEST_F(SettingsTest, PrintersAreKeptPerTill) {
  std::string err;
  TNVPrinter p = MakePrinter("厨房打印机", "1");
  ASSERT_TRUE(FDM.SetNVPrinter("w1", "1", "1", "0001", "01", &p, err)) << err;
  ASSERT_TRUE(FDM.SetNVPrinter("w1", "1", "1", "0001", "02", &p, err)) << err;
  EXPECT_EQ(FDM.SqlCount("select 1 from o2o_t_nvprinter where printer='厨房打印机'"), 2);
  TNVPrinter second = MakePrinter("前台", "0");
  ASSERT_TRUE(FDM.SetNVPrinter("w1", "1", "1", "0001", "01", &second, err)) << err;

  TNVPrinter back;
  ASSERT_TRUE(FDM.GetNVPrinter("w1", "1", "1", "0001", "02", "厨房打印机", back, err)) << err;
  EXPECT_EQ(back.printer_size, 80);
  EXPECT_EQ(back.style2_copys, 2);
  EXPECT_FALSE(FDM.GetNVPrinter("w1", "1", "1", "0001", "03", "厨房打印机", back, err));

  TNVPrinterList list;
  ASSERT_TRUE(FDM.GetNVPrinterList("w1", "1", "1", "0001", "01", "", list, err)) << err;
  ASSERT_EQ(list.size(), 2u);
  // Enabled printers come first. After the flags are swapped by SetNVPrinterPrint, "前台" leads the
  // list.
  EXPECT_EQ(list[0]->printer, "厨房打印机");  // enabled printers first
  ASSERT_TRUE(FDM.SetNVPrinterPrint("w1", "1", "1", "0001", "01", "厨房打印机", false, err)) << err;
  ASSERT_TRUE(FDM.SetNVPrinterPrint("w1", "1", "1", "0001", "01", "前台", true, err)) << err;
  ASSERT_TRUE(FDM.GetNVPrinterList("w1", "1", "1", "0001", "01", "", list, err)) << err;
  EXPECT_EQ(list[0]->printer, "前台");
  // An empty printer name or a null record is refused with its own message.
  EXPECT_FALSE(FDM.SetNVPrinterPrint("w1", "1", "1", "0001", "01", "", true, err));
  EXPECT_EQ(err, "打印机名称不能为空");
  EXPECT_FALSE(FDM.SetNVPrinter("w1", "1", "1", "0001", "01", nullptr, err));
  EXPECT_EQ(err, "打印参数信息不能为空");
}

// SetShopInfo inserts the shop, and a second call updates the same row. GetShopInfo for another
// platform finds nothing.
TEST_F(SettingsTest, ShopInfoInsertThenUpdate) {
  TShopInfo s;
  s.branch_name = "一号店 'A'";
  s.auth_code = "token-abc";
  s.auth_type = "take_away=1";
  s.poi_id = "p1";
  s.poi_name = "美味";
  s.is_open = 1;
  s.is_online = 1;
  s.open_time = "06:00-09:00,15:30-22:00";
  s.express_fee = 5;
  std::string err;
  ASSERT_TRUE(FDM.SetShopInfo("w1", "1", "1", "0001", &s, err)) << err;
  EXPECT_EQ(FDM.SqlCount("select 1 from o2o_t_branch_info where express_fee=5.00"), 1);
  TShopInfo back;
  ASSERT_TRUE(FDM.GetShopInfo("w1", "1", "1", "0001", back, err)) << err;
  EXPECT_EQ(back.branch_name, "一号店 'A'");
  EXPECT_DOUBLE_EQ(back.express_fee, 5.0);
  EXPECT_EQ(back.open_time, "06:00-09:00,15:30-22:00");

  s.express_fee = 3.456;  // written as "#0.00"
  s.is_open = 3;
  ASSERT_TRUE(FDM.SetShopInfo("w1", "1", "1", "0001", &s, err)) << err;
  ASSERT_TRUE(FDM.GetShopInfo("w1", "1", "1", "0001", back, err)) << err;
  // 3.456 written with two decimals is stored as 3.46.
  EXPECT_DOUBLE_EQ(back.express_fee, 3.46);
  EXPECT_EQ(back.is_open, 3);
  EXPECT_EQ(FDM.SqlCount("select 1 from o2o_t_branch_info"), 1);
  EXPECT_FALSE(FDM.GetShopInfo("w1", "2", "1", "0001", back, err));
}

// Builds a reminder for account w1, platform '1', soft '1' and branch 0001; only the id and the
// type vary.
TMsgInfo MakeMsg(const std::string& aId, int aType) {
  TMsgInfo m;
  m.wmid = "w1";
  m.platId = "1";
  m.softId = "1";
  m.branch_no = "0001";
  m.msg_type = aType;
  m.msg_id = aId;
  m.msg_title = "新订单";
  m.msg_info = "您有新的美团外卖订单，请及时处理";
  m.tips_times = 3;
  return m;
}

// A message is added once per id and type. Resending type 1 keeps the first title, and type 2 with
// the same id adds a second row.
TEST_F(SettingsTest, ReminderMessagesAreAddedOncePerKey) {
  std::string err;
  TMsgInfo m = MakeMsg("o1", 1);
  ASSERT_TRUE(FDM.AddMsgInfo(&m, err)) << err;
  m.msg_title = "changed";
  ASSERT_TRUE(FDM.AddMsgInfo(&m, err)) << err;  // left as it is
  TMsgInfo other = MakeMsg("o1", 2);
  ASSERT_TRUE(FDM.AddMsgInfo(&other, err)) << err;
  EXPECT_EQ(FDM.SqlCount("select 1 from o2o_t_msg_info where msg_id='o1'"), 2);

  TMsgInfo back;
  // Both rows of o1 are counted, so 2 is returned. The update below puts the new state and count
  // on both rows.
  ASSERT_EQ(FDM.GetMsgInfo("w1", 1, "1", "0001", "o1", back, err), 2) << err;
  EXPECT_EQ(back.msg_title, "新订单");
  EXPECT_EQ(back.tips_count, 0);
  EXPECT_EQ(back.tips_time, 0) << "a tips time that was never set reads as not set";

  back.msg_state = 2;
  back.tips_count = 3;
  ASSERT_TRUE(FDM.UpdateMsgInfo(&back, err)) << err;
  EXPECT_EQ(FDM.SqlCount("select 1 from o2o_t_msg_info where msg_state=2 and tips_count=3"), 2);
}

// "new" is on platform 2, while "old" and "done" are on platform 1. "old" is aged four hours and
// "done" gets state 2, and only "new" is listed for platform 1.
TEST_F(SettingsTest, MessageListHoldsFreshUnremindedMessagesOnly) {
  std::string err;
  for (const char* id : {"new", "old", "done"}) {
    TMsgInfo m = MakeMsg(id, 1);
    m.platId = std::string(id) == "new" ? "2" : "1";
    ASSERT_TRUE(FDM.AddMsgInfo(&m, err)) << err;
  }
  // The date is written as text in the form create_date is compared in, four hours before now.
  const std::string fourHoursAgo = FormatDateTime("yyyy-MM-dd hh:mm:ss", IncSecond(Now(), -4 * 3600));
  Exec("update o2o_t_msg_info set create_date=" + SqlQuoted(fourHoursAgo) + " where msg_id='old'");
  Exec("update o2o_t_msg_info set msg_state=2 where msg_id='done'");
  TMsgInfoList list;
  ASSERT_TRUE(FDM.GetMsgInfoList("w1", "1", "1", "0001", "", list, err)) << err;
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->msg_id, "new");  // every platform
  // The condition refers to the list query's alias a. All three messages are type 1, so msg_type 2
  // matches none.
  ASSERT_TRUE(FDM.GetMsgInfoList("w1", "1", "1", "0001", "a.msg_type=2", list, err)) << err;
  EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace nv
