// The menu road against an in-process o2o-sim and a logged-in client: the shop's items and
// pictures reach the platforms' menus, the cursors move only after a full success, deletions cause
// an upload, and Meituan's dishes are downloaded, mapped to POS items and the mapping sent back.
#include <gtest/gtest.h>

#include <QImage>

#include <string>

#include "store/sql_text.h"
#include "tests/support/client_fixture.h"

namespace nv::test {
namespace {

class MenuSync : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    StartClient();
  }
  TNVO2ODM& DM() { return *GO2OLib->DM(); }
  void Exec(const std::string& aSql) {
    std::string err;
    ASSERT_TRUE(DM().SqlExec(err, aSql)) << err << "\n" << aSql;
  }
  void PosItem(const std::string& aNo, const std::string& aName, double aPrice) {
    TItem item;
    item.item_no = aNo;
    item.item_subno = aNo;
    item.cls_no = "01";
    item.item_name = aName;
    item.item_price = aPrice;
    item.item_unit = "份";
    std::string err;
    ASSERT_EQ(DM().SetItem("0", 0, "1", "0001", aNo, &item, err), 1) << err;
  }
  json SimDishes(int aPlat) {
    std::lock_guard<std::mutex> lock(SimState().Mutex);
    json list = json::array();
    for (const auto& d : SimState().DishesOf(kEPoiId))
      if (d.platId == aPlat)
        list.push_back(json{{"code", d.eDishCode},
                            {"id", d.dishId},
                            {"name", d.dishName},
                            {"price", d.price},
                            {"pic", d.pictureId},
                            {"mapped", d.mappingSent}});
    return list;
  }
  json SimDish(int aPlat, const std::string& aCode) {
    for (const auto& d : SimDishes(aPlat))
      if (d["code"] == aCode) return d;
    return json();
  }
  int64_t ItemCursor(int aPlat) { return DM().GetTransItemMaxChange1("0", aPlat, "1", "0001"); }
  // One pass of the uploader's item task; the count it found.
  int UploadItems(int aPlat, bool aExpectOk = true) {
    int maxChange = 0;
    std::string err;
    const int n = GO2OLib->Intf_GetUploadItemsTotal(aPlat, maxChange, err);
    if (n > 0) {
      const bool ok = GO2OLib->Intf_DoUploadItems(aPlat, maxChange, n, 0, err);
      EXPECT_EQ(ok, aExpectOk) << err;
      FLastError = err;
    }
    return n;
  }
  std::string FLastError;
};

TEST_F(MenuSync, PosItemsAndPriceChangesReachElemesMenu) {
  Exec(
      "insert into o2o_t_item_cls(wmid,platId,softId,branch_no,cls_no,cls_Name,cls_disp,cls_sort,last_change) "
      "values('0','0','1','0001','01','饮料','1',1,1)");
  PosItem("1001", "可乐", 3.5);
  PosItem("1002", "雪碧", 3);
  EXPECT_EQ(UploadItems(2), 2);
  EXPECT_DOUBLE_EQ(SimDish(2, "1001")["price"].get<double>(), 3.5);
  EXPECT_EQ(SimDish(2, "1002")["name"], "雪碧");
  const int64_t cursor = ItemCursor(2);
  EXPECT_GT(cursor, 0);
  EXPECT_EQ(UploadItems(2), 0);  // nothing changed since

  // The price change takes the cursor as its change number, so the next pass sends the menu.
  PosItem("1001", "可乐", 4);
  EXPECT_EQ(UploadItems(2), 2);
  EXPECT_DOUBLE_EQ(SimDish(2, "1001")["price"].get<double>(), 4.0);
  EXPECT_EQ(ItemCursor(2), cursor + 1);

  // A dish the platform refuses keeps the cursor where it was, so the pass is repeated.
  PosItem("1003", "赠品", 0);
  EXPECT_EQ(UploadItems(2, false), 3);
  EXPECT_NE(FLastError.find("1003菜品价格必须大于0"), std::string::npos) << FLastError;
  EXPECT_EQ(ItemCursor(2), cursor + 1);

  // A deletion alone sends the whole menu once and its records are used up.
  std::string err;
  ASSERT_EQ(DM().DelItem("0", 0, "1", "0001", "1003", err), 1) << err;
  EXPECT_EQ(DM().GetDelRecord("o2o_t_item_info", "1003", "2", "1", "0001"), 1);
  EXPECT_EQ(UploadItems(2), 2);
  EXPECT_EQ(DM().GetDelRecord("o2o_t_item_info", "1003", "2", "1", "0001"), 0);
  EXPECT_TRUE(SimDish(2, "1003").is_null());  // the whole menu went, without the deleted dish

  EXPECT_FALSE(GO2OLib->Intf_DoPlatItemClear(2, err));
  EXPECT_EQ(err, "接口不再做支持");
}

