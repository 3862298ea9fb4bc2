/*
 * Tests of the SQL dialect layer. The per-engine dialect objects hold the differences between
 * engines: concatenation, package folder, scripted objects and marking literals as national. The
 * tokenizer splits SQL into tokens that rejoin to the exact input. The translator rewrites T-SQL
 * into SQLite text. The batch parser turns exec, if/else, transaction and begin/end text into a
 * tree of statements and rejects what it cannot run.
 */
#include <gtest/gtest.h>

#include "store/dialect.h"
#include "store/sqlite/translator.h"

namespace nv {
namespace {

// Engine differences: SQL Server concatenates with '+' and SQLite with '||'. DialectOf returns the
// very object SqliteDialect() returns, which the address comparison checks.
TEST(Dialect, EngineDifferencesLiveInTheDialect) {
  EXPECT_EQ(MssqlDialect().Concat({"'2'", "'%'"}), "'2'+'%'");
  EXPECT_EQ(SqliteDialect().Concat({"'2'", "a", "'%'"}), "'2'||a||'%'");
  EXPECT_EQ(MssqlDialect().PackageDir(), "data/");
  EXPECT_EQ(SqliteDialect().PackageDir(), "data/sqlite/");
  EXPECT_TRUE(MssqlDialect().ScriptedObjects());
  EXPECT_FALSE(SqliteDialect().ScriptedObjects());
  EXPECT_NE(MssqlDialect().ParamTableBatch().find("sysobjects"), std::string::npos);
  EXPECT_EQ(&DialectOf(TDBEngine::Sqlite), &SqliteDialect());
}

// SQL Server keeps characters its code page lacks only in N'..' literals; literals of plain ASCII
// stay as they are (a varchar key compared with N'..' loses its index), and SQLite gets the text
// unchanged.
TEST(Dialect, ServerTextMarksNonAsciiLiteralsNationalOnSqlServer) {
  // Comments, bracketed identifiers and literals that already carry N are left as they are. Only
  // string literals with non-ASCII characters gain the N prefix, even when they contain an escaped
  // quote.
  struct Case {
    const char* in;
    const char* mssql;
  } cases[] = {
      {"select * from t where a='100000'", "select * from t where a='100000'"},
      {"exec p '1','宫保鸡丁','备注😀'", "exec p '1',N'宫保鸡丁',N'备注😀'"},
      {"select N'已有', 'it''s 中'", "select N'已有', N'it''s 中'"},
      {"-- 注释 'x'\nselect '中' as \"列\"", "-- 注释 'x'\nselect N'中' as \"列\""},
      {"update t set a=[名称]", "update t set a=[名称]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MssqlDialect().ServerText(c.in), c.mssql) << c.in;
    EXPECT_EQ(SqliteDialect().ServerText(c.in), c.in) << c.in;
  }
}

TEST(Dialect, TokenizerKeepsLiteralsWhole) {
  // Space tokens are skipped in the kinds. N'..' is one String flagged national, [..] and "..."
  // are Ident, both comment styles are Comment, and 1.5e3 is a single Number.
  auto toks = TokenizeSql("select N'it''s', [a b], \"c\" -- go\n/* x */ 1.5e3");
  std::vector<TSqlToken::Kind> kinds;
  for (const auto& t : toks) {
    if (t.kind != TSqlToken::Kind::Space) kinds.push_back(t.kind);
  }
  using K = TSqlToken::Kind;
  ASSERT_EQ(kinds, (std::vector<K>{K::Word, K::String, K::Symbol, K::Ident, K::Symbol, K::Ident, K::Comment, K::Comment,
                                   K::Number}));
  // Indexes count Space tokens: toks[2] is N'it''s' and toks[5] is [a b]. SqlTokenValue collapses
  // doubled quotes and strips brackets.
  EXPECT_EQ(SqlTokenValue(toks[2]), "it's");
  EXPECT_EQ(SqlTokenValue(toks[5]), "a b");
  EXPECT_TRUE(toks[2].national);
  std::string joined;
  // Joining every token's text, spaces included, must reproduce the input byte for byte.
  for (const auto& t : toks) joined += t.text;
  EXPECT_EQ(joined, "select N'it''s', [a b], \"c\" -- go\n/* x */ 1.5e3");
}

// The translator drops N prefixes and dbo. and moves top n to a trailing limit n, also inside a
// subquery. It quotes datediff units and convert types as strings, casts datetime to text, renames
// isnull and the Right/left functions, and leaves "left join" alone.
TEST(Dialect, TranslatesTsqlToSqlite) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"select * from t where a=N'中文'", "select * from t where a='中文'"},
      {"select top 5 * from t order by a", "select * from t order by a limit 5"},
      {"select a from t where b in (select top 1 b from u order by c) and d=1",
       "select a from t where b in (select b from u order by c limit 1) and d=1"},
      {"select count(*) from dbo.o2o_t_order", "select count(*) from o2o_t_order"},
      {"select datediff(hh,create_date,getdate())", "select datediff('hh',create_date,getdate())"},
      {"order by substring(convert(varchar,a.orderSendTime,112),1,10)",
       "order by substring(convert('varchar',a.orderSendTime,112),1,10)"},
      {"select convert(varchar(10), x, 23)", "select convert('varchar(10)', x, 23)"},
      {"select cast(x as datetime)", "select cast(x as text)"},
      {"where isnull(a.msg_state,0)=0", "where ifnull(a.msg_state,0)=0"},
      {"select Right('0'+a,5), left(b, 1) from x left join y on 1=1",
       "select nv_right('0'+a,5), nv_left(b, 1) from x left join y on 1=1"},
      // Literals are never rewritten.
      {"select 'select top 5 dbo.x N''y'''", "select 'select top 5 dbo.x N''y'''"},
  };
  for (const auto& c : cases) {
    std::string out, err;
    ASSERT_TRUE(TranslateToSqlite(c.in, out, err)) << c.in << ": " << err;
    EXPECT_EQ(out, c.out);
  }
}

