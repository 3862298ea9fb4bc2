/*
 * Registers T-SQL style scalar functions on an SQLite connection, so statements written for SQL
 * Server run there. Each kScalars entry binds a name and an argument count to a callback;
 * RegisterSqliteO2O installs them in table order and then creates the temp views sysobjects and
 * syscolumns. Callbacks read arguments through ValueText and ValueField, count text in UTF-8 code
 * points, read dates through ReadDate and return dates as DateText. Object_id and the sysobjects
 * id column both hold the object's name, so the two ways of testing existence agree.
 */
#include "store/sqlite/builtins.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

#include "foundation/date_time.h"
#include "foundation/text.h"
#include "store/sql_text.h"
#include "store/sqlite/procedures.h"
#include "store/sqlite/sqlite_connection.h"
#include "store/sqlite/values.h"

namespace nv {

namespace {

using sqlite::DateText;
using sqlite::NowText;
using sqlite::ReadDate;

// ---------------------------------------------------------------------------------------------
// Scalar functions

std::string ValueText(sqlite3_value* aValue) {
  // The text is fetched before its byte count, and the count is passed on, so embedded zero bytes
  // are kept.
  const unsigned char* p = sqlite3_value_text(aValue);
  return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_value_bytes(aValue)))
           : std::string();
}

TField ValueField(sqlite3_value* aValue) {
  switch (sqlite3_value_type(aValue)) {
    case SQLITE_NULL:
      return TField();
    case SQLITE_INTEGER:
      return TField(static_cast<int64_t>(sqlite3_value_int64(aValue)));
    case SQLITE_FLOAT:
      return TField(sqlite3_value_double(aValue));
    default:
      return TField(ValueText(aValue));
  }
}

void ResultText(sqlite3_context* aCtx, const std::string& aText) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, because aText is often a temporary that dies
  // when the callback returns.
  sqlite3_result_text(aCtx, aText.data(), static_cast<int>(aText.size()), SQLITE_TRANSIENT);
}

// Code points of a UTF-8 text (byte offsets of each).
std::vector<size_t> CodePoints(const std::string& aText) {
  std::vector<size_t> pos;
  for (size_t i = 0; i < aText.size(); ++i) {
    // Every byte that is not a UTF-8 continuation byte (10xxxxxx) starts a code point.
    if ((static_cast<unsigned char>(aText[i]) & 0xC0) != 0x80) pos.push_back(i);
  }
  return pos;
}

// Positions are code points. For "héllo", cp is [0,1,3,4,5]; CpSub(s, 1, 2) gives end 3, b 1 and e
// cp[3] = 4, so the result is "él". A count running past the end stops at the end of the text.
std::string CpSub(const std::string& aText, size_t aStart, size_t aCount) {
  std::vector<size_t> cp = CodePoints(aText);
  if (aStart >= cp.size()) return "";
  size_t end = std::min(cp.size(), aStart + aCount);
  size_t b = cp[aStart];
  size_t e = end >= cp.size() ? aText.size() : cp[end];
  return aText.substr(b, e - b);
}

void FnGetDate(sqlite3_context* c, int, sqlite3_value**) {
  ResultText(c, NowText());
}

void FnLen(sqlite3_context* c, int, sqlite3_value** v) {
  if (sqlite3_value_type(v[0]) == SQLITE_NULL) return sqlite3_result_null(c);
  // Trailing blanks do not count.
  std::string s = ValueText(v[0]);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  // A NULL argument gives NULL; the length is in code points, not bytes.
  sqlite3_result_int64(c, static_cast<int64_t>(CodePoints(s).size()));
}

