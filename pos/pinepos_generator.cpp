/*
 * Builds the two SQLite files of the pine POS: Down.pos with branches, operators, tills,
 * parameters, categories, items and pictures, and Up.pos with the shift table, the sheet counter
 * and the sheet tables in main and _bak copies. Generate checks both paths first, then WriteFile
 * opens each file and runs its schema and a filler inside one transaction. TDb owns the connection
 * and TInsert one prepared statement that is rebound for each row. The options choose a seed that
 * varies prices and in-store codes, whether an open shift is written, and whether column types are
 * stripped from the schema. CreateDownSchema and CreateUpSchema write the tables with no rows.
 */
#include "pos/pinepos_generator.h"

#include <sqlite3.h>

#include <filesystem>
#include <random>
#include <regex>
#include <system_error>
#include <variant>
#include <vector>

#include "foundation/text.h"

namespace nv {

namespace {

namespace fs = std::filesystem;

// The pine POS master data file. Every table is keyed by softid because one file may hold the
// data of several POS products; the client always filters on it.
constexpr const char* kDownSchema = R"sql(
create table if not exists bi_branch(
  softid integer not null,
  branch_no varchar(6) not null,
  branch_name varchar(100),
  branch_man varchar(30),
  branch_tel varchar(50),
  branch_addr varchar(200),
  branch_zip varchar(10),
  branch_email varchar(60),
  branch_fax varchar(50),
  branch_status varchar(2) default '01',
  primary key(softid, branch_no));
create table if not exists sys_oper(
  softid integer not null,
  oper_id varchar(10) not null,
  oper_pw varchar(40),
  oper_name varchar(30),
  oper_status varchar(2) default '1',
  role_id varchar(10),
  branch_no varchar(6),
  oper_memo varchar(100),
  primary key(softid, oper_id));
create table if not exists sys_jh(
  softid integer not null,
  branch_no varchar(6) not null,
  jh_no varchar(4) not null,
  jh_name varchar(40),
  jh_terminal varchar(40),
  jh_state varchar(1) default '1',
  primary key(softid, branch_no, jh_no));
create table if not exists sys_param(
  softid integer not null,
  sys_id varchar(20) not null,
  sys_name varchar(60),
  sys_value varchar(200),
  primary key(softid, sys_id));
create table if not exists bi_cls(
  softid integer not null,
  cls_no varchar(15) not null,
  cls_name varchar(60),
  primary key(softid, cls_no));
create table if not exists bi_item(
  softid integer not null,
  item_id integer not null,
  item_subno varchar(25),
  cls_no varchar(15),
  item_name varchar(100),
  py_code varchar(50),
  unit_no varchar(10),
  item_size varchar(30),
  sale_prc numeric(16,2) default 0,
  item_barcode varchar(40),
  item_status varchar(2) default '01',
  item_flag varchar(2) default '00',
  remark varchar(200),
  primary key(softid, item_id));
create table if not exists bi_pic(
  softid integer not null,
  item_id integer not null,
  pic_sort integer not null default 1,
  pic_path varchar(250),
  primary key(softid, item_id, pic_sort));
)sql";

// The sheet columns every copy (main and _bak) shares.
constexpr const char* kMasterColumns = R"sql(
  softid integer not null,
  sheet_no varchar(30) not null,
  sheet_type varchar(2),
  branch_no varchar(8),
  oper_date datetime,
  oper_txt varchar(8),
  deal_no varchar(30),
  oper_id varchar(10),
  jh_no varchar(4),
  vip_no varchar(30),
  org_amt numeric(16,4) default 0,
  real_amt numeric(16,4) default 0,
  pay_amt numeric(16,4) default 0,
  ml_amt numeric(16,4) default 0,
  ret_flag varchar(1) default '0',
  org_sheet varchar(30),
  appr_flag varchar(1) default '0',
  pos_memo varchar(100),
  desk_no varchar(10),
  sect_no varchar(10),
  pos_frm varchar(10),
  primary key(softid, sheet_no))sql";

