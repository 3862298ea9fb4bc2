/*
 * Runs, on an SQLite connection, the stored procedures and table functions of the o2o schema that
 * the store's SQL calls, keeping the server's behaviour and its error texts. Most procedures take
 * the four shop keys (wmid, platId, softId, branch_no), a record key and one flat JSON object. The
 * JSON is read into case-insensitive members, matched to the target table's columns, converted to
 * each column's type and cut to its size. The row is then saved by a select that checks whether it
 * exists, followed by an update or an insert. Deleting procedures also write or refresh a row in
 * o2o_t_delete_record, and the table functions do not run anything: they return select text with
 * the literal arguments quoted in, for the caller to execute.
 */
#include "store/sqlite/procedures.h"

#include <sqlite3.h>

#include <simdjson.h>
#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>

#include "foundation/date_time.h"
#include "foundation/text.h"
#include "store/sql_text.h"
#include "store/sqlite/sqlite_connection.h"
#include "store/sqlite/values.h"

namespace nv {

namespace {

using sqlite::DateText;
using sqlite::NowText;
using sqlite::ReadDate;

using Args = std::vector<TField>;

// ---------------------------------------------------------------------------------------------
// Values

std::string ArgText(const Args& aArgs, size_t aIndex) {
  // A missing or null argument gives empty text, so shop keys built from it compare and store as
  // '' rather than NULL. Integers print without a fraction; any other non-text value goes through
  // FloatToStr.
  if (aIndex >= aArgs.size() || aArgs[aIndex].IsNull()) return "";
  const TField& f = aArgs[aIndex];
  if (f.IsText()) return f.AsString();
  if (f.IsInteger()) return IntToStr(f.AsLargeInt());
  return FloatToStr(f.AsFloat());
}

// The count must match exactly; too few and too many arguments each fail with the server's own
// message for that case.
bool CheckArgs(const Args& aArgs, size_t aCount, const char* aProc, std::string& aErro) {
  if (aArgs.size() == aCount) return true;
  aErro = std::string(aArgs.size() < aCount ? "Procedure or function '" : "Procedure or function '") + aProc +
          (aArgs.size() < aCount ? "' expects more parameters." : "' has too many arguments specified.");
  return false;
}

// The broad column classes that member texts are converted to.
enum class TColType { Text, Int, Real, Date };

// Tests run in order, so "nvarchar" is Text before its "char" could matter elsewhere, and
// "datetime" is Date. For example "bigint" and the exact "bit" give Int, "decimal(12,2)" and
// "money" give Real, and a column declared with no type is Text.
TColType TypeOf(const std::string& aDecl) {
  std::string t = LowerCase(aDecl);
  if (t.find("char") != std::string::npos || t.find("text") != std::string::npos) return TColType::Text;
  if (t.find("date") != std::string::npos || t.find("time") != std::string::npos) return TColType::Date;
  if (t.find("int") != std::string::npos || t == "bit") return TColType::Int;
  if (t.empty()) return TColType::Text;
  return TColType::Real;
}

// Converts a member's text to the column's type as the server would on assignment: an empty text
// is no value for a number or a date; a text that does not convert is an error.
bool Coerce(const TField& aValue, TColType aType, const std::string& aColumn, TField& aOut, std::string& aErro) {
  // A null stays null whatever the column's type.
  if (aValue.IsNull()) {
    aOut = TField();
    return true;
  }
  // A text column takes any value as text; a non-text value is turned into text with AsString.
  if (aType == TColType::Text) {
    aOut = aValue.IsText() ? aValue : TField(aValue.AsString());
    return true;
  }
  // A value that is already a number is converted without parsing: an Int column truncates through
  // the float (2.9 becomes 2), and a Date column gets the number formatted by DateText.
  if (!aValue.IsText()) {
    if (aType == TColType::Int)
      aOut = TField(static_cast<int64_t>(aValue.AsFloat()));
    else if (aType == TColType::Real)
      aOut = TField(aValue.AsFloat());
    else
      aOut = TField(DateText(aValue.AsFloat()));
    return true;
  }
  // Only texts reach this point. Surrounding spaces are trimmed, and a blank text becomes null for
  // a number or date column.
  std::string s = Trim(aValue.AsString());
  if (s.empty()) {
    aOut = TField();
    return true;
  }
  if (aType == TColType::Int) {
    int64_t iv = 0;
    double dv = 0;
    // The integer parse is tried first; a float text with no fraction such as "3.0" still gives 3,
    // while "3.5" falls through to the conversion error below.
    if (TryStrToInt64(s, iv)) {
      aOut = TField(iv);
      return true;
    }
    if (TryStrToFloat(s, dv) && std::floor(dv) == dv) {
      aOut = TField(static_cast<int64_t>(dv));
      return true;
    }
  } else if (aType == TColType::Real) {
    double dv = 0;
    if (TryStrToFloat(s, dv)) {
      aOut = TField(dv);
      return true;
    }
  } else {
    // The stored date keeps milliseconds only when the input text had a '.', and otherwise keeps
    // whole seconds. A date failure returns here with its own message.
    TDateTime dt = 0;
    if (TryStrToDateTime(s, dt)) {
      aOut = TField(
          FormatDateTime(s.find('.') != std::string::npos ? "yyyy-MM-dd hh:mm:ss.zzz" : "yyyy-MM-dd hh:mm:ss", dt));
      return true;
    }
    aErro = "Conversion failed when converting date and/or time from character string (column " + aColumn + ").";
    return false;
  }
  // The shared failure for number columns names "int" for an Int column and "numeric" for a Real
  // one.
  aErro = "Error converting data type varchar to " + std::string(aType == TColType::Int ? "int" : "numeric") +
          " (column " + aColumn + ").";
  return false;
}

// An ASCII-only case-insensitive order, so member lookup by column name ignores case; other bytes
// compare as unsigned. Two members differing only in case share one map entry, and the later one
// wins.
struct CaseLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
      return static_cast<unsigned char>(lower(x)) < static_cast<unsigned char>(lower(y));
    });
  }
};

// The members of a flat JSON object as texts (a JSON null is no value).
using TMembers = std::map<std::string, TField, CaseLess>;

// The general reader: any JSON nlohmann reads.
bool ParseMembersByDocument(const std::string& aJson, TMembers& aOut, std::string& aErro) {
  // Parsing with exceptions off returns a discarded value on bad JSON. An array or scalar root is
  // refused as well, with the same message.
  nlohmann::ordered_json doc = nlohmann::ordered_json::parse(aJson, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    aErro = "JSON text is not properly formatted.";
    return false;
  }
  // ordered_json keeps the document order, so of two members whose names differ only in case, the
  // later one is the one kept.
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    const auto& v = it.value();
    TField f;
    // Strings are kept as they are, booleans become "true"/"false", and numbers, arrays and
    // objects become their JSON text.
    if (v.is_string())
      f = TField(v.get<std::string>());
    else if (v.is_null())
      f = TField();
    else if (v.is_boolean())
      f = TField(std::string(v.get<bool>() ? "true" : "false"));
    else
      f = TField(v.dump());
    aOut[it.key()] = std::move(f);
  }
  return true;
}

