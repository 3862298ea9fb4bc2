// The POS link's side of an order's state changes. A pine POS product posts the sheet itself into
// "Up.pos" (TPinePOSHelper); any other product executes its product package's procedure of the
// same name on the store's database.
#include <exception>

#include "foundation/nv_lib.h"
#include "foundation/text.h"
#include "pos/pine_pos_helper.h"
#include "pos/pos_link.h"
#include "records/syn_data.h"
#include "store/nvo2o_dm.h"
#include "store/sql_text.h"

namespace nv {

namespace {

// The logged-in shop's values (Part of the session state); empty when no session exists.
struct TShopValues {
  std::string SoftId, BranchNo, PosNo, OperId;
};

TShopValues LoggedInShop() {
  TShopValues v;
  if (GSyn) {
    v.SoftId = GSyn->SoftId();
    v.BranchNo = GSyn->BranchNo();
    v.PosNo = GSyn->PosNo();
    v.OperId = GSyn->OperId();
  }
  return v;
}

// "exec <procedure> 'plat','branch','till','oper','order'": 1 executed, 0 failed with the prefix.
int ExecOrderProc(TNVO2ODM& aDM, const char* aProc, const char* aPrefix, int aPlatId, const std::string& aOrderId,
                  std::string& aErro) {
  const TShopValues shop = LoggedInShop();
  const std::string sql = std::string("exec ") + aProc + " " + SqlQuoted(IntToStr(aPlatId)) + "," +
                          SqlQuoted(shop.BranchNo) + "," + SqlQuoted(shop.PosNo) + "," + SqlQuoted(shop.OperId) + "," +
                          SqlQuoted(aOrderId);
  std::string msg;
  try {
    if (aDM.SqlExec(msg, sql)) return 1;
  } catch (const std::exception& e) {
    msg = e.what();
  }
  aErro = std::string(aPrefix) + msg;
  return 0;
}

}  // namespace

int TPosLink::PostOrder(TNVO2ODM& aDM, int aKind, const char* aProc, const char* aPrefix, int aPlatId,
                        const std::string& aOrderId, std::string& aErro) {
  if (!aDM.IsPinePOS()) return ExecOrderProc(aDM, aProc, aPrefix, aPlatId, aOrderId, aErro);
  if (aKind < 0) return 1;
  const TShopValues shop = LoggedInShop();
  return TPinePOSHelper::soft_order_create(aDM, aKind, aPlatId, shop.SoftId, shop.PosNo, shop.OperId, aOrderId, aErro);
}

int TPosLink::soft_order_kitchen_print(TNVO2ODM& aDM, int aType, int aPlatId, const std::string& aSoftId,
                                       const std::string& aBranchNo, const std::string& aPosNo,
                                       const std::string& aOperId, const std::string& aOrderId, std::string& aErro) {
  if (!aDM.IsPinePOS()) return 1;
  return TPinePOSHelper::soft_order_kitchen_print(aDM, aType, aPlatId, aSoftId, aBranchNo, aPosNo, aOperId, aOrderId,
                                                  aErro);
}

bool TPosLink::DBUpgrader(TNVO2ODM& aDM, std::string& aErro) {
  return TPinePOSHelper::DBUpgrader(aDM, aErro);
}

void TPosLink::StopKitchenPrints(int aWaitMs) {
  for (const std::string& label : FKitchenPrints.Stop(aWaitMs)) {
    TnvLib::Log("程序退出，厨打请求未发送：" + label, true);
  }
}

TPosLink& TPosLink::Of(TNVO2ODM& aDM) {
  // The pine POS helper runs only for the POS link of this module.
  return static_cast<TPosLink&>(aDM.PosLink());
}

}  // namespace nv
