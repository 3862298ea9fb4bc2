/*
 * Checks the catalogue record converters in three ways: shops and platform dishes read from
 * service JSON, records read from store rows in a TDataSet, and records written as flat JSON for
 * the store. Store rows are built with Rows or the OneRow helper from fields made by S, I, R and
 * Null, and the column names come in mixed case. Dishes take their dates from a fixed test clock,
 * so they compare equal to kNow. Shop rows must carry every column, while items, settings,
 * printers and till records are read from whatever columns are present.
 */
#include "records/catalogue_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/date_time.h"
#include "foundation/text.h"
#include "tests/records/test_util.h"

namespace nv {
namespace {

using test::I;
using test::Null;
using test::OneRow;
using test::Parse;
using test::R;
using test::S;

// kCreated is the value that the date text used in rows and in the expected JSON reads as, so date
// reading and writing are both checked by equality.
const TDateTime kNow = EncodeDateTime(2024, 5, 6, 7, 8, 9);
const TDateTime kCreated = EncodeDateTime(2020, 1, 2, 3, 4, 5);

// Columns are set before any row is appended; an empty row list gives a data set with columns and
// no rows.
TDataSet Rows(std::vector<std::string> aNames, std::vector<std::vector<TField>> aRows) {
  TDataSet ds;
  ds.SetColumns(std::move(aNames));
  for (auto& r : aRows) ds.AppendRow(std::move(r));
  return ds;
}

// --- Shops from the service ---

TEST(ShopJSON, ReadsTheShopKeys) {
  const char* shops = R"([{"wmid":"100000","softId":"3","branch_no":"0001","ePoiName":"测试店",
      "appAuthToken":"tok-1","buy_and_shine":"1","take_away":"1","poiId":"P1","poiName":"美团店","isOpen":1,
      "isOnline":"1","openTime":"06:00-09:00,15:30-22:00","shippingFee":3,"platId":"9","branch_name":"x"}])";
  TShopInfoList list;
  // The platform passed in, 2, wins over the platId of 9 in the answer.
  ASSERT_TRUE(TShopInfoHelper::JSONToShopList(2, Parse(shops), list));
  ASSERT_EQ(list.size(), 1u);
  const TShopInfo& s = *list[0];
  EXPECT_EQ(s.wmid, "100000");
  EXPECT_EQ(s.platId, "2");
  EXPECT_EQ(s.softId, "3");
  EXPECT_EQ(s.branch_no, "0001");
  // branch_name comes from ePoiName; the answer's own branch_name key is not used.
  EXPECT_EQ(s.branch_name, "测试店");
  // auth_code is taken from appAuthToken, and auth_type is built from the two business flags.
  EXPECT_EQ(s.auth_code, "tok-1");
  EXPECT_EQ(s.auth_type, "buy_and_shine=1,take_away=1");
  EXPECT_EQ(s.poi_id, "P1");
  EXPECT_EQ(s.poi_name, "美团店");
  EXPECT_EQ(s.is_open, 1);
  EXPECT_EQ(s.is_online, 1);
  EXPECT_EQ(s.open_time, "06:00-09:00,15:30-22:00");
  // express_fee comes from shippingFee. Fields with no matching key in the answer stay empty or
  // zero.
  EXPECT_EQ(s.express_fee, 3.0);
  EXPECT_EQ(s.branch_man, "");
  EXPECT_EQ(s.last_change, 0);
}

