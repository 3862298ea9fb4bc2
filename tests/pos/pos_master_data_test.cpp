// POS master data of a pine POS shop read from a generated "Down.pos", and its copies into the
// shared catalogue of the SQLite store.
#include <gtest/gtest.h>

#include <set>

#include "foundation/text.h"
#include "pos_fixture.h"

namespace nv::test {
namespace {

// Every test opens the shop with a shift open and no print service configured.
class PosMasterData : public PinePosTest {
 protected:
  void SetUp() override { Open(true, ""); }

  // Lists items of shop 1, branch 0001 for a category (empty means all) and a search text,
  // returning item numbers in the order they come back.
  std::vector<std::string> ItemNos(const std::string& aClsNo, const std::string& aLike) {
    TItemList items;
    std::string err;
    EXPECT_TRUE(FDM->GetSoftItemList("1", "0001", aClsNo, aLike, items, err)) << err;
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i->item_no);
    return out;
  }
  // Copied rows land in the shared catalogue, which uses wmid '0' and platId '0'.
  TDataSet CopiedItem(const std::string& aItemNo) {
    return Open(
        "select * from o2o_t_item_info where wmid='0' and platId='0' and softId='1' and branch_no='0001' "
        "and item_no='" +
        aItemNo + "'");
  }
};

// The call returns 1 on success. Product 1 has two open branches in branch order, and product 2
// sees only its own branch 0009.
TEST_F(PosMasterData, BranchesAreTheOpenShopsOfTheProduct) {
  TSoftbranchList list;
  std::string err;
  ASSERT_EQ(FDM->soft_getbranchlist("1", list, err), 1) << err;
  ASSERT_EQ(list.size(), 2u);  // not the closed branch, the head office ("00") or another product's
  EXPECT_EQ(list[0]->branch_no, "0001");
  EXPECT_EQ(list[0]->branch_name, "青禾小厨(总店)");
  EXPECT_EQ(list[0]->branch_addr, "杭州市西湖区文三路100号");
  EXPECT_EQ(list[1]->branch_no, "0002");
  ASSERT_EQ(FDM->soft_getbranchlist("2", list, err), 1);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->branch_no, "0009");
}

// Operators come in id order. Operator 1001 carries branch "*", and the list for branch 0002 holds
// two operators, the second being 2001.
TEST_F(PosMasterData, OperatorsOfTheBranchAndOfAllBranches) {
  TSoftOperList list;
  std::string err;
  ASSERT_EQ(FDM->soft_getoperlist("1", "0001", list, err), 1) << err;
  std::vector<std::string> ids;
  for (const auto& o : list) ids.push_back(o->oper_id);
  EXPECT_EQ(ids, (std::vector<std::string>{"1001", "1002", "1003"}));
  EXPECT_EQ(list[0]->branch_no, "*");
  EXPECT_EQ(list[1]->oper_name, "张收银");
  EXPECT_EQ(list[1]->group_no, "02");
  ASSERT_EQ(FDM->soft_getoperlist("1", "0002", list, err), 1);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1]->oper_id, "2001");
}

TEST_F(PosMasterData, TillsInUseOfTheBranch) {
  TSoftPosList list;
  std::string err;
  ASSERT_EQ(FDM->soft_getposlist("1", "0001", list, err), 1) << err;
  ASSERT_EQ(list.size(), 2u);  // till 03 is not in use
  EXPECT_EQ(list[0]->pos_no, "01");
  EXPECT_EQ(list[0]->pos_name, "前台收银");
  EXPECT_EQ(list[0]->pos_code, "POS-0001-01");
  EXPECT_EQ(list[1]->pos_no, "02");
}

// Branch 0001 has a takeaway till parameter, so 01 replaces the 02 passed in. Branch 0002 has
// none, so the value passed in, even empty, comes back unchanged.
TEST_F(PosMasterData, TakeawayTillComesFromTheBranchParameter) {
  const struct {
    const char* branch;
    const char* passed;
    const char* expected;
  } cases[] = {{"0001", "02", "01"}, {"0002", "05", "05"}, {"0002", "", ""}};
  for (const auto& c : cases) {
    std::string pos = c.passed, err;
    EXPECT_EQ(FDM->soft_getposno("1", c.branch, pos, err), 1);
    EXPECT_EQ(pos, c.expected) << c.branch;
  }
}

