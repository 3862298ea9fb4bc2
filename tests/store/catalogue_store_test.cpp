// The catalogue store on the embedded SQLite engine: items, platform dishes and their mapping,
// pictures, categories and the upload selection.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "foundation/text.h"
#include "records/catalogue_records.h"
#include "store/sql_text.h"
#include "store_fixture.h"

namespace nv::test {
namespace {

// The shop scope every store call here uses; AddCls writes the same three values as literals into
// its insert.
constexpr const char* kWm = "0";
constexpr const char* kSoft = "1";
constexpr const char* kBranch = "0001";

class CatalogueStore : public StoreTest {
 protected:
  // Stores a POS item for platform aPlat (0 by default) whose sub-number equals its number. The
  // test fails unless SetItem returns 1.
  void AddItem(const std::string& aNo, const std::string& aCls, const std::string& aName, double aPrice,
               int aPlat = 0) {
    TItem item;
    item.item_no = aNo;
    item.item_subno = aNo;
    item.cls_no = aCls;
    item.item_name = aName;
    item.item_price = aPrice;
    item.item_unit = "份";
    std::string err;
    ASSERT_EQ(FDM.SetItem(kWm, aPlat, kSoft, kBranch, aNo, &item, err), 1) << err;
  }
  // Writes a category row with plain SQL. Number and name go through SqlQuoted so quotes in them
  // stay literal; cls_sort is 0 and last_change is 1.
  void AddCls(const std::string& aNo, const std::string& aName, int aPlat = 0) {
    Exec(
        "insert into o2o_t_item_cls(wmid,platId,softId,branch_no,cls_no,cls_Name,cls_pno,cls_disp,cls_sort,"
        "last_change) values('0'," +
        SqlQuoted(IntToStr(aPlat)) + ",'1','0001'," + SqlQuoted(aNo) + "," + SqlQuoted(aName) + ",'','1',0,1)");
  }
  // Stores a platform-1 dish whose item number and platform number are both aPlatNo. Calling it
  // again with the same number re-downloads the dish, which the mapping test relies on.
  void AddDish(const std::string& aPlatNo, const std::string& aName, const std::string& aSku) {
    TItem dish;
    dish.item_no = aPlatNo;
    dish.item_subno = aPlatNo;
    dish.item_plat_no = aPlatNo;
    dish.item_name = aName;
    dish.item_plat_name = aName;
    dish.sku_id = aSku;
    dish.item_price = 9;
    std::string err;
    ASSERT_EQ(FDM.SetPlatItem(kWm, 1, kSoft, kBranch, aPlatNo, &dish, err), 1) << err;
  }
  // Item numbers in the order the list holds them.
  std::vector<std::string> ItemNos(const TItemList& aList) {
    std::vector<std::string> r;
    for (const auto& i : aList) r.push_back(i->item_no);
    return r;
  }
};

TEST_F(CatalogueStore, ItemsRoundTripWithQuotesAndDeletionIsRecordedForBothPlatforms) {
  AddItem("1001", "01", "O'Brien 的可乐", 3.5);
  AddItem("1002", "01", "雪碧", 3);
  TItem got;
  std::string err;
  ASSERT_EQ(FDM.GetItem(kWm, 0, kSoft, kBranch, "1001", got, err), 1) << err;
  EXPECT_EQ(got.item_name, "O'Brien 的可乐");
  EXPECT_DOUBLE_EQ(got.item_price, 3.5);
  EXPECT_EQ(got.min_order, 1);  // a minimum order below 1 is stored as 1
  // A typed number with a quote in it stays a value.
  EXPECT_EQ(FDM.GetItem(kWm, 0, kSoft, kBranch, "1' or '1'='1", got, err), 0);

  TItemList list;
  ASSERT_TRUE(FDM.GetItemList(kWm, 0, kSoft, kBranch, "", list, err)) << err;
  EXPECT_EQ(ItemNos(list), (std::vector<std::string>{"1001", "1002"}));

  // A number of only blanks is rejected with -1 and a message instead of being looked up.
  EXPECT_EQ(FDM.DelItem(kWm, 0, kSoft, kBranch, " ", err), -1);
  EXPECT_EQ(err, "商品编号不能为空");
  ASSERT_EQ(FDM.DelItem(kWm, 0, kSoft, kBranch, "1001", err), 1) << err;
  EXPECT_EQ(FDM.GetItem(kWm, 0, kSoft, kBranch, "1001", got, err), 0);
  // Deleting a platform-0 item records the deletion for platform ids "1" and "2" alike.
  EXPECT_EQ(FDM.GetDelRecord("o2o_t_item_info", "1001", "1", kSoft, kBranch), 1);
  EXPECT_EQ(FDM.GetDelRecord("o2o_t_item_info", "1001", "2", kSoft, kBranch), 1);
  // A null item pointer is rejected with -1.
  EXPECT_EQ(FDM.SetItem(kWm, 0, kSoft, kBranch, "x", nullptr, err), -1);
  EXPECT_EQ(err, "商品信息不能为空");
}

// ClearPlatItem keeps the dishes whose sku_id is in the comma list; entries are trimmed and blank
// ones dropped. "a, ,b" keeps a and b, an empty list removes every dish, and "'x'" matches no sku,
// so quotes stay part of the value.
TEST_F(CatalogueStore, ClearPlatItemKeepsTheListedSkusOnly) {
  struct TCase {
    std::string keep;
    std::set<std::string> left;
  };
  const TCase cases[] = {{"", {}}, {"a, ,b", {"a", "b"}}, {"c", {"c"}}, {"'x'", {}}};
  for (const auto& c : cases) {
    // Each case starts from an empty item table.
    Exec("delete from o2o_t_item_info");
    AddDish("d1", "宫保鸡丁", "a");
    AddDish("d2", "鱼香肉丝", "b");
    AddDish("d3", "麻婆豆腐", "c");
    AddItem("1001", "01", "可乐", 3);  // platform 0: never touched by the platform's clear
    std::string err;
    ASSERT_EQ(FDM.ClearPlatItem(kWm, 1, kSoft, kBranch, c.keep, err), 1) << err;
    std::set<std::string> left;
    TDataSet ds = Open("select sku_id from o2o_t_item_info where platId='1'");
    for (ds.First(); !ds.Eof(); ds.Next()) left.insert(ds.Fields(0).AsString());
    EXPECT_EQ(left, c.left) << "keep list [" << c.keep << "]";
    EXPECT_EQ(Value("select count(*) from o2o_t_item_info where platId='0'"), "1");
  }
}

TEST_F(CatalogueStore, APlatformDishIsMappedUnmappedAndClearedBack) {
  AddDish("d1", "宫保鸡丁", "k1");
  AddDish("d2", "鱼香肉丝", "k2");
  std::string err;
  // Two downloaded dishes, neither mapped yet.
  EXPECT_EQ(FDM.ExistsPlatItemUnmap(kWm, 1, kSoft, kBranch, err), 2);

  // Mapping: the dish takes the POS item's number.
  TItem map;
  map.item_no = "1001";
  map.item_subno = "1001";
  map.is_maped = 1;
  map.item_plat_name = "宫保鸡丁";
  // Setting is_maped on the existing dish d1 gives it the POS number 1001.
  ASSERT_EQ(FDM.SetPlatItem(kWm, 1, kSoft, kBranch, "d1", &map, err), 1) << err;
  EXPECT_EQ(FDM.IsPlatItemMaped(kWm, 1, kSoft, kBranch, "1001", err), 1);
  EXPECT_EQ(FDM.ExistsPlatItemUnmap(kWm, 1, kSoft, kBranch, err), 1);
  std::string platNo, platName;
  ASSERT_TRUE(FDM.GetMapedPlatItem(kWm, 1, kSoft, kBranch, "1001", platNo, platName, err)) << err;
  EXPECT_EQ(platNo, "d1");
  EXPECT_EQ(platName, "宫保鸡丁");

  // A later download of the dish keeps the mapping.
  AddDish("d1", "宫保鸡丁(大)", "k1");
  EXPECT_EQ(FDM.IsPlatItemMaped(kWm, 1, kSoft, kBranch, "1001", err), 1);

  EXPECT_EQ(FDM.SetPlatItemUnmap(kWm, 1, kSoft, kBranch, "  ", err), -1);
  EXPECT_EQ(err, "线上商品编码不能为空");
  // The number is trimmed. Unmapping gives d1 back its own number as item_no and item_subno and
  // sets is_maped to 0.
  ASSERT_EQ(FDM.SetPlatItemUnmap(kWm, 1, kSoft, kBranch, " d1 ", err), 1) << err;
  EXPECT_EQ(Value("select item_no||'/'||item_subno||'/'||is_maped from o2o_t_item_info where item_plat_no='d1'"),
            "d1/d1/0");

  // Maps d2 to 1001 as well; ClearPlatItemMap then reverts every mapping of platform 1.
  ASSERT_EQ(FDM.SetPlatItem(kWm, 1, kSoft, kBranch, "d2", &map, err), 1) << err;
  ASSERT_EQ(FDM.ClearPlatItemMap(kWm, 1, kSoft, kBranch, err), 1) << err;
  EXPECT_EQ(FDM.IsPlatItemMaped(kWm, 1, kSoft, kBranch, "1001", err), 0);
  EXPECT_FALSE(FDM.GetMapedPlatItem(kWm, 1, kSoft, kBranch, "1001", platNo, platName, err));
  EXPECT_EQ(Value("select item_no from o2o_t_item_info where item_plat_no='d2'"), "d2");
}

TEST_F(CatalogueStore, PicturesGetSortNumbersAndPlatformIds) {
  AddItem("1001", "01", "可乐", 3);
  // Sets the picture table's transfer mark to 7; pictures read back carry that value as
  // last_change.
  Exec(
      "insert into o2o_t_trans_record(wmid,platid,softid,branch_no,trans_table,trans_type,transed_maxchange1) "
      "values('0','0','1','0001','o2o_t_item_pic','BI',7)");
  int sort1 = 0, sort2 = 0;
  std::string err;
  ASSERT_TRUE(FDM.ItemPicAdd(kWm, 0, kSoft, kBranch, "1001", "/pics/a/cola.jpg", sort1, err)) << err;
  ASSERT_TRUE(FDM.ItemPicAdd(kWm, 0, kSoft, kBranch, "1001", "/pics/b/cola2.png", sort2, err)) << err;
  // Each item's picture sort numbers start at 1 and rise by one.
  EXPECT_EQ(sort1, 1);
  EXPECT_EQ(sort2, 2);

  TItemPic pic;
  ASSERT_TRUE(FDM.ItemPicGet(kWm, 0, kSoft, kBranch, "1001", 2, pic, err)) << err;
  // The stored path is split after its last '/': the folder keeps the trailing slash and the name
  // is the rest.
  EXPECT_EQ(pic.pic_name, "cola2.png");
  EXPECT_EQ(pic.pic_path, "/pics/b/");
  EXPECT_EQ(pic.last_change, 7);

  // The last argument picks the column: 2 fills pic_id2, 1 fills pic_id1 and 3 fills pic_id.
  // Columns not yet set stay null and show as '-'.
  ASSERT_TRUE(FDM.SetItemPicId(kWm, 0, kSoft, kBranch, "1001", 1, "E-77", 2, err)) << err;
  EXPECT_EQ(Value("select ifnull(pic_id,'-')||'/'||ifnull(pic_id1,'-')||'/'||pic_id2 from o2o_t_item_pic "
                  "where pic_sort=1"),
            "-/-/E-77");
  ASSERT_TRUE(FDM.SetItemPicId(kWm, 0, kSoft, kBranch, "1001", 1, "M-1", 1, err)) << err;
  ASSERT_TRUE(FDM.SetItemPicId(kWm, 0, kSoft, kBranch, "1001", 1, "X-1", 3, err)) << err;
  EXPECT_EQ(Value("select pic_id||'/'||pic_id1||'/'||pic_id2 from o2o_t_item_pic where pic_sort=1"), "X-1/M-1/E-77");

  // ItemPicMdf replaces picture 1 from one full path, while SetItemPicFile sets folder and name of
  // picture 2 separately.
  ASSERT_TRUE(FDM.ItemPicMdf(kWm, 0, kSoft, kBranch, "1001", "/pics/c/new.jpg", 1, err)) << err;
  ASSERT_TRUE(FDM.SetItemPicFile(kWm, 0, kSoft, kBranch, "1001", 2, "/other/", "o.jpg", err)) << err;
  TItemPicList list;
  ASSERT_TRUE(FDM.GetItemPicList(kWm, 0, kSoft, kBranch, "1001", list, err)) << err;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->pic_path + list[0]->pic_name, "/pics/c/new.jpg");
  EXPECT_EQ(list[1]->pic_path + list[1]->pic_name, "/other/o.jpg");