void FnLeftRight(sqlite3_context* c, sqlite3_value** v, bool aRight) {
  if (sqlite3_value_type(v[0]) == SQLITE_NULL || sqlite3_value_type(v[1]) == SQLITE_NULL) return sqlite3_result_null(c);
  std::string s = ValueText(v[0]);
  int64_t n = sqlite3_value_int64(v[1]);
  if (n < 0) return sqlite3_result_error(c, "Invalid length parameter passed to the function.", -1);
  size_t len = CodePoints(s).size();
  // The count is clamped to the text length, so left('abc', 10) gives 'abc'; RIGHT starts at len -
  // cnt.
  size_t cnt = std::min<size_t>(len, static_cast<size_t>(n));
  ResultText(c, aRight ? CpSub(s, len - cnt, cnt) : CpSub(s, 0, cnt));
}
void FnLeft(sqlite3_context* c, int, sqlite3_value** v) {
  FnLeftRight(c, v, false);
}
void FnRight(sqlite3_context* c, int, sqlite3_value** v) {
  FnLeftRight(c, v, true);
}

void FnCharIndex(sqlite3_context* c, int n, sqlite3_value** v) {
  if (sqlite3_value_type(v[0]) == SQLITE_NULL || sqlite3_value_type(v[1]) == SQLITE_NULL) return sqlite3_result_null(c);
  std::string sub = ValueText(v[0]), s = ValueText(v[1]);
  // The optional start is 1-based and raised to at least 1; a start past the last code point, or
  // an empty search text, gives 0.
  int64_t start = n > 2 ? std::max<int64_t>(1, sqlite3_value_int64(v[2])) : 1;
  std::vector<size_t> cp = CodePoints(s);
  if (sub.empty() || static_cast<size_t>(start) > cp.size()) return sqlite3_result_int64(c, 0);
  size_t at = s.find(sub, cp[start - 1]);
  if (at == std::string::npos) return sqlite3_result_int64(c, 0);
  // The byte offset of the match is turned back into a 1-based code-point index. For s "abcabc",
  // sub "c" and start 4, the search begins at byte 3, finds byte 5 and returns 6.
  sqlite3_result_int64(c, static_cast<int64_t>(std::lower_bound(cp.begin(), cp.end(), at) - cp.begin()) + 1);
}

void FnSpace(sqlite3_context* c, int, sqlite3_value** v) {
  int64_t n = sqlite3_value_int64(v[0]);
  if (n < 0) return sqlite3_result_null(c);
  // Negative counts give NULL, and the count is capped at 8000 blanks.
  ResultText(c, std::string(static_cast<size_t>(std::min<int64_t>(n, 8000)), ' '));
}

void FnReplicate(sqlite3_context* c, int, sqlite3_value** v) {
  if (sqlite3_value_type(v[0]) == SQLITE_NULL) return sqlite3_result_null(c);
  std::string s = ValueText(v[0]), r;
  // The cap is on repetitions, not on the result length; a NULL count reads as 0 and gives an
  // empty text.
  int64_t n = std::min<int64_t>(sqlite3_value_int64(v[1]), 8000);
  if (n < 0) return sqlite3_result_null(c);
  for (int64_t i = 0; i < n; ++i) r += s;
  ResultText(c, r);
}

// Seconds since day 0, rounded to the millisecond, so unit boundaries count exactly.
int64_t Millis(TDateTime aDt) {
  // Despite the comment above, the result is in milliseconds; rounding removes float error, so
  // half a day gives exactly 43200000.
  return static_cast<int64_t>(std::llround(aDt * 86400000.0));
}

