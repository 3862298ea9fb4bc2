// Account login, shop binding and shop information.
#include <cmath>

#include "cloud/nv3_plat_sdk.h"
#include "cloud/qyx_plat_sdk.h"
#include "core/nvo2o_lib.h"
#include "foundation/nv_const.h"
#include "foundation/nv_lib.h"
#include "foundation/settings.h"
#include "foundation/text.h"
#include "records/catalogue_records.h"
#include "records/syn_data.h"
#include "store/nvo2o_dm.h"

namespace nv {

// Trims the credentials, checks them with the account service, matches the product type to the
// docked software, and resolves and checks the branch. It copies the branch info, saves the
// settings and finally writes the default parameters; each step's failure returns false with its
// reason.
bool TNVO2OLib::QYXLogin(std::string& aErro) {
  // The trimmed values are written back, so the values checked and saved later are trimmed too.
  GSyn->SetWmId(Trim(GSyn->WmId()));
  GSyn->SetWmKey(Trim(GSyn->WmKey()));
  if (GSyn->WmId().empty()) {
    aErro = "平台账号不能为空";
    return false;
  }
  if (GSyn->WmKey().empty()) {
    aErro = "登录密码不能为空";
    return false;
  }
  GConfig.QYXAuthorized = false;
  // FIsLogined keeps the check's outcome, so a refused check leaves the library logged out.
  FIsLogined = FQYXSDK->QYXCheck(aErro);
  if (!FIsLogined) return false;

  GSyn->SetSoftVerId(GConfig.softverid);
  GSyn->SetSoftId(GConfig.softid);

  const std::string& softver = GConfig.softver;
  const std::string title = TNVConst::GetSoftTitle(softver);
  // softverid 1 needs a softver containing "_pine" and 2 one without it: id 1 with "abc" fails.
  // Any other id skips both checks.
  const bool pine = softver.find("_pine") != std::string::npos;
  if (GConfig.softverid == 1 && !pine) {
    aErro = "外卖账号产品类型是“云端产品”，但是当前对接的软件“" + title +
            "”不是“云端产品”，请重新选择对接软件版本或修改外卖平台账号产品类型";
    return false;
  }
  if (GConfig.softverid == 2 && pine) {
    aErro = "外卖账号产品类型是“线下产品”，但是当前对接的软件“" + title +
            "”不是“线下产品”，请重新选择对接软件版本或修改外卖平台账号产品类型";
    return false;
  }

  std::string branchNo;
  if (!Intf_GetBranchNo(branchNo, aErro)) return false;
  GSyn->SetBranchNo(Trim(branchNo));

  // The comparison ignores case; "db_waimai" skips the branch lookup and the copying of branch
  // info.
  if (!SameText(softver, "db_waimai")) {
    TSoftbranchList branches;
    if (FDM->soft_getbranchlist(GSyn->SoftId(), branches, aErro) != 1) return false;
    bool found = false;
    for (const auto& b : branches) {
      if (b && SameText(b->branch_no, GSyn->BranchNo())) {
        found = true;
        // Only an empty branch name is filled in; one already set is kept.
        if (GSyn->BranchName().empty()) GSyn->SetBranchName(b->branch_name);
        break;
      }
    }
    if (!found) {
      aErro = "平台绑定的企业[" + GSyn->SoftId() + "]门店编号“" + GSyn->BranchNo() + "”不存在";
      return false;
    }
    // The branch info is copied for platforms "1" and "2" in turn; the first failure stops the
    // login before any setting is written.
    for (const char* plat : {"1", "2"}) {
      if (!FDM->soft_copybranchinfo(GSyn->WmId(), plat, GSyn->SoftId(), GSyn->BranchNo(), aErro)) return false;
    }
  }

  // The account is saved for the next start; the password only in its encrypted form.
  WriteSetting(setting::WMID, GSyn->WmId());
  std::string saveErr;
  // A password that cannot be saved is only logged, and the login goes on.
  if (!SavePassword(GSyn->WmKey(), saveErr)) Log("保存登录密码失败：" + saveErr, true);
  WriteSetting(setting::SoftId, GSyn->SoftId());
  WriteSetting(setting::BranchNo, GSyn->BranchNo());
  // Empty branch names and POS numbers are not written, so values saved earlier stay.
  if (!GSyn->BranchName().empty()) WriteSetting(setting::BranchName, GSyn->BranchName());
  if (!GSyn->PosNo().empty()) WriteSetting(setting::PosNo, GSyn->PosNo());
  // The login's result is the outcome of writing the default parameters.
  return InitDMParams(aErro);
}

bool TNVO2OLib::QYXRegister(std::string& aErro) {
  return false;
}

bool TNVO2OLib::ShopRegister(int aPlatId, std::string& aErro) {
  return FPlatSDK->comm_register();
}

bool TNVO2OLib::ShopBind(int aPlatId, std::string& aErro) {
  return FPlatSDK->comm_shop_bind(aErro);
}

bool TNVO2OLib::ShopUnBind(int aPlatId, std::string& aErro) {
  return FPlatSDK->comm_shop_unbind(aErro);
}

// Asks the platform service for every shop (platform 0) and takes the branch number of the first
// one whose auth_type contains "take_away=1".
bool TNVO2OLib::Intf_GetBranchNo(std::string& aBranchNo, std::string& aErro) {
  TShopInfoList shops;
  std::string err;
  if (!FPlatSDK->waimai_getepoiinfo(0, shops, err)) {
    aErro = "获取门店编号请求失败，" + err;
    return false;
  }
  for (const auto& s : shops) {
    if (s && s->auth_type.find("take_away=1") != std::string::npos) {
      aBranchNo = s->branch_no;
      return true;
    }
  }
  aErro = "账号还未绑定门店编号";
  return false;
}

bool TNVO2OLib::Intf_GetShopInfo(int aPlatId, std::string& aErro) {
  TShopInfoList shops;
  std::string err;
  if (!FPlatSDK->waimai_getepoiinfo(aPlatId, shops, err)) {
    aErro = TNVConst::GetPlatName(aPlatId) + "门店信息请求失败，" + err;
    return false;
  }
  for (auto& s : shops) {
    if (!s) continue;
    // The first shop the store refuses stops the loop; shops stored before it stay stored.
    if (!FDM->SetShopInfo(GSyn->WmId(), IntToStr(aPlatId), GSyn->SoftId(), GSyn->BranchNo(), s.get(), aErro))
      return false;
  }
  return true;
}

bool TNVO2OLib::Intf_Init(int aPlatId, std::string& aResult) {
  // Only platform 2 has a token step; every other platform succeeds at once.
  if (aPlatId != 2) return true;
  // The Eleme token is refreshed at most once a day; the first login of a run always refreshes.
  if (Now() - FElemeLastRefreshToken.load() < 1.0) return true;
  std::string msg;
  if (!FPlatSDK->waimai_elme_refreshtoken(msg)) {
    aResult = "刷新饿了么TOKEN失败：" + msg;
    return false;
  }
  // The time is stamped only on success, so a failed refresh is tried again on the next call.
  FElemeLastRefreshToken = Now();
  return true;
}

bool TNVO2OLib::Intf_OpenShop(int aPlatId, bool aIsOpen, std::string& aErro) {
  return FPlatSDK->waimai_openpoi(aPlatId, aIsOpen, aErro);
}

bool TNVO2OLib::Intf_ShopHeart(int aPlatId, std::string& aErro) {
  return FPlatSDK->waimai_heart(aPlatId, aErro);
}

}  // namespace nv