// Columns of pos_detail and pos_detail_bak, keyed by softid, sheet number and sheet_sort so that
// each line of a sheet has its own sort number; the columns after item_name all carry defaults, so
// an insert that names only the columns up to item_name still gives them values.
constexpr const char* kDetailColumns = R"sql(
  softid integer not null,
  sheet_no varchar(30) not null,
  sheet_sort integer not null,
  oper_date datetime,
  item_id integer,
  input_bar varchar(40),
  sell_way varchar(1),
  unit_type varchar(1),
  unit_no varchar(10),
  unit_pack numeric(16,4) default 1,
  sub_qty numeric(16,4) default 0,
  org_prc numeric(16,4) default 0,
  real_prc numeric(16,4) default 0,
  org_amt numeric(16,4) default 0,
  real_amt numeric(16,4) default 0,
  spec_type varchar(4),
  spec_sheet varchar(30),
  vip_integral numeric(16,4) default 0,
  sale_man varchar(10),
  ml_amt numeric(16,4) default 0,
  power_id varchar(10),
  cost_prc numeric(16,4) default 0,
  cost_amt numeric(16,4) default 0,
  sale_memo varchar(100),
  item_subno varchar(25),
  item_name varchar(100),
  is_itemcs varchar(1) default '0',
  is_print varchar(1) default '1',
  item_size varchar(30) default '',
  cls_no varchar(15) default '',
  color_id integer default 0,
  cm_id integer default 0,
  color_name varchar(30) default '',
  cm_name varchar(30) default '',
  pack_no integer default 0,
  round_amt numeric(16,4) default 0,
  primary key(softid, sheet_no, sheet_sort))sql";

// Columns of pos_pay and pos_pay_bak; the payment rows of a sheet share its number and are told
// apart by sheet_sort.
constexpr const char* kPayColumns = R"sql(
  softid integer not null,
  sheet_no varchar(30) not null,
  sheet_sort integer not null,
  oper_date datetime,
  pay_type varchar(2),
  pay_way varchar(4),
  card_no varchar(40),
  pay_amt numeric(16,4) default 0,
  pay_memo varchar(100),
  trade_no varchar(60),
  primary key(softid, sheet_no, sheet_sort))sql";

// pos_deal is keyed by deal_no alone, unlike every other table here, so two products cannot reuse
// a deal number; pos_t_sheetno keeps one counter row per softid, branch, till and eight-character
// day.
constexpr const char* kUpSchemaHead = R"sql(
create table if not exists pos_deal(
  softid integer not null default 1,
  branch_no varchar(6),
  jh_no varchar(4),
  deal_no varchar(30) not null,
  oper_id varchar(10),
  start_date datetime,
  end_date datetime,
  primary key(deal_no));
create table if not exists pos_t_sheetno(
  softid integer not null,
  branch_no varchar(6) not null,
  jh_no varchar(4) not null,
  oper_date varchar(8) not null,
  flow_id integer not null default 0,
  primary key(softid, branch_no, jh_no, oper_date));
)sql";

// Owns one sqlite3 connection and closes it on destruction; copying is deleted so that two objects
// never close the same handle.
class TDb {
 public:
  TDb() = default;
  ~TDb() {
    if (FDb) sqlite3_close(FDb);
  }
  TDb(const TDb&) = delete;
  TDb& operator=(const TDb&) = delete;