TEST(ShopJSON, BusinessKindsAndDeliveryFee) {
  // A flag counts when its value is the text "1" or the number 1, and counted flags are joined by
  // commas in the order buy_and_shine, take_away. A null, or " 1" with a blank, does not count.
  // shippingFee takes a number or a numeric text; "abc" and null give 0.
  struct Case {
    const char* members;
    std::string auth_type;
    double fee;
  } cases[] = {
      {R"("buy_and_shine":"1","take_away":"1")", "buy_and_shine=1,take_away=1", 0},
      {R"("take_away":"1")", "take_away=1", 0},
      {R"("buy_and_shine":1)", "buy_and_shine=1", 0},
      {R"("buy_and_shine":"0","take_away":"0")", "", 0},
      {R"("buy_and_shine":null,"take_away":" 1")", "", 0},
      {R"("shippingFee":3.5)", "", 3.5},
      {R"("shippingFee":3)", "", 3},
      {R"("shippingFee":"4")", "", 4},
      {R"("shippingFee":"abc")", "", 0},
      {R"("shippingFee":null)", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.members);
    TShopInfoList list;
    ASSERT_TRUE(TShopInfoHelper::JSONToShopList(1, Parse(std::string("[{") + c.members + "}]"), list));
    EXPECT_EQ(list.at(0)->auth_type, c.auth_type);
    EXPECT_EQ(list.at(0)->express_fee, c.fee);
  }
}

