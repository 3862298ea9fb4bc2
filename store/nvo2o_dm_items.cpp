// Catalogue store: items, categories and pictures of the shop, the platforms' dishes and their
// mapping to POS items, and the selection of what the uploaders send. Platform ids are bare
// numbers; every other value is quoted.
#include <filesystem>
#include <set>

#include "foundation/text.h"
#include "store/nvo2o_dm.h"
#include "store/sql_text.h"

namespace nv {

namespace {

// Every text value in this file goes through SqlQuoted. Platform ids are the exception and go
// through P instead.
std::string Q(const std::string& aText) {
  return SqlQuoted(aText);
}

// Turns the platform id into bare digits with no quotes. The SQL therefore compares platid as a
// number, for example platid=2.
std::string P(int aPlatId) {
  return IntToStr(aPlatId);
}

// " where wmid=.. and platid=.. and softid=.. and branch_no=.."
std::string ShopKey(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo) {
  // Starts with a space so it can follow a table name directly. For platform 2 it gives " where
  // wmid=<w> and platid=2 and softid=<s> and branch_no=<b>", with each value quoted except the
  // platform. Every keyed update, delete and count below builds on it.
  return " where wmid=" + Q(aWMId) + " and platid=" + P(aPlatId) + " and softid=" + Q(aSoftId) +
         " and branch_no=" + Q(aBranchNo);
}

// The key of one picture of an item.
std::string PicKey(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                   const std::string& aItemNo, int aPicSort) {
  // A picture is identified by its shop, pic_class 'I', its item number and pic_sort. Delete,
  // modify, get and the two picture setters all go through this key, so a wrong pic_sort reaches
  // no row.
  return ShopKey(aWMId, aPlatId, aSoftId, aBranchNo) + " and pic_class='I' and item_no=" + Q(aItemNo) +
         " and pic_sort=" + IntToStr(aPicSort);
}

// The four shop arguments of a procedure or table function.
std::string ShopArgs(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo) {
  // The order is wmid, platform, softid, branch_no. It must match the parameter order of pr_o2o_*
  // and fn_o2o_*. Only the platform is left unquoted.
  return Q(aWMId) + "," + P(aPlatId) + "," + Q(aSoftId) + "," + Q(aBranchNo);
}

// The folder of a picture file with its trailing separator, and the file name.
void SplitPicFile(const std::string& aPicFile, std::string& aFolder, std::string& aName) {
  // Both separators are searched, so Windows and POSIX paths split the same way. For example
  // "C:\pics\a.jpg" gives the folder "C:\pics\" and the name "a.jpg".
  const auto p = aPicFile.find_last_of("/\\");
  // With no separator the whole text is the name and the folder is empty. pic_path is then stored
  // as an empty string.
  if (p == std::string::npos) {
    aFolder.clear();
    aName = aPicFile;
    return;
  }
  // p + 1 keeps the separator on the folder. A path ending in a separator therefore yields an
  // empty name.
  aFolder = aPicFile.substr(0, p + 1);
  aName = aPicFile.substr(p + 1);
}

// The platform conditions of the upload selection. The selection holds the shop's shared items
// (platform 0) and the platform's own; both are sent (a condition on the platform alone would
// never send the shared menu). Meituan sends only rows with a dish code: its dishes.
std::string TransPlatWhere(int aPlatId) {
  // Here the platform is quoted, unlike in ShopKey. For platform 2 this gives " where platId in
  // ('0','2')". For platform 1 the dish-code condition is appended with "and", so any further
  // condition must also start with "and".
  std::string w = " where platId in ('0'," + Q(P(aPlatId)) + ")";
  // This is the same platform-1 rule that GetItemList applies: rows with an empty item_plat_no are
  // left out.
  if (aPlatId == 1) w += " and item_plat_no<>'' ";
  return w;
}

// This is the table function that GetTransItemsTotal and GetTransItems both read. They page and
// count the same rows. Its fifth argument is passed as '' and aMaxChange goes in last as bare
// digits. The trailing space lets TransPlatWhere follow directly.
std::string TransItemSource(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                            const std::string& aBranchNo, int64_t aMaxChange) {
  return "dbo.fn_o2o_get_trans_item_info(" + ShopArgs(aWMId, aPlatId, aSoftId, aBranchNo) + ",''," +
         IntToStr(aMaxChange) + ") ";
}

// Turns the rows read into records; no rows is an empty list. aWhat names the records in the
// failure text ("<aWhat>转换失败").
template <class THelper, class TList>
bool ToList(TDataSet& aRows, TList& aList, const char* aWhat, std::string& aErro) {
  // A dataset with no rows never reaches GetList and leaves aList untouched. Callers clear their
  // list first, so it stays empty and the call counts as success.
  if (aRows.IsEmpty()) return true;
  // The helper's result decides success. On failure only aErro is written here, with aWhat in
  // front of the suffix.
  if (THelper::GetList(aRows, aList)) return true;
  aErro = std::string(aWhat) + "转换失败";
  return false;
}

}  // namespace

// ---- items ----

int TNVO2ODM::SetItem(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                      const std::string& aItemNo, const TItem* aItem, std::string& aErro) {
  // A null item is rejected before any SQL runs. SetItem returns 1 or -1, never 0.
  if (!aItem) {
    aErro = "商品信息不能为空";
    return -1;
  }
  // The item goes to the procedure as quoted JSON after the item number, and the procedure decides
  // what is written. SqlExec's error text lands in aErro unprefixed.
  const std::string sql = "exec pr_o2o_item_adpter_json " + ShopArgs(aWMId, aPlatId, aSoftId, aBranchNo) + "," +
                          Q(aItemNo) + "," + Q(TItemHelper::GetJSON(*aItem));
  return SqlExec(aErro, sql) ? 1 : -1;
}

int TNVO2ODM::DelItem(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                      const std::string& aItemNo, std::string& aErro) {
  // A number that is blank after trimming is refused. The untrimmed aItemNo is what reaches the
  // procedure.
  if (Trim(aItemNo).empty()) {
    aErro = "商品编号不能为空";
    return -1;
  }
  std::string err;
  // The store error is collected separately and then prefixed with the delete failure text.
  if (!SqlExec(err, "exec pr_o2o_del_item_info " + ShopArgs(aWMId, aPlatId, aSoftId, aBranchNo) + "," + Q(aItemNo))) {
    aErro = "删除线上商品失败：" + err;
    return -1;
  }
  return 1;
}

bool TNVO2ODM::GetItemList(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                           const std::string& aBranchNo, const std::string& aWhere, TDataSet& aItemList,
                           std::string& aErro) {
  // The platform compares as a bare number, and the alias a is what any caller condition in aWhere
  // must use.
  std::string sql = " select a.* from o2o_t_item_info a where a.wmid=" + Q(aWMId) + " and a.platid=" + P(aPlatId) + " ";
  // Platform 1 lists only dishes with a dish code, matching the upload selection in
  // TransPlatWhere.
  if (aPlatId == 1) sql += " and a.item_plat_no<>''";
  sql += " and a.softid=" + Q(aSoftId) + " and a.branch_no=" + Q(aBranchNo);
  // aWhere is appended verbatim after "and" as SQL text. It must be a complete condition over
  // alias a, and it must not carry its own order by.
  if (!Trim(aWhere).empty()) sql += " and " + aWhere;
  // The platform-1 check comes first, so platform 1 sorts by dish code even when IsPinePOS()
  // holds. Otherwise item_subno or item_no decides the order.
  if (aPlatId == 1) {
    sql += " order by a.item_plat_no";
  } else if (IsPinePOS()) {
    sql += " order by a.item_subno";
  } else {
    sql += " order by a.item_no";
  }
  std::string err;
  // The caller's dataset is filled directly. On failure the store error follows the query-failure
  // prefix.
  if (!SqlOpen(err, aItemList, sql)) {
    aErro = "查询商品信息失败" + err;
    return false;
  }
  return true;
}

bool TNVO2ODM::GetItemList(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                           const std::string& aBranchNo, const std::string& aWhere, TItemList& aItemList,
                           std::string& aErro) {
  TDataSet ds;
  // The list is cleared before the query, so a failed query or an empty result both leave it
  // empty.
  aItemList.clear();
  if (!GetItemList(aWMId, aPlatId, aSoftId, aBranchNo, aWhere, ds, aErro)) return false;
  return ToList<TItemHelper>(ds, aItemList, "商品信息", aErro);
}

// Returns -1 on a query or conversion failure and 0 when nothing matches. Otherwise it returns the
// row count: 1 normally, more if item_no repeats for the shop.
int TNVO2ODM::GetItem(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                      const std::string& aItemNo, TItem& aItem, std::string& aErro) {
  TDataSet ds;
  // This reuses GetItemList, so the platform-1 dish-code filter applies too. A platform-1 row with
  // an empty item_plat_no reads as not found (0).
  if (!GetItemList(aWMId, aPlatId, aSoftId, aBranchNo, "a.item_no=" + Q(aItemNo), ds, aErro)) return -1;
  if (ds.IsEmpty()) return 0;
  ds.First();
  // Only the first row is converted into aItem, even when several matched.
  if (!TItemHelper::Get(ds, aItem)) {
    aErro = "商品信息转换失败";
    return -1;
  }
  return ds.RecordCount();
}

// ---- platform dishes and mapping ----

int TNVO2ODM::SetPlatItem(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                          const std::string& aBranchNo, const std::string& aItemPlatNo, const TItem* aItem,
                          std::string& aErro) {
  // This mirrors SetItem, but is keyed by the platform's dish code. The statement is logged
  // through DMLog before it runs, and the store error is prefixed.
  if (!aItem) {
    aErro = "商品信息不能为空";
    return -1;
  }
  const std::string sql = "exec pr_o2o_plat_item_adpter_json " + ShopArgs(aWMId, aPlatId, aSoftId, aBranchNo) + "," +
                          Q(aItemPlatNo) + "," + Q(TItemHelper::GetJSON(*aItem));
  DMLog(sql);
  std::string err;
  if (!SqlExec(err, sql)) {
    aErro = "同步商品出错：" + err;
    return -1;
  }
  return 1;
}

int TNVO2ODM::SetPlatItemUnmap(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                               const std::string& aBranchNo, const std::string& aItemPlatNo, std::string& aErro) {
  // The trimmed code is used both in the condition and as the new item numbers.
  const std::string code = Trim(aItemPlatNo);
  if (code.empty()) {
    aErro = "线上商品编码不能为空";
    return -1;
  }
  // Unmapping points the row back at itself. For dish code "D1" it sets is_maped=0, item_no='D1'
  // and item_subno='D1', so the unmapped dish keeps its own code as item number.
  const std::string sql = "update o2o_t_item_info set is_maped=0,item_no=" + Q(code) + ",item_subno=" + Q(code) +
                          ShopKey(aWMId, aPlatId, aSoftId, aBranchNo) + " and item_plat_no=" + Q(code);
  return SqlExec(aErro, sql) ? 1 : -1;
}

int TNVO2ODM::ClearPlatItemMap(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                               const std::string& aBranchNo, std::string& aErro) {
  // Each row of the shop is reset, and each row copies its own item_plat_no into item_no and
  // item_subno.
  const std::string sql = "update o2o_t_item_info set is_maped=0,item_no=item_plat_no,item_subno=item_plat_no" +
                          ShopKey(aWMId, aPlatId, aSoftId, aBranchNo);
  return SqlExec(aErro, sql) ? 1 : -1;
}

int TNVO2ODM::ClearPlatItem(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                            const std::string& aBranchNo, const std::string& aNotDelSkuIds, std::string& aErro) {
  // Every dish row of the shop is deleted when aNotDelSkuIds is blank.
  std::string sql = "delete from o2o_t_item_info" + ShopKey(aWMId, aPlatId, aSoftId, aBranchNo);
  // Listed sku_ids survive. The list goes through SqlQuotedList, the same helper GetTransItems
  // feeds comma-joined numbers, so each entry ends up quoted inside in(...).
  if (!Trim(aNotDelSkuIds).empty()) sql += " and not (sku_id in (" + SqlQuotedList(aNotDelSkuIds) + "))";
  return SqlExec(aErro, sql) ? 1 : -1;
}

int TNVO2ODM::IsPlatItemMaped(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                              const std::string& aBranchNo, const std::string& aItemNo, std::string& aErro) {
  // Counts mapped rows of the shop that carry this POS item number. A zero count means no dish is
  // mapped to it. The value and error come from SqlCount as is.
  return SqlCount("select 1 from o2o_t_item_info" + ShopKey(aWMId, aPlatId, aSoftId, aBranchNo) +
                      " and is_maped=1 and item_no=" + Q(aItemNo),
                  aErro);
}

int TNVO2ODM::ExistsPlatItemUnmap(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                                  const std::string& aBranchNo, std::string& aErro) {
  // isnull treats a NULL is_maped as unmapped. Only rows with a dish code count, so rows without
  // item_plat_no never show as waiting to be mapped.
  return SqlCount("select 1 from o2o_t_item_info" + ShopKey(aWMId, aPlatId, aSoftId, aBranchNo) +
                      " and isnull(is_maped,0)=0 and item_plat_no<>'' ",
                  aErro);
}

bool TNVO2ODM::GetMapedPlatItem(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                                const std::string& aBranchNo, const std::string& aItemNo, std::string& aPlatItemNo,
                                std::string& aPlatItemName, std::string& aErro) {
  TDataSet ds;
  // Returns false in two cases: on a query failure, with aErro set by SqlOpen, and when no mapped
  // row exists, with aErro left as it was. Callers tell the two apart only by aErro.
  if (!SqlOpen(aErro, ds,
               "select item_plat_no,item_plat_name from o2o_t_item_info" + ShopKey(aWMId, aPlatId, aSoftId, aBranchNo) +
                   " and is_maped=1 and item_no=" + Q(aItemNo)))
    return false;
  if (ds.IsEmpty()) return false;
  ds.First();
  // Fields are read by position: 0 is item_plat_no and 1 is item_plat_name. Reordering the select
  // list swaps the outputs.
  aPlatItemNo = ds.Fields(0).AsString();
  aPlatItemName = ds.Fields(1).AsString();
  return true;
}

// ---- pictures ----

bool TNVO2ODM::ItemPicAdd(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                          const std::string& aBranchNo, const std::string& aItemNo, const std::string& aPicFile,
                          int& aPicSort, std::string& aErro) {
  std::string folder, name;
  // The path is stored split: folder in pic_path (with its trailing separator) and file in
  // pic_name.
  SplitPicFile(aPicFile, folder, name);
  // Insert-select takes the next pic_sort in the same statement. With existing sorts 1 and 3 the
  // new row gets 4; the first picture gets isnull(NULL,0)+1 = 1. The max aggregate yields one row
  // even over no pictures, so exactly one row is inserted. platId is inserted quoted but matched
  // bare. last_change comes from fn_o2o_get_trans_maxchange1 for o2o_t_item_pic with 'BI'.
  const std::string sql =
      "insert into o2o_t_item_pic(wmid,platId,softId,branch_no,item_no,pic_class,pic_name,pic_path,pic_uri,pic_sort,"
      "last_change,create_date,modify_date) select " +
      Q(aWMId) + "," + Q(P(aPlatId)) + "," + Q(aSoftId) + "," + Q(aBranchNo) + "," + Q(aItemNo) + ",'I'," + Q(name) +
      "," + Q(folder) + ",'',isnull(max(pic_sort),0)+1 as pic_sort,dbo.fn_o2o_get_trans_maxchange1(" +
      ShopArgs(aWMId, aPlatId, aSoftId, aBranchNo) + ",'o2o_t_item_pic','BI'),getdate(),getdate()" +
      " from o2o_t_item_pic where platId=" + P(aPlatId) + " and softId=" + Q(aSoftId) +
      " and branch_no=" + Q(aBranchNo) + " and pic_class='I' and item_no=" + Q(aItemNo);
  std::string err;
  if (!SqlExec(err, sql)) {
    aErro = "新增图片失败:" + err;
    return false;
  }
  // The sort just given is read back as the shop's highest pic_sort for the item. SqlValue falls
  // back to 0 as a 64-bit value.
  const TField v =
      SqlValue("select max(pic_sort) as pic_sort from o2o_t_item_pic " + ShopKey(aWMId, aPlatId, aSoftId, aBranchNo) +
                   " and pic_class='I' and item_no=" + Q(aItemNo),
               TField(static_cast<int64_t>(0)));
  aPicSort = v.IsNull() ? 0 : static_cast<int>(v.AsLargeInt());
  // aPicSort is always written. True only when a positive sort came back, so a NULL or zero result
  // reports failure without setting aErro.
  return aPicSort > 0;
}

bool TNVO2ODM::ItemPicDel(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                          const std::string& aBranchNo, const std::string& aItemNo, int aPicSort, std::string& aErro) {
  std::string err;
  // Only the one keyed picture goes. The others keep their pic_sort, so gaps remain and the next
  // add still takes max+1.
  if (!SqlExec(err, "delete from o2o_t_item_pic" + PicKey(aWMId, aPlatId, aSoftId, aBranchNo, aItemNo, aPicSort))) {
    aErro = "删除图片失败:" + err;
    return false;
  }
  return true;
}

bool TNVO2ODM::ItemPicMdf(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                          const std::string& aBranchNo, const std::string& aItemNo, const std::string& aPicFile,
                          int aPicSort, std::string& aErro) {
  std::string folder, name;
  SplitPicFile(aPicFile, folder, name);
  // Besides the new file, the picture takes a fresh last_change from the same function ItemPicAdd
  // uses. SetItemPicFile does not do this.
  const std::string sql = "update o2o_t_item_pic set pic_name=" + Q(name) + ",pic_path=" + Q(folder) +
                          ",last_change=dbo.fn_o2o_get_trans_maxchange1(" +
                          ShopArgs(aWMId, aPlatId, aSoftId, aBranchNo) + ",'o2o_t_item_pic','BI')" +
                          PicKey(aWMId, aPlatId, aSoftId, aBranchNo, aItemNo, aPicSort);
  std::string err;
  if (!SqlExec(err, sql)) {
    aErro = "修改图片失败:" + err;
    return false;
  }
  return true;
}

bool TNVO2ODM::ItemPicGet(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                          const std::string& aBranchNo, const std::string& aItemNo, int aPicSort, TItemPic& aItemPic,
                          std::string& aErro) {
  TDataSet ds;
  std::string err;
  // A query failure sets aErro. A missing picture returns false with aErro untouched.
  if (!SqlOpen(err, ds,
               "select * from o2o_t_item_pic " + PicKey(aWMId, aPlatId, aSoftId, aBranchNo, aItemNo, aPicSort))) {
    aErro = "查询图片失败:" + err;
    return false;
  }
  if (ds.IsEmpty()) return false;
  ds.First();
  // The result is whatever TItemPicHelper::Get reports for the first row.
  return TItemPicHelper::Get(ds, aItemPic);
}

bool TNVO2ODM::SetItemPicId(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                            const std::string& aBranchNo, const std::string& aItemNo, int aPicSort,
                            const std::string& aPicId, int aPicPlatId, std::string& aErro) {
  // aPicPlatId picks the id column: 1 gives pic_id1, 2 gives pic_id2, anything else gives pic_id.
  // It is independent of aPlatId, which only keys the row.
  const char* column = aPicPlatId == 1 ? "pic_id1=" : aPicPlatId == 2 ? "pic_id2=" : "pic_id=";
  std::string err;
  if (!SqlExec(err, "update o2o_t_item_pic set " + std::string(column) + Q(aPicId) +
                        PicKey(aWMId, aPlatId, aSoftId, aBranchNo, aItemNo, aPicSort))) {
    aErro = "更新图片Id失败:" + err;
    return false;
  }
  return true;
}

bool TNVO2ODM::SetItemPicFile(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                              const std::string& aBranchNo, const std::string& aItemNo, int aPicSort,
                              const std::string& aPicPath, const std::string& aPicName, std::string& aErro) {
  std::string err;
  // Path and name are stored as given, with no splitting and no change to last_change.
  if (!SqlExec(err, "update o2o_t_item_pic set pic_path=" + Q(aPicPath) + ",pic_name=" + Q(aPicName) +
                        PicKey(aWMId, aPlatId, aSoftId, aBranchNo, aItemNo, aPicSort))) {
    aErro = "更新图片文件信息失败:" + err;
    return false;
  }
  return true;
}

bool TNVO2ODM::GetItemPicList(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                              const std::string& aBranchNo, const std::string& aWhere, TDataSet& aItemPicList,
                              std::string& aErro) {
  // An explicit column list: pic_id1, pic_id2 and pic_uri are not selected, so records built from
  // this dataset go without them.
  std::string sql =
      " select a.wmid,a.platId,a.softid,a.branch_no,a.item_no,a.pic_class,a.pic_id,a.pic_sort,pic_name,pic_path  "
      ",a.last_change,a.create_date,a.modify_date from o2o_t_item_pic a where a.wmid=" +
      Q(aWMId) + " and a.platid=" + P(aPlatId) + " and a.softid=" + Q(aSoftId) + " and a.branch_no=" + Q(aBranchNo);
  if (!Trim(aWhere).empty()) sql += " and " + aWhere;
  // Sorting by pic_sort returns the pictures in the order they were added.
  sql += " order by a.pic_sort";
  std::string err;
  if (!SqlOpen(err, aItemPicList, sql)) {
    aErro = "查询商品图片失败" + err;
    return false;
  }
  return true;
}

bool TNVO2ODM::GetItemPicList(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                              const std::string& aBranchNo, const std::string& aItemNo, TItemPicList& aItemPicList,
                              std::string& aErro) {
  TDataSet ds;
  aItemPicList.clear();
  // An empty item number (checked untrimmed) lists every item picture of the shop.
  const std::string where = aItemNo.empty() ? std::string() : "a.item_no=" + Q(aItemNo);
  if (!GetItemPicList(aWMId, aPlatId, aSoftId, aBranchNo, where, ds, aErro)) return false;
  return ToList<TItemPicHelper>(ds, aItemPicList, "商品图片", aErro);
}

// ---- categories ----

bool TNVO2ODM::GetItemClsList(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                              const std::string& aBranchNo, const std::string& aWhere, TDataSet& aItemClsList,
                              std::string& aErro) {
  // The condition is built once and appended to both halves of the union. It must therefore use
  // alias a, which both halves define.
  const std::string cond = Trim(aWhere).empty() ? std::string() : " and " + aWhere;
  // The first half keeps shared categories (platform 0) that have no row of the same cls_no on
  // platform 1; the left join plus "b.platid is null" drops them. The second half adds the
  // platform's own categories. For example, shared "01","02" and platform-1 "02" give shared "01"
  // and platform-1 "02" when aPlatId is 1. Union also removes identical rows.
  const std::string sql =
      "select a.platId,a.softid,a.branch_no,a.cls_no,a.cls_name,a.cls_pno,a.cls_disp,a.cls_sort,a.last_change,"
      "a.create_date,a.modify_date from o2o_t_item_cls a left join o2o_t_item_cls b on b.platId=1 and "
      "a.softId=b.softid and a.branch_no=b.branch_no and a.cls_no=b.cls_no where a.wmid=" +
      Q(aWMId) + " and a.platid=0 and a.softid=" + Q(aSoftId) + " and a.branch_no=" + Q(aBranchNo) +
      " and b.platid is null " + cond + " union" +
      " select platId,a.softid,a.branch_no,a.cls_no,a.cls_name,a.cls_pno,a.cls_disp,a.cls_sort,a.last_change,"
      "a.create_date,a.modify_date" +
      " from o2o_t_item_cls a" + " where a.wmid=" + Q(aWMId) + " and a.platid=" + P(aPlatId) +
      " and a.softid=" + Q(aSoftId) + " and a.branch_no=" + Q(aBranchNo) + cond;
  std::string err;
  if (!SqlOpen(err, aItemClsList, sql)) {
    aErro = "查询商品类别失败" + err;
    return false;
  }
  return true;
}

bool TNVO2ODM::GetItemClsList(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                              const std::string& aBranchNo, const std::string& aWhere, TItemClsList& aItemClsList,
                              std::string& aErro) {
  TDataSet ds;
  // The list is cleared first, so a failed query leaves it empty.
  aItemClsList.clear();
  if (!GetItemClsList(aWMId, aPlatId, aSoftId, aBranchNo, aWhere, ds, aErro)) return false;
  return ToList<TItemClsHelper>(ds, aItemClsList, "商品类别", aErro);
}

// ---- upload selection ----

int TNVO2ODM::GetTransItemsTotal(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                                 const std::string& aBranchNo, int64_t aMaxChange, std::string& aErro) {
  // Counts over the same source and platform condition GetTransItems pages through, so the total
  // and the pages agree.
  const std::string sql = "select count(*) as DataCount from " +
                          TransItemSource(aWMId, aPlatId, aSoftId, aBranchNo, aMaxChange) + TransPlatWhere(aPlatId);
  TDataSet ds;
  std::string err;
  if (!SqlOpen(err, ds, sql)) {
    aErro = "查询待上传商品总量失败：" + err;
    // A failed query returns 0 like an empty selection. Only a set aErro tells them apart.
    return 0;
  }
  if (ds.IsEmpty()) return 0;
  ds.First();
  // The count is narrowed from 64 bits to int.
  return static_cast<int>(ds.Fields(0).AsLargeInt());
}

bool TNVO2ODM::GetTransItems(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                             const std::string& aBranchNo, int64_t aMaxChange, int aPageIndex, int aPageSize,
                             TItemList& aItemList, TItemClsList& aItemClsList, TItemPicList& aItemPicList,
                             std::string& aErro) {
  // All three outputs are cleared first, so every early return leaves them empty or partly filled.
  aItemList.clear();
  aItemClsList.clear();
  aItemPicList.clear();
  const std::string source = TransItemSource(aWMId, aPlatId, aSoftId, aBranchNo, aMaxChange);
  const std::string where = TransPlatWhere(aPlatId);
  std::string sql;
  // Pages are 0-based. With size 50 and index 2, the query skips the first 100 item numbers in
  // item_no order and takes the next 50, rows 101 to 150. The product is computed in 64 bits so a
  // large index times size cannot overflow int.
  if (aPageSize > 0) {
    // Page n leaves out the item numbers of the pages before it (in item number order).
    sql = "select top " + IntToStr(aPageSize) + " * from " + source + where;
    if (aPageIndex > 0)
      sql += " and item_no not in (select top " + IntToStr(static_cast<int64_t>(aPageIndex) * aPageSize) +
             " item_no from " + source + where + " order by item_no)";
    sql += " order by item_no";
  } else {
    // A size of 0 or less returns the whole selection unordered and ignores aPageIndex.
    sql = "select  * from " + source + where;
  }
  TDataSet items;
  std::string err;
  if (!SqlOpen(err, items, sql)) {
    aErro = "查询待上传商品失败" + err;
    return false;
  }
  // Nothing to upload is still success. aErro carries the notice and the lists stay empty.
  if (items.IsEmpty()) {
    aErro = "无待上传商品信息";
    return true;
  }
  if (!ToList<TItemHelper>(items, aItemList, "商品信息", aErro)) return false;
  // Item numbers are joined in list order. Categories are joined once each; the set drops repeats,
  // and an empty cls_no is kept once like any other.
  std::string itemNos, clsNos;
  std::set<std::string> seenCls;
  for (const auto& item : aItemList) {
    if (!itemNos.empty()) itemNos += ",";
    itemNos += item->item_no;
    if (seenCls.insert(item->cls_no).second) {
      if (!clsNos.empty()) clsNos += ",";
      clsNos += item->cls_no;
    }
  }
  const std::string shop = ShopArgs(aWMId, aPlatId, aSoftId, aBranchNo);
  TDataSet cls;
  if (!SqlOpen(err, cls,
               "select * from dbo.fn_o2o_get_trans_item_cls(" + shop + "," + Q(SqlQuotedList(clsNos)) + ",0)")) {
    aErro = "查询待上传分类失败" + err;
    return false;
  }
  // An empty category result is success with an empty list. Pictures are still read.
  if (!ToList<TItemClsHelper>(cls, aItemClsList, "商品分类", aErro)) return false;
  TDataSet pics;
  // Pictures are fetched only for the items of this page, by their joined numbers.
  if (!SqlOpen(err, pics,
               "select * from dbo.fn_o2o_get_trans_item_pic(" + shop + "," + Q(SqlQuotedList(itemNos)) + ",0)")) {
    aErro = "查询待上传商品图片失败" + err;
    return false;
  }
  return ToList<TItemPicHelper>(pics, aItemPicList, "商品图片", aErro);
}

bool TNVO2ODM::GetTransPics(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                            const std::string& aBranchNo, TItemPicList& aItemPicList, int64_t aMaxChange,
                            std::string& aErro) {
  aItemPicList.clear();
  TDataSet pics;
  std::string err;
  // Unlike GetTransItems, the item list is '' and aMaxChange is passed. This selects pictures by
  // change rather than by item.
  if (!SqlOpen(err, pics,
               "select * from dbo.fn_o2o_get_trans_item_pic(" + ShopArgs(aWMId, aPlatId, aSoftId, aBranchNo) + ",''," +
                   IntToStr(aMaxChange) + ")")) {
    aErro = "查询待上传商品图片失败" + err;
    return false;
  }
  return ToList<TItemPicHelper>(pics, aItemPicList, "商品图片", aErro);
}

}  // namespace nv
