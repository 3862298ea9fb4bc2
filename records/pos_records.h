// A POS sales sheet as the pine POS keeps it (master, lines, payments) and the kitchen-print
// request built from it, with their converters between store rows and flat JSON.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/data_set.h"
#include "foundation/date_time.h"

namespace nv {

struct TMaster {
  std::string softid;
  std::string sheet_no;
  std::string sheet_type;
  std::string branch_no;
  TDateTime oper_date = 0;
  std::string oper_txt;
  std::string deal_no;
  std::string oper_id;
  std::string jh_no;  // till
  std::string vip_no;
  double org_amt = 0;
  double real_amt = 0;
  double pay_amt = 0;
  double ml_amt = 0;
  std::string ret_flag;
  std::string appr_flag;
  std::string pos_memo;
  std::string org_sheet;
  std::string pos_frm;
  std::string sect_no;
  std::string desk_no;
};
using PMaster = std::unique_ptr<TMaster>;
using TMasterList = std::vector<PMaster>;

struct TDetail {
  std::string softid;
  std::string sheet_no;
  int sheet_sort = 0;
  TDateTime oper_date = 0;
  int item_id = 0;
  std::string input_bar;
  std::string sell_way;
  std::string unit_type;
  std::string unit_no;
  double unit_pack = 0;
  double sub_qty = 0;
  double org_prc = 0;
  double real_prc = 0;
  double org_amt = 0;
  double real_amt = 0;
  std::string spec_type;
  std::string spec_sheet;
  double vip_integral = 0;
  std::string sale_man;
  double ml_amt = 0;
  std::string power_id;
  double cost_prc = 0;
  double cost_amt = 0;
  std::string sale_memo;
  std::string item_subno;
  std::string item_name;
  std::string is_itemcs;
  std::string is_print;
  std::string item_size;
  std::string cls_no;
  int color_id = 0;
  int cm_id = 0;
  std::string color_name;
  std::string cm_name;
  int pack_no = 0;
  double round_amt = 0;
};
using PDetail = std::unique_ptr<TDetail>;
using TDetailList = std::vector<PDetail>;

struct TPay {
  std::string softid;
  std::string sheet_no;
  int sheet_sort = 0;
  TDateTime oper_date = 0;
  std::string pay_type;
  std::string pay_way;
  std::string card_no;
  double pay_amt = 0;
  std::string pay_memo;
  std::string trade_no;
};
using PPay = std::unique_ptr<TPay>;
using TPayList = std::vector<PPay>;

struct TKitchenPrintParam {
  std::string softid;  // POS product id
  std::string userID;  // operator
  std::string upInfo;  // request kind, "sale"
  std::string updata;  // the sheet text
};
using PKitchenPrintParam = std::unique_ptr<TKitchenPrintParam>;

// Get copies the current row's columns into the fields of the same name (letter case ignored; a
// null date-time gives 0). GetList appends one record per row from the first row on (the caller
// passes the list empty) and is true unless reading fails. GetListJSON writes "[" + the objects
// of the non-empty entries joined by "," + "]".

class TMasterHelper {
 public:
  static bool Get(const TDataSet& aDataSet, TMaster& aMaster);
  static bool GetList(TDataSet& aDataSet, TMasterList& aList);
  static std::string GetJSON(const TMaster& aMaster);
  static std::string GetListJSON(const TMasterList& aList);
};

class TDetailHelper {
 public:
  static bool Get(const TDataSet& aDataSet, TDetail& aDetail);
  static bool GetList(TDataSet& aDataSet, TDetailList& aList);
  static std::string GetJSON(const TDetail& aDetail);
  static std::string GetListJSON(const TDetailList& aList);
};

class TPayHelper {
 public:
  static bool Get(const TDataSet& aDataSet, TPay& aPay);
  static bool GetList(TDataSet& aDataSet, TPayList& aList);
  static std::string GetJSON(const TPay& aPay);
  static std::string GetListJSON(const TPayList& aList);
};

class TKitchenPrintParamHelper {
 public:
  static std::string GetJSON(const TKitchenPrintParam& aParam);
};

}  // namespace nv
