// The POS link's master data: branches, operators, tills, categories and items of the POS back
// office, and their copies into the shared catalogue (account "0", platform "0"). A pine POS
// product reads its master data file "Down.pos"; any other product calls its product package.
#include <exception>

#include "foundation/nv_lib.h"
#include "foundation/settings.h"
#include "foundation/text.h"
#include "pos/pinepos_sheet.h"
#include "pos/pos_link.h"
#include "records/catalogue_records.h"
#include "store/nvo2o_dm.h"
#include "store/sql_text.h"

namespace nv {

namespace {

// The pine POS picture server the POS's picture paths are relative to ([<SoftVer>] "DBPineposPicUrl").
std::string PinePicBaseUrl(const std::string& aSoftVer) {
  // The setting is read per software version and is only ever used as a prefix for a picture
  // folder.
  std::string url = ReadSettingOrDefault(setting::DBPineposPicUrl, aSoftVer);
  // The trailing slash added here, together with SplitPicPath dropping a folder's leading slashes,
  // joins base and folder with exactly one "/".
  if (!EndsWith(url, "/")) url += "/";
  return url;
}

// A POS picture path split into its folder (with the trailing "/") and its file name; the POS
// writes either separator.
void SplitPicPath(const std::string& aPath, std::string& aFolder, std::string& aName) {
  // Backslashes become "/" first so that rfind finds the last separator of either kind.
  const std::string path = ReplaceAll(aPath, "\\", "/");
  const size_t cut = path.rfind('/');
  // A path with no separator is all name and no folder.
  if (cut == std::string::npos) {
    aFolder.clear();
    aName = path;
  } else {
    aFolder = path.substr(0, cut + 1);
    aName = path.substr(cut + 1);
  }
  while (StartsWith(aFolder, "/")) aFolder.erase(0, 1);  // relative to the server's base address
}

// Shared reader for the three list methods: 0 when the query fails (aErro = aQueryErr + driver
// message), -1 when rows do not convert, 1 on success, including an empty result, which leaves
// aList empty. The pine route passes FDownSqliteConn, the other route nullptr.
template <typename TList, typename THelper>
int ReadList(TNVO2ODM& aDM, const std::string& aSql, TConnection* aConn, TList& aList, const std::string& aQueryErr,
             const std::string& aConvErr, std::string& aErro) {
  TDataSet ds;
  std::string msg;
  if (!aDM.SqlOpen(msg, ds, aSql, aConn)) {
    aErro = aQueryErr + msg;
    return 0;
  }
  // Cleared only after the query succeeded, so a failed query leaves the caller's list as it was.
  aList.clear();
  // The converters report an empty data set as false: only rows that do not convert are a failure.
  if (!ds.IsEmpty() && !THelper::GetList(ds, aList)) {
    aErro = aConvErr;
    return -1;
  }
  return 1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Branches, operators, tills
// ---------------------------------------------------------------------------------------------

int TPosLink::soft_getbranchlist(TNVO2ODM& aDM, const std::string& aSoftId, TSoftbranchList& aList,
                                 std::string& aErro) {
  // Pine route: filters in SQL on the Down.pos tables. The aliases rename the POS columns so that
  // both routes feed the same helper. Only 4-character branch numbers with status "01" are listed.
  if (aDM.IsPinePOS()) {
    const std::string sql =
        "select branch_no,branch_name,branch_man,branch_tel,branch_addr,'' as remark  from bi_branch "
        "where length(branch_no)=4 and branch_status='01' and softid=" +
        TPinePosSheet::IntColumn(aSoftId);
    return ReadList<TSoftbranchList, TSoftbranchHelper>(aDM, sql, aDM.FDownSqliteConn(), aList,
                                                        "获取软件机构列表出错：", "获取软件机构列表时转换出错", aErro);
  }
  // Other products: the server function does the filtering, and no connection is passed.
  const std::string sql = "select * from dbo.fn_o2o_get_soft_branch_list(" + SqlQuoted(aSoftId) + ")";
  return ReadList<TSoftbranchList, TSoftbranchHelper>(aDM, sql, nullptr, aList, "获取软件机构列表出错：",
                                                      "获取软件机构列表时转换出错", aErro);
}

int TPosLink::soft_getoperlist(TNVO2ODM& aDM, const std::string& aSoftId, const std::string& aBranchNo,
                               TSoftOperList& aList, std::string& aErro) {
  if (aDM.IsPinePOS()) {
    // Rows whose branch_no is "*" are listed for every branch, besides the branch's own operators.
    // role_id comes back as group_no, and oper_grant is always empty.
    const std::string sql =
        "select oper_id,oper_pw,oper_name,'' as oper_grant,oper_status,role_id as group_no,branch_no,"
        "oper_memo as remark from sys_oper where softid=" +
        TPinePosSheet::IntColumn(aSoftId) + " and branch_no in ('*'," + SqlQuoted(aBranchNo) + ")" +
        " order by oper_id";
    return ReadList<TSoftOperList, TSoftOperHelper>(aDM, sql, aDM.FDownSqliteConn(), aList, "获取软件操作员列表出错：",
                                                    "获取软件操作员列表时转换出错", aErro);
  }
  const std::string sql =
      "select * from dbo.fn_o2o_get_soft_oper_list(" + SqlQuoted(aSoftId) + "," + SqlQuoted(aBranchNo) + ")";
  return ReadList<TSoftOperList, TSoftOperHelper>(aDM, sql, nullptr, aList, "获取软件操作员列表出错：",
                                                  "获取软件操作员列表时转换出错", aErro);
}

int TPosLink::soft_getposlist(TNVO2ODM& aDM, const std::string& aSoftId, const std::string& aBranchNo,
                              TSoftPosList& aList, std::string& aErro) {
  if (aDM.IsPinePOS()) {
    // Only tills with jh_state "1" are listed; "*" rows are included as for operators, and jh_no,
    // jh_name and jh_terminal become pos_no, pos_name and pos_code.
    const std::string sql =
        "select jh_no as pos_no,jh_name as pos_name,jh_terminal as pos_code,'' as pos_ip,branch_no,'' as remark  "
        "from sys_jh where jh_state='1' and softid=" +
        TPinePosSheet::IntColumn(aSoftId) + " and branch_no in ('*'," + SqlQuoted(aBranchNo) + ")" + " order by jh_no ";
    return ReadList<TSoftPosList, TSoftPosHelper>(aDM, sql, aDM.FDownSqliteConn(), aList, "获取软件终端列表出错：",
                                                  "获取软件终端列表时转换出错", aErro);
  }
  const std::string sql =
      "select * from dbo.fn_o2o_get_soft_pos_list(" + SqlQuoted(aSoftId) + "," + SqlQuoted(aBranchNo) + ")";
  return ReadList<TSoftPosList, TSoftPosHelper>(aDM, sql, nullptr, aList, "获取软件终端列表出错：",
                                                "获取软件终端列表时转换出错", aErro);
}

int TPosLink::soft_getposno(TNVO2ODM& aDM, const std::string& aSoftId, const std::string& aBranchNo,
                            std::string& aPosNo, std::string& aErro) {
  if (aDM.IsPinePOS()) {
    // The POS names the till that takes the branch's takeaway orders in parameter "1004" + branch.
    const TField v = aDM.SqlValue("select sys_value from sys_param where softid=" + TPinePosSheet::IntColumn(aSoftId) +
                                      " and sys_id=" + SqlQuoted("1004" + aBranchNo),
                                  TField(), "", aDM.FDownSqliteConn());
    // An empty or blank value leaves aPosNo as the caller passed it, and the method still returns
    // 1.
    const std::string value = Trim(v.AsString());
    if (!value.empty()) aPosNo = value;
    return 1;
  }
  TDataSet ds;
  std::string msg;
  // The server function also takes this machine's host name into account when choosing the till.
  const std::string sql = "select dbo.fn_o2o_get_soft_pos_no(" + SqlQuoted(aSoftId) + "," + SqlQuoted(aBranchNo) + "," +
                          SqlQuoted(TnvLib::GetHostName()) + ") as pos_no";
  if (!aDM.SqlOpen(msg, ds, sql)) {
    aErro = msg;
    return 0;
  }
  // No row gives an empty till number, unlike the pine route, which keeps the caller's value.
  aPosNo = ds.IsEmpty() ? std::string() : Trim(ds.Cell(0, 0).AsString());
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Categories and items of the POS
// ---------------------------------------------------------------------------------------------

namespace {

// Lists only categories holding at least one item that PineItemSql would list (item_id not 0,
// status "01", flag "00" or "04"), so no empty category is offered.
std::string PineItemClsSql(const std::string& aSoftId) {
  return "select cls_no as cls_no, cls_name as cls_name from bi_cls a where softid=" +
         TPinePosSheet::IntColumn(aSoftId) +
         " and cls_no in (select b.cls_no from bi_item b where b.softid=a.softid and b.item_id<>0 " +
         " and b.item_status='01' and b.item_flag in ('00','04'" + "))" + " order by cls_no";
}

std::string PineItemSql(const std::string& aSoftId, const std::string& aClsNo, const std::string& aItemLike) {
  // A blank unit becomes "份", and sale_prc fills both price columns. Items without a category are
  // left out.
  std::string sql =
      "select item_id as item_no,item_subno,cls_no,item_name,py_code as item_pycode,'' as item_brand,"
      "case when ifnull(unit_no,'')='' then '份' else unit_no end as item_unit,item_size as item_spec,"
      "sale_prc as item_price,sale_prc as item_sale_price,item_barcode from bi_item where softid=" +
      TPinePosSheet::IntColumn(aSoftId) +
      " and item_id<>0 and item_status='01' and item_flag in ('00','04') and ifnull(cls_no,'')<>''";
  // An empty aClsNo or aItemLike drops that filter; with both empty, every listable item comes
  // back, ordered by category, then item_subno.
  if (!aClsNo.empty()) sql += " and cls_no=" + SqlQuoted(aClsNo);
  if (!aItemLike.empty()) {
    // One pattern "%text%" is matched against item_subno, item_barcode, item_name and py_code; any
    // one match keeps the row.
    const std::string like = SqlQuoted("%" + aItemLike + "%");
    sql += " and (item_subno like " + like + " or item_barcode like " + like + " or item_name like " + like +
           " or py_code like " + like + ")";
  }
  return sql + " order by cls_no,item_subno";
}

}  // namespace

bool TPosLink::GetSoftItemClsList(TNVO2ODM& aDM, const std::string& aSoftId, const std::string& aBranchNo,
                                  TDataSet& aItemClsList, std::string& aErro) {
  std::string msg;
  // aBranchNo is used only on the procedure route; the pine query selects by softid alone.
  const bool ok = aDM.IsPinePOS()
                      ? aDM.SqlOpen(msg, aItemClsList, PineItemClsSql(aSoftId), aDM.FDownSqliteConn())
                      : aDM.SqlOpen(msg, aItemClsList,
                                    "exec pr_o2o_soft_getitemcls " + SqlQuoted(aSoftId) + "," + SqlQuoted(aBranchNo));
  if (!ok) aErro = "查询线下商品类别失败" + msg;
  return ok;
}

bool TPosLink::GetSoftItemList(TNVO2ODM& aDM, const std::string& aSoftId, const std::string& aBranchNo,
                               const std::string& aClsNo, const std::string& aItemLike, TDataSet& aItemList,
                               std::string& aErro) {
  std::string msg;
  // The category and search text go to the procedure as given, even when empty.
  const bool ok = aDM.IsPinePOS()
                      ? aDM.SqlOpen(msg, aItemList, PineItemSql(aSoftId, aClsNo, aItemLike), aDM.FDownSqliteConn())
                      : aDM.SqlOpen(msg, aItemList,
                                    "exec pr_o2o_soft_getitem " + SqlQuoted(aSoftId) + "," + SqlQuoted(aBranchNo) +
                                        "," + SqlQuoted(aClsNo) + "," + SqlQuoted(aItemLike));
  if (!ok) aErro = "查询线下商品信息失败" + msg;
  return ok;
}

// ---------------------------------------------------------------------------------------------
// Copies into the shared catalogue
// ---------------------------------------------------------------------------------------------

namespace {

// The copy of one pine POS category. aItemNo names the item whose category is copied (its messages
// then name the item); empty for a category copied on its own.
bool CopyPineItemCls(TNVO2ODM& aDM, const std::string& aSoftId, const std::string& aBranchNo, const std::string& aClsNo,
                     const std::string& aItemNo, std::string& aErro) {
  // When the copy is made for an item, who prefixes each message, so that the failure names the
  // item rather than only the category.
  const std::string who = aItemNo.empty() ? std::string() : "商品“" + aItemNo + "”";
  TDataSet ds;
  std::string msg;
  if (!aDM.SqlOpen(msg, ds,
                   "select cls_no,cls_name from bi_cls where softid=" + TPinePosSheet::IntColumn(aSoftId) +
                       " and cls_no=" + SqlQuoted(aClsNo),
                   aDM.FDownSqliteConn())) {
    aErro = (who.empty() ? "商品类别查询失败：" : who + "类别查询失败：") + msg;
    return false;
  }
  // A category missing from Down.pos stops the copy before anything is written to the catalogue.
  if (ds.IsEmpty()) {
    aErro = who.empty() ? "商品类别不存在" : who + "类别不存在";
    return false;
  }
  const std::string clsName = ds.FieldByName("cls_name").AsString();
  // cls_pno is the first two characters of the category code; for example, "0103" gives "01".
  const std::string clsPno = Utf16Copy(aClsNo, 0, 2);
  // The category table's current change number for this product and branch (0 is the default
  // passed). Categories are stamped with it as it stands, while items take one more.
  const int cursor = aDM.SqlValue("select dbo.fn_o2o_get_trans_maxchange1('0','0'," + SqlQuoted(aSoftId) + "," +
                                      SqlQuoted(aBranchNo) + ",'o2o_t_item_cls','BI') as last_change",
                                  TField(int64_t{0}))
                         .AsInteger();
  // The same key serves the existence check and the update, and its values are repeated in the
  // insert.
  const std::string key = " where wmid='0' and platId='0' and softId=" + SqlQuoted(aSoftId) +
                          " and branch_no=" + SqlQuoted(aBranchNo) + " and cls_no=" + SqlQuoted(aClsNo);
  // One T-SQL batch updates the row when the key exists and inserts it otherwise. Both branches
  // set cls_disp to "1" and cls_sort to 0, so an update also resets these two fields.
  const std::string sql =
      "if exists(select 1 from o2o_t_item_cls" + key + ") update o2o_t_item_cls set cls_Name=" + SqlQuoted(clsName) +
      ",cls_pno=" + SqlQuoted(clsPno) + ",cls_disp='1',cls_sort=0,last_change=" + IntToStr(cursor) +
      ",modify_date=getdate()" + key +
      " else insert into o2o_t_item_cls(wmid,platId,softId,branch_no,cls_no,cls_Name,cls_pno,cls_disp,cls_sort,"
      "last_change,create_date,modify_date) values('0','0'," +
      SqlQuoted(aSoftId) + "," + SqlQuoted(aBranchNo) + "," + SqlQuoted(aClsNo) + "," + SqlQuoted(clsName) + "," +
      SqlQuoted(clsPno) + ",'1',0," + IntToStr(cursor) + ",getdate(),getdate())";
  if (!aDM.SqlExec(msg, sql)) {
    aErro = "更新商品类别失败1！[" + aBranchNo + "]" + msg;
    return false;
  }
  return true;
}

// Copies each picture row of one item in pic_sort order. Rows with a blank pic_path are skipped,
// and an item with no pictures copies nothing and returns true.
bool CopyPineItemPics(TNVO2ODM& aDM, const std::string& aSoftId, const std::string& aBranchNo,
                      const std::string& aItemNo, std::string& aErro) {
  TDataSet ds;
  std::string msg;
  if (!aDM.SqlOpen(msg, ds,
                   "select * from bi_pic where softid=" + TPinePosSheet::IntColumn(aSoftId) +
                       " and item_id=" + TPinePosSheet::IntColumn(aItemNo) + " order by pic_sort",
                   aDM.FDownSqliteConn())) {
    aErro = "商品“" + aItemNo + "”图片查询失败：" + msg;
    return false;
  }
  const std::string base = PinePicBaseUrl(aDM.SoftVer());
  const int cursor = aDM.SqlValue("select dbo.fn_o2o_get_trans_maxchange1('0','0'," + SqlQuoted(aSoftId) + "," +
                                      SqlQuoted(aBranchNo) + ",'o2o_t_item_pic','BI') as last_change",
                                  TField(int64_t{0}))
                         .AsInteger();
  // The catalogue key includes pic_sort, so two Down.pos rows with the same pic_sort land on one
  // catalogue row, and the later one overwrites the earlier.
  for (ds.First(); !ds.Eof(); ds.Next()) {
    const std::string path = Trim(ds.FieldByName("pic_path").AsString());
    if (path.empty()) continue;
    std::string folder, name;
    SplitPicPath(path, folder, name);
    // Example: base "B/" and path "\img\a.jpg" give folder "img/", so pic_path is "B/img/" and
    // pic_name is "a.jpg".
    const std::string picPath = base + folder;
    const std::string sort = IntToStr(ds.FieldByName("pic_sort").AsInteger());
    const std::string key = " where wmid='0' and platId='0' and softId=" + SqlQuoted(aSoftId) +
                            " and branch_no=" + SqlQuoted(aBranchNo) + " and item_no=" + SqlQuoted(aItemNo) +
                            " and pic_sort=" + sort + " and pic_class='I'";
    const std::string sql =
        "if exists(select 1 from o2o_t_item_pic" + key + ") update o2o_t_item_pic set pic_path=" + SqlQuoted(picPath) +
        ",pic_name=" + SqlQuoted(name) + ",last_change=" + IntToStr(cursor) + ",modify_date=getdate()" + key +
        " else insert into o2o_t_item_pic(wmid,platId,softId,branch_no,item_no,pic_class,pic_id,pic_name,pic_path,"
        "pic_uri,pic_sort,last_change,create_date,modify_date) values('0','0'," +
        SqlQuoted(aSoftId) + "," + SqlQuoted(aBranchNo) + "," + SqlQuoted(aItemNo) + ",'I',''," + SqlQuoted(name) +
        "," + SqlQuoted(picPath) + ",''," + sort + "," + IntToStr(cursor) + ",getdate(),getdate())";
    // A failed row stops the loop: rows written before it stay, and later rows are not copied.
    if (!aDM.SqlExec(msg, sql)) {
      aErro = "更新商品图片失败1！[" + aBranchNo + "]" + msg;
      return false;
    }
  }
  return true;
}

}  // namespace

bool TPosLink::soft_copyitemcls(TNVO2ODM& aDM, const std::string& aSoftId, const std::string& aBranchNo,
                                const std::string& aClsNo, std::string& aErro) {
  // An exception from the data layer becomes a false return, with its text in aErro.
  try {
    // Other products copy through the server procedure, which receives the category code without
    // any check.
    if (!aDM.IsPinePOS()) {
      std::string msg;
      if (!aDM.SqlExec(msg, "exec pr_o2o_item_cls_copyinfo '0','0'," + SqlQuoted(aSoftId) + "," + SqlQuoted(aBranchNo) +
                                "," + SqlQuoted(aClsNo))) {
        aErro = "拷贝线下数据到线上失败" + msg;
        return false;
      }
      return true;
    }
    // The pine route needs a category code; a blank one fails before any query runs.
    if (Trim(aClsNo).empty()) {
      aErro = "商品类别编码不能为空";
      return false;
    }
    return CopyPineItemCls(aDM, aSoftId, aBranchNo, aClsNo, "", aErro);
  } catch (const std::exception& e) {
    // Same handling as the category copy: any exception ends the copy with false, and rows already
    // written stay.
    aErro = std::string("拷贝线下数据到线上失败") + e.what();
    return false;
  }
}

bool TPosLink::soft_copyitem(TNVO2ODM& aDM, const std::string& aSoftId, const std::string& aBranchNo,
                             const std::string& aItemNo, std::string& aErro) {
  try {
    std::string msg;
    if (!aDM.IsPinePOS()) {
      if (!aDM.SqlExec(msg, "exec pr_o2o_item_copyinfo '0','0'," + SqlQuoted(aSoftId) + "," + SqlQuoted(aBranchNo) +
                                "," + SqlQuoted(aItemNo))) {
        aErro = "拷贝线下数据到线上失败" + msg;
        return false;
      }
      return true;
    }
    TDataSet item;
    // Reads the whole item row. Columns read through col below are optional, so a Down.pos without
    // one of them still copies.
    if (!aDM.SqlOpen(msg, item,
                     "select * from bi_item where softid=" + TPinePosSheet::IntColumn(aSoftId) +
                         " and item_id=" + TPinePosSheet::IntColumn(aItemNo),
                     aDM.FDownSqliteConn())) {
      aErro = "获取软件商品信息出错：" + msg;
      return false;
    }
    if (item.IsEmpty()) {
      aErro = "获取软件商品信息出错：商品“" + aItemNo + "”不存在";
      return false;
    }
    const std::string clsNo = Trim(item.FieldByName("cls_no").AsString());
    // An item needs a category. That category is copied first, and a failure there stops the item
    // copy with a message naming the item.
    if (clsNo.empty()) {
      aErro = "商品“" + aItemNo + "”类别不能为空";
      return false;
    }
    if (!CopyPineItemCls(aDM, aSoftId, aBranchNo, clsNo, aItemNo, aErro)) return false;

    // col gives an empty text for any column the row lacks.
    auto col = [&item](const char* aName) {
      const TField* f = item.FindField(aName);
      return f ? f->AsString() : std::string();
    };
    std::string unit = Trim(col("unit_no"));
    if (unit.empty()) unit = "份";
    // The price is written as a bare SQL number with two decimals (12.5 gives 12.50).
    const std::string price = FormatFloat("#0.00", item.FieldByName("sale_prc").AsFloat());
    const int cursor = aDM.SqlValue("select dbo.fn_o2o_get_trans_maxchange1('0','0'," + SqlQuoted(aSoftId) + "," +
                                        SqlQuoted(aBranchNo) + ",'o2o_t_item_info','BI') as last_change",
                                    TField(int64_t{0}))
                           .AsInteger();
    // Example: cursor 40 gives change 41. A row already at 45 goes to 46 and a row at 30 goes to
    // 41, the larger of its own value + 1 and change. A new row starts at 41.
    const std::string change = IntToStr(cursor + 1);
    // A new row gets an empty item_plat_no and sku_id; is_maped, is_soldout, box_num and box_price
    // are 0, min_order is 1 and item_sort is 0.
    const std::string key = " where wmid='0' and platId='0' and softId=" + SqlQuoted(aSoftId) +
                            " and branch_no=" + SqlQuoted(aBranchNo) + " and item_no=" + SqlQuoted(aItemNo);
    // A copy always raises the row's change number, even while the upload cursor stands still, so
    // every copy is seen by the next upload.
    const std::string sql =
        "if exists(select 1 from o2o_t_item_info" + key +
        ") update o2o_t_item_info set item_name=" + SqlQuoted(col("item_name")) + ",cls_no=" + SqlQuoted(clsNo) +
        ",item_price=" + price + ",item_sale_price=" + price + ",item_unit=" + SqlQuoted(unit) +
        ",item_barcode=" + SqlQuoted(col("item_barcode")) + ",item_spec=" + SqlQuoted(col("item_size")) +
        ",item_pycode=" + SqlQuoted(col("py_code")) + ",remark=" + SqlQuoted(col("remark")) +
        ",last_change=case when isnull(last_change,0)+1>" + change + " then isnull(last_change,0)+1 else " + change +
        " end,modify_date=getdate()" + key +
        " else insert into o2o_t_item_info(wmid,platId,softId,branch_no,item_no,item_subno,cls_no,item_name,"
        "item_pycode,item_price,item_sale_price,item_unit,item_spec,item_barcode,item_plat_no,sku_id,is_maped,"
        "is_soldout,box_num,box_price,remark,min_order,item_sort,last_change,create_date,modify_date) values('0','0'," +
        SqlQuoted(aSoftId) + "," + SqlQuoted(aBranchNo) + "," + SqlQuoted(aItemNo) + "," +
        SqlQuoted(col("item_subno")) + "," + SqlQuoted(clsNo) + "," + SqlQuoted(col("item_name")) + "," +
        SqlQuoted(col("py_code")) + "," + price + "," + price + "," + SqlQuoted(unit) + "," +
        SqlQuoted(col("item_size")) + "," + SqlQuoted(col("item_barcode")) + ",'','',0,0,0,0," +
        SqlQuoted(col("remark")) + ",1,0," + change + ",getdate(),getdate())";
    // The item row stays written even when the picture copy below fails; the return value then
    // reports the picture error.
    if (!aDM.SqlExec(msg, sql)) {
      aErro = "更新商品信息失败1！[" + aBranchNo + "]" + msg;
      return false;
    }
    return CopyPineItemPics(aDM, aSoftId, aBranchNo, aItemNo, aErro);
  } catch (const std::exception& e) {
    aErro = std::string("拷贝线下数据到线上失败") + e.what();
    return false;
  }
}

}  // namespace nv
