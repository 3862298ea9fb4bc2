/*
 * Fills empty item barcodes in the store's o2o_t_item_info table from bi_item, read through the
 * SQLite connection the data module returns.
 */
#include "pos/pine_pos_helper.h"

#include "store/nvo2o_dm.h"
#include "store/sql_text.h"

namespace nv {

bool TPinePOSHelper::DBUpgrader(TNVO2ODM& aDM, std::string& aErro) {
  // No barcode column, or no empty barcode: nothing to do.
  if (aDM.SqlCount("select 1 from syscolumns where id=OBJECT_ID(N'o2o_t_item_info') and name='item_barcode'") <= 0)
    return true;
  if (aDM.SqlCount("select 1 from o2o_t_item_info where isnull(item_barcode,'')=''") <= 0) return true;
  TDataSet ds;
  std::string err;
  if (!aDM.FDownSqliteConn() ||
      !aDM.SqlOpen(err, ds, "select item_id,item_barcode from bi_item where ifnull(item_barcode,'')<>''",
                   aDM.FDownSqliteConn())) {
    DMLog("[升级]读取商品条码出错：" + err);
    // A missing or unreadable source is logged and skipped; aErro is never set.
    return true;
  }
  for (ds.First(); !ds.Eof(); ds.Next()) {
    const std::string id = ds.FieldByName("item_id").AsString();
    const std::string barcode = ds.FieldByName("item_barcode").AsString();
    // The empty-barcode condition is repeated so that a barcode already present is not
    // overwritten.
    const std::string sql = "update o2o_t_item_info set item_barcode=" + SqlQuoted(barcode) +
                            " where item_no=" + SqlQuoted(id) + " and isnull(item_barcode,'')=''";
    if (!aDM.SqlExec(err, sql)) DMLog("[升级]更新商品[" + id + "]条码[" + barcode + "]出错：" + err);
  }
  return true;
}

}  // namespace nv
