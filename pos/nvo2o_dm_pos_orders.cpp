// The POS side of an order's state changes on TNVO2ODM. A pine POS product posts the sheet itself
// into "Up.pos" (TPinePOSHelper); any other product executes its product package's procedure of the
// same name on the store's database.
#include <exception>

#include "foundation/text.h"
#include "records/syn_data.h"
#include "store/nvo2o_dm.h"
#include "store/pine_pos_helper.h"
#include "store/sql_text.h"

namespace nv {

namespace {

// The logged-in shop's values (Part of the session state); empty when no session exists.
struct TShopValues {
  std::string SoftId, BranchNo, PosNo, OperId;
};

// Without a session (GSyn null), every field stays empty, so the procedures and postings below get
// empty branch, till and operator values.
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
  // Example: platform 3 and order "A1" give exec pr_o2o_orderconfirm
  // '3','<branch>','<till>','<oper>','A1'. The platform id is passed as quoted text like the other
  // values.
  const std::string sql = std::string("exec ") + aProc + " " + SqlQuoted(IntToStr(aPlatId)) + "," +
                          SqlQuoted(shop.BranchNo) + "," + SqlQuoted(shop.PosNo) + "," + SqlQuoted(shop.OperId) + "," +
                          SqlQuoted(aOrderId);
  std::string msg;
  // An exception from SqlExec becomes the message, so callers only ever see 0 and aErro.
  try {
    if (aDM.SqlExec(msg, sql)) return 1;
  } catch (const std::exception& e) {
    msg = e.what();
  }
  aErro = std::string(aPrefix) + msg;
  return 0;
}

// aType: 0 sale, 1 return, -1 nothing to post.
int PostOrder(TNVO2ODM& aDM, int aType, const char* aProc, const char* aPrefix, int aPlatId,
              const std::string& aOrderId, std::string& aErro) {
  // Other products run the procedure for every state change, a rejected refund included.
  if (!aDM.IsPinePOS()) return ExecOrderProc(aDM, aProc, aPrefix, aPlatId, aOrderId, aErro);
  // On a pine POS, a rejected refund posts nothing and counts as success.
  if (aType < 0) return 1;
  const TShopValues shop = LoggedInShop();
  // The helper's own result is passed back, so failure here is -1 rather than the 0 of
  // ExecOrderProc.
  return TPinePOSHelper::soft_order_create(aDM, aType, aPlatId, shop.SoftId, shop.PosNo, shop.OperId, aOrderId, aErro);
}

}  // namespace

// Confirm, delivering, served and completed post as a sale (0); cancel and agreed refund post as a
// return (1).
int TNVO2ODM::soft_orderconfirm(int aPlatId, const std::string& aOrderId, std::string& aErro) {
  return PostOrder(*this, 0, "pr_o2o_orderconfirm", "软件订单确认出错：", aPlatId, aOrderId, aErro);
}

int TNVO2ODM::soft_ordercancel(int aPlatId, const std::string& aOrderId, std::string& aErro) {
  return PostOrder(*this, 1, "pr_o2o_ordercancel", "软件订单取消出错：", aPlatId, aOrderId, aErro);
}

int TNVO2ODM::soft_orderdelivering(int aPlatId, const std::string& aOrderId, std::string& aErro) {
  return PostOrder(*this, 0, "pr_o2o_orderdelivering", "软件订单配送出错：", aPlatId, aOrderId, aErro);
}

int TNVO2ODM::soft_orderserved(int aPlatId, const std::string& aOrderId, std::string& aErro) {
  return PostOrder(*this, 0, "pr_o2o_orderserved", "软件订单已送达出错：", aPlatId, aOrderId, aErro);
}

int TNVO2ODM::soft_orderagreerefund(int aPlatId, const std::string& aOrderId, std::string& aErro) {
  return PostOrder(*this, 1, "pr_o2o_orderagreerefund", "软件订单同意退款出错：", aPlatId, aOrderId, aErro);
}

int TNVO2ODM::soft_orderrejectrefund(int aPlatId, const std::string& aOrderId, std::string& aErro) {
  return PostOrder(*this, -1, "pr_o2o_orderrejectrefund", "软件订单拒绝退款出错：", aPlatId, aOrderId, aErro);
}

int TNVO2ODM::soft_ordercompleted(int aPlatId, const std::string& aOrderId, std::string& aErro) {
  return PostOrder(*this, 0, "pr_o2o_ordercompleted", "软件订单完单出错：", aPlatId, aOrderId, aErro);
}

int TNVO2ODM::soft_order_kitchen_print(int aType, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                                       const std::string& aPosNo, const std::string& aOperId,
                                       const std::string& aOrderId, std::string& aErro) {
  // Only a pine POS prints; any other product reports success without doing anything.
  if (!IsPinePOS()) return 1;
  return TPinePOSHelper::soft_order_kitchen_print(*this, aType, aPlatId, aSoftId, aBranchNo, aPosNo, aOperId, aOrderId,
                                                  aErro);
}

}  // namespace nv
