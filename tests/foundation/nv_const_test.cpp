/*
 * Checks the fixed lookup tables of TNVConst. Product keys map to titles. Numeric codes map to
 * order-state, refund-step, payment and platform labels, and text codes map to order types.
 * Unknown, empty or out-of-range input gives an empty string rather than an error. The tests also
 * check how InitSoftDockConfig sets the global GConfig order flags from its softver, and that
 * ResetGConfig clears GConfig.
 */
#include "foundation/nv_const.h"

#include <gtest/gtest.h>

namespace nv {
namespace {

TEST(NVConst, ProductTable) {
  struct Case {
    std::string key, title;
  } cases[] = {
      {"db_shopsy_nvshop_sy", "青禾连锁专卖管理系统"},
      {"db_k5sypro_nvk5bzpro", "禾川K5商业管理软件"},
      {"db_t3dinner_nvdinner", "禾川食谱T3餐饮管理软件"},
      {"db_pineposfood_nvwaimai", "松岭POS快餐版"},
      {"DB_PINEPOS_NVWAIMAI", "松岭POS商业版"},
      {"db_pinefood_nvfood", "青禾味之都餐饮管理系统"},
      {"db_waimai", ""},
      {"", ""},
      {"db_pinepos", ""},
  };
  // A key is valid exactly when it has a title, so the two lookups must agree. Each key must match
  // whole: the shorter "db_pinepos" finds nothing.
  for (const auto& c : cases) {
    EXPECT_EQ(TNVConst::GetSoftTitle(c.key), c.title) << c.key;
    EXPECT_EQ(TNVConst::IsValidSoftVer(c.key), !c.title.empty()) << c.key;
  }
  // SoftTable joins key=title pairs with commas in table order, so it begins with the first
  // product.
  EXPECT_EQ(TNVConst::SoftTable().rfind("db_shopsy_nvshop_sy=青禾连锁专卖管理系统,db_k5sypro_nvk5bzpro=", 0), 0u);
}

TEST(NVConst, CodeTables) {
  struct Case {
    int code;
    std::string orderState, refundStep, payType, plat;
  } cases[] = {
      {0, "", "", "", ""},
      {1, "已提交", "退款申请", "货到付款", "美团"},
      {2, "待接单", "确认退款", "在线支付", "饿了么"},
      {3, "已收到", "驳回退款", "", ""},
      {4, "已接单", "用户取消退款", "", ""},
      {5, "", "取消退款申诉", "", ""},
      {6, "已配送", "", "", ""},
      {7, "", "", "", ""},
      {8, "已完成", "", "", ""},
      {9, "已取消", "", "", ""},
      {10, "", "", "", ""},
  };
  // Codes missing from a table, such as 0, 7 and 10 here, map to empty text in every table.
  for (const auto& c : cases) {
    EXPECT_EQ(TNVConst::GetOrderState(c.code), c.orderState) << c.code;
    EXPECT_EQ(TNVConst::GetRefundStep(c.code), c.refundStep) << c.code;
    EXPECT_EQ(TNVConst::GetPayType(c.code), c.payType) << c.code;
    EXPECT_EQ(TNVConst::GetPlatName(c.code), c.plat) << c.code;
  }
  struct Type {
    std::string code, text;
  } types[] = {{"1", "销售"}, {"2", "退单"}, {"3", "部分退单"}, {"0", ""}, {"4", ""}, {"", ""}, {"x", ""}};
  for (const auto& t : types) EXPECT_EQ(TNVConst::GetOrderType(t.code), t.text) << t.code;
}

TEST(NVConst, InitSoftDockConfig) {
  struct Case {
    std::string softver;
    int completedAndAgree;
  } cases[] = {{"db_waimai", 0}, {"DB_WaiMai", 0}, {"db_pinepos_nvwaimai", 1}, {"db_t3dinner_nvdinner", 1}, {"", 1}};
  for (const auto& c : cases) {
    // GConfig is reset each round so that a softver from an earlier case cannot leak into this
    // one.
    ResetGConfig();
    GConfig.softver = c.softver;
    // Every flag set beforehand, to see them cleared.
    GConfig.soft_orderconfirm = GConfig.soft_ordercancel = GConfig.soft_orderdelivering = GConfig.soft_orderserved =
        GConfig.soft_ordercompleted = GConfig.soft_orderagreerefund = GConfig.soft_orderrejectrefund = 1;
    // In every case here, five flags end at 0. Completed and agree-refund become 1 unless softver
    // matches db_waimai ignoring case, and an empty softver counts as not matching.
    TNVConst::InitSoftDockConfig();
    EXPECT_EQ(GConfig.soft_orderconfirm, 0) << c.softver;
    EXPECT_EQ(GConfig.soft_ordercancel, 0) << c.softver;
    EXPECT_EQ(GConfig.soft_orderdelivering, 0) << c.softver;
    EXPECT_EQ(GConfig.soft_orderserved, 0) << c.softver;
    EXPECT_EQ(GConfig.soft_orderrejectrefund, 0) << c.softver;
    EXPECT_EQ(GConfig.soft_ordercompleted, c.completedAndAgree) << c.softver;
    EXPECT_EQ(GConfig.soft_orderagreerefund, c.completedAndAgree) << c.softver;
  }
  ResetGConfig();
  EXPECT_EQ(GConfig.softver, "");
  EXPECT_FALSE(GConfig.IsDebug);
}

}  // namespace
}  // namespace nv