int64_t FloorDiv(int64_t a, int64_t b) {
  // Rounds toward minus infinity: FloorDiv(-7, 2) gives -3 from the division, and the nonzero
  // remainder with mixed signs makes it -4. Plain division would give -3 and shift boundaries for
  // dates before day 0.
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

bool DateDiff(const std::string& aUnit, TDateTime a, TDateTime b, int64_t& aOut) {
  const std::string u = LowerCase(aUnit);
  int y1, m1, d1, y2, m2, d2;
  DecodeDate(a, y1, m1, d1);
  DecodeDate(b, y2, m2, d2);
  const int64_t ma = Millis(a), mb = Millis(b);
  // Each unit counts the boundaries crossed, not elapsed whole units: from 10:59 to 11:01 is 1
  // hour, and from Dec 31 to Jan 1 is 1 year. A negative result means b is before a.
  if (u == "year" || u == "yy" || u == "yyyy")
    aOut = y2 - y1;
  else if (u == "quarter" || u == "qq" || u == "q")
    aOut = (y2 * 4 + (m2 - 1) / 3) - (y1 * 4 + (m1 - 1) / 3);
  else if (u == "month" || u == "mm" || u == "m")
    aOut = (y2 * 12 + m2) - (y1 * 12 + m1);
  else if (u == "day" || u == "dd" || u == "d" || u == "dayofyear" || u == "dy" || u == "y")
    aOut = FloorDiv(mb, 86400000) - FloorDiv(ma, 86400000);
  else if (u == "week" || u == "wk" || u == "ww")  // weeks start on Sunday; day 1 is a Sunday
    aOut = FloorDiv(FloorDiv(mb, 86400000) - 1, 7) - FloorDiv(FloorDiv(ma, 86400000) - 1, 7);
  else if (u == "hour" || u == "hh")
    aOut = FloorDiv(mb, 3600000) - FloorDiv(ma, 3600000);
  else if (u == "minute" || u == "mi" || u == "n")
    aOut = FloorDiv(mb, 60000) - FloorDiv(ma, 60000);
  else if (u == "second" || u == "ss" || u == "s")
    aOut = FloorDiv(mb, 1000) - FloorDiv(ma, 1000);
  else if (u == "millisecond" || u == "ms")
    aOut = mb - ma;
  else
    return false;
  return true;
}

void FnDateDiff(sqlite3_context* c, int, sqlite3_value** v) {
  TDateTime a = 0, b = 0;
  // A NULL or unreadable date in either place gives NULL; an unknown unit gives an error.
  if (!ReadDate(ValueField(v[1]), a) || !ReadDate(ValueField(v[2]), b)) return sqlite3_result_null(c);
  int64_t r = 0;
  if (!DateDiff(ValueText(v[0]), a, b, r)) return sqlite3_result_error(c, "Invalid parameter 1 of datediff.", -1);
  sqlite3_result_int64(c, r);
}

void FnDateAdd(sqlite3_context* c, int, sqlite3_value** v) {
  TDateTime d = 0;
  if (sqlite3_value_type(v[1]) == SQLITE_NULL || !ReadDate(ValueField(v[2]), d)) return sqlite3_result_null(c);
  const std::string u = LowerCase(ValueText(v[0]));
  const int64_t n = sqlite3_value_int64(v[1]);
  auto addMonths = [&](int64_t months) {
    int y, m, dd;
    DecodeDate(d, y, m, dd);
    // Months are counted from year 0 with a zero-based month. For Jan 31 plus 1 month, the total
    // gives February, and the day is clamped to February's length; the time of day is carried
    // over.
    int64_t total = y * 12 + (m - 1) + months;
    int ny = static_cast<int>(total / 12), nm = static_cast<int>(total % 12) + 1;
    int nd = std::min(dd, DaysInMonth(ny, nm));
    return EncodeDate(ny, nm, nd) + TimeOf(d);
  };
  TDateTime r;
  if (u == "year" || u == "yy" || u == "yyyy")
    r = addMonths(n * 12);
  else if (u == "quarter" || u == "qq" || u == "q")
    r = addMonths(n * 3);
  else if (u == "month" || u == "mm" || u == "m")
    r = addMonths(n);
  else if (u == "day" || u == "dd" || u == "d" || u == "dayofyear" || u == "dy" || u == "y")
    r = d + n;
  else if (u == "week" || u == "wk" || u == "ww")
    r = d + 7.0 * n;
  else if (u == "hour" || u == "hh")
    r = d + n / 24.0;
  else if (u == "minute" || u == "mi" || u == "n")
    r = d + n / 1440.0;
  else if (u == "second" || u == "ss" || u == "s")
    r = d + n / 86400.0;
  else if (u == "millisecond" || u == "ms")
    r = d + n / 86400000.0;
  else
    return sqlite3_result_error(c, "Invalid parameter 1 of dateadd.", -1);
  // Date results are returned as text in the form DateText writes, not as numbers.
  ResultText(c, DateText(r));
}

void FnDatePart(sqlite3_context* c, int, sqlite3_value** v) {
  TDateTime d = 0;
  if (!ReadDate(ValueField(v[1]), d)) return sqlite3_result_null(c);
  const std::string u = LowerCase(ValueText(v[0]));
  int y, m, dd, h, mi, s, ms;
  DecodeDateTime(d, y, m, dd, h, mi, s, ms);
  int64_t r;
  if (u == "year" || u == "yy" || u == "yyyy")
    r = y;
  else if (u == "quarter" || u == "qq" || u == "q")
    r = (m - 1) / 3 + 1;
  else if (u == "month" || u == "mm" || u == "m")
    r = m;
  else if (u == "day" || u == "dd" || u == "d")
    r = dd;
  else if (u == "dayofyear" || u == "dy" || u == "y")
    r = static_cast<int64_t>(DateOf(d) - EncodeDate(y, 1, 1)) + 1;
  else if (u == "weekday" || u == "dw")
    r = DayOfWeek(d);
  else if (u == "hour" || u == "hh")
    r = h;
  else if (u == "minute" || u == "mi" || u == "n")
    r = mi;
  else if (u == "second" || u == "ss" || u == "s")
    r = s;
  else if (u == "millisecond" || u == "ms")
    r = ms;
  else
    return sqlite3_result_error(c, "Invalid parameter 1 of datepart.", -1);
  sqlite3_result_int64(c, r);
}

void FnConvert(sqlite3_context* c, int n, sqlite3_value** v) {
  if (sqlite3_value_type(v[1]) == SQLITE_NULL) return sqlite3_result_null(c);
  std::string type = LowerCase(ValueText(v[0]));
  // For "varchar(10)", base is "varchar" and length 10; with no parenthesis, base equals type and
  // length stays 0.
  std::string base = type.substr(0, type.find('('));
  int length = 0;
  if (base != type) length = StrToIntDef(type.substr(base.size() + 1, type.find(')') - base.size() - 1), 0);
  const int style = n > 2 && sqlite3_value_type(v[2]) != SQLITE_NULL ? sqlite3_value_int(v[2]) : -1;
  TField value = ValueField(v[1]);
  if (base.find("char") != std::string::npos || base == "text" || base == "ntext") {
    std::string s;
    TDateTime dt = 0;
    // A style applies only when the value is text that reads as a date; numbers and non-date texts
    // are converted with AsString.
    if (style >= 0 && value.IsText() && ReadDate(value, dt)) {
      switch (style) {
        case 112:
          s = FormatDateTime("yyyyMMdd", dt);
          break;
        case 23:
          s = FormatDateTime("yyyy-MM-dd", dt);
          break;
        case 102:
          s = FormatDateTime("yyyy.MM.dd", dt);
          break;
        case 111:
          s = FormatDateTime("yyyy/MM/dd", dt);
          break;
        case 8:
        case 108:
          s = FormatDateTime("hh:mm:ss", dt);
          break;
        case 20:
        case 120:
          s = FormatDateTime("yyyy-MM-dd hh:mm:ss", dt);
          break;
        default:
          s = DateText(dt);
          break;
      }
    } else {
      s = value.AsString();
    }
    // T-SQL's convert(varchar, x) keeps 30 characters.
    size_t limit = length > 0 ? static_cast<size_t>(length) : 30;
    // The limit counts code points; the default of 30 applies when no length or a non-positive one
    // is given.
    if (CodePoints(s).size() > limit) s = CpSub(s, 0, limit);
    return ResultText(c, s);
  }
  if (base.find("int") != std::string::npos || base == "bit") {
    double d = 0;
    if (value.IsText() && !TryStrToFloat(Trim(value.AsString()), d))
      return sqlite3_result_error(c, "Conversion failed when converting the varchar value to data type int.", -1);
    // Text is parsed as a float and truncated toward zero, so '3.7' becomes 3; a text that does
    // not parse gives an error.
    return sqlite3_result_int64(c, value.IsText() ? static_cast<int64_t>(d) : static_cast<int64_t>(value.AsFloat()));
  }
  if (base.find("date") != std::string::npos || base.find("time") != std::string::npos) {
    TDateTime dt = 0;
    if (!ReadDate(value, dt))
      return sqlite3_result_error(c, "Conversion failed when converting date and/or time from character string.", -1);
    return ResultText(c, DateText(dt));
  }
  double d = 0;
  if (value.IsText() && !TryStrToFloat(Trim(value.AsString()), d))
    return sqlite3_result_error(c, "Error converting data type varchar to numeric.", -1);
  // Every other type name is treated as numeric and returned as a double.
  sqlite3_result_double(c, value.IsText() ? d : value.AsFloat());
}

// Object_id(name): the object's own name when the table, view, function or procedure exists.
void FnObjectId(sqlite3_context* c, int, sqlite3_value** v) {
  // Handles both registered arities; a second argument is ignored.
  if (sqlite3_value_type(v[0]) == SQLITE_NULL) return sqlite3_result_null(c);
  std::string name = Trim(ValueText(v[0]));
  if (StartsText("dbo.", name)) name = name.substr(4);
  // "dbo.[t]" reduces to "t"; names are compared lower-cased against the native lists, and the
  // result is that lowercase name.
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  const std::string lower = LowerCase(name);
  for (const std::string& n : SqliteProcNames()) {
    if (n == lower) return ResultText(c, n);
  }
  for (const std::string& n : SqliteScalarFunctionNames()) {
    if (n == lower) return ResultText(c, n);
  }
  if (IsSqliteTableFunction(lower)) return ResultText(c, lower);
  sqlite3* db = sqlite3_context_db_handle(c);
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db,
                         "select name from main.sqlite_master where type in ('table','view') and name=? collate nocase",
                         -1, &st, nullptr) != SQLITE_OK) {
    return sqlite3_result_error(c, sqlite3_errmsg(db), -1);
  }
  // The table lookup ignores letter case, and the stored spelling of the name is returned,
  // matching the id column of sysobjects.
  sqlite3_bind_text(st, 1, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(st) == SQLITE_ROW) {
    sqlite3_result_value(c, sqlite3_column_value(st, 0));
  } else {
    sqlite3_result_null(c);
  }
  sqlite3_finalize(st);
}