TEST(ShopJSON, ABadElementStopsTheConversion) {
  TShopInfoList list;
  // The list is cleared first, so the empty shop pushed here is gone afterwards.
  list.push_back(std::make_unique<TShopInfo>());
  // The second element is an array, so conversion stops there with false: A stays, and C is never
  // read.
  EXPECT_FALSE(TShopInfoHelper::JSONToShopList(1, Parse(R"([{"wmid":"A"},[],{"wmid":"C"}])"), list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->wmid, "A");
  // A single object instead of an array fails and leaves the list empty, as does nullptr; an empty
  // array succeeds.
  EXPECT_FALSE(TShopInfoHelper::JSONToShopList(1, Parse(R"({"wmid":"A"})"), list));
  EXPECT_TRUE(list.empty());
  EXPECT_FALSE(TShopInfoHelper::JSONToShopList(1, nullptr, list));
  EXPECT_TRUE(TShopInfoHelper::JSONToShopList(1, Parse("[]"), list));
}

// --- Shops from the store: every column is required ---

const std::vector<std::string> kShopColumns = {
    "WMID",           "platId",      "softId",       "branch_no",   "branch_name", "branch_man",
    "branch_address", "branch_zip",  "branch_email", "branch_tel",  "branch_fax",  "remark",
    "poi_id",         "poi_name",    "auth_type",    "auth_code",   "IS_OPEN",     "is_online",
    "open_time",      "express_fee", "last_change",  "create_date", "modify_date"};

TEST(ShopRows, StrictGetNeedsEveryColumn) {
  std::vector<TField> row;
  // There are 23 columns; WMID and IS_OPEN in upper case show that names match whatever their
  // case.
  for (const auto& c : kShopColumns) row.push_back(S("v-" + c));
  // Indexes 16 to 22 are IS_OPEN, is_online, express_fee, last_change, create_date and
  // modify_date, given typed values in place of text.
  row[16] = I(1);
  // is_online as the text "1" still reads as the number 1.
  row[17] = S("1");
  row[19] = R(4.5);
  row[20] = I(12);
  row[21] = S("2020-01-02 03:04:05");
  // A Null date reads as 0.
  row[22] = Null();
  TDataSet ds = OneRow(kShopColumns, row);
  TShopInfo s;
  std::string erro;
  ASSERT_TRUE(TShopInfoHelper::Get(ds, s, erro)) << erro;
  EXPECT_EQ(s.wmid, "v-WMID");
  EXPECT_EQ(s.auth_code, "v-auth_code");
  EXPECT_EQ(s.is_open, 1);
  EXPECT_EQ(s.is_online, 1);
  EXPECT_EQ(s.express_fee, 4.5);
  EXPECT_EQ(s.last_change, 12);
  EXPECT_EQ(s.create_date, kCreated);
  EXPECT_EQ(s.modify_date, 0.0);

  // Dropping WMID, auth_code or modify_date in turn makes Get fail, and the message names the
  // missing column in lower case. The overload without a message fails too.
  for (size_t missing : {size_t{0}, size_t{15}, size_t{22}}) {
    std::vector<std::string> names = kShopColumns;
    std::vector<TField> values = row;
    const std::string gone = names[missing];
    names.erase(names.begin() + static_cast<long>(missing));
    values.erase(values.begin() + static_cast<long>(missing));
    TDataSet partial = OneRow(names, values);
    TShopInfo p;
    std::string why;
    EXPECT_FALSE(TShopInfoHelper::Get(partial, p, why));
    EXPECT_NE(why.find(LowerCase(gone)), std::string::npos) << why;
    EXPECT_FALSE(TShopInfoHelper::Get(partial, p));
  }

  // All columns but no row: an empty shop.
  TDataSet none = Rows(kShopColumns, {});
  TShopInfo empty;
  empty.wmid = "old";
  EXPECT_TRUE(TShopInfoHelper::Get(none, empty, erro));
  EXPECT_EQ(empty.wmid, "");

  TShopInfoList list;
  // With the single row current, GetList yields one shop.
  ds.SetRecNo(1);
  EXPECT_TRUE(TShopInfoHelper::GetList(ds, list));
  EXPECT_EQ(list.size(), 1u);
}

// --- Platform dishes ---

TEST(ItemJSON, DishesBecomeAccountZeroItems) {
  // The clock is fixed, so the create and modify dates of each dish equal kNow.
  test::TFixedClock clock(kNow);
  const char* dishes = R"([
    {"dishId":"D1","dishName":"鱼香肉丝","eDishCode":"E1",
     "waiMaiDishSkuBases":[{"dishSkuId":"K1","price":18.5},{"dishSkuId":"K2","price":20}]},
    {"dishId":"D2","dishName":"米饭"},
    {"dishId":"D3","eDishCode":"","waiMaiDishSkuBases":[]},
    {"dishId":"D4","eDishCode":null,"waiMaiDishSkuBases":[{"dishSkuId":"K4","price":"abc"}]}])";
  TItemList list;
  ASSERT_TRUE(TItemHelper::JSONToItemList(1, "3", "0001", Parse(dishes), list));
  ASSERT_EQ(list.size(), 4u);
  const TItem& a = *list[0];
  // wmid is "0" for every dish here, while platId, softId and branch_no come from the arguments.
  EXPECT_EQ(a.wmid, "0");
  EXPECT_EQ(a.platId, "1");
  EXPECT_EQ(a.softId, "3");
  EXPECT_EQ(a.branch_no, "0001");
  EXPECT_EQ(a.item_plat_no, "D1");
  EXPECT_EQ(a.item_plat_name, "鱼香肉丝");
  // dishId fills both item_plat_no and item_no, and eDishCode fills item_subno. The first sku
  // gives sku_id and item_sale_price, while item_name and item_price stay unset.
  EXPECT_EQ(a.item_no, "D1");
  EXPECT_EQ(a.item_subno, "E1");
  EXPECT_EQ(a.sku_id, "K1");
  EXPECT_EQ(a.item_sale_price, 18.5);
  EXPECT_EQ(a.item_name, "");
  EXPECT_EQ(a.item_price, 0.0);
  EXPECT_EQ(a.create_date, kNow);
  EXPECT_EQ(a.modify_date, kNow);
  struct Expect {
    const char* subno;
    const char* sku;
    double price;
  } rest[] = {{"D2", "", 0}, {"D3", "", 0}, {"D4", "K4", 0}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(list[i + 1]->item_subno, rest[i].subno);
    EXPECT_EQ(list[i + 1]->sku_id, rest[i].sku);
    EXPECT_EQ(list[i + 1]->item_sale_price, rest[i].price);
  }
  // A non-object element fails the conversion. The four earlier dishes were cleared, and only D1,
  // read before the bad element, remains.
  EXPECT_FALSE(TItemHelper::JSONToItemList(1, "3", "0001", Parse(R"([{"dishId":"D1"},true])"), list));
  EXPECT_EQ(list.size(), 1u);
}

