// The store's POS operations: the branch copy the settings store relies on, and the forwarders to
// the POS link that pos/ implements (a store without one says so).
#include "foundation/nv_lib.h"
#include "foundation/text.h"
#include "foundation/work_queue.h"
#include "store/nvo2o_dm.h"
#include "store/sql_text.h"

namespace nv {

namespace {

constexpr const char* kNoPosModule = "未加载POS模块";

// Stands in until the core installs the POS module: every POS operation fails with a message.
class TNoPosLink final : public IPosLink {
 public:
  // Returns 0 with the error set. The caller's list is left as it was.
  int soft_getbranchlist(TNVO2ODM&, const std::string&, TSoftbranchList&, std::string& aErro) override {
    return Fail(aErro, 0);
  }
  int soft_getoperlist(TNVO2ODM&, const std::string&, const std::string&, TSoftOperList&, std::string& aErro) override {
    return Fail(aErro, 0);
  }
  int soft_getposlist(TNVO2ODM&, const std::string&, const std::string&, TSoftPosList&, std::string& aErro) override {
    return Fail(aErro, 0);
  }
  int soft_getposno(TNVO2ODM&, const std::string&, const std::string&, std::string&, std::string& aErro) override {
    return Fail(aErro, 0);
  }
  bool soft_copyitemcls(TNVO2ODM&, const std::string&, const std::string&, const std::string&,
                        std::string& aErro) override {
    // Fail returns 0 here, so the comparison yields false and the bool operations fail with the
    // message set.
    return Fail(aErro, 0) != 0;
  }
  bool soft_copyitem(TNVO2ODM&, const std::string&, const std::string&, const std::string&,
                     std::string& aErro) override {
    return Fail(aErro, 0) != 0;
  }
  bool GetSoftItemClsList(TNVO2ODM&, const std::string&, const std::string&, TDataSet&, std::string& aErro) override {
    return Fail(aErro, 0) != 0;
  }
  bool GetSoftItemList(TNVO2ODM&, const std::string&, const std::string&, const std::string&, const std::string&,
                       TDataSet&, std::string& aErro) override {
    return Fail(aErro, 0) != 0;
  }
  // Gives -1 rather than 0. This matches the negative result the store's order-state wrappers pass
  // back to their callers.
  int PostOrder(TNVO2ODM&, int, const char*, const char*, int, const std::string&, std::string& aErro) override {
    return Fail(aErro, -1);
  }
  int soft_order_kitchen_print(TNVO2ODM&, int, int, const std::string&, const std::string&, const std::string&,
                               const std::string&, const std::string&, std::string& aErro) override {
    return Fail(aErro, -1);
  }
  // Reports success and leaves the error string untouched, so upgrading a store without a POS
  // module never fails.
  bool DBUpgrader(TNVO2ODM&, std::string&) override { return true; }
  // Hands out its own empty queue so callers always get a usable reference. The queue lives only
  // as long as this link object.
  TWorkQueue& KitchenPrints() override { return FQueue; }
  void StopKitchenPrints(int) override {}

