// The pine POS file generator: the shop it writes, its options, and that it never overwrites
// files unless told to.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "pos/pinepos_generator.h"
#include "pos_fixture.h"

namespace nv::test {
namespace {

// Opens the SQLite file read-only and returns the first column of the first row as text, or "" if
// that column is NULL. It returns "<error>" if opening, preparing or stepping fails.
// sqlite3_finalize and sqlite3_close both accept null, so the cleanup runs on every path.
std::string Scalar(const std::string& aFile, const std::string& aSql) {
  sqlite3* db = nullptr;
  std::string out = "<error>";
  if (sqlite3_open_v2(aFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, aSql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(st, 0);
      out = t ? reinterpret_cast<const char*>(t) : "";
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

// With default options the generator writes PosData/Down.pos and Up.pos under Folder. The shop
// gets kActiveItemCount items that pass the active filter, item 1001 is priced 28, and the shift
// is open: one pos_deal row with no end date. All the sale and sheet tables stay empty.
TEST(PinePosGenerator, WritesTheShopAndHonoursItsOptions) {
  TProgramDir dir;
  TPinePosGenOptions opt;
  opt.Folder = dir.Path() + "a";
  std::string err;
  ASSERT_TRUE(TPinePosGenerator::Generate(opt, err)) << err;
  const std::string down = opt.Folder + "/PosData/Down.pos";
  const std::string up = opt.Folder + "/PosData/Up.pos";
  EXPECT_EQ(Scalar(down,
                   "select count(*) from bi_item where softid=1 and item_id<>0 and item_status='01' and "
                   "item_flag in ('00','04') and cls_no<>''"),
            std::to_string(TPinePosGenerator::kActiveItemCount));
  EXPECT_EQ(Scalar(down, "select sale_prc from bi_item where softid=1 and item_id=1001"), "28");
  EXPECT_EQ(Scalar(down, "select sys_value from sys_param where sys_id='10040001'"), "01");
  EXPECT_EQ(Scalar(up, "select count(*) from pos_deal where end_date is null"), "1");
  for (const char* t :
       {"pos_master", "pos_detail", "pos_pay", "pos_master_bak", "pos_detail_bak", "pos_pay_bak", "pos_t_sheetno"}) {
    EXPECT_EQ(Scalar(up, std::string("select count(*) from ") + t), "0") << t;
  }

  // existing files stay unless replacing is asked for
  EXPECT_FALSE(TPinePosGenerator::Generate(opt, err));
  EXPECT_NE(err.find("已存在"), std::string::npos) << err;

  // Replace regenerates the files. With OpenShift off, Up.pos has no pos_deal row at all.
  opt.Replace = true;
  opt.OpenShift = false;
  opt.Seed = 7;
  ASSERT_TRUE(TPinePosGenerator::Generate(opt, err)) << err;
  EXPECT_EQ(Scalar(up, "select count(*) from pos_deal"), "0");
  // The prices and barcodes of all items, joined into one string, serve as a fingerprint of the
  // generated catalogue.
  const std::string seeded = Scalar(down, "select group_concat(sale_prc||item_barcode) from bi_item");

  // the same seed gives the same catalogue; another seed another one
  TPinePosGenOptions same = opt;
  same.Folder = dir.Path() + "b";
  ASSERT_TRUE(TPinePosGenerator::Generate(same, err)) << err;
  EXPECT_EQ(Scalar(same.Folder + "/PosData/Down.pos", "select group_concat(sale_prc||item_barcode) from bi_item"),
            seeded);
  // Folder b already holds files from seed 7, so Replace is needed before seed 8 can produce a
  // different fingerprint.
  same.Seed = 8;
  same.Replace = true;
  ASSERT_TRUE(TPinePosGenerator::Generate(same, err)) << err;
  EXPECT_NE(Scalar(same.Folder + "/PosData/Down.pos", "select group_concat(sale_prc||item_barcode) from bi_item"),
            seeded);
}

}  // namespace
}  // namespace nv::test