// --- Flat JSON for the store ---

TEST(CatalogueJSON, ItemWritesMoneyWithTwoDecimals) {
  // Money fields are written with two decimals and an unset is_soldout as 0. create_date is
  // written as date text, and so is an unset modify_date.
  TItem it;
  it.wmid = "0";
  it.platId = "1";
  it.softId = "3";
  it.branch_no = "0001";
  it.item_no = "I01";
  it.item_subno = "6901";
  it.cls_no = "01";
  it.item_name = "可乐";
  it.item_pycode = "KL";
  it.item_price = 12.5;
  it.item_sale_price = 3;
  it.item_unit = "瓶";
  it.item_spec = "330ml";
  it.item_barcode = "6901";
  it.item_plat_no = "D1";
  it.item_plat_name = "可口可乐";
  it.sku_id = "K1";
  it.is_maped = 1;
  it.box_num = 1;
  it.box_price = 0.5;
  it.remark = "冰\"镇\"";
  it.min_order = 1;
  it.item_sort = 2;
  it.last_change = 5;
  it.create_date = kCreated;
  EXPECT_EQ(TItemHelper::GetJSON(it),
            R"({"wmid":"0","platId":"1","softId":"3","branch_no":"0001","item_no":"I01","item_subno":"6901",)"
            R"("cls_no":"01","item_name":"可乐","item_pycode":"KL","item_price":12.50,"item_sale_price":3.00,)"
            R"("item_unit":"瓶","item_spec":"330ml","item_barcode":"6901","item_plat_no":"D1",)"
            R"("item_plat_name":"可口可乐","sku_id":"K1","is_maped":1,"is_soldout":0,"box_num":1,"box_price":0.50,)"
            R"("remark":"冰\"镇\"","min_order":1,"item_sort":2,"last_change":5,"create_date":"2020-01-02 03:04:05",)"
            R"("modify_date":"1899-12-30 00:00:00"})");
  // 2.675 is written rounded to 2.68. -1.5 is written with two decimals, but dumping the parsed
  // number drops the trailing zero, so -1.5 is expected.
  it.item_price = 2.675;
  it.item_sale_price = -1.5;
  const TJSONValue o = Parse(TItemHelper::GetJSON(it));
  EXPECT_EQ(o["item_price"].dump(), "2.68");
  EXPECT_EQ(o["item_sale_price"].dump(), "-1.5");
}