void FnFileExt(sqlite3_context* c, int, sqlite3_value** v) {
  if (sqlite3_value_type(v[0]) == SQLITE_NULL) return sqlite3_result_null(c);
  ResultText(c, O2OFileExt(ValueText(v[0])));
}
void FnFileName(sqlite3_context* c, int, sqlite3_value** v) {
  if (sqlite3_value_type(v[0]) == SQLITE_NULL) return sqlite3_result_null(c);
  ResultText(c, O2OFileName(ValueText(v[0])));
}
void FnFileName2(sqlite3_context* c, int, sqlite3_value** v) {
  if (sqlite3_value_type(v[0]) == SQLITE_NULL) return sqlite3_result_null(c);
  ResultText(c, O2OFileName2(ValueText(v[0])));
}
void FnFilePath(sqlite3_context* c, int, sqlite3_value** v) {
  if (sqlite3_value_type(v[0]) == SQLITE_NULL) return sqlite3_result_null(c);
  ResultText(c, O2OFilePath(ValueText(v[0])));
}

void FnTransMaxChange1(sqlite3_context* c, int, sqlite3_value** v) {
  sqlite3* db = sqlite3_context_db_handle(c);
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db,
                         "select ifnull(max(transed_maxchange1),0) from o2o_t_trans_record where trans_table=? and "
                         "trans_type=?",
                         -1, &st, nullptr) != SQLITE_OK) {
    return sqlite3_result_error(c, sqlite3_errmsg(db), -1);
  }
  // Only the fifth and sixth arguments are read; the other four are accepted and ignored. An empty
  // type means "BI".
  std::string table = ValueText(v[4]), type = ValueText(v[5]);
  if (type.empty()) type = "BI";
  sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 2, type.c_str(), -1, SQLITE_TRANSIENT);
  if (sqlite3_step(st) == SQLITE_ROW) {
    sqlite3_result_int64(c, sqlite3_column_int64(st, 0));
  } else {
    // With no matching row the max is 0 anyway, through ifnull.
    sqlite3_result_int64(c, 0);
  }
  sqlite3_finalize(st);
}