 private:
  // Sets the shared message and passes the chosen result through, so each override is a single
  // line.
  static int Fail(std::string& aErro, int aResult) {
    aErro = kNoPosModule;
    return aResult;
  }
  TWorkQueue FQueue;
};

}  // namespace

void TNVO2ODM::SetPosLink(std::unique_ptr<IPosLink> aLink) {
  FPosLink = std::move(aLink);
}

IPosLink& TNVO2ODM::PosLink() {
  if (!FPosLink) FPosLink = std::make_unique<TNoPosLink>();
  return *FPosLink;
}

// Every forwarder passes the store itself, so the link can run its queries through this store's
// connections and helpers.
int TNVO2ODM::soft_getbranchlist(const std::string& aSoftId, TSoftbranchList& aList, std::string& aErro) {
  return PosLink().soft_getbranchlist(*this, aSoftId, aList, aErro);
}
int TNVO2ODM::soft_getoperlist(const std::string& aSoftId, const std::string& aBranchNo, TSoftOperList& aList,
                               std::string& aErro) {
  return PosLink().soft_getoperlist(*this, aSoftId, aBranchNo, aList, aErro);
}
int TNVO2ODM::soft_getposlist(const std::string& aSoftId, const std::string& aBranchNo, TSoftPosList& aList,
                              std::string& aErro) {
  return PosLink().soft_getposlist(*this, aSoftId, aBranchNo, aList, aErro);
}
int TNVO2ODM::soft_getposno(const std::string& aSoftId, const std::string& aBranchNo, std::string& aPosNo,
                            std::string& aErro) {
  return PosLink().soft_getposno(*this, aSoftId, aBranchNo, aPosNo, aErro);
}
bool TNVO2ODM::soft_copyitemcls(const std::string& aSoftId, const std::string& aBranchNo, const std::string& aClsNo,
                                std::string& aErro) {
  return PosLink().soft_copyitemcls(*this, aSoftId, aBranchNo, aClsNo, aErro);
}
bool TNVO2ODM::soft_copyitem(const std::string& aSoftId, const std::string& aBranchNo, const std::string& aItemNo,
                             std::string& aErro) {
  return PosLink().soft_copyitem(*this, aSoftId, aBranchNo, aItemNo, aErro);
}
bool TNVO2ODM::GetSoftItemClsList(const std::string& aSoftId, const std::string& aBranchNo, TDataSet& aItemClsList,
                                  std::string& aErro) {
  return PosLink().GetSoftItemClsList(*this, aSoftId, aBranchNo, aItemClsList, aErro);
}
// Fetches through the dataset overload and converts the rows. If the fetch fails, the caller's
// list is not touched and the fetch's error is kept.
bool TNVO2ODM::GetSoftItemClsList(const std::string& aSoftId, const std::string& aBranchNo, TItemClsList& aItemClsList,
                                  std::string& aErro) {
  TDataSet ds;
  if (!GetSoftItemClsList(aSoftId, aBranchNo, ds, aErro)) return false;
  // Cleared only after a successful fetch, so an empty result yields an empty list without calling
  // the converter.
  aItemClsList.clear();
  if (!ds.IsEmpty() && !TItemClsHelper::GetList(ds, aItemClsList)) {
    aErro = "商品类别转换失败";
    return false;
  }
  return true;
}
bool TNVO2ODM::GetSoftItemList(const std::string& aSoftId, const std::string& aBranchNo, const std::string& aClsNo,
                               const std::string& aItemLike, TDataSet& aItemList, std::string& aErro) {
  return PosLink().GetSoftItemList(*this, aSoftId, aBranchNo, aClsNo, aItemLike, aItemList, aErro);
}
// Same pattern as the category overload: fetch into a dataset, clear the list, and convert only
// when there are rows.
bool TNVO2ODM::GetSoftItemList(const std::string& aSoftId, const std::string& aBranchNo, const std::string& aClsNo,
                               const std::string& aItemLike, TItemList& aItemList, std::string& aErro) {
  TDataSet ds;
  if (!GetSoftItemList(aSoftId, aBranchNo, aClsNo, aItemLike, ds, aErro)) return false;
  aItemList.clear();
  if (!ds.IsEmpty() && !TItemHelper::GetList(ds, aItemList)) {
    aErro = "商品信息转换失败";
    return false;
  }
  return true;
}

// The state changes: a pine POS product posts a sale (0) or a return (1) or nothing (-1); any other
// product executes its package's procedure of the same name.
int TNVO2ODM::soft_orderconfirm(int aPlatId, const std::string& aOrderId, std::string& aErro) {
  // Besides the posting mode, each wrapper passes the procedure name and an error-text prefix to
  // the link. The link's return value reaches the caller unchanged.
  return PosLink().PostOrder(*this, 0, "pr_o2o_orderconfirm", "软件订单确认出错：", aPlatId, aOrderId, aErro);
}
int TNVO2ODM::soft_ordercancel(int aPlatId, const std::string& aOrderId, std::string& aErro) {
  return PosLink().PostOrder(*this, 1, "pr_o2o_ordercancel", "软件订单取消出错：", aPlatId, aOrderId, aErro);
}
int TNVO2ODM::soft_orderdelivering(int aPlatId, const std::string& aOrderId, std::string& aErro) {
  return PosLink().PostOrder(*this, 0, "pr_o2o_orderdelivering", "软件订单配送出错：", aPlatId, aOrderId, aErro);
}
int TNVO2ODM::soft_orderserved(int aPlatId, const std::string& aOrderId, std::string& aErro) {
  return PosLink().PostOrder(*this, 0, "pr_o2o_orderserved", "软件订单已送达出错：", aPlatId, aOrderId, aErro);
}
int TNVO2ODM::soft_orderagreerefund(int aPlatId, const std::string& aOrderId, std::string& aErro) {
  return PosLink().PostOrder(*this, 1, "pr_o2o_orderagreerefund", "软件订单同意退款出错：", aPlatId, aOrderId, aErro);
}
int TNVO2ODM::soft_orderrejectrefund(int aPlatId, const std::string& aOrderId, std::string& aErro) {
  // A rejected refund posts nothing on a pine POS (mode -1), but the package procedure still runs
  // for other products.
  return PosLink().PostOrder(*this, -1, "pr_o2o_orderrejectrefund", "软件订单拒绝退款出错：", aPlatId, aOrderId, aErro);
}
int TNVO2ODM::soft_ordercompleted(int aPlatId, const std::string& aOrderId, std::string& aErro) {
  return PosLink().PostOrder(*this, 0, "pr_o2o_ordercompleted", "软件订单完单出错：", aPlatId, aOrderId, aErro);
}
int TNVO2ODM::soft_order_kitchen_print(int aType, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                                       const std::string& aPosNo, const std::string& aOperId,
                                       const std::string& aOrderId, std::string& aErro) {
  return PosLink().soft_order_kitchen_print(*this, aType, aPlatId, aSoftId, aBranchNo, aPosNo, aOperId, aOrderId,
                                            aErro);
}

// Writes the POS branch's details into o2o_t_branch_info under the four-part key. Fields the
// platform owns are never touched here, so SetShopInfo can call this first without losing them.
bool TNVO2ODM::soft_copybranchinfo(const std::string& aWMId, const std::string& aPlatId, const std::string& aSoftId,
                                   const std::string& aBranchNo, std::string& aErro) {
  // Collects the database error text. It is copied into aErro only with a prefix.
  std::string err;
  if (!IsPinePOS()) {
    // The product package copies its own branch table.
    const std::string sql = "exec pr_o2o_branch_copyinfo " + SqlQuoted(aWMId) + "," + SqlQuoted(aPlatId) + "," +
                            SqlQuoted(aSoftId) + "," + SqlQuoted(aBranchNo);
    // The same failure text is used as in the pine path, so callers cannot tell the two paths
    // apart by message.
    if (!SqlExec(err, sql)) {
      aErro = "更新门店信息失败1！[" + aBranchNo + "]" + err;
      return false;
    }
    return true;
  }
  TDataSet ds;
  // The short-circuit skips SqlOpen when the local Down dataset is absent. The message then names
  // the unopened file instead of a database error.
  if (!FDown || !SqlOpen(err, ds, "select * from bi_branch where branch_no=" + SqlQuoted(aBranchNo), FDown.get())) {
    aErro = "获取软件机构信息出错：" + (FDown ? err : std::string("本地数据文件[Down.pos]未打开"));
    return false;
  }
  // A branch missing from bi_branch is an error, so no row with empty fields is ever created.
  if (ds.IsEmpty()) {
    aErro = "获取软件机构信息出错：机构[" + aBranchNo + "]不存在";
    return false;
  }
  // Only the first matching row is used.
  ds.First();
  // A column missing from bi_branch becomes a quoted empty string, so the statement stays well
  // formed. For example, without branch_fax the row gets branch_fax=''.
  auto col = [&](const char* aName) {
    const TField* f = ds.FindField(aName);
    return SqlQuoted(f ? f->AsString() : std::string());
  };
  // One key serves both the existence test and the update, so both always address the same row.
  const std::string key = " where wmid=" + SqlQuoted(aWMId) + " and platid=" + SqlQuoted(aPlatId) +
                          " and softid=" + SqlQuoted(aSoftId) + " and branch_no=" + SqlQuoted(aBranchNo);
  // A single batch either updates or inserts. The update bumps last_change, treating null as 0,
  // and leaves poi, auth, open and fee columns alone. The insert fills remark and the five
  // platform texts with '', is_open and is_online with 0, open_time with null, and express_fee and
  // last_change with 0. bi_branch's branch_addr maps to branch_address.
  const std::string sql =
      "if exists(select 1 from o2o_t_branch_info" + key +
      ") update o2o_t_branch_info set branch_name=" + col("branch_name") + ",branch_man=" + col("branch_man") +
      ",branch_address=" + col("branch_addr") + ",branch_zip=" + col("branch_zip") +
      ",branch_email=" + col("branch_email") + ",branch_tel=" + col("branch_tel") + ",branch_fax=" + col("branch_fax") +
      ",remark='',last_change=isnull(last_change,0)+1,modify_date=getdate()" + key +
      " else insert into o2o_t_branch_info(wmid,platId,softId,branch_no,branch_name,branch_man,branch_address,"
      "branch_zip,branch_email,branch_tel,branch_fax,remark,poi_id,poi_name,auth_type,auth_code,is_open,is_online,"
      "open_time,express_fee,last_change,create_date,modify_date) values(" +
      SqlQuoted(aWMId) + "," + SqlQuoted(aPlatId) + "," + SqlQuoted(aSoftId) + "," + SqlQuoted(aBranchNo) + "," +
      col("branch_name") + "," + col("branch_man") + "," + col("branch_addr") + "," + col("branch_zip") + "," +
      col("branch_email") + "," + col("branch_tel") + "," + col("branch_fax") +
      ",'','','','','',0,0,null,0,0,getdate(),getdate())";
  if (!SqlExec(err, sql)) {
    aErro = "更新门店信息失败1！[" + aBranchNo + "]" + err;
    return false;
  }
  return true;
}

}  // namespace nv