TEST(CatalogueJSON, SettingsRecordsWriteTheirFieldsInOrder) {
  TMsgInfo m;
  // id is set but not written. The line feed in msg_info comes out escaped, and an unset tips_time
  // or modify_date is written as an empty text, unlike TItem.
  m.id = 99;
  m.wmid = "100000";
  m.platId = "1";
  m.softId = "0";
  m.branch_no = "0001";
  m.msg_type = 1;
  m.msg_id = "O1";
  m.msg_title = "新订单";
  m.msg_info = "您有新的美团订单\n请及时处理";
  m.tips_times = 3;
  m.create_date = kCreated;
  EXPECT_EQ(TMsgInfoHelper::GetJSON(m),
            R"({"wmid":"100000","platId":"1","softId":"0","branch_no":"0001","msg_type":1,"msg_id":"O1",)"
            R"("msg_title":"新订单","msg_info":"您有新的美团订单\n请及时处理","msg_state":0,"tips_type":0,)"
            R"("tips_flag":0,"tips_time":"","tips_times":3,"tips_count":0,"create_date":"2020-01-02 03:04:05",)"
            R"("modify_date":""})");

  // TParam holds its dates as texts and writes them as given. All six var_param fields are
  // written, and unset ones are empty.
  TParam p;
  p.softVer = "pos5";
  p.wmid = "100000";
  p.platId = "0";
  p.softId = "3";
  p.branch_no = "0001";
  p.var_no = "BO001";
  p.var_group = "订单";
  p.var_style = 4;
  p.var_name = "自动接单";
  p.var_desc = "d";
  p.var_memo = "inifile";
  p.can_modify = "1";
  p.can_display = "1";
  p.var_param1 = "1";
  p.var_param6 = "6";
  p.last_change = "2";
  p.create_date = "2020-01-02 03:04:05";
  EXPECT_EQ(TParamHelper::GetJSON(p),
            R"({"softVer":"pos5","wmid":"100000","platId":"0","softId":"3","branch_no":"0001","var_no":"BO001",)"
            R"("var_group":"订单","var_style":4,"var_name":"自动接单","var_desc":"d","var_memo":"inifile",)"
            R"("can_modify":"1","can_display":"1","var_param1":"1","var_param2":"","var_param3":"",)"
            R"("var_param4":"","var_param5":"","var_param6":"6","last_change":"2",)"
            R"("create_date":"2020-01-02 03:04:05","modify_date":""})");

  // Unset printer fields come out as empty texts or 0, styles 3 to 5 included, while style5_copys
  // set on its own is still written.
  TNVPrinter pr;
  pr.softVer = "pos5";
  pr.wmid = "100000";
  pr.platId = "1";
  pr.softId = "3";
  pr.branch_no = "0001";
  pr.pos_no = "01";
  pr.printer = "XP-58";
  pr.printer_port = "USB001";
  pr.printer_type = "1";
  pr.printer_size = 58;
  pr.is_print = "1";
  pr.is_confirm = "1";
  pr.is_express = "0";
  pr.is_refund = "1";
  pr.is_style1 = "1";
  pr.style1_model = "100001";
  pr.style1_copys = 1;
  pr.is_style2 = "1";
  pr.style2_model = "200001";
  pr.style2_copys = 2;
  pr.style5_copys = 5;
  EXPECT_EQ(TNVPrinterHelper::GetJSON(pr),
            R"({"softVer":"pos5","wmid":"100000","platId":"1","softId":"3","branch_no":"0001","pos_no":"01",)"
            R"("printer":"XP-58","printer_port":"USB001","printer_type":"1","printer_size":58,"is_print":"1",)"
            R"("is_confirm":"1","is_express":"0","is_refund":"1","is_style1":"1","style1_model":"100001",)"
            R"("style1_copys":1,"is_style2":"1","style2_model":"200001","style2_copys":2,"is_style3":"",)"
            R"("style3_model":"","style3_copys":0,"is_style4":"","style4_model":"","style4_copys":0,)"
            R"("is_style5":"","style5_model":"","style5_copys":5,"last_change":"","create_date":"",)"
            R"("modify_date":""})");

  TNVPrintModel pm;
  pm.softId = "3";
  pm.model_style = 2;
  pm.model_id = "200003";
  // The backslash in model_name is written escaped as two.
  pm.model_name = "厨打\\模板";
  pm.model_file = "WMReport/k.fr3";
  pm.share_flag = "1";
  pm.branch_no = "0001";
  pm.oper_id = "1001";
  pm.last_change = 4;
  pm.create_date = kCreated;
  EXPECT_EQ(TNVPrintModelHelper::GetJSON(pm),
            R"({"softId":"3","model_style":2,"model_id":"200003","model_name":"厨打\\模板",)"
            R"("model_file":"WMReport/k.fr3","share_flag":"1","branch_no":"0001","oper_id":"1001",)"
            R"("last_change":4,"create_date":"2020-01-02 03:04:05","modify_date":""})");
}

// --- Store rows ---