// Only categories with at least one active item are listed.
TEST_F(PosMasterData, CategoriesHoldActiveItems) {
  TItemClsList list;
  std::string err;
  ASSERT_TRUE(FDM->GetSoftItemClsList("1", "0001", list, err)) << err;
  std::vector<std::string> nos;
  for (const auto& c : list) nos.push_back(c->cls_no);
  // "0501" holds only a stopped item and one with another flag
  EXPECT_EQ(nos, (std::vector<std::string>{"0101", "0102", "0201", "0301", "0401"}));
  EXPECT_EQ(list[0]->cls_Name, "热菜");
}

// There are 30 items. Item 0, the stopped item, the one with flag '02' and the one without a
// category are left out. The loop checks the items are sorted by category plus subno.
TEST_F(PosMasterData, ItemsAreTheActiveOnesWithACategory) {
  TItemList items;
  std::string err;
  ASSERT_TRUE(FDM->GetSoftItemList("1", "0001", "", "", items, err)) << err;
  ASSERT_EQ(items.size(), 30u);
  std::string prev;
  for (const auto& i : items) {
    EXPECT_NE(i->item_no, "0");
    EXPECT_NE(i->item_no, "1031");  // stopped
    EXPECT_NE(i->item_no, "1032");  // flag '02'
    EXPECT_NE(i->item_no, "1033");  // no category
    EXPECT_FALSE(i->item_unit.empty()) << i->item_no;
    EXPECT_LE(prev, i->cls_no + i->item_subno);
    prev = i->cls_no + i->item_subno;
  }
  const auto it = std::find_if(items.begin(), items.end(), [](const PItem& i) { return i->item_no == "1007"; });
  ASSERT_NE(it, items.end());
  // An empty POS unit is reported as "份", and the sale price equals the list price 22.
  EXPECT_EQ((*it)->item_unit, "份");  // empty POS unit
  EXPECT_EQ((*it)->item_name, "红烧茄子");
  EXPECT_DOUBLE_EQ((*it)->item_price, 22);
  EXPECT_DOUBLE_EQ((*it)->item_sale_price, 22);
  EXPECT_EQ(ItemNos("0301", "").size(), 6u);
}

