/*
 * Implements the two SQL dialects as stateless singletons, one per engine, which the store asks
 * for every engine-specific piece of SQL: how text is concatenated, where the upgrade packages
 * live, how the parameter table is created, what a batch separator becomes and how column types
 * are listed. DialectOf maps an engine value to its singleton, and callers hold only const
 * references to them. Only the SQL Server dialect rewrites statement text before it is sent,
 * marking non-ASCII literals as national strings; the SQLite one keeps the pass-through ServerText
 * it inherits.
 */
#include "store/dialect.h"

#include <algorithm>
#include <cctype>

#include "foundation/text.h"
#include "store/sql_text.h"
#include "store/sql_tokens.h"

namespace nv {

namespace {

// The parameter table, as the public package creates it. Both engines make sure of it before
// reading the applied versions, so an empty database can be upgraded.
const char* const kMssqlParamTable =
    "if not exists(select 1 from sysobjects where name='o2o_t_param' and xtype='U')\r\n"
    "create table o2o_t_param(\r\n"
    "  softVer varchar(50) not null default '',\r\n"
    "  wmid varchar(20) not null,\r\n"
    "  platId varchar(2) not null default '1',\r\n"
    "  softId varchar(20) not null,\r\n"
    "  branch_no varchar(6) not null,\r\n"
    "  var_no varchar(20) not null,\r\n"
    "  var_group varchar(20) null,\r\n"
    "  var_style int null,\r\n"
    "  var_name varchar(100) null,\r\n"
    "  var_desc varchar(200) null,\r\n"
    "  var_memo varchar(500) null,\r\n"
    "  can_modify varchar(12) null,\r\n"
    "  can_display varchar(2) null,\r\n"
    "  var_param1 varchar(500) null,\r\n"
    "  var_param2 varchar(500) null,\r\n"
    "  var_param3 varchar(500) null,\r\n"
    "  var_param4 varchar(500) null,\r\n"
    "  var_param5 varchar(500) null,\r\n"
    "  var_param6 varchar(500) null,\r\n"
    "  last_change int null,\r\n"
    "  create_date datetime null,\r\n"
    "  modify_date datetime null,\r\n"
    "  constraint PK_o2o_t_param primary key(softVer,wmid,platId,softId,branch_no,var_no)\r\n"
    ")\r\n";

// Same columns and key as the SQL Server batch, written with SQLite's "create table if not exists"
// and a trailing semicolon; nullable columns are simply left without a constraint.
const char* const kSqliteParamTable =
    "create table if not exists o2o_t_param(\n"
    "  softVer varchar(50) not null default '',\n"
    "  wmid varchar(20) not null,\n"
    "  platId varchar(2) not null default '1',\n"
    "  softId varchar(20) not null,\n"
    "  branch_no varchar(6) not null,\n"
    "  var_no varchar(20) not null,\n"
    "  var_group varchar(20),\n"
    "  var_style int,\n"
    "  var_name varchar(100),\n"
    "  var_desc varchar(200),\n"
    "  var_memo varchar(500),\n"
    "  can_modify varchar(12),\n"
    "  can_display varchar(2),\n"
    "  var_param1 varchar(500),\n"
    "  var_param2 varchar(500),\n"
    "  var_param3 varchar(500),\n"
    "  var_param4 varchar(500),\n"
    "  var_param5 varchar(500),\n"
    "  var_param6 varchar(500),\n"
    "  last_change int,\n"
    "  create_date datetime,\n"
    "  modify_date datetime,\n"
    "  primary key(softVer,wmid,platId,softId,branch_no,var_no)\n"
    ");\n";

// Puts the operator between the expressions: {"a","b","c"} with "+" gives "a+b+c", a single part
// comes back as it is, and an empty list gives an empty string.
std::string JoinParts(const std::vector<std::string>& aParts, const char* aOp) {
  std::string r;
  for (size_t i = 0; i < aParts.size(); ++i) {
    if (i) r += aOp;
    r += aParts[i];
  }
  return r;
}

class TMssqlDialect final : public TDialect {
 public:
  TDBEngine Engine() const override { return TDBEngine::Mssql; }
  std::string Name() const override { return "mssql"; }
  std::string Concat(const std::vector<std::string>& aParts) const override { return JoinParts(aParts, "+"); }
  std::string PackageDir() const override { return "data/"; }
  std::string ParamTableBatch() const override { return kMssqlParamTable; }
  std::string BatchSeparator() const override { return ""; }
  bool ScriptedObjects() const override { return true; }
  bool SavesShareATransaction() const override { return false; }
  std::string ColumnTypesSql(const std::string& aTable) const override {
    // CHARACTER_MAXIMUM_LENGTH is -1 for "max" and null for types without a size (the whole
    // expression is then null).
    return "select COLUMN_NAME as name, DATA_TYPE+'('+convert(varchar(12),CHARACTER_MAXIMUM_LENGTH)+')' as type "
           "from INFORMATION_SCHEMA.COLUMNS where TABLE_NAME=" +
           SqlQuoted(aTable);
  }
  std::string ServerText(std::string_view aSql) const override {
    // Fast path: when every byte is below 0x80 there is no literal to mark, so the statement is
    // returned without tokenising.
    const bool ascii =
        std::all_of(aSql.begin(), aSql.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) return std::string(aSql);
    std::string out;
    out.reserve(aSql.size() + 16);
    // Rebuilds the statement from its tokens, so comments, identifiers and literals already marked
    // national keep their text; a plain literal holding any byte of 0x80 or above gains an N
    // prefix, so select '中' becomes select N'中'.
    for (const TSqlToken& t : TokenizeSql(aSql)) {
      if (t.kind == TSqlToken::Kind::String && !t.national &&
          std::any_of(t.text.begin(), t.text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        out += 'N';
      }
      out += t.text;
    }
    return out;
  }
};

class TSqliteDialect final : public TDialect {
 public:
  TDBEngine Engine() const override { return TDBEngine::Sqlite; }
  std::string Name() const override { return "sqlite"; }
  std::string Concat(const std::vector<std::string>& aParts) const override { return JoinParts(aParts, "||"); }
  std::string PackageDir() const override { return "data/sqlite/"; }
  std::string ParamTableBatch() const override { return kSqliteParamTable; }
  std::string BatchSeparator() const override { return ";"; }
  bool ScriptedObjects() const override { return false; }
  bool SavesShareATransaction() const override { return true; }
  std::string ColumnTypesSql(const std::string& aTable) const override {
    return "select name, type from pragma_table_info(" + SqlQuoted(aTable) + ")";
  }
};

}  // namespace

const TDialect& MssqlDialect() {
  // A function-local static is built once, on first call, with thread-safe initialisation, and
  // lives until the program ends, so the returned reference stays valid.
  static const TMssqlDialect d;
  return d;
}

const TDialect& SqliteDialect() {
  static const TSqliteDialect d;
  return d;
}

// Any engine value other than Sqlite falls back to the SQL Server dialect.
const TDialect& DialectOf(TDBEngine aEngine) {
  return aEngine == TDBEngine::Sqlite ? SqliteDialect() : MssqlDialect();
}

}  // namespace nv