TEST(CatalogueRows, ItemsAndPicturesNeedAnItemNumber) {
  // Names match whatever their case. item_price read from the text "12.5" becomes 12.5, and a Null
  // plat number is allowed.
  TDataSet items = Rows({"ITEM_NO", "item_price", "Is_Maped", "create_date", "item_name", "item_plat_no"},
                        {{S("I01"), S("12.5"), I(1), S("2020-01-02 03:04:05"), S("可乐"), Null()},
                         {Null(), R(3), I(0), Null(), S("x"), S("D9")}});
  TItemList list;
  EXPECT_FALSE(TItemHelper::GetList(items, list));  // the last row has no item number
  // The row read before the failing one stays in the list.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->item_no, "I01");
  EXPECT_EQ(list[0]->item_price, 12.5);
  EXPECT_EQ(list[0]->is_maped, 1);
  EXPECT_EQ(list[0]->create_date, kCreated);
  EXPECT_EQ(list[0]->item_name, "可乐");

  TDataSet pics =
      Rows({"item_no", "PIC_CLASS", "pic_id1", "pic_sort", "modify_date"},
           {{S("I01"), S("X"), S("mt-1"), I(2), S("2020-01-02 03:04:05")}, {S(""), S("X"), S(""), I(1), Null()}});
  // Get reads the current row, so the cursor is put on the first one.
  pics.First();
  TItemPic pic;
  pic.pic_class = "I";
  ASSERT_TRUE(TItemPicHelper::Get(pics, pic));
  EXPECT_EQ(pic.pic_class, "I");  // not taken from rows
  EXPECT_EQ(pic.pic_id1, "mt-1");
  EXPECT_EQ(pic.pic_sort, 2);
  EXPECT_EQ(pic.modify_date, kCreated);
  pics.Next();
  // The second row has an empty item_no, so Get fails; GetList fails the same way but keeps the
  // first picture.
  EXPECT_FALSE(TItemPicHelper::Get(pics, pic));
  TItemPicList picList;
  EXPECT_FALSE(TItemPicHelper::GetList(pics, picList));
  EXPECT_EQ(picList.size(), 1u);
}

TEST(CatalogueRows, FieldsThatAreNotTakenFromRows) {
  TDataSet cls = OneRow({"cls_no", "CLS_NAME", "cls_pno", "cls_sort", "last_change", "create_date", "modify_date"},
                        {S("01"), S("饮料"), S("0"), I(3), I(9), S("2020-01-02 03:04:05"), S("2020-01-02 03:04:05")});
  // last_change is not taken from rows, so the 7 set here survives the row's 9. Both dates come
  // out 0 even though the row carries date text.
  TItemCls c;
  c.last_change = 7;
  ASSERT_TRUE(TItemClsHelper::Get(cls, c));
  EXPECT_EQ(c.cls_no, "01");
  EXPECT_EQ(c.cls_Name, "饮料");
  EXPECT_EQ(c.cls_sort, 3);
  EXPECT_EQ(c.last_change, 7);
  EXPECT_EQ(c.create_date, 0.0);
  EXPECT_EQ(c.modify_date, 0.0);

  TDataSet msg = OneRow({"id", "msg_type", "MSG_ID", "tips_time", "tips_times", "msg_info"},
                        {I(5), I(3), S("R1"), Null(), I(3), S("退款")});
  // id is not read from the row's 5, and a Null tips_time replaces the 4 set before with 0.
  TMsgInfo m;
  m.tips_time = 4;
  ASSERT_TRUE(TMsgInfoHelper::Get(msg, m));
  EXPECT_EQ(m.id, 0);
  EXPECT_EQ(m.msg_type, 3);
  EXPECT_EQ(m.msg_id, "R1");
  EXPECT_EQ(m.tips_time, 0.0);
  EXPECT_EQ(m.tips_times, 3);
  EXPECT_EQ(m.msg_info, "退款");

  TDataSet model = OneRow({"softid", "model_style", "model_id", "create_date", "modify_date", "last_change"},
                          {S("3"), S("2"), S("200001"), Null(), Null(), I(4)});
  TNVPrintModel pm;
  // model_style comes from the text "2", and the Null create_date replaces the 9 set here with 0.
  pm.create_date = 9;
  ASSERT_TRUE(TNVPrintModelHelper::Get(model, pm));
  EXPECT_EQ(pm.softId, "3");
  EXPECT_EQ(pm.model_style, 2);
  EXPECT_EQ(pm.create_date, 0.0);
  EXPECT_EQ(pm.last_change, 4);
}