void FnYear(sqlite3_context* c, int, sqlite3_value** v) {
  TDateTime d = 0;
  if (!ReadDate(ValueField(v[0]), d)) return sqlite3_result_null(c);
  int y, m, dd;
  DecodeDate(d, y, m, dd);
  sqlite3_result_int(c, y);
}
void FnMonth(sqlite3_context* c, int, sqlite3_value** v) {
  TDateTime d = 0;
  if (!ReadDate(ValueField(v[0]), d)) return sqlite3_result_null(c);
  int y, m, dd;
  DecodeDate(d, y, m, dd);
  sqlite3_result_int(c, m);
}
void FnDay(sqlite3_context* c, int, sqlite3_value** v) {
  TDateTime d = 0;
  if (!ReadDate(ValueField(v[0]), d)) return sqlite3_result_null(c);
  int y, m, dd;
  DecodeDate(d, y, m, dd);
  sqlite3_result_int(c, dd);
}

using TScalarFn = void (*)(sqlite3_context*, int, sqlite3_value**);

// One registration per entry: a name appearing twice with different args is two SQLite overloads
// of the same function.
struct TFnEntry {
  const char* name;
  int args;
  bool deterministic;
  TScalarFn fn;
  // Only entries with this flag are listed by SqliteScalarFunctionNames and so reach sysobjects
  // and Object_id.
  bool o2o;  // one of the store's own functions
};

