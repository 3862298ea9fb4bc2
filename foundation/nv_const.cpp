/*
 * Holds the process-wide GConfig and turns stored codes into display texts. SoftTable is a single
 * comma-separated list of key=title pairs, which GetSoftTitle and IsValidSoftVer both search. The
 * other lookups map fixed integer codes and give an empty text for any code not listed.
 * InitSoftDockConfig sets the posting flags from GConfig.softver, so softver must be set before it
 * is called.
 */
#include "foundation/nv_const.h"

#include "foundation/text.h"

namespace nv {

TNVConfig GConfig;

void ResetGConfig() {
  // Replaces every field with its default-constructed value.
  GConfig = TNVConfig();
}

const std::string& TNVConst::SoftTable() {
  static const std::string kTable =
      "db_shopsy_nvshop_sy=青禾连锁专卖管理系统,"
      "db_k5sypro_nvk5bzpro=禾川K5商业管理软件,"
      "db_t3dinner_nvdinner=禾川食谱T3餐饮管理软件,"
      "db_pineposfood_nvwaimai=松岭POS快餐版,"
      "db_pinepos_nvwaimai=松岭POS商业版,"
      "db_pinefood_nvfood=青禾味之都餐饮管理系统";
  return kTable;
}

std::string TNVConst::GetSoftTitle(const std::string& aSoftVer) {
  for (const auto& pair : SplitString(SoftTable(), ",")) {
    const size_t eq = pair.find('=');
    if (eq != std::string::npos && SameText(pair.substr(0, eq), aSoftVer)) return pair.substr(eq + 1);
  }
  return std::string();
}

bool TNVConst::IsValidSoftVer(const std::string& aSoftVer) {
  // The leading "-," gives the first pair a comma too. With both sides lower-cased, the search for
  // ",key=" matches only a whole key, never part of one.
  return LowerCase("-," + SoftTable()).find("," + LowerCase(aSoftVer) + "=") != std::string::npos;
}

std::string TNVConst::GetOrderType(const std::string& aType) {
  // Any StrToIntDef result other than 1, 2 or 3 gives an empty text.
  switch (StrToIntDef(aType, 0)) {
    case 1:
      return "销售";
    case 2:
      return "退单";
    case 3:
      return "部分退单";
    default:
      return std::string();
  }
}

std::string TNVConst::GetPayType(int aType) {
  switch (aType) {
    case 1:
      return "货到付款";
    case 2:
      return "在线支付";
    default:
      return std::string();
  }
}

std::string TNVConst::GetPlatName(int aPlatId) {
  switch (aPlatId) {
    case 1:
      return "美团";
    case 2:
      return "饿了么";
    default:
      return std::string();
  }
}

std::string TNVConst::GetOrderState(int aState) {
  // Codes 5 and 7 have no text and give an empty one.
  switch (aState) {
    case 1:
      return "已提交";
    case 2:
      return "待接单";
    case 3:
      return "已收到";
    case 4:
      return "已接单";
    case 6:
      return "已配送";
    case 8:
      return "已完成";
    case 9:
      return "已取消";
    default:
      return std::string();
  }
}

std::string TNVConst::GetRefundStep(int aStep) {
  switch (aStep) {
    case 1:
      return "退款申请";
    case 2:
      return "确认退款";
    case 3:
      return "驳回退款";
    case 4:
      return "用户取消退款";
    case 5:
      return "取消退款申诉";
    default:
      return std::string();
  }
}

void TNVConst::InitSoftDockConfig() {
  // All seven flags are cleared first, so a repeated call after softver changes keeps no flag from
  // the earlier call.
  GConfig.soft_orderconfirm = 0;
  GConfig.soft_ordercancel = 0;
  GConfig.soft_orderdelivering = 0;
  GConfig.soft_orderserved = 0;
  GConfig.soft_ordercompleted = 0;
  GConfig.soft_orderagreerefund = 0;
  GConfig.soft_orderrejectrefund = 0;
  // Without a POS back office there is nothing to post.
  if (!SameText(GConfig.softver, "db_waimai")) {
    GConfig.soft_ordercompleted = 1;
    GConfig.soft_orderagreerefund = 1;
  }
}

}  // namespace nv