  // SQLITE_OPEN_CREATE makes a missing file; when opening fails sqlite may still hand back a
  // handle, which supplies the message here and is closed later by the destructor.
  bool Open(const std::string& aFile, std::string& aErro) {
    if (sqlite3_open_v2(aFile.c_str(), &FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
      aErro = "无法创建数据文件" + aFile + "：" + (FDb ? sqlite3_errmsg(FDb) : "");
      return false;
    }
    return true;
  }
  // sqlite3_exec runs every statement of a semicolon-separated text in turn, which is how a whole
  // schema string runs in one call; the message sqlite allocates is freed after being copied.
  bool Exec(const std::string& aSql, std::string& aErro) {
    char* msg = nullptr;
    if (sqlite3_exec(FDb, aSql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
      aErro = msg ? msg : sqlite3_errmsg(FDb);
      sqlite3_free(msg);
      return false;
    }
    return true;
  }
  // The handle stays owned by TDb; callers must not close it.
  sqlite3* Handle() const { return FDb; }

 private:
  sqlite3* FDb = nullptr;
};

// One prepared insert, values bound by position; NullText binds SQL null.
class TInsert {
 public:
  // An empty tag type; as the variant's first alternative it is also what a default-constructed
  // Value holds, and it binds as null.
  struct NullText {};
  using Value = std::variant<NullText, int64_t, double, std::string>;

  // A failed prepare is not thrown: it is remembered in FOk and reported by the first Run, and
  // finalizing the null statement in the destructor is a no-op.
  TInsert(TDb& aDb, const std::string& aSql) : FDb(aDb) {
    FOk = sqlite3_prepare_v2(aDb.Handle(), aSql.c_str(), -1, &FStmt, nullptr) == SQLITE_OK;
  }
  ~TInsert() { sqlite3_finalize(FStmt); }
  TInsert(const TInsert&) = delete;
  TInsert& operator=(const TInsert&) = delete;

  // Reset and clear_bindings let the one statement run once per row; values bind to ?1, ?2 and on
  // in order, and any placeholder left without a value stays null. SQLITE_TRANSIENT makes sqlite
  // copy each text, since the strings belong to the caller's vector. A step that does not end in
  // SQLITE_DONE, such as a duplicate primary key, fails with sqlite's message.
  bool Run(const std::vector<Value>& aValues, std::string& aErro) {
    if (!FOk) {
      aErro = sqlite3_errmsg(FDb.Handle());
      return false;
    }
    sqlite3_reset(FStmt);
    sqlite3_clear_bindings(FStmt);
    for (size_t i = 0; i < aValues.size(); ++i) {
      const int pos = static_cast<int>(i) + 1;
      const Value& v = aValues[i];
      if (std::holds_alternative<int64_t>(v)) {
        sqlite3_bind_int64(FStmt, pos, std::get<int64_t>(v));
      } else if (std::holds_alternative<double>(v)) {
        sqlite3_bind_double(FStmt, pos, std::get<double>(v));
      } else if (std::holds_alternative<std::string>(v)) {
        const std::string& s = std::get<std::string>(v);
        sqlite3_bind_text(FStmt, pos, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
      } else {
        sqlite3_bind_null(FStmt, pos);
      }
    }
    if (sqlite3_step(FStmt) != SQLITE_DONE) {
      aErro = sqlite3_errmsg(FDb.Handle());
      return false;
    }
    return true;
  }

 private:
  // A reference only, so a TInsert must not outlive the TDb it was made with.
  TDb& FDb;
  sqlite3_stmt* FStmt = nullptr;
  bool FOk = false;
};

// One catalogue row as written to bi_item; Id 0 is allowed, and Status and Flag are written as
// given.
struct TGenItem {
  int Id;
  const char* ClsNo;
  const char* Name;
  const char* PyCode;
  const char* Unit;
  const char* Size;
  double Price;
  const char* Barcode;  // "" = none
  const char* Status;
  const char* Flag;
};

// Thirty active items over five categories, then the rows the client must leave out: an item with
// id 0, a stopped item, an item with a flag outside '00'/'04', and an active item without category.
// A few units are empty on purpose (the client shows them as "份").
const TGenItem kItems[] = {
    {1001, "0101", "宫保鸡丁", "GBJD", "份", "中份", 28.00, "2000000010011", "01", "00"},
    {1002, "0101", "鱼香肉丝", "YXRS", "份", "中份", 26.00, "2000000010028", "01", "00"},
    {1003, "0101", "麻婆豆腐", "MPDF", "份", "", 18.00, "", "01", "00"},
    {1004, "0101", "回锅肉", "HGR", "份", "", 32.00, "2000000010042", "01", "00"},
    {1005, "0101", "水煮牛肉", "SZNR", "份", "大份", 48.00, "2000000010059", "01", "00"},
    {1006, "0101", "糖醋里脊", "TCLJ", "份", "", 36.00, "", "01", "00"},
    {1007, "0101", "红烧茄子", "HSQZ", "", "", 22.00, "2000000010073", "01", "00"},
    {1008, "0101", "干煸四季豆", "GBSJD", "份", "", 20.00, "", "01", "00"},
    {1009, "0102", "拍黄瓜", "PHG", "份", "", 12.00, "", "01", "00"},
    {1010, "0102", "口水鸡", "KSJ", "份", "半只", 26.00, "2000000010103", "01", "00"},
    {1011, "0102", "凉拌木耳", "LBME", "", "", 16.00, "", "01", "00"},
    {1012, "0102", "夫妻肺片", "FQFP", "份", "", 32.00, "2000000010127", "01", "00"},
    {1013, "0201", "米饭", "MF", "碗", "", 2.00, "", "01", "00"},
    {1014, "0201", "扬州炒饭", "YZCF", "份", "", 18.00, "", "01", "00"},
    {1015, "0201", "牛肉面", "NRM", "碗", "大碗", 22.00, "", "01", "00"},
    {1016, "0201", "酸辣粉", "SLF", "碗", "", 15.00, "", "01", "00"},
    {1017, "0201", "葱油饼", "CYB", "张", "", 8.00, "", "01", "00"},
    {1018, "0201", "小笼包", "XLB", "笼", "8只", 16.00, "", "01", "00"},
    {1019, "0201", "煎饺", "JJ", "份", "10只", 14.00, "", "01", "00"},
    {1020, "0301", "可口可乐", "KKKL", "罐", "330ml", 5.00, "6928804011135", "01", "04"},
    {1021, "0301", "雪碧", "XB", "罐", "330ml", 5.00, "6928804011234", "01", "04"},
    {1022, "0301", "鲜榨橙汁", "XZCZ", "杯", "500ml", 12.00, "", "01", "00"},
    {1023, "0301", "酸梅汤", "SMT", "杯", "500ml", 8.00, "", "01", "00"},
    {1024, "0301", "柠檬茶", "NMC", "", "500ml", 10.00, "6901234561231", "01", "04"},
    {1025, "0301", "矿泉水", "KQS", "瓶", "550ml", 3.00, "6921168509256", "01", "04"},
    {1026, "0401", "西红柿鸡蛋汤", "XHSJDT", "份", "", 15.00, "", "01", "00"},
    {1027, "0401", "酸辣汤", "SLT", "份", "", 16.00, "", "01", "00"},
    {1028, "0401", "紫菜蛋花汤", "ZCDHT", "份", "", 12.00, "", "01", "00"},
    {1029, "0401", "冬瓜排骨汤", "DGPGT", "份", "", 28.00, "2000000010295", "01", "00"},
    {1030, "0401", "玉米排骨汤", "YMPGT", "份", "", 26.00, "", "01", "00"},
    {0, "0101", "临时菜品", "LSCP", "份", "", 0.00, "", "01", "00"},
    {1031, "0501", "炸春卷", "ZCJ", "份", "", 10.00, "", "02", "00"},
    {1032, "0501", "特价套餐", "TJTC", "份", "", 30.00, "", "01", "02"},
    {1033, "", "未分类菜品", "WFLCP", "份", "", 9.00, "", "01", "00"},
};

// One category number and its name, written to bi_cls in list order.
struct TGenCls {
  const char* No;
  const char* Name;
};
// "0501" holds no active item, so the client's category list leaves it out.
const TGenCls kCls[] = {{"0101", "热菜"}, {"0102", "凉菜"}, {"0201", "主食"},
                        {"0301", "饮品"}, {"0401", "汤品"}, {"0501", "小吃"}};

// Each table gets its own TInsert in a block of its own, so each statement is finalized before the
// next is prepared; the first failed row returns false with sqlite's message, and WriteFile then
// never commits. Rows under the second softid share numbers with the first product's rows, so only
// softid tells them apart.
bool FillDown(TDb& aDb, const TPinePosGenOptions& aOpt, std::string& aErro) {
  const int64_t soft = aOpt.SoftId;
  const int64_t otherSoft = aOpt.SoftId + 1;  // a second product in the same file, never shown
  // The generator is only drawn from when Seed is not 0, once or twice per item in kItems order,
  // so the same seed always gives the same prices and codes.
  std::mt19937 rng(aOpt.Seed);

  {
    // Five branch rows: two open shops, one with status '02', a two-character head office and one
    // branch of the other product.
    TInsert ins(aDb,
                "insert into bi_branch(softid,branch_no,branch_name,branch_man,branch_tel,branch_addr,branch_zip,"
                "branch_email,branch_fax,branch_status) values(?,?,?,?,?,?,?,?,?,?)");
    const std::vector<std::vector<TInsert::Value>> rows = {
        {soft, std::string("0001"), std::string("青禾小厨(总店)"), std::string("王建国"), std::string("0571-86001234"),
         std::string("杭州市西湖区文三路100号"), std::string("310012"), std::string("shop0001@example.com"),
         std::string("0571-86001235"), std::string("01")},
        {soft, std::string("0002"), std::string("青禾小厨(城西店)"), std::string("李梅"), std::string("0571-86005678"),
         std::string("杭州市西湖区古墩路88号"), std::string("310030"), std::string(""), std::string(""),
         std::string("01")},
        // closed branch and the head office (two-character number): neither is a shop
        {soft, std::string("0003"), std::string("青禾小厨(已停业)"), std::string("赵强"), std::string(""),
         std::string("杭州市拱墅区湖墅南路1号"), std::string(""), std::string(""), std::string(""), std::string("02")},
        {soft, std::string("00"), std::string("青禾餐饮总部"), std::string("王建国"), std::string("0571-86000000"),
         std::string("杭州市西湖区文三路100号"), std::string(""), std::string(""), std::string(""), std::string("01")},
        {otherSoft, std::string("0009"), std::string("其他产品门店"), std::string(""), std::string(""), std::string(""),
         std::string(""), std::string(""), std::string(""), std::string("01")},
    };
    for (const auto& r : rows)
      if (!ins.Run(r, aErro)) return false;
  }
  {
    // The first operator has branch "*" and an empty password; the others each belong to one
    // branch.
    TInsert ins(aDb,
                "insert into sys_oper(softid,oper_id,oper_pw,oper_name,oper_status,role_id,branch_no,oper_memo)"
                " values(?,?,?,?,?,?,?,?)");
    const std::vector<std::vector<TInsert::Value>> rows = {
        {soft, std::string("1001"), std::string(""), std::string("系统管理员"), std::string("1"), std::string("01"),
         std::string("*"), std::string("所有门店")},
        {soft, std::string("1002"), std::string("123"), std::string("张收银"), std::string("1"), std::string("02"),
         std::string("0001"), std::string("")},
        {soft, std::string("1003"), std::string("123"), std::string("刘服务"), std::string("1"), std::string("03"),
         std::string("0001"), std::string("")},
        {soft, std::string("2001"), std::string("123"), std::string("陈收银"), std::string("1"), std::string("02"),
         std::string("0002"), std::string("")},
        {otherSoft, std::string("9001"), std::string(""), std::string("其他产品操作员"), std::string("1"),
         std::string("01"), std::string("*"), std::string("")},
    };
    for (const auto& r : rows)
      if (!ins.Run(r, aErro)) return false;
  }
  {
    // Till 03 of branch 0001 has state "0", beside three tills with state "1".
    TInsert ins(aDb, "insert into sys_jh(softid,branch_no,jh_no,jh_name,jh_terminal,jh_state) values(?,?,?,?,?,?)");
    const std::vector<std::vector<TInsert::Value>> rows = {
        {soft, std::string("0001"), std::string("01"), std::string("前台收银"), std::string("POS-0001-01"),
         std::string("1")},
        {soft, std::string("0001"), std::string("02"), std::string("外卖收银"), std::string("POS-0001-02"),
         std::string("1")},
        {soft, std::string("0001"), std::string("03"), std::string("停用收银机"), std::string("POS-0001-03"),
         std::string("0")},
        {soft, std::string("0002"), std::string("01"), std::string("城西收银"), std::string("POS-0002-01"),
         std::string("1")},
    };
    for (const auto& r : rows)
      if (!ins.Run(r, aErro)) return false;
  }
  {
    // "1004" + branch names the till that takes the takeaway orders of that branch; branch 0002 has none.
    TInsert ins(aDb, "insert into sys_param(softid,sys_id,sys_name,sys_value) values(?,?,?,?)");
    // The other product's row names branch 0009 with till "09", so a lookup that ignores softid
    // would find a second takeaway till.
    const std::vector<std::vector<TInsert::Value>> rows = {
        {soft, std::string("10040001"), std::string("外卖收银机号"), std::string(TPinePosGenerator::kTillNo)},
        {soft, std::string("1001"), std::string("默认门店"), std::string("0001")},
        {otherSoft, std::string("10040009"), std::string("外卖收银机号"), std::string("09")},
    };
    for (const auto& r : rows)
      if (!ins.Run(r, aErro)) return false;
  }
  {
    // Categories come from kCls in order, then a row for the other product that reuses number
    // "0101" under another name.
    TInsert ins(aDb, "insert into bi_cls(softid,cls_no,cls_name) values(?,?,?)");
    for (const auto& c : kCls)
      if (!ins.Run({soft, std::string(c.No), std::string(c.Name)}, aErro)) return false;
    if (!ins.Run({otherSoft, std::string("0101"), std::string("其他产品类别")}, aErro)) return false;
  }
  {
    TInsert ins(aDb,
                "insert into bi_item(softid,item_id,item_subno,cls_no,item_name,py_code,unit_no,item_size,sale_prc,"
                "item_barcode,item_status,item_flag,remark) values(?,?,?,?,?,?,?,?,?,?,?,?,?)");
    // seq counts every entry of kItems, the id-0 and excluded rows included, so an item's subno
    // follows its position in the list.
    int seq = 0;
    for (const auto& it : kItems) {
      ++seq;
      double price = it.Price;
      std::string barcode = it.Barcode;
      // With seed 0 the prices and codes stay as listed; otherwise rng() % 5 adds 0 to 4 whole
      // yuan, e.g. 1001 at 28.00 with a draw of 3 becomes 31.00.
      if (aOpt.Seed != 0) {
        price += static_cast<double>(rng() % 5);  // up to 4 yuan more
        // Only codes that begin with "2000000" are replaced; the others and the empty codes are
        // written as listed.
        if (StartsWith(barcode, "2000000")) {
          // in-store codes: vary the serial digits, keep the length
          barcode = "2000000" + FormatFloat("000000", static_cast<double>(rng() % 1000000));
        }
      }
      // An item with an empty category gets "9999" in front of its position instead; 1033 is the
      // 34th entry, so its subno is "9999" followed by 34 in three digits.
      const std::string subno = std::string(it.ClsNo).empty() ? "9999" + FormatFloat("000", seq)
                                                              : std::string(it.ClsNo) + FormatFloat("000", seq);
      const std::string remark = std::string("招牌") + it.Name;
      if (!ins.Run({soft, static_cast<int64_t>(it.Id), subno, std::string(it.ClsNo), std::string(it.Name),
                    std::string(it.PyCode), std::string(it.Unit), std::string(it.Size), RoundTo(price, 2), barcode,
                    std::string(it.Status), std::string(it.Flag), remark},
                   aErro))
        return false;
    }
    // The other product's item reuses id 1001, the same as the first dish of this product, so only
    // softid keeps the two apart.
    if (!ins.Run({otherSoft, int64_t{1001}, std::string("0101001"), std::string("0101"), std::string("其他产品菜品"),
                  std::string("QTCP"), std::string("份"), std::string(""), 1.0, std::string(""), std::string("01"),
                  std::string("00"), std::string("")},
                 aErro))
      return false;
  }
  {
    // Picture paths as the POS stores them: relative to its picture server, either separator.
    TInsert ins(aDb, "insert into bi_pic(softid,item_id,pic_sort,pic_path) values(?,?,?,?)");
    // Item 1001 has two pictures by pic_sort, 1002 a path with backslashes, 1003 an empty path;
    // items with no row here have no picture.
    const std::vector<std::vector<TInsert::Value>> rows = {
        {soft, int64_t{1001}, int64_t{1}, std::string("upload/item/0101/1001_1.jpg")},
        {soft, int64_t{1001}, int64_t{2}, std::string("upload/item/0101/1001_2.jpg")},
        {soft, int64_t{1002}, int64_t{1}, std::string("upload\\item\\0101\\1002_1.jpg")},
        {soft, int64_t{1003}, int64_t{1}, std::string("")},
        {soft, int64_t{1005}, int64_t{1}, std::string("upload/item/0101/1005_1.png")},
        {soft, int64_t{1010}, int64_t{1}, std::string("upload/item/0102/1010_1.jpg")},
        {soft, int64_t{1014}, int64_t{1}, std::string("upload/item/0201/1014_1.jpg")},
        {soft, int64_t{1020}, int64_t{1}, std::string("upload/item/0301/1020_1.jpg")},
        {soft, int64_t{1026}, int64_t{1}, std::string("upload/item/0401/1026_1.jpg")},
    };
    for (const auto& r : rows)
      if (!ins.Run(r, aErro)) return false;
  }
  return true;
}

// Writes nothing unless OpenShift is set; a ShiftStart that is not positive means now. Each call
// writes two shifts for the fixed branch and till, the later one left open.
bool FillUp(TDb& aDb, const TPinePosGenOptions& aOpt, std::string& aErro) {
  if (!aOpt.OpenShift) return true;
  const TDateTime start = aOpt.ShiftStart > 0 ? aOpt.ShiftStart : Now();
  const TDateTime before = IncDay(start, -1);
  TInsert ins(aDb,
              "insert into pos_deal(softid,branch_no,jh_no,deal_no,oper_id,start_date,end_date)"
              " values(?,?,?,?,?,?,?)");
  // Deal numbers differ only by their date, so the two shifts a day apart never collide on the
  // deal_no key; two runs into one file would.
  const auto dealNo = [](TDateTime aDt) {
    return std::string("D") + TPinePosGenerator::kBranchNo + TPinePosGenerator::kTillNo +
           FormatDateTime("yyyyMMdd", aDt) + "01";
  };
  // yesterday's closed shift, then today's open one (the latest start is the current shift)
  if (!ins.Run({static_cast<int64_t>(aOpt.SoftId), std::string(TPinePosGenerator::kBranchNo),
                std::string(TPinePosGenerator::kTillNo), dealNo(before), std::string("1002"), DateTimeToStr(before),
                DateTimeToStr(IncSecond(before, 8 * 3600))},
               aErro))
    return false;
  // end_date is bound as null, which marks this shift open; yesterday's shift ended 8 * 3600
  // seconds, eight hours, after it began.
  return ins.Run({static_cast<int64_t>(aOpt.SoftId), std::string(TPinePosGenerator::kBranchNo),
                  std::string(TPinePosGenerator::kTillNo), dealNo(start), std::string("1002"), DateTimeToStr(start),
                  TInsert::NullText{}},
                 aErro);
}

// The main and _bak copies of master, detail and pay are built from the same column texts, so
// their columns always match; six sheet tables follow the shift and counter tables.
std::string UpSchema() {
  std::string sql = kUpSchemaHead;
  for (const char* suffix : {"", "_bak"}) {
    sql += std::string("create table if not exists pos_master") + suffix + "(" + kMasterColumns + ");\n";
    sql += std::string("create table if not exists pos_detail") + suffix + "(" + kDetailColumns + ");\n";
    sql += std::string("create table if not exists pos_pay") + suffix + "(" + kPayColumns + ");\n";
  }
  return sql;
}

// A missing file is fine; an existing one is refused unless aReplace is set, and then it is
// removed together with sqlite's -wal, -shm and -journal files, so that no leftover journal or log
// is applied to the new file. Removal errors go into ec; the only check is whether the main file
// still exists.
bool PrepareFile(const fs::path& aFile, bool aReplace, std::string& aErro) {
  std::error_code ec;
  if (fs::exists(aFile, ec)) {
    if (!aReplace) {
      aErro = "数据文件已存在：" + aFile.string();
      return false;
    }
    for (const char* extra : {"", "-wal", "-shm", "-journal"}) fs::remove(aFile.string() + extra, ec);
    if (fs::exists(aFile)) {
      aErro = "无法替换数据文件：" + aFile.string();
      return false;
    }
  }
  return true;
}

// Schema and rows run inside one begin/commit; if any step fails, commit is never sent and closing
// the connection discards the open transaction. The file itself stays on disk, so running Generate
// again on it needs Replace.
bool WriteFile(const fs::path& aFile, const std::string& aSchema, const TPinePosGenOptions& aOpt,
               bool (*aFill)(TDb&, const TPinePosGenOptions&, std::string&), std::string& aErro) {
  TDb db;
  if (!db.Open(aFile.string(), aErro)) return false;
  std::string msg;
  if (!db.Exec("begin", msg) || !db.Exec(aSchema, msg) || !aFill(db, aOpt, msg) || !db.Exec("commit", msg)) {
    aErro = "生成" + aFile.filename().string() + "失败：" + msg;
    return false;
  }
  return true;
}

// The schema with the type of every column left out (constraints and defaults stay).
std::string WithoutTypes(const std::string& aSchema) {
  // Matches an indented line whose first word is not "primary", then a type word with an optional
  // "(n)" or "(n,m)", and keeps only the indent and name: "  sale_prc numeric(16,2) default 0,"
  // becomes "  sale_prc default 0,". Create lines have no indent and are not touched.
  static const std::regex kColumn(R"(^([ \t]+(?!primary\b)\w+)[ \t]+[a-z]+(\(\d+(,\s*\d+)?\))?)",
                                  std::regex::icase | std::regex::multiline);
  return std::regex_replace(aSchema, kColumn, "$1");
}

// The filler for the schema-only creators: it adds no rows and never fails.
bool NoFill(TDb&, const TPinePosGenOptions&, std::string&) {
  return true;
}

}  // namespace

// An empty Folder is refused; both files go into Folder/PosData, which is created when missing.
bool TPinePosGenerator::Generate(const TPinePosGenOptions& aOptions, std::string& aErro) {
  if (aOptions.Folder.empty()) {
    aErro = "未指定输出目录";
    return false;
  }
  const fs::path dir = fs::path(aOptions.Folder) / "PosData";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir)) {
    aErro = "无法创建目录" + dir.string() + "：" + ec.message();
    return false;
  }
  const fs::path down = dir / "Down.pos";
  const fs::path up = dir / "Up.pos";
  // Both paths are checked before either file is written, so an existing Up.pos without Replace
  // stops the run before Down.pos is created; Down.pos is written first and stays in place if
  // writing Up.pos then fails.
  if (!PrepareFile(down, aOptions.Replace, aErro) || !PrepareFile(up, aOptions.Replace, aErro)) return false;
  // With Typeless both schemas pass through WithoutTypes; otherwise they are run as written.
  const auto schema = [&](const std::string& aSchema) { return aOptions.Typeless ? WithoutTypes(aSchema) : aSchema; };
  return WriteFile(down, schema(kDownSchema), aOptions, FillDown, aErro) &&
         WriteFile(up, schema(UpSchema()), aOptions, FillUp, aErro);
}

// No PrepareFile here: an existing file is opened as it is, and since every table is "create if
// not exists", its tables and rows stay, with only missing tables added.
bool TPinePosGenerator::CreateDownSchema(const std::string& aFile, std::string& aErro) {
  return WriteFile(aFile, kDownSchema, TPinePosGenOptions{}, NoFill, aErro);
}

// Writes the Up.pos tables, heads and sheet copies, in the same way: existing tables and their
// rows stay, and no shift is written.
bool TPinePosGenerator::CreateUpSchema(const std::string& aFile, std::string& aErro) {
  return WriteFile(aFile, UpSchema(), TPinePosGenOptions{}, NoFill, aErro);
}

}  // namespace nv