// The procedures take one flat object per row, several times per saved order: read with simdjson,
// giving the same texts as the general reader (numbers written as nlohmann writes them). Anything
// simdjson refuses or that is not flat (numbers beyond 64 bits, nested values) goes the general way.
bool ParseMembers(const std::string& aJson, TMembers& aOut, std::string& aErro) {
  // One parser per thread is reused across calls and keeps its buffers. The true argument lets
  // simdjson copy the text into a padded buffer, since a std::string has no padding.
  thread_local simdjson::dom::parser parser;
  simdjson::dom::element root;
  simdjson::dom::object object;
  // A parse error, including a number simdjson cannot hold, or a root that is not an object goes
  // to the general reader. That reader then either reads the text or reports the formatting error.
  if (parser.parse(aJson.data(), aJson.size(), true).get(root) || root.get_object().get(object))
    return ParseMembersByDocument(aJson, aOut, aErro);
  for (const simdjson::dom::key_value_pair member : object) {
    const simdjson::dom::element& v = member.value;
    TField f;
    switch (v.type()) {
      // Each case gives the same text the general reader would give for that member.
      case simdjson::dom::element_type::STRING:
        f = TField(std::string(v.get_string().value_unsafe()));
        break;
      // A JSON null leaves f as a default TField, which is no value.
      case simdjson::dom::element_type::NULL_VALUE:
        break;
      case simdjson::dom::element_type::BOOL:
        f = TField(std::string(v.get_bool().value_unsafe() ? "true" : "false"));
        break;
      case simdjson::dom::element_type::INT64:
        f = TField(std::to_string(v.get_int64().value_unsafe()));
        break;
      case simdjson::dom::element_type::UINT64:
        f = TField(std::to_string(v.get_uint64().value_unsafe()));
        break;
      // A double is written through nlohmann so its text matches the general reader's, e.g. 1.5
      // gives "1.5".
      case simdjson::dom::element_type::DOUBLE:
        f = TField(nlohmann::json(v.get_double().value_unsafe()).dump());
        break;
      // An array or object member makes the general reader reread the whole text. Members already
      // stored are assigned again with equal texts.
      default:
        return ParseMembersByDocument(aJson, aOut, aErro);
    }
    // Same-name members (ignoring case) overwrite one another, the later one staying.
    aOut[std::string(member.key)] = std::move(f);
  }
  return true;
}