// Entries whose result depends on the clock or on table contents are not marked deterministic, so
// SQLite does not treat repeated calls with the same arguments as interchangeable.
const TFnEntry kScalars[] = {
    {"getdate", 0, false, FnGetDate, false},
    {"len", 1, true, FnLen, false},
    {"nv_left", 2, true, FnLeft, false},
    {"nv_right", 2, true, FnRight, false},
    {"charindex", 2, true, FnCharIndex, false},
    {"charindex", 3, true, FnCharIndex, false},
    {"space", 1, true, FnSpace, false},
    {"replicate", 2, true, FnReplicate, false},
    {"datediff", 3, true, FnDateDiff, false},
    {"dateadd", 3, true, FnDateAdd, false},
    {"datepart", 2, true, FnDatePart, false},
    {"year", 1, true, FnYear, false},
    {"month", 1, true, FnMonth, false},
    {"day", 1, true, FnDay, false},
    {"convert", 2, true, FnConvert, false},
    {"convert", 3, true, FnConvert, false},
    {"object_id", 1, false, FnObjectId, false},
    {"object_id", 2, false, FnObjectId, false},
    {"fn_o2o_getfileext", 1, true, FnFileExt, true},
    {"fn_o2o_getfilename", 1, true, FnFileName, true},
    {"fn_o2o_getfilename2", 1, true, FnFileName2, true},
    {"fn_o2o_getfilepath", 1, true, FnFilePath, true},
    {"fn_o2o_get_trans_maxchange1", 6, false, FnTransMaxChange1, true},
};

