// Settings store: parameters, printers per till, print templates, the shop record and reminder
// messages. The platform id is a text here and quoted like every other value.
#include "foundation/text.h"
#include "store/nvo2o_dm.h"
#include "store/sql_text.h"

namespace nv {

namespace {

// Shorthand so the long statements below stay readable. Every value goes through SqlQuoted.
std::string Q(const std::string& aText) {
  return SqlQuoted(aText);
}

// A blank or whitespace-only filter adds nothing. Otherwise the caller's text is appended verbatim
// after " and ". For example, "is_print='1'" becomes " and is_print='1'". The filter must
// therefore be a valid SQL condition.
std::string AndWhere(const std::string& aWhere) {
  return Trim(aWhere).empty() ? std::string() : " and " + aWhere;
}

}  // namespace

// ---- parameters ----

int TNVO2ODM::GetParam(const std::string& aWMId, const std::string& aPlatId, const std::string& aSoftId,
                       const std::string& aBranchNo, const std::string& aVarNo, TParam& aParam, std::string& aErro) {
  // Returns -1 on error with aErro set, and 0 when nothing matches. Otherwise it returns the row
  // count, with aParam filled from the first row only.
  const std::string sql = "select * from o2o_t_param where 1=1 " + ShopWhere(aWMId, aPlatId, aSoftId, aBranchNo) +
                          " and var_no=" + Q(aVarNo);
  TDataSet ds;
  std::string err;
  if (!SqlOpen(err, ds, sql)) {
    aErro = "读取参数出错，" + err;
    return -1;
  }
  if (ds.IsEmpty()) return 0;
  ds.First();
  if (!TParamHelper::Get(ds, aParam)) {
    aErro = "参数数据转换对象失败";
    return -1;
  }
  return ds.RecordCount();
}

// The platform condition comes from PlatListWhere, not the ShopWhere used by the single-row
// lookups. Rows come back ordered by var_no.
bool TNVO2ODM::GetParamList(const std::string& aWMId, const std::string& aPlatId, const std::string& aSoftId,
                            const std::string& aBranchNo, const std::string& aWhere, TDataSet& aParamList,
                            std::string& aErro) {
  const std::string sql = "select * from o2o_t_param where 1=1  and wmid=" + Q(aWMId) + PlatListWhere(aPlatId) +
                          " and softid=" + Q(aSoftId) + " and branch_no=" + Q(aBranchNo) + AndWhere(aWhere) +
                          " order by var_no";
  std::string err;
  if (!SqlOpen(err, aParamList, sql)) {
    aErro = "读取参数出错，" + err;
    return false;
  }
  return true;
}

// If the fetch fails, the list is untouched. An empty result clears it without calling the
// converter.
bool TNVO2ODM::GetParamList(const std::string& aWMId, const std::string& aPlatId, const std::string& aSoftId,
                            const std::string& aBranchNo, const std::string& aWhere, TParamList& aParamList,
                            std::string& aErro) {
  TDataSet ds;
  if (!GetParamList(aWMId, aPlatId, aSoftId, aBranchNo, aWhere, ds, aErro)) return false;
  if (ds.IsEmpty()) {
    aParamList.clear();
    return true;
  }
  if (!TParamHelper::GetList(ds, aParamList)) {
    aErro = "参数数据转换对象失败";
    return false;
  }
  return true;
}

// The key comes from the arguments, while var_no and the JSON body come from the parameter.
// SqlExec writes its error straight into aErro with no prefix.
bool TNVO2ODM::SetParam(const std::string& aWMId, const std::string& aPlatId, const std::string& aSoftId,
                        const std::string& aBranchNo, const TParam* aParam, std::string& aErro) {
  if (!aParam) {
    aErro = "参数信息不能为空";
    return false;
  }
  const std::string sql = "exec pr_o2o_param_adpter_json " + Q(aWMId) + "," + Q(aPlatId) + "," + Q(aSoftId) + "," +
                          Q(aBranchNo) + "," + Q(aParam->var_no) + "," + Q(TParamHelper::GetJSON(*aParam));
  return SqlExec(aErro, sql);
}

// Takes the key from the parameter's own fields. The procedure runs only when no row with that
// var_no exists yet, so an existing value is kept, and both cases report success.
bool TNVO2ODM::InitParam(const TParam* aParam, std::string& aErro) {
  if (!aParam) {
    aErro = "参数信息不能为空";
    return false;
  }
  const TParam& p = *aParam;
  // The line break separates the existence test from the exec in the same batch. The exec is the
  // body of the if.
  const std::string sql = "if not exists(select 1 from o2o_t_param where 1=1 " +
                          ShopWhere(p.wmid, p.platId, p.softId, p.branch_no) + " and var_no=" + Q(p.var_no) + ") " +
                          "\r\n" + " exec pr_o2o_param_adpter_json " + Q(p.wmid) + "," + Q(p.platId) + "," +
                          Q(p.softId) + "," + Q(p.branch_no) + "," + Q(p.var_no) + "," + Q(TParamHelper::GetJSON(p));
  return SqlExec(aErro, sql);
}

// ---- print templates ----

bool TNVO2ODM::GetNVPrintModelNewId(const std::string& aSoftId, int aStyle, std::string& aModelId, std::string& aErro) {
  // Dialect supplies the database's string concatenation, so the id expression is built the same
  // way on every backend.
  const TDialect& d = Dialect();
  const std::string style = Q(IntToStr(aStyle));
  // The style digit followed by the next five-digit sequence number among the product's ids.
  const std::string next =
      "cast((select isnull(MAX(right(model_id,5)),0)+1  from o2o_t_nvprint_model where softid=" + Q(aSoftId) +
      " and model_id like " + d.Concat({style, "'%'"}) + ") as varchar(6))";
  // Pads the sequence to five digits behind the style digit. For style 2 with a highest existing
  // suffix of 00017: 17+1 gives '18', '00000018' keeps its right five as '00018', and the id is
  // '200018'. With no ids yet, the result is '200001'.
  const std::string sql =
      "select (" + d.Concat({style, "Right(" + d.Concat({"'000000'", next}) + ",5)"}) + ") as model_id";
  TDataSet ds;
  std::string err;
  if (!SqlOpen(err, ds, sql)) {
    aErro = "获取打印模板Id失败" + err;
    return false;
  }
  // A query that returns no row or a null id counts as failure, so aModelId is only written on
  // success.
  if (ds.IsEmpty() || ds.Fields(0).IsNull()) {
    aErro = "获取打印模板Id失败";
    return false;
  }
  aModelId = ds.Fields(0).AsString();
  return true;
}

// Returns 1 or -1 rather than a bool. The style is passed unquoted as a number, and the whole
// model travels as JSON.
int TNVO2ODM::SetNVPrintModel(const TNVPrintModel* aModel, std::string& aErro) {
  if (!aModel) {
    aErro = "打印模板信息不能为空";
    return -1;
  }
  const std::string sql = "exec pr_o2o_nvprint_model_adpter_json " + Q(aModel->softId) + "," +
                          IntToStr(aModel->model_style) + "," + Q(aModel->model_id) + "," +
                          Q(TNVPrintModelHelper::GetJSON(*aModel));
  return SqlExec(aErro, sql) ? 1 : -1;
}

bool TNVO2ODM::DelNVPrintModel(const std::string& aSoftId, int aStyle, const std::string& aModelId,
                               std::string& aErro) {
  // A blank id is rejected before any database call.
  if (Trim(aModelId).empty()) {
    aErro = "模板编号不能为空";
    return false;
  }
  std::string err;
  if (!SqlExec(err, "exec pr_o2o_del_nvprint_model " + Q(aSoftId) + "," + IntToStr(aStyle) + "," + Q(aModelId))) {
    aErro = "删除打印模板失败：" + err;
    return false;
  }
  return true;
}

bool TNVO2ODM::GetNVPrintModelList(const std::string& aSoftId, int aStyle, const std::string& aBranchNo,
                                   const std::string& aOperId, const std::string& aWhere, TDataSet& aNVPrintModelList,
                                   std::string& aErro) {
  // Lists the branch's templates owned by the operator plus those shared by anyone. A null
  // share_flag counts as '0', meaning not shared.
  std::string sql = "select * from o2o_t_nvprint_model where 1=1  and softid=" + Q(aSoftId) +
                    " and branch_no=" + Q(aBranchNo) + " and (oper_id=" + Q(aOperId) +
                    " or isnull(share_flag,'0')='1')";
  // A style of 0 or below means every style.
  if (aStyle > 0) sql += " and model_style=" + IntToStr(aStyle);
  sql += AndWhere(aWhere) + " order by softid,branch_no,model_style";
  // The statement is logged before it runs, so a failed query still appears in the log.
  DMLog("读取打印模板：" + sql);
  std::string err;
  if (!SqlOpen(err, aNVPrintModelList, sql)) {
    aErro = "查询打印模板失败" + err;
    return false;
  }
  return true;
}

// Same pattern as the other list overloads: if the fetch fails, the list is untouched, and an
// empty result clears it.
bool TNVO2ODM::GetNVPrintModelList(const std::string& aSoftId, int aStyle, const std::string& aBranchNo,
                                   const std::string& aOperId, const std::string& aWhere,
                                   TNVPrintModelList& aNVPrintModelList, std::string& aErro) {
  TDataSet ds;
  if (!GetNVPrintModelList(aSoftId, aStyle, aBranchNo, aOperId, aWhere, ds, aErro)) return false;
  if (ds.IsEmpty()) {
    aNVPrintModelList.clear();
    return true;
  }
  if (!TNVPrintModelHelper::GetList(ds, aNVPrintModelList)) {
    aErro = "查询打印模板转换失败";
    return false;
  }
  return true;
}

// ---- printers ----

bool TNVO2ODM::GetNVPrinter(const std::string& aWMId, const std::string& aPlatId, const std::string& aSoftId,
                            const std::string& aBranchNo, const std::string& aPosNo, const std::string& aPrinter,
                            TNVPrinter& aNVPrinter, std::string& aErro) {
  // Looks up one printer of one till.
  const std::string sql = "select * from o2o_t_nvprinter where 1=1 " + ShopWhere(aWMId, aPlatId, aSoftId, aBranchNo) +
                          " and pos_no=" + Q(aPosNo) + " and printer=" + Q(aPrinter);
  TDataSet ds;
  std::string err;
  if (!SqlOpen(err, ds, sql)) {
    aErro = "查询打印信息失败" + err;
    return false;
  }
  // A missing printer is an error naming it, not an empty result.
  if (ds.IsEmpty()) {
    aErro = "未找到打印机“" + aPrinter + "”的设置";
    return false;
  }
  ds.First();
  // The converter's result becomes the return value. It does not set aErro.
  return TNVPrinterHelper::Get(ds, aNVPrinter);
}

bool TNVO2ODM::GetNVPrinterList(const std::string& aWMId, const std::string& aPlatId, const std::string& aSoftId,
                                const std::string& aBranchNo, const std::string& aPosNo, const std::string& aWhere,
                                TDataSet& aNVPrinterList, std::string& aErro) {
  // Printers with is_print '1' sort before '0', so enabled printers come first.
  const std::string sql = "select * from o2o_t_nvprinter where 1=1  and wmid=" + Q(aWMId) + PlatListWhere(aPlatId) +
                          " and softid=" + Q(aSoftId) + " and branch_no=" + Q(aBranchNo) + " and pos_no=" + Q(aPosNo) +
                          AndWhere(aWhere) + " order by is_print desc";
  std::string err;
  if (!SqlOpen(err, aNVPrinterList, sql)) {
    aErro = "查询打印信息失败" + err;
    return false;
  }
  return true;
}

bool TNVO2ODM::GetNVPrinterList(const std::string& aWMId, const std::string& aPlatId, const std::string& aSoftId,
                                const std::string& aBranchNo, const std::string& aPosNo, const std::string& aWhere,
                                TNVPrinterList& aNVPrinterList, std::string& aErro) {
  TDataSet ds;
  if (!GetNVPrinterList(aWMId, aPlatId, aSoftId, aBranchNo, aPosNo, aWhere, ds, aErro)) return false;
  if (ds.IsEmpty()) {
    aNVPrinterList.clear();
    return true;
  }
  if (!TNVPrinterHelper::GetList(ds, aNVPrinterList)) {
    aErro = "查询打印机配置转换失败";
    return false;
  }
  return true;
}

bool TNVO2ODM::SetNVPrinterPrint(const std::string& aWMId, const std::string& aPlatId, const std::string& aSoftId,
                                 const std::string& aBranchNo, const std::string& aPosNo, const std::string& aPrinter,
                                 bool aIsPrint, std::string& aErro) {
  // A blank printer name is rejected before the update runs.
  if (Trim(aPrinter).empty()) {
    aErro = "打印机名称不能为空";
    return false;
  }
  // The flag is stored as the quoted text '1' or '0'.
  const std::string sql = "update o2o_t_nvprinter set is_print=" + Q(aIsPrint ? "1" : "0") + " where 1=1 " +
                          ShopWhere(aWMId, aPlatId, aSoftId, aBranchNo) + " and pos_no=" + Q(aPosNo) +
                          " and printer=" + Q(aPrinter);
  return SqlExec(aErro, sql);
}

bool TNVO2ODM::SetNVPrinter(const std::string& aWMId, const std::string& aPlatId, const std::string& aSoftId,
                            const std::string& aBranchNo, const std::string& aPosNo, const TNVPrinter* aNVPrinter,
                            std::string& aErro) {
  if (!aNVPrinter) {
    aErro = "打印参数信息不能为空";
    return false;
  }
  // The printer name is taken from the record, while the till and shop key come from the
  // arguments.
  const std::string sql = "exec pr_o2o_nvprinter_adpter_json " + Q(aWMId) + "," + Q(aPlatId) + "," + Q(aSoftId) + "," +
                          Q(aBranchNo) + "," + Q(aPosNo) + "," + Q(aNVPrinter->printer) + "," +
                          Q(TNVPrinterHelper::GetJSON(*aNVPrinter));
  return SqlExec(aErro, sql);
}

// ---- shop ----

bool TNVO2ODM::GetShopInfo(const std::string& aWMId, const std::string& aPlatId, const std::string& aSoftId,
                           const std::string& aBranchNo, TShopInfo& aShopInfo, std::string& aErro) {
  // Reads the row that soft_copybranchinfo and SetShopInfo maintain.
  const std::string sql = "select * from o2o_t_branch_info where wmid=" + Q(aWMId) + " and platid=" + Q(aPlatId) +
                          " and softId=" + Q(aSoftId) + " and branch_no=" + Q(aBranchNo);
  TDataSet ds;
  std::string err;
  if (!SqlOpen(err, ds, sql)) {
    aErro = "查询门店信息出错：" + err;
    return false;
  }
  if (ds.IsEmpty()) {
    aErro = "门店信息不存在[" + aBranchNo + "]";
    return false;
  }
  ds.First();
  // The converter may set aErro itself.
  return TShopInfoHelper::Get(ds, aShopInfo, aErro);
}

bool TNVO2ODM::SetShopInfo(const std::string& aWMId, const std::string& aPlatId, const std::string& aSoftId,
                           const std::string& aBranchNo, const TShopInfo* aShopInfo, std::string& aErro) {
  if (!aShopInfo) {
    aErro = "门店信息不能为空";
    return false;
  }
  const TShopInfo& s = *aShopInfo;
  std::string ignored;
  // Brings the POS branch's own fields up to date first; the shop row is written either way.
  soft_copybranchinfo(aWMId, aPlatId, aSoftId, aBranchNo, ignored);

  const std::string key = " where wmid=" + Q(aWMId) + " and platid=" + Q(aPlatId) + " and softId=" + Q(aSoftId) +
                          " and branch_no=" + Q(aBranchNo);
  std::string err;
  // A negative count means the query failed. The database text in err is not passed on.
  const int count = SqlCount("select 1 from o2o_t_branch_info where  wmid=" + Q(aWMId) + " and platid=" + Q(aPlatId) +
                                 " and softId=" + Q(aSoftId) + " and branch_no=" + Q(aBranchNo),
                             err);
  if (count < 0) {
    aErro = "查询门店信息失败";
    return false;
  }
  const std::string fee = SqlMoney("#0.00", s.express_fee);
  // The platform's authorisation token is a secret: the log gets the statement without it.
  const std::string hidden = Q("***");
  // The update writes only platform and opening fields. The address fields copied from the POS are
  // left as they are.
  if (count > 0) {
    // Built twice: with the real token for execution and with the mask for logging.
    auto build = [&](const std::string& aAuthCode) {
      return "update o2o_t_branch_info set  branch_name=" + Q(s.branch_name) + ",auth_code=" + aAuthCode +
             ",auth_type=" + Q(s.auth_type) + ",poi_id=" + Q(s.poi_id) + ",poi_name=" + Q(s.poi_name) +
             ",is_open=" + IntToStr(s.is_open) + ",is_online=" + IntToStr(s.is_online) +
             ",open_time=" + Q(s.open_time) + ",express_fee=" + fee + key;
    };
    if (!SqlExecLogged(err, build(Q(s.auth_code)), build(hidden))) {
      aErro = "更新新门店信息失败2！[" + aBranchNo + "]" + err;
      return false;
    }
    return true;
  }
  // A new row gets only these columns. Every other column is left to the table's defaults.
  auto build = [&](const std::string& aAuthCode) {
    return "insert into o2o_t_branch_info(wmid,platid,softId,branch_no,branch_name,auth_code,auth_type,poi_id,"
           "poi_name,is_open,is_online,open_time,express_fee) values(" +
           Q(aWMId) + "," + Q(aPlatId) + "," + Q(aSoftId) + "," + Q(aBranchNo) + "," + Q(s.branch_name) + "," +
           aAuthCode + "," + Q(s.auth_type) + "," + Q(s.poi_id) + "," + Q(s.poi_name) + "," + IntToStr(s.is_open) +
           "," + IntToStr(s.is_online) + "," + Q(s.open_time) + "," + fee + ")";
  };
  if (!SqlExecLogged(err, build(Q(s.auth_code)), build(hidden))) {
    aErro = "插入新门店信息失败！[" + aBranchNo + "]" + err;
    return false;
  }
  return true;
}

// ---- reminder messages ----

bool TNVO2ODM::AddMsgInfo(const TMsgInfo* aMsgInfo, std::string& aErro) {
  // A null message is rejected before any database call.
  if (!aMsgInfo) {
    aErro = "提醒消息不能为空";
    return false;
  }
  const TMsgInfo& m = *aMsgInfo;
  // The reminder time is sent as formatted text. Numeric fields go unquoted.
  const std::string sql = "exec pr_o2o_add_msg_info " + Q(m.wmid) + "," + Q(m.platId) + "," + Q(m.softId) + "," +
                          Q(m.branch_no) + "," + IntToStr(m.msg_type) + "," + Q(m.msg_id) + "," + Q(m.msg_title) + "," +
                          Q(m.msg_info) + "," + IntToStr(m.msg_state) + "," + IntToStr(m.tips_type) + "," +
                          IntToStr(m.tips_flag) + "," + Q(FormatDateTime("yyyy-MM-dd hh:mm:ss", m.tips_time)) + "," +
                          IntToStr(m.tips_times);
  std::string err;
  if (!SqlExec(err, sql)) {
    aErro = "插入提醒消息失败:" + err;
    return false;
  }
  return true;
}

// Stamps modify_date and tips_time with the server clock, not the record's tips_time. Only
// msg_state and tips_count are taken from the record.
bool TNVO2ODM::UpdateMsgInfo(const TMsgInfo* aMsgInfo, std::string& aErro) {
  if (!aMsgInfo) {
    aErro = "提醒消息不能为空";
    return false;
  }
  const TMsgInfo& m = *aMsgInfo;
  // The row is found by the five-part key of wmid, platform, softid, branch and msg_id.
  const std::string sql = "update o2o_t_msg_info set msg_state=" + IntToStr(m.msg_state) +
                          ",modify_date=getDate(), tips_time=getDate(), tips_count=" + IntToStr(m.tips_count) +
                          " where wmid=" + Q(m.wmid) + " and platid=" + Q(m.platId) + " and softid=" + Q(m.softId) +
                          " and branch_no=" + Q(m.branch_no) + " and msg_id=" + Q(m.msg_id);
  return SqlExec(aErro, sql);
}

bool TNVO2ODM::CancelMsgInfo(const std::string& aWMId, const std::string& aPlatId, const std::string& aSoftId,
                             const std::string& aBranchNo, const std::string& aMsgId, std::string& aErro) {
  // Cancelling sets state 3, but only for rows still below state 2, with null counted as 0. Rows
  // already at state 2 or beyond keep their state.
  const std::string sql = "update o2o_t_msg_info set msg_state=3,modify_date=getDate() where wmid=" + Q(aWMId) +
                          " and platid=" + Q(aPlatId) + " and softid=" + Q(aSoftId) + " and branch_no=" + Q(aBranchNo) +
                          " and msg_id=" + Q(aMsgId) + " and isnull(msg_state,0)<2";
  return SqlExec(aErro, sql);
}

int TNVO2ODM::GetMsgInfo(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                         const std::string& aBranchNo, const std::string& aMsgId, TMsgInfo& aMsgInfo,
                         std::string& aErro) {
  // Only rows with tips_type 0 are found. The platform id is an int here and goes unquoted.
  const std::string sql = "select * from o2o_t_msg_info where 1=1  and wmid=" + Q(aWMId) +
                          " and platid=" + IntToStr(aPlatId) + " and softid=" + Q(aSoftId) +
                          " and branch_no=" + Q(aBranchNo) + " and msg_id=" + Q(aMsgId) + " and (tips_type=0)";
  TDataSet ds;
  std::string err;
  if (!SqlOpen(err, ds, sql)) {
    aErro = "查询提醒消息失败" + err;
    return -1;
  }
  // Follows the GetParam convention: -1 on error, 0 when nothing matches, otherwise the row count
  // with the first row converted. The converter's result is ignored.
  if (ds.IsEmpty()) return 0;
  ds.First();
  TMsgInfoHelper::Get(ds, aMsgInfo);
  return ds.RecordCount();
}

bool TNVO2ODM::GetMsgInfoList(const std::string& aWMId, const std::string& aPlatId, const std::string& aSoftId,
                              const std::string& aBranchNo, const std::string& aWhere, TDataSet& aMsgInfoList,
                              std::string& aErro) {
  // Messages not yet reminded and at most 3 hours old, oldest first, of every platform.
  const std::string sql =
      " select a.* from o2o_t_msg_info a where isnull(a.msg_state,0)=0  and datediff(hh,create_date,getdate())<=3 "
      " and a.wmid=" +
      Q(aWMId) + " and a.softid=" + Q(aSoftId) + " and a.branch_no=" + Q(aBranchNo) + AndWhere(aWhere) +
      " order by a.create_date";
  std::string err;
  if (!SqlOpen(err, aMsgInfoList, sql)) {
    aErro = "查询提醒消息失败" + err;
    return false;
  }
  return true;
}

bool TNVO2ODM::GetMsgInfoList(const std::string& aWMId, const std::string& aPlatId, const std::string& aSoftId,
                              const std::string& aBranchNo, const std::string& aWhere, TMsgInfoList& aMsgInfoList,
                              std::string& aErro) {
  TDataSet ds;
  // If the fetch fails, the list is untouched. After a successful fetch, the list is cleared
  // before any conversion.
  if (!GetMsgInfoList(aWMId, aPlatId, aSoftId, aBranchNo, aWhere, ds, aErro)) return false;
  aMsgInfoList.clear();
  if (ds.IsEmpty()) return true;
  if (!TMsgInfoHelper::GetList(ds, aMsgInfoList)) {
    aErro = "查询提醒消息转换失败";
    return false;
  }
  return true;
}

}  // namespace nv
