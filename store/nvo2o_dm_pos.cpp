// POS operations of the store that the settings store relies on.
#include "foundation/text.h"
#include "store/nvo2o_dm.h"
#include "store/sql_text.h"

namespace nv {

bool TNVO2ODM::soft_copybranchinfo(const std::string& aWMId, const std::string& aPlatId, const std::string& aSoftId,
                                   const std::string& aBranchNo, std::string& aErro) {
  std::string err;
  if (!IsPinePOS()) {
    // The product package copies its own branch table.
    const std::string sql = "exec pr_o2o_branch_copyinfo " + SqlQuoted(aWMId) + "," + SqlQuoted(aPlatId) + "," +
                            SqlQuoted(aSoftId) + "," + SqlQuoted(aBranchNo);
    if (!SqlExec(err, sql)) {
      aErro = "更新门店信息失败1！[" + aBranchNo + "]" + err;
      return false;
    }
    return true;
  }
  TDataSet ds;
  if (!FDown || !SqlOpen(err, ds, "select * from bi_branch where branch_no=" + SqlQuoted(aBranchNo), FDown.get())) {
    aErro = "获取软件机构信息出错：" + (FDown ? err : std::string("本地数据文件[Down.pos]未打开"));
    return false;
  }
  if (ds.IsEmpty()) {
    aErro = "获取软件机构信息出错：机构[" + aBranchNo + "]不存在";
    return false;
  }
  ds.First();
  auto col = [&](const char* aName) {
    const TField* f = ds.FindField(aName);
    return SqlQuoted(f ? f->AsString() : std::string());
  };
  const std::string key = " where wmid=" + SqlQuoted(aWMId) + " and platid=" + SqlQuoted(aPlatId) +
                          " and softid=" + SqlQuoted(aSoftId) + " and branch_no=" + SqlQuoted(aBranchNo);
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