// The search text matches the item name, subno, barcode or short name, and the short name ignores
// letter case. A quote in the text gives no match rather than an SQL error. With a category, only
// that category's matches are returned.
TEST_F(PosMasterData, SearchMatchesNameNumberBarcodeAndShortName) {
  const struct {
    const char* like;
    std::vector<std::string> items;
  } cases[] = {
      {"鸡", {"1001", "1010", "1026"}},  // name
      {"0201015", {"1015"}},             // item number (subno)
      {"6928804011135", {"1020"}},       // barcode
      {"PGT", {"1029", "1030"}},         // short name
      {"kkkl", {"1020"}},                // short name, other letter case
      {"O'Brien", {}},                   // a quote reaches SQL as text
      {"不存在的菜", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ItemNos("", c.like), c.items) << c.like;
  EXPECT_EQ(ItemNos("0401", "排骨"), (std::vector<std::string>{"1029", "1030"}));
  EXPECT_TRUE(ItemNos("0101", "排骨").empty());
}

// Copying item 1001 adds its row, its category with the parent cls_pno "01", and two pictures in
// pic_sort order. Each picture path is the picture URL plus upload/item/ and the category folder.
TEST_F(PosMasterData, CopiedItemJoinsTheSharedCatalogueWithItsCategoryAndPictures) {
  std::string err;
  ASSERT_TRUE(FDM->soft_copyitem("1", "0001", "1001", err)) << err;
  TDataSet item = CopiedItem("1001");
  ASSERT_EQ(item.RecordCount(), 1);
  EXPECT_EQ(item.FieldByName("item_name").AsString(), "宫保鸡丁");
  EXPECT_EQ(item.FieldByName("item_subno").AsString(), "0101001");
  EXPECT_EQ(item.FieldByName("cls_no").AsString(), "0101");
  EXPECT_EQ(item.FieldByName("item_unit").AsString(), "份");
  EXPECT_EQ(item.FieldByName("item_spec").AsString(), "中份");
  EXPECT_EQ(item.FieldByName("item_pycode").AsString(), "GBJD");
  EXPECT_EQ(item.FieldByName("item_barcode").AsString(), "2000000010011");
  EXPECT_DOUBLE_EQ(item.FieldByName("item_price").AsFloat(), 28);
  EXPECT_EQ(item.FieldByName("min_order").AsInteger(), 1);
  EXPECT_EQ(item.FieldByName("item_plat_no").AsString(), "");

  TDataSet cls = Open("select * from o2o_t_item_cls where wmid='0' and platId='0' and cls_no='0101'");
  ASSERT_EQ(cls.RecordCount(), 1);
  EXPECT_EQ(cls.FieldByName("cls_Name").AsString(), "热菜");
  EXPECT_EQ(cls.FieldByName("cls_pno").AsString(), "01");

  TDataSet pics = Open(
      "select pic_path,pic_name,pic_sort from o2o_t_item_pic where wmid='0' and platId='0' and "
      "item_no='1001' and pic_class='I' order by pic_sort");
  ASSERT_EQ(pics.RecordCount(), 2);
  EXPECT_EQ(pics.Cell(0, 0).AsString(), "http://pic.example/pos/upload/item/0101/");
  EXPECT_EQ(pics.Cell(0, 1).AsString(), "1001_1.jpg");
  EXPECT_EQ(pics.Cell(1, 1).AsString(), "1001_2.jpg");

  // a path written with backslashes; a picture row without a path adds nothing
  ASSERT_TRUE(FDM->soft_copyitem("1", "0001", "1002", err)) << err;
  EXPECT_EQ(Value("select pic_path from o2o_t_item_pic where item_no='1002'"),
            "http://pic.example/pos/upload/item/0101/");
  ASSERT_TRUE(FDM->soft_copyitem("1", "0001", "1003", err)) << err;
  EXPECT_EQ(Value("select count(*) from o2o_t_item_pic where item_no='1003'"), "0");
}

TEST_F(PosMasterData, EmptyUnitIsCopiedAsPortion) {
  std::string err;
  ASSERT_TRUE(FDM->soft_copyitem("1", "0001", "1011", err)) << err;
  EXPECT_EQ(CopiedItem("1011").FieldByName("item_unit").AsString(), "份");
}

// Copying again updates the existing row in place, taking the new price of 6. last_change rises on
// every copy, even the third one that changes nothing.
TEST_F(PosMasterData, CopyingTheSameItemAgainRaisesItsChangeNumber) {
  std::string err;
  ASSERT_TRUE(FDM->soft_copyitem("1", "0001", "1020", err)) << err;
  const int first = CopiedItem("1020").FieldByName("last_change").AsInteger();
  Exec("update bi_item set sale_prc=6 where softid=1 and item_id=1020", Down());
  ASSERT_TRUE(FDM->soft_copyitem("1", "0001", "1020", err)) << err;
  TDataSet again = CopiedItem("1020");
  ASSERT_EQ(again.RecordCount(), 1);
  const int second = again.FieldByName("last_change").AsInteger();
  EXPECT_GT(second, first);
  EXPECT_DOUBLE_EQ(again.FieldByName("item_price").AsFloat(), 6);
  ASSERT_TRUE(FDM->soft_copyitem("1", "0001", "1020", err)) << err;
  EXPECT_GT(CopiedItem("1020").FieldByName("last_change").AsInteger(), second);
}

// Refused are an item with no category, an empty category code and an unknown category, each with
// its own message. No item row is written by any of them, and copying the real category 0301 still
// succeeds.
TEST_F(PosMasterData, CopyRefusesWhatCannotBeCopied) {
  const struct {
    bool item;
    const char* no;
    const char* message;
  } cases[] = {
      {true, "1033", "商品“1033”类别不能为空"},
      {false, "", "商品类别编码不能为空"},
      {false, "0999", "商品类别不存在"},
  };
  for (const auto& c : cases) {
    std::string err;
    const bool ok = c.item ? FDM->soft_copyitem("1", "0001", c.no, err) : FDM->soft_copyitemcls("1", "0001", c.no, err);
    EXPECT_FALSE(ok) << c.no;
    EXPECT_EQ(err, c.message);
  }
  EXPECT_EQ(Value("select count(*) from o2o_t_item_info"), "0");
  std::string err;
  ASSERT_TRUE(FDM->soft_copyitemcls("1", "0001", "0301", err)) << err;
  EXPECT_EQ(Value("select cls_Name from o2o_t_item_cls where cls_no='0301'"), "饮品");
}

}  // namespace
}  // namespace nv::test