  ASSERT_TRUE(FDM.ItemPicDel(kWm, 0, kSoft, kBranch, "1001", 1, err)) << err;
  EXPECT_FALSE(FDM.ItemPicGet(kWm, 0, kSoft, kBranch, "1001", 1, pic, err));
  int sort3 = 0;
  ASSERT_TRUE(FDM.ItemPicAdd(kWm, 0, kSoft, kBranch, "1001", "/pics/d.jpg", sort3, err)) << err;
  // With picture 1 deleted and 2 left, the new picture gets 3, so the freed number 1 is not
  // reused.
  EXPECT_EQ(sort3, 3);
}

// Platform 1 lists its own "01" and the shared "02" but not the shared "01"; platform 2 lists only
// the shared "02".
TEST_F(CatalogueStore, CategoriesOfAPlatformHideTheSharedOnesOfTheSameNumberForMeituan) {
  AddCls("01", "饮料");
  AddCls("02", "主食");
  AddCls("01", "美团饮料", 1);
  std::string err;
  TItemClsList mt, el;
  ASSERT_TRUE(FDM.GetItemClsList(kWm, 1, kSoft, kBranch, "", mt, err)) << err;
  ASSERT_TRUE(FDM.GetItemClsList(kWm, 2, kSoft, kBranch, "", el, err)) << err;
  std::set<std::string> mtNames, elNames;
  for (const auto& c : mt) mtNames.insert(c->cls_Name);
  for (const auto& c : el) elNames.insert(c->cls_Name);
  EXPECT_EQ(mtNames, (std::set<std::string>{"美团饮料", "主食"}));
  EXPECT_EQ(elNames, (std::set<std::string>{"主食"}));
}

TEST_F(CatalogueStore, TransItemsWithNothingChangedIsAnEmptySuccess) {
  TItemList items;
  TItemClsList cls;
  TItemPicList pics;
  std::string err;
  // Nothing to send still counts as success; err carries the notice, and all three lists stay
  // empty.
  EXPECT_TRUE(FDM.GetTransItems(kWm, 2, kSoft, kBranch, 0, 0, 0, items, cls, pics, err));
  EXPECT_EQ(err, "无待上传商品信息");
  EXPECT_TRUE(items.empty() && cls.empty() && pics.empty());
  EXPECT_EQ(FDM.GetTransItemsTotal(kWm, 2, kSoft, kBranch, 0, err), 0);
}

TEST_F(CatalogueStore, TransItemsBringTheirOwnCategoriesAndPicturesByWholeNumbers) {
  // The category and item numbers are chosen so that "1" is a part of "10".
  AddCls("1", "一");
  AddCls("10", "十");
  AddCls("2", "二");
  AddItem("10", "10", "十号", 10);
  AddItem("2", "2", "二号", 2);
  // Not changed since the cursor: item "1" of category "1", whose numbers are parts of "10".
  Exec("update o2o_t_item_info set last_change=0");
  AddItem("1", "1", "一号", 1);
  Exec("update o2o_t_item_info set last_change=5 where item_no<>'1'");
  int sort = 0;
  std::string err;
  for (const char* no : {"1", "10", "2"})
    ASSERT_TRUE(FDM.ItemPicAdd(kWm, 0, kSoft, kBranch, no, std::string("/p/") + no + ".jpg", sort, err)) << err;

  // A cursor of 5 counts the two items set to 5; a cursor of 0 also counts item "1".
  EXPECT_EQ(FDM.GetTransItemsTotal(kWm, 2, kSoft, kBranch, 5, err), 2);
  EXPECT_EQ(FDM.GetTransItemsTotal(kWm, 2, kSoft, kBranch, 0, err), 3);
  // Meituan sends only its own dishes: the shop's items have no dish code.
  EXPECT_EQ(FDM.GetTransItemsTotal(kWm, 1, kSoft, kBranch, 0, err), 0);

  TItemList items;
  TItemClsList cls;
  TItemPicList pics;
  ASSERT_TRUE(FDM.GetTransItems(kWm, 2, kSoft, kBranch, 5, 0, 0, items, cls, pics, err)) << err;
  EXPECT_EQ(ItemNos(items), (std::vector<std::string>{"10", "2"}));
  std::set<std::string> clsNos, picItems;
  for (const auto& c : cls) clsNos.insert(c->cls_no);
  for (const auto& p : pics) picItems.insert(p->item_no);
  // Categories and pictures come only with the items returned. Item "1" and category "1" are left
  // out even though "1" is contained in "10", so matching is by whole number.
  EXPECT_EQ(clsNos, (std::set<std::string>{"10", "2"}));
  EXPECT_EQ(picItems, (std::set<std::string>{"10", "2"}));
}

TEST_F(CatalogueStore, TransItemPagesCoverEveryItemOnce) {
  AddCls("01", "饮料");
  // Seven items, A1 to A7, all in one category.
  for (int i = 1; i <= 7; ++i) AddItem("A" + IntToStr(i), "01", "商品" + IntToStr(i), i);
  std::vector<std::string> seen;
  std::string err;
  for (int page = 0; page < 4; ++page) {
    TItemList items;
    TItemClsList cls;
    TItemPicList pics;
    ASSERT_TRUE(FDM.GetTransItems(kWm, 2, kSoft, kBranch, 0, page, 3, items, cls, pics, err)) << err;
    // Pages count from 0 with 3 items each: 7 items give 3, 3, 1 and then 0, in item-number order,
    // with none repeated.
    EXPECT_EQ(items.size(), page < 2 ? 3u : page == 2 ? 1u : 0u) << "page " << page;
    for (const auto& i : items) seen.push_back(i->item_no);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"A1", "A2", "A3", "A4", "A5", "A6", "A7"}));
}