// The table function is inlined as a subquery when all its arguments are literals; a column
// argument such as x makes translation fail.
TEST(Dialect, TableFunctionsNeedLiteralArguments) {
  std::string out, err;
  ASSERT_TRUE(
      TranslateToSqlite("select * from dbo.fn_o2o_get_trans_item_info('w',1,'0','001','',0) where 1=1", out, err))
      << err;
  EXPECT_EQ(out.find("fn_o2o_get_trans_item_info"), std::string::npos);
  EXPECT_NE(out.find("from (select a.* from o2o_t_item_info a"), std::string::npos) << out;
  EXPECT_FALSE(TranslateToSqlite("select * from fn_o2o_get_trans_item_info(x,1,'0','001','',0)", out, err));
}

// The procedure name loses dbo. and is lowercased. The arguments become typed values: 'a''b' →
// a'b, N'中' → 中, -12 integer, 3.5 float, null, and '' as an empty string.
TEST(Dialect, ExecTakesLiteralArgumentsOnly) {
  std::vector<TSqlStatement> list;
  std::string err;
  ASSERT_TRUE(ParseSqliteBatch("exec dbo.PR_O2O_X 'a''b', N'中', -12, 3.5, null,''", list, err)) << err;
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].kind, TSqlStatement::Kind::Exec);
  EXPECT_EQ(list[0].proc, "pr_o2o_x");
  ASSERT_EQ(list[0].args.size(), 6u);
  EXPECT_EQ(list[0].args[0].AsString(), "a'b");
  EXPECT_EQ(list[0].args[1].AsString(), "中");
  EXPECT_EQ(list[0].args[2].AsLargeInt(), -12);
  EXPECT_DOUBLE_EQ(list[0].args[3].AsFloat(), 3.5);
  EXPECT_TRUE(list[0].args[4].IsNull());
  EXPECT_EQ(list[0].args[5].AsString(), "");

  // Anything but a literal is rejected as an exec argument: a function call, an expression, a
  // column, a subquery or the malformed number 1a.
  const char* rejected[] = {
      "exec pr_o2o_x 'a', getdate()",  "exec pr_o2o_x 'a' + 'b'", "exec pr_o2o_x some_column",
      "exec pr_o2o_x 'a', (select 1)", "exec pr_o2o_x 1a",
  };
  for (const char* sql : rejected) {
    list.clear();
    EXPECT_FALSE(ParseSqliteBatch(sql, list, err)) << sql;
  }
}

TEST(Dialect, IfExistsElseAndBlocks) {
  std::vector<TSqlStatement> list;
  std::string err;
  ASSERT_TRUE(
      ParseSqliteBatch("if exists(select 1 from t where a='else') update t set b=case when c=1 then 2 "
                       "else 3 end where a='x' else insert into t(a) values('end')",
                       list, err))
      << err;
  ASSERT_EQ(list.size(), 1u);
  const TSqlStatement& s = list[0];
  EXPECT_EQ(s.kind, TSqlStatement::Kind::If);
  EXPECT_FALSE(s.negate);
  EXPECT_EQ(s.sql, "select 1 from t where a='else'");
  ASSERT_EQ(s.thenPart.size(), 1u);
  EXPECT_EQ(s.thenPart[0].sql, "update t set b=case when c=1 then 2 else 3 end where a='x'");
  ASSERT_EQ(s.elsePart.size(), 1u);
  EXPECT_EQ(s.elsePart[0].sql, "insert into t(a) values('end')");

  list.clear();
  ASSERT_TRUE(
      ParseSqliteBatch("if not exists(select 1 from t) \r\n exec pr_a 'x'; begin tran; "
                       "if exists(select 1 from u) begin update u set a=1; delete from v end; commit tran",
                       list, err))
      << err;
  ASSERT_EQ(list.size(), 4u);
  EXPECT_TRUE(list[0].negate);
  EXPECT_EQ(list[0].thenPart[0].kind, TSqlStatement::Kind::Exec);
  EXPECT_EQ(list[1].sql, "begin transaction");
  ASSERT_EQ(list[2].thenPart.size(), 1u);
  EXPECT_EQ(list[2].thenPart[0].kind, TSqlStatement::Kind::Block);
  EXPECT_EQ(list[2].thenPart[0].thenPart.size(), 2u);
  EXPECT_EQ(list[3].sql, "commit transaction");

  // Rejected: an if without exists(...), an unclosed parenthesis, an else with no if, and a begin
  // with no end.
  const char* rejected[] = {"if 1=1 select 1", "if exists(select 1", "else select 1", "begin select 1"};
  for (const char* sql : rejected) {
    list.clear();
    EXPECT_FALSE(ParseSqliteBatch(sql, list, err)) << sql;
  }
}

}  // namespace
}  // namespace nv