// sysobjects and syscolumns as SQL Server has them, so the existence tests of scripts and
// statements run unchanged. "id" is the object's name; Object_id gives the same.
std::string CatalogViews() {
  // Each native object adds ",(name,type)", so substr(1) below drops the leading comma of the
  // VALUES list.
  std::string natives;
  for (const std::string& n : SqliteProcNames()) natives += ",(" + SqlQuoted(n) + ",'P')";
  for (const std::string& n : SqliteScalarFunctionNames()) natives += ",(" + SqlQuoted(n) + ",'FN')";
  for (const std::string& n : SqliteTableFunctionNames()) natives += ",(" + SqlQuoted(n) + ",'TF')";
  // "if not exists" lets the views be created again on a connection that already has them. Temp
  // views are visible only on this connection, so registration must run on every connection.
  return "create temp view if not exists sysobjects as "
         "select name collate nocase as name, name collate nocase as id, "
         "case type when 'table' then 'U' when 'view' then 'V' when 'index' then 'K' when 'trigger' then 'TR' "
         "else type end as xtype, "
         "case type when 'table' then 'U' when 'view' then 'V' when 'index' then 'K' when 'trigger' then 'TR' "
         "else type end as type "
         "from main.sqlite_master where name not like 'sqlite_%' "
         "union all select column1, column1, column2, column2 from (values " +
         natives.substr(1) +
         ");"
         "create temp view if not exists syscolumns as "
         "select m.name collate nocase as id, p.name collate nocase as name, p.cid+1 as colid, p.type as type_name, "
         "case when p.\"notnull\" then 0 else 1 end as isnullable "
         "from main.sqlite_master m join pragma_table_info(m.name) p where m.type in ('table','view');";
}

size_t LastOf(const std::string& aPath, char aChar) {
  return aPath.rfind(aChar);
}

}  // namespace

std::string O2OFileExt(const std::string& aPath) {
  // The text after the last dot anywhere in the path; empty when there is no dot.
  size_t dot = LastOf(aPath, '.');
  return dot == std::string::npos ? std::string() : aPath.substr(dot + 1);
}

std::string O2OFileName(const std::string& aPath) {
  // A forward slash is looked for only when the path has no backslash at all.
  size_t sep = LastOf(aPath, '\\');
  if (sep == std::string::npos) sep = LastOf(aPath, '/');
  return sep == std::string::npos ? aPath : aPath.substr(sep + 1);
}

std::string O2OFileName2(const std::string& aPath) {
  // The name with its last extension removed; a name without a dot comes back whole.
  std::string name = O2OFileName(aPath);
  size_t dot = LastOf(name, '.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string O2OFilePath(const std::string& aPath) {
  size_t sep = LastOf(aPath, '\\');
  if (sep == std::string::npos) sep = LastOf(aPath, '/');
  // The directory without its trailing separator; empty when the path has no separator.
  return sep == std::string::npos ? std::string() : aPath.substr(0, sep);
}

std::vector<std::string> SqliteScalarFunctionNames() {
  std::vector<std::string> r;
  for (const TFnEntry& e : kScalars) {
    // The list follows kScalars, so adding a flagged entry there also adds it to sysobjects and
    // Object_id.
    if (e.o2o) r.emplace_back(e.name);
  }
  return r;
}

bool RegisterSqliteO2O(TSqliteConnection& aConn, std::string& aErro) {
  sqlite3* db = aConn.Handle();
  for (const TFnEntry& e : kScalars) {
    int flags = SQLITE_UTF8 | (e.deterministic ? SQLITE_DETERMINISTIC : 0);
    // SQLITE_UTF8 means callbacks get UTF-8 text, which CodePoints relies on. No user data or
    // destructor is attached.
    if (sqlite3_create_function_v2(db, e.name, e.args, flags, nullptr, e.fn, nullptr, nullptr, nullptr) != SQLITE_OK) {
      aErro = sqlite3_errmsg(db);
      // Stops at the first failure, so the functions registered before it stay registered and the
      // views are not created.
      return false;
    }
  }
  // The views come after the functions, and CatalogViews reads the native name lists when it is
  // called.
  return aConn.ExecNative(CatalogViews(), aErro);
}

}  // namespace nv
