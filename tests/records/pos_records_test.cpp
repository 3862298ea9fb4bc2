/*
 * Tests the JSON writers and dataset readers for the point-of-sale master, detail and payment
 * records and the kitchen-print parameter. The JSON tests compare exact text, which pins the field
 * order, the date format, string escaping and the array form of the list writers. The row tests
 * fill a TDataSet with typed, textual and null cells under mixed-case column names. They then
 * check that GetList appends one record per row after whatever the list already holds.
 */
#include "records/pos_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/date_time.h"
#include "tests/records/test_util.h"

namespace nv {
namespace {

using test::I;
using test::Null;
using test::Parse;
using test::R;
using test::S;

// The default oper_date of 0.0 is written as "". Embedded quotes come out as \" and the Chinese
// text is written unescaped. Whole amounts such as 50 print without a decimal part.
TEST(PosJSON, MasterWritesAnUnsetDateAsEmptyText) {
  TMaster m;
  m.softid = "8";
  m.sheet_no = "S0001";
  m.sheet_type = "1";
  m.branch_no = "0001";
  m.oper_txt = "美团\"外卖\"";
  m.deal_no = "D1";
  m.oper_id = "1001";
  m.jh_no = "01";
  m.org_amt = 58.5;
  m.real_amt = 50;
  m.pay_amt = 50;
  m.ml_amt = 0.25;
  m.ret_flag = "0";
  m.desk_no = "A3";
  const char* expected =
      R"({"softid":"8","sheet_no":"S0001","sheet_type":"1","branch_no":"0001","oper_date":"",)"
      R"("oper_txt":"美团\"外卖\"","deal_no":"D1","oper_id":"1001","jh_no":"01","vip_no":"","org_amt":58.5,)"
      R"("real_amt":50,"pay_amt":50,"ml_amt":0.25,"ret_flag":"0","appr_flag":"","pos_memo":"","org_sheet":"",)"
      R"("pos_frm":"","sect_no":"","desk_no":"A3"})";
  EXPECT_EQ(TMasterHelper::GetJSON(m), expected);
  // Once a real date is set, it is formatted as yyyy-mm-dd hh:nn:ss.
  m.oper_date = EncodeDateTime(2024, 5, 6, 7, 8, 9);
  EXPECT_EQ(Parse(TMasterHelper::GetJSON(m))["oper_date"], "2024-05-06 07:08:09");
}

// Only the sort number and name vary, so the entries of a list can be told apart after parsing.
TDetail SampleDetail(int aSort, const std::string& aName) {
  TDetail d;
  d.softid = "8";
  d.sheet_no = "S0001";
  d.sheet_sort = aSort;
  d.oper_date = EncodeDateTime(2024, 5, 6, 7, 8, 9);
  d.item_id = 1001;
  d.input_bar = "6901";
  d.sell_way = "A";
  d.unit_pack = 1;
  d.sub_qty = 2;
  d.org_prc = 12.5;
  d.real_prc = 11;
  d.org_amt = 25;
  d.real_amt = 22;
  d.item_name = aName;
  d.color_id = 3;
  d.pack_no = 1;
  d.round_amt = -0.05;
  return d;
}

TEST(PosJSON, DetailListIsAnArrayInListOrder) {
  const char* first =
      R"({"softid":"8","sheet_no":"S0001","sheet_sort":1,"oper_date":"2024-05-06 07:08:09","item_id":1001,)"
      R"("input_bar":"6901","sell_way":"A","unit_type":"","unit_no":"","unit_pack":1,"sub_qty":2,"org_prc":12.5,)"
      R"("real_prc":11,"org_amt":25,"real_amt":22,"spec_type":"","spec_sheet":"","vip_integral":0,"sale_man":"",)"
      R"("ml_amt":0,"power_id":"","cost_prc":0,"cost_amt":0,"sale_memo":"","item_subno":"","item_name":"鱼",)"
      R"("is_itemcs":"","is_print":"","item_size":"","cls_no":"","color_id":3,"cm_id":0,"color_name":"",)"
      R"("cm_name":"","pack_no":1,"round_amt":-0.05})";
  // The fields SampleDetail leaves unset show their defaults: empty strings and 0. The negative
  // round_amt keeps its sign.
  EXPECT_EQ(TDetailHelper::GetJSON(SampleDetail(1, "鱼")), first);

  TDetailList list;
  list.push_back(std::make_unique<TDetail>(SampleDetail(1, "鱼")));
  list.push_back(nullptr);  // empty entries are skipped
  list.push_back(std::make_unique<TDetail>(SampleDetail(2, "饭")));
  const std::string json = TDetailHelper::GetListJSON(list);
  // The list text starts with "[", then the single-record text, then ",". The prefix length is
  // therefore first.size() + 2.
  EXPECT_EQ(json.substr(0, std::string(first).size() + 2), std::string("[") + first + ",");
  const TJSONValue arr = Parse(json);
  ASSERT_TRUE(arr.is_array());
  // The null entry is skipped, so three pushes give two elements.
  ASSERT_EQ(arr.size(), 2u);
  EXPECT_EQ(arr[0]["sheet_sort"], 1);
  EXPECT_EQ(arr[1]["sheet_sort"], 2);
  EXPECT_EQ(arr[1]["item_name"], "饭");

  // An empty list and a list holding only a null both give "[]", with no stray comma.
  EXPECT_EQ(TDetailHelper::GetListJSON(TDetailList()), "[]");
  EXPECT_EQ(TMasterHelper::GetListJSON(TMasterList()), "[]");
  TPayList onlyEmpty;
  onlyEmpty.push_back(nullptr);
  EXPECT_EQ(TPayHelper::GetListJSON(onlyEmpty), "[]");
}

TEST(PosJSON, PaymentAndKitchenRequest) {
  TPay p;
  p.softid = "8";
  p.sheet_no = "S0001";
  p.sheet_sort = 1;
  p.pay_type = "RMB";
  p.pay_way = "A";
  p.pay_amt = 50;
  p.pay_memo = "美团";
  TPayList pays;
  pays.push_back(std::make_unique<TPay>(p));
  EXPECT_EQ(TPayHelper::GetListJSON(pays),
            R"([{"softid":"8","sheet_no":"S0001","sheet_sort":1,"oper_date":"","pay_type":"RMB","pay_way":"A",)"
            R"("card_no":"","pay_amt":50,"pay_memo":"美团","trade_no":""}])");

  TKitchenPrintParam k;
  k.softid = "8";
  k.userID = "1001";
  k.upInfo = "sale";
  k.updata = TPayHelper::GetListJSON(pays);
  const std::string json = TKitchenPrintParamHelper::GetJSON(k);
  // updata is itself JSON but is stored as a string value, so its quotes are escaped. rfind with
  // position 0 tests for a prefix.
  EXPECT_EQ(json.rfind(R"({"softid":"8","userID":"1001","upInfo":"sale","updata":"[{\"softid\":\"8\",)", 0), 0u);
  // Parsing recovers the inner text unchanged.
  EXPECT_EQ(Parse(json)["updata"].get<std::string>(), k.updata);
}

TEST(PosRows, GetListAppendsEveryRow) {
  TDataSet ds;
  // The column names differ in case from the fields, such as SHEET_NO and Oper_Date, and still
  // match. The column "unknown" does not make the read fail.
  ds.SetColumns({"SHEET_NO", "sheet_sort", "Oper_Date", "sub_qty", "item_name", "color_id", "unknown"});
  ds.AppendRow({S("S1"), I(1), S("2024-05-06 07:08:09"), S("2"), S("鱼"), Null(), S("x")});
  // sheet_sort arrives as text "2" and sub_qty as the real 1.5. Null cells leave the fields at
  // their defaults, as with oper_date of 0.0.
  ds.AppendRow({S("S1"), S("2"), Null(), R(1.5), Null(), I(4), Null()});
  // The current record is moved to row 2, yet reading still starts at row 1, as list[1] shows.
  ds.SetRecNo(2);
  TDetailList list;
  list.push_back(std::make_unique<TDetail>());  // the caller's entries stay
  ASSERT_TRUE(TDetailHelper::GetList(ds, list));
  // One existing entry plus two rows gives three.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1]->sheet_no, "S1");
  EXPECT_EQ(list[1]->sheet_sort, 1);
  EXPECT_EQ(DateTimeToStr(list[1]->oper_date), "2024-05-06 07:08:09");
  EXPECT_EQ(list[1]->sub_qty, 2.0);
  EXPECT_EQ(list[1]->item_name, "鱼");
  EXPECT_EQ(list[2]->sheet_sort, 2);
  EXPECT_EQ(list[2]->oper_date, 0.0);
  EXPECT_EQ(list[2]->sub_qty, 1.5);
  EXPECT_EQ(list[2]->color_id, 4);

  TDataSet masters;
  masters.SetColumns({"sheet_no", "ORG_AMT", "oper_date"});
  masters.AppendRow({S("S1"), S("58.5"), Null()});
  TMasterList ml;
  ASSERT_TRUE(TMasterHelper::GetList(masters, ml));
  ASSERT_EQ(ml.size(), 1u);
  EXPECT_EQ(ml[0]->org_amt, 58.5);
  EXPECT_EQ(ml[0]->oper_date, 0.0);

  TDataSet pays;
  pays.SetColumns({"pay_way"});
  TPayList pl;
  // A dataset with columns but no rows returns true and adds nothing.
  EXPECT_TRUE(TPayHelper::GetList(pays, pl));  // no rows is not a failure here
  EXPECT_TRUE(pl.empty());
}

}  // namespace
}  // namespace nv
