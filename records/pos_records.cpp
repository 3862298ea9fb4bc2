/*
 * Converts the POS sales sheet records (master, lines, payments) and the kitchen-print request
 * between store rows and flat JSON. Each record type is bound to one field table, built on first
 * use and shared by all calls after that. Get reads the current row through ReadRowSafe. GetList
 * walks the data set from its first row through AppendAll. GetJSON and GetListJSON write the
 * fields in table order. The kitchen-print request has only a JSON writer.
 */
#include "records/pos_records.h"

#include "records/obj_helper.h"
#include "records/record_fields.h"

namespace nv {

using namespace detail;

namespace {

// The entry order is the order of the JSON members, so reordering entries changes the output.
// Columns are matched to names with letter case ignored.
const TFieldTable<TMaster>& MasterFields() {
  using T = TMaster;
  static const TFieldTable<T> table{
      Text("softid", &T::softid),       Text("sheet_no", &T::sheet_no),   Text("sheet_type", &T::sheet_type),
      Text("branch_no", &T::branch_no), Date("oper_date", &T::oper_date), Text("oper_txt", &T::oper_txt),
      Text("deal_no", &T::deal_no),     Text("oper_id", &T::oper_id),     Text("jh_no", &T::jh_no),
      Text("vip_no", &T::vip_no),       Real("org_amt", &T::org_amt),     Real("real_amt", &T::real_amt),
      Real("pay_amt", &T::pay_amt),     Real("ml_amt", &T::ml_amt),       Text("ret_flag", &T::ret_flag),
      Text("appr_flag", &T::appr_flag), Text("pos_memo", &T::pos_memo),   Text("org_sheet", &T::org_sheet),
      Text("pos_frm", &T::pos_frm),     Text("sect_no", &T::sect_no),     Text("desk_no", &T::desk_no),
  };
  return table;
}

const TFieldTable<TDetail>& DetailFields() {
  using T = TDetail;
  // Entries stand two per line and are read left to right, then down, so the JSON starts with
  // softid, sheet_no, sheet_sort, oper_date, item_id.
  static const TFieldTable<T> table{
      Text("softid", &T::softid),         Text("sheet_no", &T::sheet_no),
      Int("sheet_sort", &T::sheet_sort),  Date("oper_date", &T::oper_date),
      Int("item_id", &T::item_id),        Text("input_bar", &T::input_bar),
      Text("sell_way", &T::sell_way),     Text("unit_type", &T::unit_type),
      Text("unit_no", &T::unit_no),       Real("unit_pack", &T::unit_pack),
      Real("sub_qty", &T::sub_qty),       Real("org_prc", &T::org_prc),
      Real("real_prc", &T::real_prc),     Real("org_amt", &T::org_amt),
      Real("real_amt", &T::real_amt),     Text("spec_type", &T::spec_type),
      Text("spec_sheet", &T::spec_sheet), Real("vip_integral", &T::vip_integral),
      Text("sale_man", &T::sale_man),     Real("ml_amt", &T::ml_amt),
      Text("power_id", &T::power_id),     Real("cost_prc", &T::cost_prc),
      Real("cost_amt", &T::cost_amt),     Text("sale_memo", &T::sale_memo),
      Text("item_subno", &T::item_subno), Text("item_name", &T::item_name),
      Text("is_itemcs", &T::is_itemcs),   Text("is_print", &T::is_print),
      Text("item_size", &T::item_size),   Text("cls_no", &T::cls_no),
      Int("color_id", &T::color_id),      Int("cm_id", &T::cm_id),
      Text("color_name", &T::color_name), Text("cm_name", &T::cm_name),
      Int("pack_no", &T::pack_no),        Real("round_amt", &T::round_amt),
  };
  return table;
}

const TFieldTable<TPay>& PayFields() {
  using T = TPay;
  static const TFieldTable<T> table{
      Text("softid", &T::softid),       Text("sheet_no", &T::sheet_no), Int("sheet_sort", &T::sheet_sort),
      Date("oper_date", &T::oper_date), Text("pay_type", &T::pay_type), Text("pay_way", &T::pay_way),
      Text("card_no", &T::card_no),     Real("pay_amt", &T::pay_amt),   Text("pay_memo", &T::pay_memo),
      Text("trade_no", &T::trade_no),
  };
  return table;
}

// The mixed-case names are written to JSON exactly as given here. A row column such as "USERID"
// still lands in userID, because lookup lower-cases both sides.
const TFieldTable<TKitchenPrintParam>& KitchenPrintParamFields() {
  using T = TKitchenPrintParam;
  static const TFieldTable<T> table{
      Text("softid", &T::softid),
      Text("userID", &T::userID),
      Text("upInfo", &T::upInfo),
      Text("updata", &T::updata),
  };
  return table;
}

// Appends one record per row from the first row on; false when reading a row fails.
template <class T, class TGet>
bool AppendAll(TDataSet& aDataSet, std::vector<std::unique_ptr<T>>& aList, TGet aGet) {
  // aList is not emptied first, so records are added after any it already holds. An empty data set
  // gives true and adds nothing. The first row whose Get fails ends the walk with false: that
  // row's record is dropped and the records before it stay in the list. Any exception from First,
  // Eof or Next also gives false.
  try {
    aDataSet.First();
    while (!aDataSet.Eof()) {
      auto rec = std::make_unique<T>();
      if (!aGet(aDataSet, *rec)) return false;
      aList.push_back(std::move(rec));
      aDataSet.Next();
    }
    return true;
  } catch (...) {
    return false;
  }
}

// Null entries are skipped, and a comma goes only between written objects. A list of A, null, B
// gives "[{A},{B}]", and an empty list gives "[]".
template <class T>
std::string ListJSON(const TFieldTable<T>& aTable, const std::vector<std::unique_ptr<T>>& aList) {
  std::string out = "[";
  bool first = true;
  for (const auto& rec : aList) {
    if (!rec) continue;
    if (!first) out.push_back(',');
    first = false;
    aTable.AppendJSON(out, *rec);
  }
  out.push_back(']');
  return out;
}

}  // namespace

bool TMasterHelper::Get(const TDataSet& aDataSet, TMaster& aMaster) {
  // Columns with no matching field are ignored, and fields with no matching column keep the values
  // aMaster already had.
  return ReadRowSafe(MasterFields(), aDataSet, aMaster);
}
bool TMasterHelper::GetList(TDataSet& aDataSet, TMasterList& aList) {
  // The lambda passes the static Get on as the callable AppendAll expects. The same pattern is
  // repeated for the lines and payments.
  return AppendAll(aDataSet, aList, [](const TDataSet& d, TMaster& r) { return Get(d, r); });
}
std::string TMasterHelper::GetJSON(const TMaster& aMaster) {
  return MasterFields().GetJSON(aMaster);
}
std::string TMasterHelper::GetListJSON(const TMasterList& aList) {
  return ListJSON(MasterFields(), aList);
}

bool TDetailHelper::Get(const TDataSet& aDataSet, TDetail& aDetail) {
  return ReadRowSafe(DetailFields(), aDataSet, aDetail);
}
bool TDetailHelper::GetList(TDataSet& aDataSet, TDetailList& aList) {
  return AppendAll(aDataSet, aList, [](const TDataSet& d, TDetail& r) { return Get(d, r); });
}
std::string TDetailHelper::GetJSON(const TDetail& aDetail) {
  return DetailFields().GetJSON(aDetail);
}
std::string TDetailHelper::GetListJSON(const TDetailList& aList) {
  return ListJSON(DetailFields(), aList);
}

bool TPayHelper::Get(const TDataSet& aDataSet, TPay& aPay) {
  return ReadRowSafe(PayFields(), aDataSet, aPay);
}
bool TPayHelper::GetList(TDataSet& aDataSet, TPayList& aList) {
  return AppendAll(aDataSet, aList, [](const TDataSet& d, TPay& r) { return Get(d, r); });
}
std::string TPayHelper::GetJSON(const TPay& aPay) {
  return PayFields().GetJSON(aPay);
}
std::string TPayHelper::GetListJSON(const TPayList& aList) {
  return ListJSON(PayFields(), aList);
}

std::string TKitchenPrintParamHelper::GetJSON(const TKitchenPrintParam& aParam) {
  return KitchenPrintParamFields().GetJSON(aParam);
}

}  // namespace nv