TEST(CatalogueRows, SettingsAndPosRecordsAreAlwaysRead) {
  // No key column is needed here: a row with an empty var_no and Nulls is still read, and GetList
  // succeeds.
  TDataSet params =
      Rows({"VAR_NO", "var_style", "last_change", "var_param1", "create_date"},
           {{S("BO001"), S("4"), I(2), S("1"), S("2020-01-02 03:04:05")}, {S(""), Null(), Null(), Null(), Null()}});
  TParamList pl;
  EXPECT_TRUE(TParamHelper::GetList(params, pl));
  ASSERT_EQ(pl.size(), 2u);
  EXPECT_EQ(pl[0]->var_no, "BO001");
  EXPECT_EQ(pl[0]->var_style, 4);
  // last_change, held as a number in the row, reads into a text field as "2"; create_date stays
  // the text given.
  EXPECT_EQ(pl[0]->last_change, "2");
  EXPECT_EQ(pl[0]->create_date, "2020-01-02 03:04:05");
  EXPECT_EQ(pl[1]->var_no, "");

  TDataSet printers = OneRow({"printer", "PRINTER_SIZE", "style5_copys", "is_style5", "create_date"},
                             {S("XP-80"), I(80), I(2), S("1"), Null()});
  TNVPrinterList prl;
  EXPECT_TRUE(TNVPrinterHelper::GetList(printers, prl));
  ASSERT_EQ(prl.size(), 1u);
  EXPECT_EQ(prl[0]->printer, "XP-80");
  EXPECT_EQ(prl[0]->printer_size, 80);
  EXPECT_EQ(prl[0]->style5_copys, 2);
  // For printers, a Null date reads as an empty text.
  EXPECT_EQ(prl[0]->create_date, "");

  TDataSet branches =
      Rows({"BRANCH_NO", "branch_name", "branch_addr"}, {{S("0001"), S("总店"), Null()}, {Null(), Null(), Null()}});
  TSoftbranchList bl;
  EXPECT_TRUE(TSoftbranchHelper::GetList(branches, bl));
  ASSERT_EQ(bl.size(), 2u);
  EXPECT_EQ(bl[0]->branch_name, "总店");

  TDataSet opers = OneRow({"oper_id", "OPER_NAME", "oper_status", "oper_pw"}, {S("1001"), S("收银员"), I(1), S("x")});
  TSoftOperList ol;
  EXPECT_TRUE(TSoftOperHelper::GetList(opers, ol));
  ASSERT_EQ(ol.size(), 1u);
  EXPECT_EQ(ol[0]->oper_name, "收银员");
  // The integer oper_status reads as the text "1".
  EXPECT_EQ(ol[0]->oper_status, "1");

  TDataSet tills = OneRow({"pos_no", "pos_name", "POS_IP"}, {S("01"), S("1号机"), S("10.0.0.2")});
  TSoftPosList tl;
  EXPECT_TRUE(TSoftPosHelper::GetList(tills, tl));
  ASSERT_EQ(tl.size(), 1u);
  EXPECT_EQ(tl[0]->pos_ip, "10.0.0.2");

  TDataSet empty = Rows({"pos_no"}, {});
  tl.push_back(std::make_unique<TSoftPos>());
  // An empty data set makes GetList fail and clears the list, dropping the till pushed in before.
  EXPECT_FALSE(TSoftPosHelper::GetList(empty, tl));
  EXPECT_TRUE(tl.empty());
  TParamList none;
  EXPECT_FALSE(TParamHelper::GetList(empty, none));
}

}  // namespace
}  // namespace nv