TEST_F(MenuSync, PicturesGoUpMissingFilesAreSkippedAndTheCursorMovesAfterFullSuccess) {
  PosItem("1001", "可乐", 3.5);
  QImage img(64, 32, QImage::Format_RGB32);
  img.fill(Qt::blue);
  const std::string png = FDir + "cola.png";
  ASSERT_TRUE(img.save(QString::fromStdString(png), "PNG"));
  int sort = 0;
  std::string err;
  ASSERT_TRUE(DM().ItemPicAdd("0", 0, "1", "0001", "1001", png, sort, err)) << err;
  ASSERT_TRUE(DM().ItemPicAdd("0", 0, "1", "0001", "1001", FDir + "gone.png", sort, err)) << err;
  Exec("update o2o_t_item_pic set last_change=6 where pic_sort=2");

  ASSERT_TRUE(GO2OLib->Intf_DoUploadPics(2, err)) << err;
  EXPECT_EQ(ActionCount("uploadimg"), 1);
  TItemPic pic;
  ASSERT_TRUE(DM().ItemPicGet("0", 0, "1", "0001", "1001", 1, pic, err));
  EXPECT_FALSE(pic.pic_id2.empty());
  EXPECT_TRUE(pic.pic_id1.empty());
  EXPECT_EQ(DM().GetTransPicMaxChange1("0", 2, "1", "0001"), 7);  // highest change sent + 1

  // Nothing changed since: no picture, which the uploader reports as a failed picture pass.
  EXPECT_FALSE(GO2OLib->Intf_DoUploadPics(2, err));
  // A name with a folder in it is not followed out of the picture's folder; the cursor stays.
  Exec("update o2o_t_item_pic set pic_name='../cola.png', last_change=9 where pic_sort=2");
  EXPECT_FALSE(GO2OLib->Intf_DoUploadPics(2, err));
  EXPECT_NE(err.find("上传商品图片1001[2]失败：图片文件名无效"), std::string::npos) << err;
  EXPECT_EQ(DM().GetTransPicMaxChange1("0", 2, "1", "0001"), 7);
  EXPECT_EQ(ActionCount("uploadimg"), 1);
}

TEST_F(MenuSync, MeituanDishesAreDownloadedMappedAndTheMappingSent) {
  Exec(
      "insert into o2o_t_item_cls(wmid,platId,softId,branch_no,cls_no,cls_Name,cls_disp,cls_sort,last_change) "
      "values('0','0','1','0001','01','热菜','1',1,1)");
  std::string err;
  ASSERT_TRUE(GO2OLib->Intf_DownloadItems(1, err)) << err;
  const json sim = SimDishes(1);
  ASSERT_EQ(sim.size(), 4u);
  EXPECT_EQ(DM().ExistsPlatItemUnmap("0", 1, "1", "0001", err), 4);

  // The operator maps the first dish to POS item 1001 (the mapping window writes the same).
  const std::string dishId = sim[0]["id"];
  TItem map;
  map.item_no = "1001";
  map.item_subno = "1001";
  map.cls_no = "01";
  map.item_name = "宫保鸡丁";
  map.item_price = 30;
  map.is_maped = 1;
  ASSERT_EQ(DM().SetPlatItem("0", 1, "1", "0001", dishId, &map, err), 1) << err;
  EXPECT_EQ(UploadItems(1), 4);
  const json mapped = SimDish(1, "1001");
  ASSERT_TRUE(mapped.is_object()) << SimDishes(1).dump();
  EXPECT_EQ(mapped["id"], dishId);
  EXPECT_EQ(mapped["mapped"], true);
  EXPECT_EQ(ActionCount("uploaddishmapping"), 1);

  // A dish gone from Meituan disappears locally at the next download; the mapping stays.
  {
    std::lock_guard<std::mutex> lock(SimState().Mutex);
    auto& dishes = SimState().DishesOf(kEPoiId);
    dishes.erase(dishes.begin() + 3);
  }
  ASSERT_TRUE(GO2OLib->Intf_DownloadItems(1, err)) << err;
  TItemList local;
  ASSERT_TRUE(DM().GetItemList("0", 1, "1", "0001", "", local, err)) << err;
  EXPECT_EQ(local.size(), 3u);
  EXPECT_EQ(DM().IsPlatItemMaped("0", 1, "1", "0001", "1001", err), 1);
}

}  // namespace
}  // namespace nv::test
