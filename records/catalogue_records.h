// Shop, catalogue, reminder message, parameter, printer, print template and POS master-data
// records, and their converters between the service's JSON, the flat JSON the store's saving
// procedures take, and store rows.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/data_set.h"
#include "foundation/date_time.h"
#include "records/obj_helper.h"

namespace nv {

struct TShopInfo {
  std::string wmid;
  std::string platId;
  std::string softId;
  std::string branch_no;
  std::string branch_name;
  std::string branch_man;
  std::string branch_address;
  std::string branch_zip;
  std::string branch_email;
  std::string branch_tel;
  std::string branch_fax;
  std::string remark;
  std::string poi_id;  // online store id
  std::string poi_name;
  std::string auth_type;  // granted business kinds, e.g. "take_away=1"
  std::string auth_code;  // the platform's store authorisation token
  int is_open = 0;        // 0 not online, 1 delivering, 3 resting
  int is_online = 0;      // 0 offline, 1 online
  std::string open_time;
  double express_fee = 0;
  int last_change = 0;
  TDateTime create_date = 0;
  TDateTime modify_date = 0;
};
using PShopInfo = std::unique_ptr<TShopInfo>;
using TShopInfoList = std::vector<PShopInfo>;

struct TItem {
  std::string wmid;
  std::string platId;
  std::string softId;
  std::string branch_no;
  std::string item_no;
  std::string cls_no;
  std::string item_subno;
  std::string item_name;
  std::string item_pycode;
  double item_price = 0;       // list price
  double item_sale_price = 0;  // sale price
  std::string item_unit;
  std::string item_spec;
  std::string item_barcode;
  std::string item_plat_no;    // platform dish code
  std::string item_plat_name;  // platform dish name
  std::string sku_id;
  int is_soldout = 0;
  int box_num = 0;
  double box_price = 0;
  std::string remark;
  int min_order = 0;
  int item_sort = 0;
  int is_maped = 0;  // 1 when mapped to a POS item
  int last_change = 0;
  TDateTime create_date = 0;
  TDateTime modify_date = 0;
};
using PItem = std::unique_ptr<TItem>;
using TItemList = std::vector<PItem>;

struct TItemCls {
  std::string wmid;
  std::string platId;
  std::string softId;
  std::string branch_no;
  std::string cls_no;
  std::string cls_Name;
  std::string cls_pno;  // parent
  std::string cls_disp;
  int cls_sort = 0;
  int last_change = 0;
  TDateTime create_date = 0;
  TDateTime modify_date = 0;
};
using PItemCls = std::unique_ptr<TItemCls>;
using TItemClsList = std::vector<PItemCls>;

struct TItemPic {
  std::string wmid;
  std::string platId;
  std::string softId;
  std::string branch_no;
  std::string item_no;
  std::string pic_class;
  std::string pic_id;
  std::string pic_id1;  // upload id at platform 1
  std::string pic_id2;  // upload id at platform 2
  std::string pic_name;
  std::string pic_path;
  std::string pic_uri;
  int pic_sort = 0;
  int last_change = 0;
  TDateTime create_date = 0;
  TDateTime modify_date = 0;
};
using PItemPic = std::unique_ptr<TItemPic>;
using TItemPicList = std::vector<PItemPic>;

struct TMsgInfo {
  int id = 0;  // not stored
  std::string wmid;
  std::string platId;
  std::string softId;
  std::string branch_no;
  int msg_type = 0;  // 1 new order, 2 accepted order, 3 refund request, 4 refund rejected
  std::string msg_id;
  std::string msg_title;
  std::string msg_info;
  int msg_state = 0;  // 0 not reminded, 1 reminding, 2 reminded, 3 cancelled
  int tips_type = 0;  // 0 at once, 1 at a time
  int tips_flag = 0;  // 0 all, 1 program message, 2 voice
  TDateTime tips_time = 0;
  int tips_times = 0;  // reminders to give
  int tips_count = 0;  // reminders given
  TDateTime create_date = 0;
  TDateTime modify_date = 0;
};
using PMsgInfo = std::unique_ptr<TMsgInfo>;
using TMsgInfoList = std::vector<PMsgInfo>;

struct TParam {
  std::string softVer;
  std::string wmid;
  std::string platId;
  std::string softId;
  std::string branch_no;
  std::string var_no;
  std::string var_group;
  int var_style = 0;  // 0 custom, 1 text, 2 integer, 3 decimal, 4 single choice, 5 multiple choice, 6 list
  std::string var_name;
  std::string var_desc;
  std::string var_memo;
  std::string can_modify;
  std::string can_display;
  std::string var_param1;
  std::string var_param2;
  std::string var_param3;
  std::string var_param4;
  std::string var_param5;
  std::string var_param6;
  std::string last_change;
  std::string create_date;
  std::string modify_date;
};
using PParam = std::unique_ptr<TParam>;
using TParamList = std::vector<PParam>;

struct TNVPrinter {
  std::string softVer;
  std::string wmid;
  std::string platId;
  std::string softId;
  std::string branch_no;
  std::string pos_no;
  std::string printer;
  std::string printer_port;
  std::string printer_type;
  int printer_size = 0;  // 50, 58 or 80 mm
  std::string is_print;
  std::string is_confirm;
  std::string is_express;
  std::string is_refund;
  std::string is_style1;
  std::string style1_model;
  int style1_copys = 0;
  std::string is_style2;
  std::string style2_model;
  int style2_copys = 0;
  std::string is_style3;
  std::string style3_model;
  int style3_copys = 0;
  std::string is_style4;
  std::string style4_model;
  int style4_copys = 0;
  std::string is_style5;
  std::string style5_model;
  int style5_copys = 0;
  std::string last_change;
  std::string create_date;
  std::string modify_date;
};
using PNVPrinter = std::unique_ptr<TNVPrinter>;
using TNVPrinterList = std::vector<PNVPrinter>;

struct TNVPrintModel {
  std::string softId;
  int model_style = 0;  // 1 sales slip, 2 kitchen slip, 3 customer receipt, 4 delivery slip, 5 label
  std::string model_id;
  std::string model_name;
  std::string model_file;
  std::string share_flag;
  std::string branch_no;
  std::string oper_id;
  int last_change = 0;
  TDateTime create_date = 0;
  TDateTime modify_date = 0;
};
using PNVPrintModel = std::unique_ptr<TNVPrintModel>;
using TNVPrintModelList = std::vector<PNVPrintModel>;

struct TSoftbranch {
  std::string branch_no;
  std::string branch_name;
  std::string branch_man;
  std::string branch_tel;
  std::string branch_addr;
  std::string remark;
};
using PSoftbranch = std::unique_ptr<TSoftbranch>;
using TSoftbranchList = std::vector<PSoftbranch>;

struct TSoftOper {
  std::string oper_id;
  std::string oper_pw;
  std::string oper_name;
  std::string oper_grant;
  std::string oper_status;
  std::string group_no;
  std::string branch_no;
  std::string remark;
};
using PSoftOper = std::unique_ptr<TSoftOper>;
using TSoftOperList = std::vector<PSoftOper>;

struct TSoftPos {
  std::string pos_no;
  std::string pos_name;
  std::string pos_code;
  std::string pos_ip;
  std::string branch_no;
  std::string remark;
};
using PSoftPos = std::unique_ptr<TSoftPos>;
using TSoftPosList = std::vector<PSoftPos>;

// Get copies the current row's columns into the record's fields of the same name (letter case
// ignored); GetList empties the list, walks the data set from its first row, keeps the records
// whose Get succeeds and gives the result of the last row's Get (false for an empty data set).

class TShopInfoHelper {
 public:
  // Empties aList, then one shop per element of aArray; false when that fails part-way.
  static bool JSONToShopList(int aPlatId, const TJSONValue& aArray, TShopInfoList& aList);
  static bool JSONToShopList(int aPlatId, const TJSONValue* aArray, TShopInfoList& aList);
  // Reads every field's column by name; false with the reason in aErro when one is missing.
  static bool Get(const TDataSet& aDataSet, TShopInfo& aShop, std::string& aErro);
  static bool Get(const TDataSet& aDataSet, TShopInfo& aShop);
  static bool GetList(TDataSet& aDataSet, TShopInfoList& aList);
};

class TItemHelper {
 public:
  // Platform dishes from the service into items of account "0".
  static bool JSONToItemList(int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                             const TJSONValue& aArray, TItemList& aList);
  static bool JSONToItemList(int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                             const TJSONValue* aArray, TItemList& aList);
  static std::string GetJSON(const TItem& aItem);
  static bool Get(const TDataSet& aDataSet, TItem& aItem);  // true when item_no is not empty
  static bool GetList(TDataSet& aDataSet, TItemList& aList);
};

class TItemClsHelper {
 public:
  static bool Get(const TDataSet& aDataSet, TItemCls& aCls);
  static bool GetList(TDataSet& aDataSet, TItemClsList& aList);
};

class TItemPicHelper {
 public:
  static bool Get(const TDataSet& aDataSet, TItemPic& aPic);  // true when item_no is not empty
  static bool GetList(TDataSet& aDataSet, TItemPicList& aList);
};

class TMsgInfoHelper {
 public:
  static std::string GetJSON(const TMsgInfo& aMsg);
  static bool Get(const TDataSet& aDataSet, TMsgInfo& aMsg);
  static bool GetList(TDataSet& aDataSet, TMsgInfoList& aList);
};

class TParamHelper {
 public:
  static std::string GetJSON(const TParam& aParam);
  static bool Get(const TDataSet& aDataSet, TParam& aParam);
  static bool GetList(TDataSet& aDataSet, TParamList& aList);
};

class TNVPrinterHelper {
 public:
  static std::string GetJSON(const TNVPrinter& aPrinter);
  static bool Get(const TDataSet& aDataSet, TNVPrinter& aPrinter);
  static bool GetList(TDataSet& aDataSet, TNVPrinterList& aList);
};

class TNVPrintModelHelper {
 public:
  static std::string GetJSON(const TNVPrintModel& aModel);
  static bool Get(const TDataSet& aDataSet, TNVPrintModel& aModel);
  static bool GetList(TDataSet& aDataSet, TNVPrintModelList& aList);
};

class TSoftbranchHelper {
 public:
  static bool Get(const TDataSet& aDataSet, TSoftbranch& aBranch);
  static bool GetList(TDataSet& aDataSet, TSoftbranchList& aList);
};

class TSoftOperHelper {
 public:
  static bool Get(const TDataSet& aDataSet, TSoftOper& aOper);
  static bool GetList(TDataSet& aDataSet, TSoftOperList& aList);
};

class TSoftPosHelper {
 public:
  static bool Get(const TDataSet& aDataSet, TSoftPos& aPos);
  static bool GetList(TDataSet& aDataSet, TSoftPosList& aList);
};

}  // namespace nv
