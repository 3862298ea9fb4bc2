/*
 * Converts catalogue and setup records (shops, items, categories, pictures, messages, parameters,
 * printers, print models and POS master data) between dataset rows, JSON text and the platform's
 * JSON lists. Each record type has one static field table that names its columns and their kind;
 * row reading through ReadRowSafe and JSON writing through GetJSON both follow that table, so a
 * column added there is read and written alike. The converters from platform JSON map the
 * platform's field names by hand instead. Every helper's GetList passes its own Get to GetListOf,
 * which reads the dataset through GetListKeepLast.
 */
#include "records/catalogue_records.h"

#include "foundation/text.h"
#include "records/record_fields.h"

namespace nv {

using namespace detail;

namespace {

using H = TObjHelper;

// TShopInfoHelper::Get reads by this table and needs every column listed here to exist in the
// dataset.
const TFieldTable<TShopInfo>& ShopInfoFields() {
  using T = TShopInfo;
  // The table is built once, on the first call; C++ makes that first initialisation thread-safe,
  // and every later call returns the same table.
  static const TFieldTable<T> table{
      Text("wmid", &T::wmid),
      Text("platId", &T::platId),
      Text("softId", &T::softId),
      Text("branch_no", &T::branch_no),
      Text("branch_name", &T::branch_name),
      Text("branch_man", &T::branch_man),
      Text("branch_address", &T::branch_address),
      Text("branch_zip", &T::branch_zip),
      Text("branch_email", &T::branch_email),
      Text("branch_tel", &T::branch_tel),
      Text("branch_fax", &T::branch_fax),
      Text("remark", &T::remark),
      Text("poi_id", &T::poi_id),
      Text("poi_name", &T::poi_name),
      Text("auth_type", &T::auth_type),
      Text("auth_code", &T::auth_code),
      Int("is_open", &T::is_open),
      Int("is_online", &T::is_online),
      Text("open_time", &T::open_time),
      Real("express_fee", &T::express_fee),
      Int("last_change", &T::last_change),
      Date("create_date", &T::create_date),
      Date("modify_date", &T::modify_date),
  };
  return table;
}

// In the order the store's item procedure reads them; prices as money with two decimals.
const TFieldTable<TItem>& ItemFields() {
  using T = TItem;
  // The same table serves both row reading (Get) and JSON text (GetJSON).
  static const TFieldTable<T> table{
      Text("wmid", &T::wmid),
      Text("platId", &T::platId),
      Text("softId", &T::softId),
      Text("branch_no", &T::branch_no),
      Text("item_no", &T::item_no),
      Text("item_subno", &T::item_subno),
      Text("cls_no", &T::cls_no),
      Text("item_name", &T::item_name),
      Text("item_pycode", &T::item_pycode),
      Money("item_price", &T::item_price),
      Money("item_sale_price", &T::item_sale_price),
      Text("item_unit", &T::item_unit),
      Text("item_spec", &T::item_spec),
      Text("item_barcode", &T::item_barcode),
      Text("item_plat_no", &T::item_plat_no),
      Text("item_plat_name", &T::item_plat_name),
      Text("sku_id", &T::sku_id),
      Int("is_maped", &T::is_maped),
      Int("is_soldout", &T::is_soldout),
      Int("box_num", &T::box_num),
      Money("box_price", &T::box_price),
      Text("remark", &T::remark),
      Int("min_order", &T::min_order),
      Int("item_sort", &T::item_sort),
      Int("last_change", &T::last_change),
      DateAlways("create_date", &T::create_date),
      DateAlways("modify_date", &T::modify_date),
  };
  return table;
}

// The change number and the dates of a category stay with the record, not the row.
const TFieldTable<TItemCls>& ItemClsRowFields() {
  using T = TItemCls;
  // The category table is used only to read rows; no category JSON is written here.
  static const TFieldTable<T> table{
      Text("wmid", &T::wmid),           Text("platId", &T::platId),     Text("softId", &T::softId),
      Text("branch_no", &T::branch_no), Text("cls_no", &T::cls_no),     Text("cls_Name", &T::cls_Name),
      Text("cls_pno", &T::cls_pno),     Text("cls_disp", &T::cls_disp), Int("cls_sort", &T::cls_sort),
  };
  return table;
}

// The picture class is not taken from rows.
const TFieldTable<TItemPic>& ItemPicRowFields() {
  using T = TItemPic;
  // The picture table is used only to read rows.
  static const TFieldTable<T> table{
      Text("wmid", &T::wmid),
      Text("platId", &T::platId),
      Text("softId", &T::softId),
      Text("branch_no", &T::branch_no),
      Text("item_no", &T::item_no),
      Text("pic_id", &T::pic_id),
      Text("pic_id1", &T::pic_id1),
      Text("pic_id2", &T::pic_id2),
      Text("pic_name", &T::pic_name),
      Text("pic_path", &T::pic_path),
      Text("pic_uri", &T::pic_uri),
      Int("pic_sort", &T::pic_sort),
      Int("last_change", &T::last_change),
      Date("create_date", &T::create_date),
      Date("modify_date", &T::modify_date),
  };
  return table;
}

// The message id is the store's row number and is neither written nor read.
const TFieldTable<TMsgInfo>& MsgInfoFields() {
  using T = TMsgInfo;
  static const TFieldTable<T> table{
      Text("wmid", &T::wmid),
      Text("platId", &T::platId),
      Text("softId", &T::softId),
      Text("branch_no", &T::branch_no),
      Int("msg_type", &T::msg_type),
      Text("msg_id", &T::msg_id),
      Text("msg_title", &T::msg_title),
      Text("msg_info", &T::msg_info),
      Int("msg_state", &T::msg_state),
      Int("tips_type", &T::tips_type),
      Int("tips_flag", &T::tips_flag),
      Date("tips_time", &T::tips_time),
      Int("tips_times", &T::tips_times),
      Int("tips_count", &T::tips_count),
      Date("create_date", &T::create_date),
      Date("modify_date", &T::modify_date),
  };
  return table;
}

const TFieldTable<TParam>& ParamFields() {
  using T = TParam;
  // Here last_change and the two dates are Text columns, unlike the Int and Date kinds the shop
  // and item tables use for the same names.
  static const TFieldTable<T> table{
      Text("softVer", &T::softVer),         Text("wmid", &T::wmid),
      Text("platId", &T::platId),           Text("softId", &T::softId),
      Text("branch_no", &T::branch_no),     Text("var_no", &T::var_no),
      Text("var_group", &T::var_group),     Int("var_style", &T::var_style),
      Text("var_name", &T::var_name),       Text("var_desc", &T::var_desc),
      Text("var_memo", &T::var_memo),       Text("can_modify", &T::can_modify),
      Text("can_display", &T::can_display), Text("var_param1", &T::var_param1),
      Text("var_param2", &T::var_param2),   Text("var_param3", &T::var_param3),
      Text("var_param4", &T::var_param4),   Text("var_param5", &T::var_param5),
      Text("var_param6", &T::var_param6),   Text("last_change", &T::last_change),
      Text("create_date", &T::create_date), Text("modify_date", &T::modify_date),
  };
  return table;
}

const TFieldTable<TNVPrinter>& NVPrinterFields() {
  using T = TNVPrinter;
  // The is_ switches are Text columns, while the printer size and the copy counts are Int.
  static const TFieldTable<T> table{
      Text("softVer", &T::softVer),
      Text("wmid", &T::wmid),
      Text("platId", &T::platId),
      Text("softId", &T::softId),
      Text("branch_no", &T::branch_no),
      Text("pos_no", &T::pos_no),
      Text("printer", &T::printer),
      Text("printer_port", &T::printer_port),
      Text("printer_type", &T::printer_type),
      Int("printer_size", &T::printer_size),
      Text("is_print", &T::is_print),
      Text("is_confirm", &T::is_confirm),
      Text("is_express", &T::is_express),
      Text("is_refund", &T::is_refund),
      Text("is_style1", &T::is_style1),
      Text("style1_model", &T::style1_model),
      Int("style1_copys", &T::style1_copys),
      Text("is_style2", &T::is_style2),
      Text("style2_model", &T::style2_model),
      Int("style2_copys", &T::style2_copys),
      Text("is_style3", &T::is_style3),
      Text("style3_model", &T::style3_model),
      Int("style3_copys", &T::style3_copys),
      Text("is_style4", &T::is_style4),
      Text("style4_model", &T::style4_model),
      Int("style4_copys", &T::style4_copys),
      Text("is_style5", &T::is_style5),
      Text("style5_model", &T::style5_model),
      Int("style5_copys", &T::style5_copys),
      Text("last_change", &T::last_change),
      Text("create_date", &T::create_date),
      Text("modify_date", &T::modify_date),
  };
  return table;
}

const TFieldTable<TNVPrintModel>& NVPrintModelFields() {
  using T = TNVPrintModel;
  static const TFieldTable<T> table{
      Text("softId", &T::softId),           Int("model_style", &T::model_style),  Text("model_id", &T::model_id),
      Text("model_name", &T::model_name),   Text("model_file", &T::model_file),   Text("share_flag", &T::share_flag),
      Text("branch_no", &T::branch_no),     Text("oper_id", &T::oper_id),         Int("last_change", &T::last_change),
      Date("create_date", &T::create_date), Date("modify_date", &T::modify_date),
  };
  return table;
}

const TFieldTable<TSoftbranch>& SoftbranchFields() {
  using T = TSoftbranch;
  // The POS master-data tables have no account, platform or product columns.
  static const TFieldTable<T> table{
      Text("branch_no", &T::branch_no),   Text("branch_name", &T::branch_name), Text("branch_man", &T::branch_man),
      Text("branch_tel", &T::branch_tel), Text("branch_addr", &T::branch_addr), Text("remark", &T::remark),
  };
  return table;
}

const TFieldTable<TSoftOper>& SoftOperFields() {
  using T = TSoftOper;
  static const TFieldTable<T> table{
      Text("oper_id", &T::oper_id),       Text("oper_pw", &T::oper_pw),         Text("oper_name", &T::oper_name),
      Text("oper_grant", &T::oper_grant), Text("oper_status", &T::oper_status), Text("group_no", &T::group_no),
      Text("branch_no", &T::branch_no),   Text("remark", &T::remark),
  };
  return table;
}

const TFieldTable<TSoftPos>& SoftPosFields() {
  using T = TSoftPos;
  static const TFieldTable<T> table{
      Text("pos_no", &T::pos_no), Text("pos_name", &T::pos_name),   Text("pos_code", &T::pos_code),
      Text("pos_ip", &T::pos_ip), Text("branch_no", &T::branch_no), Text("remark", &T::remark),
  };
  return table;
}

template <class T, class TGet>
bool GetListOf(TDataSet& aDataSet, std::vector<std::unique_ptr<T>>& aList, TGet aGet) {
  // Every helper list passes false as the last argument of GetListKeepLast.
  return GetListKeepLast(aDataSet, aList, aGet, false);
}

template <class T, class TRead>
bool ConvertArray(const TJSONValue* aArray, std::vector<std::unique_ptr<T>>& aList, TRead aRead) {
  // The list is emptied first, so a failed conversion never keeps records from an earlier call.
  aList.clear();
  // A missing value or a value that is not an array gives false and an empty list.
  if (!aArray || !aArray->is_array()) return false;
  try {
    aList.reserve(aArray->size());
    for (const auto& element : *aArray) {
      // A non-object element stops the conversion with false and keeps the records converted
      // before it: [{...}, {...}, 5] leaves two records.
      if (!element.is_object()) return false;
      auto rec = std::make_unique<T>();
      aRead(element, *rec);
      aList.push_back(std::move(rec));
    }
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

// --- TShopInfoHelper ---

bool TShopInfoHelper::JSONToShopList(int aPlatId, const TJSONValue& aArray, TShopInfoList& aList) {
  // The reference form forwards to the pointer form, so a value that is not an array also gives
  // false here.
  return JSONToShopList(aPlatId, &aArray, aList);
}

bool TShopInfoHelper::JSONToShopList(int aPlatId, const TJSONValue* aArray, TShopInfoList& aList) {
  // Every shop gets the platform id passed by the caller as text (2 becomes "2"), not a value
  // taken from the JSON.
  const std::string platId = IntToStr(aPlatId);
  return ConvertArray(aArray, aList, [&platId](const TJSONValue& o, TShopInfo& s) {
    s.wmid = H::GetStr(o, "wmid");
    s.platId = platId;
    s.softId = H::GetStr(o, "softId");
    s.branch_no = H::GetStr(o, "branch_no");
    // The platform's names differ from the columns: ePoiName fills branch_name, and appAuthToken
    // fills auth_code.
    s.branch_name = H::GetStr(o, "ePoiName");
    s.auth_code = H::GetStr(o, "appAuthToken");
    // auth_type lists the flags that equal "1", separated by commas: both set gives
    // "buy_and_shine=1,take_away=1", only take_away gives "take_away=1", and neither gives an
    // empty string.
    s.auth_type.clear();
    if (H::GetStr(o, "buy_and_shine") == "1") s.auth_type = "buy_and_shine=1";
    if (H::GetStr(o, "take_away") == "1") {
      if (!s.auth_type.empty()) s.auth_type += ",";
      s.auth_type += "take_away=1";
    }
    s.poi_id = H::GetStr(o, "poiId");
    s.poi_name = H::GetStr(o, "poiName");
    // Missing open and online flags read as 0.
    s.is_open = H::GetInt(o, "isOpen", 0);
    s.is_online = H::GetInt(o, "isOnline", 0);
    s.open_time = H::GetStr(o, "openTime");
    // The column holds decimals: a fee of 3.5 is 3.5 (not "not given").
    s.express_fee = H::GetFloat(o, "shippingFee", 0);
  });
}

bool TShopInfoHelper::Get(const TDataSet& aDataSet, TShopInfo& aShop, std::string& aErro) {
  // Columns are assigned in table order, and the dataset must have every one of them, even when
  // there is no current row.
  try {
    const TField nullField;
    for (const auto& d : ShopInfoFields().Defs()) {
      const int i = aDataSet.FindFieldIndex(d.name);
      // A missing column stops the read and names that column; the columns before it have already
      // been assigned to aShop.
      if (i < 0) {
        aErro = std::string("字段“") + d.name + "”不存在";
        return false;
      }
      // Without a current row every column reads as null.
      TFieldTable<TShopInfo>::Assign(d, aDataSet.Eof() ? nullField : aDataSet.Fields(i), aShop);
    }
    return true;
  } catch (const std::exception& e) {
    aErro = e.what();
    return false;
  } catch (...) {
    aErro = "读取门店信息出错";
    return false;
  }
}

bool TShopInfoHelper::Get(const TDataSet& aDataSet, TShopInfo& aShop) {
  // The message is dropped; GetList uses this form.
  std::string erro;
  return Get(aDataSet, aShop, erro);
}

bool TShopInfoHelper::GetList(TDataSet& aDataSet, TShopInfoList& aList) {
  return GetListOf(aDataSet, aList, [](const TDataSet& d, TShopInfo& r) { return Get(d, r); });
}

// --- TItemHelper ---

bool TItemHelper::JSONToItemList(int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                                 const TJSONValue& aArray, TItemList& aList) {
  return JSONToItemList(aPlatId, aSoftId, aBranchNo, &aArray, aList);
}

bool TItemHelper::JSONToItemList(int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                                 const TJSONValue* aArray, TItemList& aList) {
  const std::string platId = IntToStr(aPlatId);
  // Now is taken once, so every item of one call gets the same create and modify dates.
  const TDateTime now = Now();
  return ConvertArray(aArray, aList, [&](const TJSONValue& o, TItem& it) {
    it.wmid.assign(1, '0');  // the shared catalogue account
    it.platId = platId;
    it.softId = aSoftId;
    it.branch_no = aBranchNo;
    it.item_plat_no = H::GetStr(o, "dishId");
    it.item_plat_name = H::GetStr(o, "dishName");
    // The platform dish id serves as the item number. The sub-number falls back to it when
    // eDishCode is empty: a dish with id "123" and no eDishCode gets "123" for both.
    it.item_no = it.item_plat_no;
    it.item_subno = H::GetStr(o, "eDishCode");
    if (it.item_subno.empty()) it.item_subno = it.item_plat_no;
    it.sku_id.clear();
    it.item_sale_price = 0;
    const TJSONValue* skus = H::Find(o, "waiMaiDishSkuBases");
    // Only the first SKU is read. Without SKUs, or with an empty array, sku_id stays empty and the
    // sale price stays 0.
    if (skus && skus->is_array() && !skus->empty()) {
      const TJSONValue& first = skus->front();
      it.sku_id = H::GetStr(first, "dishSkuId");
      it.item_sale_price = H::GetFloat(first, "price", 0.0);
    }
    // Fields the platform list does not give are reset. item_name stays empty, while
    // item_plat_name holds the dish name.
    it.item_name.clear();
    it.item_price = 0;
    it.is_soldout = 0;
    it.box_num = 0;
    it.box_price = 0;
    it.min_order = 0;
    it.item_sort = 0;
    it.is_maped = 0;
    it.last_change = 0;
    it.create_date = now;
    it.modify_date = now;
  });
}

std::string TItemHelper::GetJSON(const TItem& aItem) {
  // The JSON text is written with every column of ItemFields.
  return ItemFields().GetJSON(aItem);
}

bool TItemHelper::Get(const TDataSet& aDataSet, TItem& aItem) {
  // A row with an empty item_no counts as a failed read, even when every column was read.
  return ReadRowSafe(ItemFields(), aDataSet, aItem) && !aItem.item_no.empty();
}

bool TItemHelper::GetList(TDataSet& aDataSet, TItemList& aList) {
  return GetListOf(aDataSet, aList, [](const TDataSet& d, TItem& r) { return Get(d, r); });
}

// --- TItemClsHelper ---

bool TItemClsHelper::Get(const TDataSet& aDataSet, TItemCls& aCls) {
  // Categories have no such check, so a row with an empty cls_no is accepted.
  return ReadRowSafe(ItemClsRowFields(), aDataSet, aCls);
}

bool TItemClsHelper::GetList(TDataSet& aDataSet, TItemClsList& aList) {
  return GetListOf(aDataSet, aList, [](const TDataSet& d, TItemCls& r) { return Get(d, r); });
}

// --- TItemPicHelper ---

bool TItemPicHelper::Get(const TDataSet& aDataSet, TItemPic& aPic) {
  // As with items, a picture row without an item number counts as a failed read.
  return ReadRowSafe(ItemPicRowFields(), aDataSet, aPic) && !aPic.item_no.empty();
}

bool TItemPicHelper::GetList(TDataSet& aDataSet, TItemPicList& aList) {
  return GetListOf(aDataSet, aList, [](const TDataSet& d, TItemPic& r) { return Get(d, r); });
}

// --- TMsgInfoHelper ---

std::string TMsgInfoHelper::GetJSON(const TMsgInfo& aMsg) {
  // Message JSON is written from MsgInfoFields, the same table used to read message rows.
  return MsgInfoFields().GetJSON(aMsg);
}

bool TMsgInfoHelper::Get(const TDataSet& aDataSet, TMsgInfo& aMsg) {
  return ReadRowSafe(MsgInfoFields(), aDataSet, aMsg);
}

bool TMsgInfoHelper::GetList(TDataSet& aDataSet, TMsgInfoList& aList) {
  return GetListOf(aDataSet, aList, [](const TDataSet& d, TMsgInfo& r) { return Get(d, r); });
}

// --- TParamHelper ---

std::string TParamHelper::GetJSON(const TParam& aParam) {
  // The three text dates and last_change go into the JSON exactly as the parameter table declares
  // them.
  return ParamFields().GetJSON(aParam);
}

bool TParamHelper::Get(const TDataSet& aDataSet, TParam& aParam) {
  return ReadRowSafe(ParamFields(), aDataSet, aParam);
}

bool TParamHelper::GetList(TDataSet& aDataSet, TParamList& aList) {
  return GetListOf(aDataSet, aList, [](const TDataSet& d, TParam& r) { return Get(d, r); });
}

// --- TNVPrinterHelper ---

std::string TNVPrinterHelper::GetJSON(const TNVPrinter& aPrinter) {
  return NVPrinterFields().GetJSON(aPrinter);
}

bool TNVPrinterHelper::Get(const TDataSet& aDataSet, TNVPrinter& aPrinter) {
  // The printer row is read by NVPrinterFields; its copy counts are read as integers there.
  return ReadRowSafe(NVPrinterFields(), aDataSet, aPrinter);
}

bool TNVPrinterHelper::GetList(TDataSet& aDataSet, TNVPrinterList& aList) {
  return GetListOf(aDataSet, aList, [](const TDataSet& d, TNVPrinter& r) { return Get(d, r); });
}

// --- TNVPrintModelHelper ---

std::string TNVPrintModelHelper::GetJSON(const TNVPrintModel& aModel) {
  return NVPrintModelFields().GetJSON(aModel);
}

bool TNVPrintModelHelper::Get(const TDataSet& aDataSet, TNVPrintModel& aModel) {
  return ReadRowSafe(NVPrintModelFields(), aDataSet, aModel);
}

bool TNVPrintModelHelper::GetList(TDataSet& aDataSet, TNVPrintModelList& aList) {
  return GetListOf(aDataSet, aList, [](const TDataSet& d, TNVPrintModel& r) { return Get(d, r); });
}

// --- POS master data ---

bool TSoftbranchHelper::Get(const TDataSet& aDataSet, TSoftbranch& aBranch) {
  // The POS master-data helpers only read rows; no JSON is produced for them here.
  return ReadRowSafe(SoftbranchFields(), aDataSet, aBranch);
}

bool TSoftbranchHelper::GetList(TDataSet& aDataSet, TSoftbranchList& aList) {
  return GetListOf(aDataSet, aList, [](const TDataSet& d, TSoftbranch& r) { return Get(d, r); });
}

bool TSoftOperHelper::Get(const TDataSet& aDataSet, TSoftOper& aOper) {
  return ReadRowSafe(SoftOperFields(), aDataSet, aOper);
}

bool TSoftOperHelper::GetList(TDataSet& aDataSet, TSoftOperList& aList) {
  return GetListOf(aDataSet, aList, [](const TDataSet& d, TSoftOper& r) { return Get(d, r); });
}

bool TSoftPosHelper::Get(const TDataSet& aDataSet, TSoftPos& aPos) {
  // A POS row is read with ReadRowSafe only, with no required key column, so a row with an empty
  // pos_no is accepted.
  return ReadRowSafe(SoftPosFields(), aDataSet, aPos);
}

bool TSoftPosHelper::GetList(TDataSet& aDataSet, TSoftPosList& aList) {
  return GetListOf(aDataSet, aList, [](const TDataSet& d, TSoftPos& r) { return Get(d, r); });
}

}  // namespace nv