// Returns a pointer into the map, valid while the map lives. nullptr means the member is absent,
// which differs from a member present as a JSON null.
const TField* Member(const TMembers& aMembers, const std::string& aName) {
  auto it = aMembers.find(aName);
  return it == aMembers.end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------------------------------------
// Rows

struct TColumn {
  std::string name;
  // The class TypeOf gives for the column's declared type.
  TColType type;
  size_t size = 0;    // a sized text column: what it holds (0: no limit)
  bool wide = false;  // counted in UTF-16 units (nchar, nvarchar), else in GBK bytes
};

// The size of a declared "varchar(50)", "nvarchar(60)", "char(8)"; 0 for "nvarchar(max)" and
// anything that is not a sized text.
void TextSizeOf(const std::string& aDecl, TColumn& aCol) {
  // A declared type that is not a sized text leaves size 0, which means no cut.
  if (!TextColumnSize(aDecl, aCol.size, aCol.wide)) aCol.size = 0;
}

// A table with no columns is treated as one that does not exist and fails with the server's
// message. Columns are appended to aOut without clearing it.
bool TableColumns(TSqliteConnection& aConn, const std::string& aTable, std::vector<TColumn>& aOut, std::string& aErro) {
  std::vector<std::pair<std::string, std::string>> cols;
  if (!aConn.TableColumns(aTable, cols, aErro)) return false;
  if (cols.empty()) {
    aErro = "Invalid object name '" + aTable + "'.";
    return false;
  }
  for (const auto& [name, type] : cols) {
    TColumn c{name, TypeOf(type)};
    TextSizeOf(type, c);
    aOut.push_back(std::move(c));
  }
  return true;
}

// Column values in the order they are set; setting a column again replaces its value.
class TRow {
 public:
  // Linear and case-insensitive: a repeated name replaces the value in its first position and
  // keeps its first spelling, so Set("OrderId") after Set("orderId") still writes orderId.
  void Set(const std::string& aName, TField aValue) {
    for (auto& [n, v] : FItems) {
      if (SameText(n, aName)) {
        v = std::move(aValue);
        return;
      }
    }
    FItems.emplace_back(aName, std::move(aValue));
  }
  // A column known not to be set yet (the columns of a table are unique).
  void Add(const std::string& aName, TField aValue) { FItems.emplace_back(aName, std::move(aValue)); }
  // Removes every case-insensitive match; a name that is not present leaves the row unchanged.
  void Remove(const std::string& aName) {
    FItems.erase(std::remove_if(FItems.begin(), FItems.end(), [&](const auto& p) { return SameText(p.first, aName); }),
                 FItems.end());
  }
  // The pointer points into the vector, so a later Set or Add that grows the row, or a Remove, can
  // leave it dangling.
  const TField* Get(const std::string& aName) const {
    for (const auto& [n, v] : FItems) {
      if (SameText(n, aName)) return &v;
    }
    return nullptr;
  }
  const std::vector<std::pair<std::string, TField>>& Items() const { return FItems; }

 private:
  std::vector<std::pair<std::string, TField>> FItems;
};

// Every column of the table that the JSON has a value for (a member that is not null), converted
// to the column's type, except the columns listed in aSkip. Columns without a value keep theirs.
bool RowFromJson(TSqliteConnection& aConn, const std::string& aTable, const TMembers& aMembers,
                 const std::vector<std::string>& aSkip, TRow& aRow, std::string& aErro) {
  // Add is enough here because a table's columns are unique and each is visited once.
  std::vector<TColumn> cols;
  if (!TableColumns(aConn, aTable, cols, aErro)) return false;
  for (const TColumn& c : cols) {
    // Skipped columns are the ones the caller sets itself, either as keys or as computed values.
    if (std::any_of(aSkip.begin(), aSkip.end(), [&](const std::string& s) { return SameText(s, c.name); })) continue;
    const TField* m = Member(aMembers, c.name);
    // An absent or null member leaves the column out of the row. An update then leaves it as it
    // was, and an insert leaves the table's default.
    if (!m || m->IsNull()) continue;
    TField v;
    if (!Coerce(*m, c.type, c.name, v, aErro)) return false;
    // Cut as SQL Server cuts a text converted to the column's type, so both stores keep the same.
    if (c.size > 0 && v.IsText() && v.AsString().size() > c.size)
      v = TField(CutToColumnSize(v.AsString(), c.size, c.wide));
    // Values are added in the table's column order, which becomes the order of the SET list or the
    // insert list.
    aRow.Add(c.name, std::move(v));
  }
  return true;
}

// Builds " where a=? and b=?" in row order and appends the values after any already in aParams. A
// caller with SET parameters must therefore add them first. An empty key row gives no where clause
// at all.
std::string WhereOf(const TRow& aKeys, std::vector<TField>& aParams) {
  std::string w;
  for (const auto& [n, v] : aKeys.Items()) {
    w += w.empty() ? " where " : " and ";
    w += n + "=?";
    aParams.push_back(v);
  }
  return w;
}

// aExists is only written when the select succeeds; limit 1 stops at the first match.
bool RowExists(TSqliteConnection& aConn, const std::string& aTable, const TRow& aKeys, bool& aExists,
               std::string& aErro) {
  std::vector<TField> params;
  std::string sql = "select 1 from " + aTable + WhereOf(aKeys, params) + " limit 1";
  TDataSet ds;
  if (!aConn.OpenNative(sql, params, ds, aErro)) return false;
  aExists = !ds.IsEmpty();
  return true;
}

// Keys come first and then values. A value with a key's name replaces the key's value in place, so
// the column is listed only once.
bool InsertRow(TSqliteConnection& aConn, const std::string& aTable, const TRow& aKeys, const TRow& aValues,
               std::string& aErro) {
  TRow all = aKeys;
  for (const auto& [n, v] : aValues.Items()) all.Set(n, v);
  std::string names, marks;
  std::vector<TField> params;
  for (const auto& [n, v] : all.Items()) {
    names += (names.empty() ? "" : ",") + n;
    marks += marks.empty() ? "?" : ",?";
    params.push_back(v);
  }
  return aConn.ExecNative("insert into " + aTable + "(" + names + ") values(" + marks + ")", params, aErro);
}

// aExtra: assignments written as SQL (such as "last_change=ifnull(last_change,0)+1").
bool UpdateRow(TSqliteConnection& aConn, const std::string& aTable, const TRow& aKeys, const TRow& aValues,
               const std::string& aExtra, std::string& aErro) {
  // The SET parameters are collected before WhereOf appends the key parameters, which matches the
  // order of the placeholders.
  std::string set;
  std::vector<TField> params;
  for (const auto& [n, v] : aValues.Items()) {
    set += (set.empty() ? "" : ",") + n + "=?";
    params.push_back(v);
  }
  // aExtra is written in as SQL and brings no parameters of its own.
  if (!aExtra.empty()) set += (set.empty() ? "" : ",") + aExtra;
  // With nothing to set, no statement runs at all, and the row is not checked either.
  if (set.empty()) return true;
  std::string where = WhereOf(aKeys, params);
  return aConn.ExecNative("update " + aTable + " set " + set + where, params, aErro);
}

// Arguments 0 to 3 as text, in this order, which fixes the column order of every where clause and
// insert built from these keys.
TRow ShopKeys(const Args& aArgs) {
  TRow k;
  k.Set("wmid", TField(ArgText(aArgs, 0)));
  k.Set("platId", TField(ArgText(aArgs, 1)));
  k.Set("softId", TField(ArgText(aArgs, 2)));
  k.Set("branch_no", TField(ArgText(aArgs, 3)));
  return k;
}

// The change number catalogue rows take: the table's upload cursor.
bool TransMaxChange1(TSqliteConnection& aConn, const std::string& aTable, const std::string& aType, int64_t& aOut,
                     std::string& aErro) {
  // An empty trans type means "BI". ifnull gives 0 when the table has no transfer record yet.
  TDataSet ds;
  if (!aConn.OpenNative("select ifnull(max(transed_maxchange1),0) from o2o_t_trans_record where trans_table=? and "
                        "trans_type=?",
                        {TField(aTable), TField(aType.empty() ? std::string("BI") : aType)}, ds, aErro)) {
    return false;
  }
  aOut = ds.IsEmpty() ? 0 : ds.Cell(0, 0).AsLargeInt();
  return true;
}

// The keys are padded to five del_key columns with '', e.g. {modelId, style, softId} leaves
// del_key4 and del_key5 as ''; keys beyond five are not written. A pending record with del_flag 0
// and the same keys only gets a new del_date, so no second record appears.
bool AddDeleteRecord(TSqliteConnection& aConn, const std::string& aTable, const std::vector<std::string>& aKeys,
                     std::string& aErro) {
  TRow k;
  k.Set("del_table", TField(aTable));
  k.Set("del_flag", TField(int64_t{0}));
  for (size_t i = 0; i < 5; ++i) k.Set("del_key" + IntToStr(i + 1), TField(i < aKeys.size() ? aKeys[i] : ""));
  bool exists = false;
  if (!RowExists(aConn, "o2o_t_delete_record", k, exists, aErro)) return false;
  if (exists) {
    // The date is the first parameter, so WhereOf appends the key parameters after it, matching
    // "del_date=?" coming before the where clause.
    std::vector<TField> params{TField(NowText())};
    std::string where = WhereOf(k, params);
    return aConn.ExecNative("update o2o_t_delete_record set del_date=?" + where, params, aErro);
  }
  TRow v;
  v.Set("del_date", TField(NowText()));
  return InsertRow(aConn, "o2o_t_delete_record", k, v, aErro);
}

// A missing value, a null or an empty text all give the default; for example an order_type of ""
// becomes "1".
TField TextOr(const TField* aValue, const std::string& aDefault) {
  if (!aValue || aValue->IsNull() || aValue->AsString().empty()) return TField(aDefault);
  return *aValue;
}

// ---------------------------------------------------------------------------------------------
// Procedures

// Saves a pulled order: an existing row keeps its POS order and refund numbers.
bool ProcSetPullOrder(TSqliteConnection& aConn, const Args& aArgs, TDataSet*, std::string& aErro) {
  // Arguments: shop keys 0 to 3, orderId 4, JSON 5.
  if (!CheckArgs(aArgs, 6, "pr_o2o_set_pull_order_json", aErro)) return false;
  TMembers m;
  if (!ParseMembers(ArgText(aArgs, 5), m, aErro)) return false;
  TRow keys = ShopKeys(aArgs);
  keys.Set("orderId", TField(ArgText(aArgs, 4)));
  TRow vals;
  // The POS numbers soft_order_no and soft_refund_no are skipped, so a pulled order can never
  // overwrite them from its JSON.
  if (!RowFromJson(aConn, "o2o_t_order", m,
                   {"wmid", "platId", "softId", "branch_no", "orderId", "soft_order_no", "soft_refund_no"}, vals,
                   aErro)) {
    return false;
  }
  // order_type defaults to "1" and isPoiFirstOrder to 0 when the JSON leaves them out.
  vals.Set("order_type", TextOr(vals.Get("order_type"), "1"));
  const TField* first = vals.Get("isPoiFirstOrder");
  if (!first || first->IsNull()) vals.Set("isPoiFirstOrder", TField(int64_t{0}));
  // Found and updated by the same key (with the account), so a row of another account never turns
  // the save into an update of nothing.
  bool exists = false;
  if (!RowExists(aConn, "o2o_t_order", keys, exists, aErro)) return false;
  if (exists) return UpdateRow(aConn, "o2o_t_order", keys, vals, "", aErro);
  // Only a new row gets an empty soft_order_no; soft_refund_no is left to the table's default.
  vals.Set("soft_order_no", TField(std::string()));
  return InsertRow(aConn, "o2o_t_order", keys, vals, aErro);
}

// The barcode of the POS item with that number, if any item has one.
bool ItemBarcode(TSqliteConnection& aConn, const std::string& aItemNo, TField& aOut, std::string& aErro) {
  // Of the rows with that item number, the one with the lowest platId that has a non-empty barcode
  // is chosen. aOut is left untouched when none has one.
  TDataSet ds;
  if (!aConn.OpenNative("select item_barcode from o2o_t_item_info where item_no=? and ifnull(item_barcode,'')<>'' "
                        "order by platId limit 1",
                        {TField(aItemNo)}, ds, aErro)) {
    return false;
  }
  if (!ds.IsEmpty()) aOut = ds.Cell(0, 0);
  return true;
}

// Arguments: shop keys 0 to 3, orderId 4, item_no 5, sku_id 6, JSON 7. The line key is the shop
// keys, orderId, order_sort, for order lines cart_id, then item_no and sku_id.
bool SaveLine(TSqliteConnection& aConn, const Args& aArgs, const char* aProc, const std::string& aTable,
              bool aOrderLine, std::string& aErro) {
  if (!CheckArgs(aArgs, 8, aProc, aErro)) return false;
  TMembers m;
  if (!ParseMembers(ArgText(aArgs, 7), m, aErro)) return false;
  TRow vals;
  if (!RowFromJson(aConn, aTable, m, {"wmid", "platId", "softId", "branch_no", "orderId", "item_no", "sku_id"}, vals,
                   aErro)) {
    return false;
  }
  TRow keys = ShopKeys(aArgs);
  keys.Set("orderId", TField(ArgText(aArgs, 4)));
  // order_sort comes from the JSON but is part of the key, so it moves from the values to the
  // keys, defaulting to 1.
  const TField* sort = vals.Get("order_sort");
  keys.Set("order_sort", sort && !sort->IsNull() ? *sort : TField(int64_t{1}));
  vals.Remove("order_sort");
  if (aOrderLine) {
    const TField* cart = vals.Get("cart_id");
    // cart_id likewise moves into the key, defaulting to 0.
    keys.Set("cart_id", cart && !cart->IsNull() ? *cart : TField(int64_t{0}));
    vals.Remove("cart_id");
    // The original price is the price the platform charged for the line.
    const TField* price = vals.Get("item_price");
    // The argument is copied before Set runs, so the row growing cannot matter. An absent
    // item_price writes org_price as null.
    vals.Set("org_price", price ? *price : TField());
    TField barcode;
    // The barcode is looked up by the item_no argument and replaces the JSON's barcode only when a
    // POS item has one.
    if (!ItemBarcode(aConn, ArgText(aArgs, 5), barcode, aErro)) return false;
    if (!barcode.IsNull()) vals.Set("item_barcode", barcode);
  }
  keys.Set("item_no", TField(ArgText(aArgs, 5)));
  keys.Set("sku_id", TField(ArgText(aArgs, 6)));
  bool exists = false;
  if (!RowExists(aConn, aTable, keys, exists, aErro)) return false;
  if (exists) return UpdateRow(aConn, aTable, keys, vals, "", aErro);
  return InsertRow(aConn, aTable, keys, vals, aErro);
}

// Order lines add cart_id to the key and fill org_price and the barcode.
bool ProcSetPullOrderDetail(TSqliteConnection& aConn, const Args& aArgs, TDataSet*, std::string& aErro) {
  return SaveLine(aConn, aArgs, "pr_o2o_set_pull_order_detail_json", "o2o_t_order_detail", true, aErro);
}

// Refund lines have no cart_id in their key and get no org_price or barcode.
bool ProcSetPullRefundOrderDetail(TSqliteConnection& aConn, const Args& aArgs, TDataSet*, std::string& aErro) {
  return SaveLine(aConn, aArgs, "pr_o2o_set_pull_refund_order_detail_json", "o2o_t_refund_order_detail", false, aErro);
}

// Arguments: shop keys 0 to 3, orderId 4, JSON 5. Unlike the order, no POS number columns are
// skipped here.
bool ProcSetPullRefundOrder(TSqliteConnection& aConn, const Args& aArgs, TDataSet*, std::string& aErro) {
  if (!CheckArgs(aArgs, 6, "pr_o2o_set_pull_refund_order_json", aErro)) return false;
  TMembers m;
  if (!ParseMembers(ArgText(aArgs, 5), m, aErro)) return false;
  TRow keys = ShopKeys(aArgs);
  keys.Set("orderId", TField(ArgText(aArgs, 4)));
  TRow vals;
  if (!RowFromJson(aConn, "o2o_t_refund_order", m, {"wmid", "platId", "softId", "branch_no", "orderId"}, vals, aErro)) {
    return false;
  }
  // order_type defaults to "1" and refundType to 0.
  vals.Set("order_type", TextOr(vals.Get("order_type"), "1"));
  const TField* rt = vals.Get("refundType");
  if (!rt || rt->IsNull()) vals.Set("refundType", TField(int64_t{0}));
  bool exists = false;
  if (!RowExists(aConn, "o2o_t_refund_order", keys, exists, aErro)) return false;
  if (exists) return UpdateRow(aConn, "o2o_t_refund_order", keys, vals, "", aErro);
  return InsertRow(aConn, "o2o_t_refund_order", keys, vals, aErro);
}

// Adds a reminder message unless one with the same key exists. A reminder time before 1900 is
// the "not set" day 0 of the callers; it is kept as no value (SQL Server's datetime cannot hold it).
bool AddMsg(TSqliteConnection& aConn, TRow aKeys, TRow aVals, std::string& aErro) {
  const TField* tips = aVals.Get("tips_time");
  // The comparison is by text, so it works on the leading year digits of the stored date.
  if (tips && tips->IsText() && tips->AsString() < "1900") aVals.Set("tips_time", TField());
  bool exists = false;
  if (!RowExists(aConn, "o2o_t_msg_info", aKeys, exists, aErro)) return false;
  // An existing message is left as it is; nothing is updated.
  if (exists) return true;
  // A new message starts with zero tips shown and both dates set to now.
  aVals.Set("tips_count", TField(int64_t{0}));
  aVals.Set("create_date", TField(NowText()));
  aVals.Set("modify_date", TField(NowText()));
  return InsertRow(aConn, "o2o_t_msg_info", aKeys, aVals, aErro);
}

bool ProcAddMsgInfo(TSqliteConnection& aConn, const Args& aArgs, TDataSet*, std::string& aErro) {
  // Arguments: shop keys 0 to 3, then the nine values of kNames at 4 to 12.
  if (!CheckArgs(aArgs, 13, "pr_o2o_add_msg_info", aErro)) return false;
  static const char* const kNames[] = {"msg_type",  "msg_id",    "msg_title", "msg_info",  "msg_state",
                                       "tips_type", "tips_flag", "tips_time", "tips_times"};
  std::vector<TColumn> cols;
  if (!TableColumns(aConn, "o2o_t_msg_info", cols, aErro)) return false;
  TRow keys = ShopKeys(aArgs), vals;
  // Each value is converted to its column's type, or kept as text when the table has no such
  // column. msg_type and msg_id go into the key, with null written as ''; the rest are values.
  for (size_t i = 0; i < 9; ++i) {
    TColType type = TColType::Text;
    for (const TColumn& c : cols) {
      if (SameText(c.name, kNames[i])) type = c.type;
    }
    TField v;
    if (!Coerce(aArgs[4 + i], type, kNames[i], v, aErro)) return false;
    if (i < 2)
      keys.Set(kNames[i], v.IsNull() ? TField(std::string()) : v);
    else
      vals.Set(kNames[i], v);
  }
  // tips_times defaults to 3 when it is not given.
  if (!vals.Get("tips_times") || vals.Get("tips_times")->IsNull()) vals.Set("tips_times", TField(int64_t{3}));
  return AddMsg(aConn, keys, vals, aErro);
}

// Arguments: shop keys 0 to 3, JSON 4. tips_count and the two dates are skipped because AddMsg
// sets them on insert.
bool ProcAddMsgInfoJson(TSqliteConnection& aConn, const Args& aArgs, TDataSet*, std::string& aErro) {
  if (!CheckArgs(aArgs, 5, "pr_o2o_add_msg_info_json", aErro)) return false;
  TMembers m;
  if (!ParseMembers(ArgText(aArgs, 4), m, aErro)) return false;
  TRow vals;
  if (!RowFromJson(aConn, "o2o_t_msg_info", m,
                   {"wmid", "platId", "softId", "branch_no", "tips_count", "create_date", "modify_date"}, vals,
                   aErro)) {
    return false;
  }
  TRow keys = ShopKeys(aArgs);
  // msg_type and msg_id must both be present; each is moved from the values to the key.
  for (const char* k : {"msg_type", "msg_id"}) {
    const TField* v = vals.Get(k);
    if (!v || v->IsNull()) {
      aErro = std::string("Cannot insert the value NULL into column '") + k + "', table 'o2o_t_msg_info'.";
      return false;
    }
    keys.Set(k, *v);
    vals.Remove(k);
  }
  if (!vals.Get("tips_times") || vals.Get("tips_times")->IsNull()) vals.Set("tips_times", TField(int64_t{3}));
  return AddMsg(aConn, keys, vals, aErro);
}

// Upsert of a settings row by its full key; an update counts last_change up, an insert starts at 1.
bool UpsertSetting(TSqliteConnection& aConn, const std::string& aTable, const TRow& aKeys, const TRow& aVals,
                   std::string& aErro) {
  // The update always runs, because the last_change assignment makes its SET list non-empty, so
  // last_change goes up by one on every save. A new row starts at 1 with both dates now.
  bool exists = false;
  if (!RowExists(aConn, aTable, aKeys, exists, aErro)) return false;
  const std::string now = NowText();
  TRow vals = aVals;
  if (exists) {
    vals.Set("modify_date", TField(now));
    return UpdateRow(aConn, aTable, aKeys, vals, "last_change=ifnull(last_change,0)+1", aErro);
  }
  vals.Set("last_change", TField(int64_t{1}));
  vals.Set("create_date", TField(now));
  vals.Set("modify_date", TField(now));
  return InsertRow(aConn, aTable, aKeys, vals, aErro);
}

// Arguments: shop keys 0 to 3, var_no 4, JSON 5. The key order is softVer, the shop keys, then
// var_no.
bool ProcParamAdapter(TSqliteConnection& aConn, const Args& aArgs, TDataSet*, std::string& aErro) {
  if (!CheckArgs(aArgs, 6, "pr_o2o_param_adpter_json", aErro)) return false;
  TMembers m;
  if (!ParseMembers(ArgText(aArgs, 5), m, aErro)) return false;
  TRow vals;
  if (!RowFromJson(
          aConn, "o2o_t_param", m,
          {"softVer", "wmid", "platId", "softId", "branch_no", "var_no", "last_change", "create_date", "modify_date"},
          vals, aErro)) {
    return false;
  }
  const TField* ver = Member(m, "softVer");
  TRow keys;
  // softVer is read from the raw member, not converted; a missing or null one gives "0".
  keys.Set("softVer", ver && !ver->IsNull() ? TField(ver->AsString()) : TField(std::string("0")));
  const TRow shop = ShopKeys(aArgs);  // kept alive for the loop
  for (const auto& [n, v] : shop.Items()) keys.Set(n, v);
  keys.Set("var_no", TField(ArgText(aArgs, 4)));
  return UpsertSetting(aConn, "o2o_t_param", keys, vals, aErro);
}

// Arguments: shop keys 0 to 3, pos_no 4, printer 5, JSON 6. A missing softVer gives '' here, where
// the parameter procedure gives "0".
bool ProcPrinterAdapter(TSqliteConnection& aConn, const Args& aArgs, TDataSet*, std::string& aErro) {
  if (!CheckArgs(aArgs, 7, "pr_o2o_nvprinter_adpter_json", aErro)) return false;
  TMembers m;
  if (!ParseMembers(ArgText(aArgs, 6), m, aErro)) return false;
  TRow vals;
  if (!RowFromJson(aConn, "o2o_t_nvprinter", m,
                   {"softVer", "wmid", "platId", "softId", "branch_no", "pos_no", "printer", "last_change",
                    "create_date", "modify_date"},
                   vals, aErro)) {
    return false;
  }
  const TField* ver = Member(m, "softVer");
  TRow keys;
  keys.Set("softVer", TField(ver && !ver->IsNull() ? ver->AsString() : std::string()));
  const TRow shop = ShopKeys(aArgs);  // kept alive for the loop
  for (const auto& [n, v] : shop.Items()) keys.Set(n, v);
  keys.Set("pos_no", TField(ArgText(aArgs, 4)));
  keys.Set("printer", TField(ArgText(aArgs, 5)));
  return UpsertSetting(aConn, "o2o_t_nvprinter", keys, vals, aErro);
}

// The next template id of a style: the style digit and the next five-digit sequence number.
bool NewModelId(TSqliteConnection& aConn, const std::string& aSoftId, const std::string& aStyle, std::string& aOut,
                std::string& aErro) {
  // Takes the largest last five characters among this softId's ids that start with the style, plus
  // one; none gives 1. Since the ids are zero-padded to five, their text order matches their
  // number order. For example style "1" with "100007" and "100012" gives 13, which becomes
  // "100013".
  TDataSet ds;
  if (!aConn.OpenNative("select ifnull(max(substr(model_id,-5)),0)+1 from o2o_t_nvprint_model where softId=? and "
                        "model_id like ?||'%'",
                        {TField(aSoftId), TField(aStyle)}, ds, aErro)) {
    return false;
  }
  std::string seq = IntToStr(ds.IsEmpty() ? 1 : ds.Cell(0, 0).AsLargeInt());
  // The number is padded to five digits, and only its last five digits are kept.
  if (seq.size() < 5) seq = std::string(5 - seq.size(), '0') + seq;
  aOut = aStyle + seq.substr(seq.size() - 5);
  return true;
}

// Arguments: softId 0, style 1, model id 2, JSON 3. A blank model id makes a new id for the style;
// the id saved is returned as a one-row "model_id" result when the caller asks for one.
bool ProcPrintModelAdapter(TSqliteConnection& aConn, const Args& aArgs, TDataSet* aResult, std::string& aErro) {
  if (!CheckArgs(aArgs, 4, "pr_o2o_nvprint_model_adpter_json", aErro)) return false;
  TMembers m;
  if (!ParseMembers(ArgText(aArgs, 3), m, aErro)) return false;
  TRow vals;
  if (!RowFromJson(aConn, "o2o_t_nvprint_model", m,
                   {"softId", "model_style", "model_id", "last_change", "create_date", "modify_date"}, vals, aErro)) {
    return false;
  }
  const std::string softId = ArgText(aArgs, 0);
  const std::string style = ArgText(aArgs, 1);
  std::string modelId = Trim(ArgText(aArgs, 2));
  TRow keys;
  keys.Set("softId", TField(softId));
  // The key stores the style as an integer (0 for a non-number), while NewModelId uses the style's
  // text as the id's prefix.
  keys.Set("model_style", TField(static_cast<int64_t>(StrToIntDef(style, 0))));
  bool exists = false;
  if (!modelId.empty()) {
    keys.Set("model_id", TField(modelId));
    if (!RowExists(aConn, "o2o_t_nvprint_model", keys, exists, aErro)) return false;
  } else {
    if (!NewModelId(aConn, softId, style, modelId, aErro)) return false;
    keys.Set("model_id", TField(modelId));
  }
  if (!UpsertSetting(aConn, "o2o_t_nvprint_model", keys, vals, aErro)) return false;
  // aResult may be null when the caller wants no result set.
  if (aResult) {
    aResult->SetColumns({"model_id"});
    aResult->AppendRow({TField(modelId)});
  }
  return true;
}

// Arguments: softId 0, style 1, model id 2. The delete record's keys are in the order model id,
// style, softId.
bool ProcDelPrintModel(TSqliteConnection& aConn, const Args& aArgs, TDataSet*, std::string& aErro) {
  if (!CheckArgs(aArgs, 3, "pr_o2o_del_nvprint_model", aErro)) return false;
  const std::string softId = ArgText(aArgs, 0), style = ArgText(aArgs, 1), modelId = ArgText(aArgs, 2);
  if (!aConn.ExecNative("delete from o2o_t_nvprint_model where softId=? and model_style=? and model_id=?",
                        {TField(softId), TField(style), TField(modelId)}, aErro)) {
    return false;
  }
  return AddDeleteRecord(aConn, "o2o_t_nvprint_model", {modelId, style, softId}, aErro);
}

// Arguments: shop keys 0 to 3, item_no 4.
bool ProcDelItemInfo(TSqliteConnection& aConn, const Args& aArgs, TDataSet*, std::string& aErro) {
  if (!CheckArgs(aArgs, 5, "pr_o2o_del_item_info", aErro)) return false;
  const std::string wmid = ArgText(aArgs, 0), plat = ArgText(aArgs, 1), soft = ArgText(aArgs, 2),
                    branch = ArgText(aArgs, 3), item = ArgText(aArgs, 4);
  std::string sql = "delete from o2o_t_item_info where wmid=? and softId=? and branch_no=? and item_no=?";
  std::vector<TField> params{TField(wmid), TField(soft), TField(branch), TField(item)};
  // Platform "0" deletes the item on every platform, with no platId filter.
  if (plat != "0") {
    sql += " and platId=?";
    params.emplace_back(plat);
  }
  if (!aConn.ExecNative(sql, params, aErro)) return false;
  // The platforms learn of the deletion from these records.
  std::vector<std::string> plats = plat == "0" ? std::vector<std::string>{"1", "2"} : std::vector<std::string>{plat};
  for (const std::string& p : plats) {
    if (!AddDeleteRecord(aConn, "o2o_t_item_info", {item, p, soft, branch}, aErro)) return false;
  }
  return true;
}

// Arguments: shop keys 0 to 3, item_no 4, JSON 5. The item is keyed by item_no.
bool ProcItemAdapter(TSqliteConnection& aConn, const Args& aArgs, TDataSet*, std::string& aErro) {
  if (!CheckArgs(aArgs, 6, "pr_o2o_item_adpter_json", aErro)) return false;
  TMembers m;
  if (!ParseMembers(ArgText(aArgs, 5), m, aErro)) return false;
  TRow vals;
  // The platform dish fields belong to the mapping, not to the POS item.
  if (!RowFromJson(aConn, "o2o_t_item_info", m,
                   {"wmid", "platId", "softId", "branch_no", "item_no", "item_plat_no", "is_maped", "last_change",
                    "create_date", "modify_date"},
                   vals, aErro)) {
    return false;
  }
  const TField* mo = vals.Get("min_order");
  // min_order is at least 1: a missing value, 0 or -2 each becomes 1.
  if (!mo || mo->IsNull() || mo->AsLargeInt() < 1) vals.Set("min_order", TField(int64_t{1}));
  int64_t change = 0;
  // Each saved item takes the current upload cursor as last_change, and modify_date is now.
  if (!TransMaxChange1(aConn, "o2o_t_item_info", "BI", change, aErro)) return false;
  vals.Set("last_change", TField(change));
  vals.Set("modify_date", TField(NowText()));
  TRow keys = ShopKeys(aArgs);
  keys.Set("item_no", TField(ArgText(aArgs, 4)));
  bool exists = false;
  if (!RowExists(aConn, "o2o_t_item_info", keys, exists, aErro)) return false;
  if (exists) return UpdateRow(aConn, "o2o_t_item_info", keys, vals, "", aErro);
  // Only a new item gets these: item_subno defaults to the item number, it starts unmapped with an
  // empty item_plat_no, and create_date is now.
  const TField* subno = vals.Get("item_subno");
  if (!subno || subno->IsNull()) vals.Set("item_subno", TField(ArgText(aArgs, 4)));
  vals.Set("item_plat_no", TField(std::string()));
  vals.Set("is_maped", TField(int64_t{0}));
  vals.Set("create_date", TField(NowText()));
  return InsertRow(aConn, "o2o_t_item_info", keys, vals, aErro);
}

// Arguments: shop keys 0 to 3, item_plat_no 4, JSON 5. The dish is keyed by its platform number,
// not by a POS item number.
bool ProcPlatItemAdapter(TSqliteConnection& aConn, const Args& aArgs, TDataSet*, std::string& aErro) {
  if (!CheckArgs(aArgs, 6, "pr_o2o_plat_item_adpter_json", aErro)) return false;
  TMembers m;
  if (!ParseMembers(ArgText(aArgs, 5), m, aErro)) return false;
  const std::string platNo = ArgText(aArgs, 4);
  TRow keys = ShopKeys(aArgs);
  keys.Set("item_plat_no", TField(platNo));
  TDataSet cur;
  std::vector<TField> params;
  std::string where = WhereOf(keys, params);
  if (!aConn.OpenNative("select is_maped from o2o_t_item_info" + where + " limit 1", params, cur, aErro)) return false;
  const bool exists = !cur.IsEmpty();
  // Only is_maped equal to 1 counts as mapped; a missing row is never mapped.
  const bool mapped = exists && cur.Cell(0, 0).AsInteger() == 1;
  std::vector<std::string> skip{"wmid",         "platId",      "softId",      "branch_no",
                                "item_plat_no", "last_change", "create_date", "modify_date"};
  if (mapped) {
    // A mapped dish keeps the POS item it was mapped to.
    for (const char* f : {"item_no", "item_subno", "cls_no", "item_name", "item_barcode", "item_price", "item_unit",
                          "item_spec", "item_pycode", "is_maped"}) {
      skip.emplace_back(f);
    }
  }
  TRow vals;
  if (!RowFromJson(aConn, "o2o_t_item_info", m, skip, vals, aErro)) return false;
  int64_t change = 0;
  if (!TransMaxChange1(aConn, "o2o_t_item_info", "BI", change, aErro)) return false;
  vals.Set("last_change", TField(change));
  vals.Set("modify_date", TField(NowText()));
  if (exists) return UpdateRow(aConn, "o2o_t_item_info", keys, vals, "", aErro);
  // A new dish with no POS number takes its platform number as item_no and item_subno.
  for (const char* f : {"item_no", "item_subno"}) {
    const TField* v = vals.Get(f);
    if (!v || v->IsNull() || v->AsString().empty()) vals.Set(f, TField(platNo));
  }
  const TField* mo = vals.Get("is_maped");
  if (!mo || mo->IsNull()) vals.Set("is_maped", TField(int64_t{0}));
  vals.Set("create_date", TField(NowText()));
  return InsertRow(aConn, "o2o_t_item_info", keys, vals, aErro);
}

// A procedure name in lower case, with the function that runs it.
struct TProcEntry {
  const char* name;
  TSqliteProc proc;
};

// FindSqliteProc compares a lower-cased name with these, so every name here must be lower case.
const TProcEntry kProcs[] = {
    {"pr_o2o_add_msg_info", ProcAddMsgInfo},
    {"pr_o2o_add_msg_info_json", ProcAddMsgInfoJson},
    {"pr_o2o_nvprinter_adpter_json", ProcPrinterAdapter},
    {"pr_o2o_nvprint_model_adpter_json", ProcPrintModelAdapter},
    {"pr_o2o_del_nvprint_model", ProcDelPrintModel},
    {"pr_o2o_del_item_info", ProcDelItemInfo},
    {"pr_o2o_item_adpter_json", ProcItemAdapter},
    {"pr_o2o_param_adpter_json", ProcParamAdapter},
    {"pr_o2o_plat_item_adpter_json", ProcPlatItemAdapter},
    {"pr_o2o_set_pull_order_detail_json", ProcSetPullOrderDetail},
    {"pr_o2o_set_pull_order_json", ProcSetPullOrder},
    {"pr_o2o_set_pull_refund_order_detail_json", ProcSetPullRefundOrderDetail},
    {"pr_o2o_set_pull_refund_order_json", ProcSetPullRefundOrder},
};

// ---------------------------------------------------------------------------------------------
// Table functions: selects with the literal arguments written in.

std::string TransFilter(const std::string& aAlias, const std::string& aNoColumn, const std::string& aList,
                        int64_t aLastChange) {
  // The last_change filter applies only above 0 and keeps rows at that value or above.
  std::string f;
  if (aLastChange > 0) f += " and " + aAlias + ".last_change>=" + IntToStr(aLastChange);
  // Whole numbers of the comma list only (quotes ignored), so that "1" does not match "10". An IN
  // list, which SQLite looks up in a temporary index, rather than a search of the list text per row:
  // a whole menu's list has thousands of numbers.
  if (!aList.empty()) {
    // Quotes are removed and each comma-separated piece is quoted as a text literal, e.g.
    // "'1','10'" gives in ('1','10').
    const std::string list = ReplaceAll(aList, "'", "");
    std::string in;
    for (size_t start = 0;;) {
      // For the last piece the comma is npos, so substr's count covers the rest of the text.
      const size_t comma = list.find(',', start);
      in += (in.empty() ? "" : ",") + SqlQuoted(list.substr(start, comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    f += " and " + aAlias + "." + aNoColumn + " in (" + in + ")";
  }
  return f;
}

// Shared rows (platform 0) without a Meituan row of the same key, and the rows of the platform.
std::string TransSelect(const std::string& aTable, const std::string& aNoColumn, const std::vector<std::string>& aKey,
                        const Args& aArgs, bool aPlatformPartAlways, const std::string& aOrder) {
  // Arguments: wmid, platId, softId, branch_no, the number list and an optional last_change at 5
  // (null or absent gives 0).
  const std::string wmid = ArgText(aArgs, 0), plat = ArgText(aArgs, 1), soft = ArgText(aArgs, 2),
                    branch = ArgText(aArgs, 3), list = ArgText(aArgs, 4);
  const int64_t last = aArgs.size() > 5 && !aArgs[5].IsNull() ? aArgs[5].AsLargeInt() : 0;
  const std::string filter = TransFilter("a", aNoColumn, list, last);
  std::string same;
  // A shared row is hidden when a platform '1' row has the same shop keys and the same key
  // columns.
  for (const std::string& k : aKey) same += " and b." + k + "=a." + k;
  // Every literal goes through SqlQuoted, since the text is run as it is, without parameters.
  std::string sql = "select a.* from " + aTable + " a where a.wmid=" + SqlQuoted(wmid) +
                    " and a.platId='0' and a.softId=" + SqlQuoted(soft) + " and a.branch_no=" + SqlQuoted(branch) +
                    " and not exists(select 1 from " + aTable +
                    " b where b.platId='1' and b.wmid=a.wmid and b.softId=a.softId and b.branch_no=a.branch_no" + same +
                    ")" + filter;
  // An empty or "0" platform is not a platform of its own. Functions called with
  // aPlatformPartAlways still add the second select; for an empty platform it selects the rows
  // whose platId is ''.
  const bool ownPlatform = !plat.empty() && plat != "0";
  if (aPlatformPartAlways || ownPlatform) {
    // The platform's rows and the shared ones are different rows of the table, so they need no
    // comparison of whole rows to drop repeats; platform "0" asks for the shared rows twice.
    sql += std::string(ownPlatform ? " union all" : " union") + " select a.* from " + aTable +
           " a where a.wmid=" + SqlQuoted(wmid) + " and a.platId=" + SqlQuoted(plat) +
           " and a.softId=" + SqlQuoted(soft) + " and a.branch_no=" + SqlQuoted(branch) + filter;
  }
  // The order by applies to the whole union.
  return sql + " order by " + aOrder;
}

// Each name needs exactly its count of arguments. The transfer functions require all six, although
// TransSelect treats the sixth as optional.
bool TableFunctionSql(const std::string& aName, const Args& aArgs, std::string& aSql, std::string& aErro) {
  auto need = [&](size_t n) {
    if (aArgs.size() == n) return true;
    aErro = "An insufficient number of arguments were supplied for the procedure or function " + aName + ".";
    return false;
  };
  if (aName == "fn_o2o_get_trans_item_cls") {
    if (!need(6)) return false;
    aSql = TransSelect("o2o_t_item_cls", "cls_no", {"cls_no"}, aArgs, true, "cls_no");
    return true;
  }
  if (aName == "fn_o2o_get_trans_item_info") {
    if (!need(6)) return false;
    aSql = TransSelect("o2o_t_item_info", "item_no", {"item_no"}, aArgs, true, "item_no");
    return true;
  }
  if (aName == "fn_o2o_get_trans_item_pic") {
    if (!need(6)) return false;
    aSql =
        TransSelect("o2o_t_item_pic", "item_no", {"item_no", "pic_class", "pic_sort"}, aArgs, false, "item_no,pic_id");
    return true;
  }
  // Maps SQLite's json_tree to a row per element: a sequence number within its parent, an object
  // id only for objects and arrays, and a name only for object members, since array keys are
  // integers. StringValue is '' for containers, null for a JSON null, 'true'/'false' for booleans,
  // and the atom as text otherwise. ValueType renames text, integer and the booleans, keeping
  // json_tree's other types.
  if (aName == "fn_o2o_json_parse") {
    if (!need(1)) return false;
    aSql =
        "select t.id as element_id, row_number() over (partition by t.parent order by t.id) as sequenceNo, "
        "t.parent as parent_ID, case when t.type in ('object','array') then t.id end as Object_ID, "
        "case when typeof(t.key)='text' then t.key end as NAME, "
        "case when t.type in ('object','array') then '' when t.type='null' then null "
        "when t.type in ('true','false') then t.type else cast(t.atom as text) end as StringValue, "
        "case t.type when 'text' then 'string' when 'integer' then 'int' when 'true' then 'boolean' "
        "when 'false' then 'boolean' else t.type end as ValueType "
        "from json_tree(" +
        SqlQuoted(ArgText(aArgs, 0)) + ") t";
    return true;
  }
  // Any other name is an unknown object, with the server's message.
  aErro = "Invalid object name '" + aName + "'.";
  return false;
}

// Lower-case names, which must match the branches of TableFunctionSql.
const char* const kTableFunctions[] = {"fn_o2o_get_trans_item_cls", "fn_o2o_get_trans_item_info",
                                       "fn_o2o_get_trans_item_pic", "fn_o2o_json_parse"};

}  // namespace

// The lookup ignores case by lower-casing the name; an unknown name gives nullptr.
TSqliteProc FindSqliteProc(const std::string& aName) {
  const std::string lower = LowerCase(aName);
  for (const TProcEntry& e : kProcs) {
    if (lower == e.name) return e.proc;
  }
  return nullptr;
}

// The names in table order, all lower case.
std::vector<std::string> SqliteProcNames() {
  std::vector<std::string> r;
  for (const TProcEntry& e : kProcs) r.emplace_back(e.name);
  return r;
}

std::vector<std::string> SqliteTableFunctionNames() {
  return std::vector<std::string>(std::begin(kTableFunctions), std::end(kTableFunctions));
}

// Expects a lower-cased name and compares it exactly.
bool IsSqliteTableFunction(const std::string& aLowerName) {
  for (const char* n : kTableFunctions) {
    if (aLowerName == n) return true;
  }
  return false;
}

// Expects a lower-cased name. Only the SQL is made here; the caller runs it.
bool SqliteTableFunctionSql(const std::string& aLowerName, const std::vector<TField>& aArgs, std::string& aSql,
                            std::string& aErro) {
  return TableFunctionSql(aLowerName, aArgs, aSql, aErro);
}

}  // namespace nv