TEST_F(CatalogueStore, PictureSelectionFollowsTheCursor) {
  AddItem("1001", "01", "可乐", 3);
  int sort = 0;
  std::string err;
  ASSERT_TRUE(FDM.ItemPicAdd(kWm, 0, kSoft, kBranch, "1001", "/p/a.jpg", sort, err)) << err;
  // Only picture a exists yet, so only it gets 3. Picture b then gets 8, and a cursor of 4 selects
  // b alone.
  Exec("update o2o_t_item_pic set last_change=3");
  ASSERT_TRUE(FDM.ItemPicAdd(kWm, 0, kSoft, kBranch, "1001", "/p/b.jpg", sort, err)) << err;
  Exec("update o2o_t_item_pic set last_change=8 where pic_sort=2");
  TItemPicList pics;
  ASSERT_TRUE(FDM.GetTransPics(kWm, 2, kSoft, kBranch, pics, 4, err)) << err;
  ASSERT_EQ(pics.size(), 1u);
  EXPECT_EQ(pics[0]->pic_name, "b.jpg");
  ASSERT_TRUE(FDM.GetTransPics(kWm, 2, kSoft, kBranch, pics, 0, err)) << err;
  EXPECT_EQ(pics.size(), 2u);
}

}  // namespace
}  // namespace nv::test
