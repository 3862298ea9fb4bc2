/*
 * Splits template texts into literal and expression parts and evaluates them against the data
 * sets. ParseReportText finds each bracketed expression and hands its inside to TExprParser. The
 * parser builds a TReportExpr tree and checks function names, argument counts and call depth, so
 * evaluation can index arguments without checking. EvalReportExpr walks that tree against a
 * TReportScope, which supplies each data set's current record, the fixed NOW() time and cached
 * sums.
 */
#include "printing/engine/report_expr.h"

#include <cstdlib>

#include "foundation/date_time.h"
#include "foundation/text.h"
#include "printing/engine/report_template.h"

namespace nv {

namespace {

// These are the names as stored after UpperCase; a call to any other name fails to parse.
const char* const kFunctions[] = {"SUM", "COUNT", "NOW", "IF", "JOIN", "WRAP", "FORMAT", "ROW"};

bool IsKnownFunction(const std::string& aName) {
  for (const char* f : kFunctions)
    if (aName == f) return true;
  return false;
}

// A recursive-descent parser over one expression text (the inside of the brackets).
class TExprParser {
 public:
  explicit TExprParser(const std::string& aText) : FText(aText) {}

  // Parses the whole inside of a bracket: one expression, then optionally "|" and a format that
  // runs unchanged to the end. For example, "ds.x|#0.00" gives the field ds.x and the format
  // "#0.00". Anything else left over is an error.
  bool ParseAll(TReportExpr& aExpr, std::string& aFormat, std::string& aErro) {
    if (!ParseExpr(aExpr, aErro)) return false;
    SkipBlanks();
    if (FPos < FText.size() && FText[FPos] == '|') {
      aFormat = FText.substr(FPos + 1);
      FPos = FText.size();
    }
    SkipBlanks();
    if (FPos != FText.size()) return Fail("多余的字符“" + FText.substr(FPos) + "”", aErro);
    return true;
  }

 private:
  bool Fail(const std::string& aWhat, std::string& aErro) {
    // The position is 1-based and counts bytes, so in UTF-8 text with multi-byte characters it
    // differs from the character count.
    aErro = "表达式[" + ReportShortText(FText) + "]第" + IntToStr(static_cast<int64_t>(FPos + 1)) + "个字节：" + aWhat;
    return false;
  }
  void SkipBlanks() {
    while (FPos < FText.size() && (FText[FPos] == ' ' || FText[FPos] == '\t')) ++FPos;
  }
  // A bare name stops only at blanks, quotes and the punctuation the grammar uses, so any other
  // byte, including those of CJK text, belongs to a name.
  static bool IsNameChar(char c) {
    switch (c) {
      case ' ':
      case '\t':
      case '\r':
      case '\n':
      case '.':
      case ',':
      case '(':
      case ')':
      case '[':
      case ']':
      case '"':
      case '|':
        return false;
      default:
        return true;
    }
  }
  // Precondition: FPos is on the opening quote. A doubled quote stands for one quote, so "a""b"
  // reads as a"b. Reaching the end without a closing quote fails.
  bool ParseQuoted(std::string& aOut, std::string& aErro) {
    ++FPos;  // opening quote
    aOut.clear();
    while (FPos < FText.size()) {
      const char c = FText[FPos++];
      if (c == '"') {
        if (FPos < FText.size() && FText[FPos] == '"') {  // "" inside quotes
          aOut += '"';
          ++FPos;
          continue;
        }
        return true;
      }
      aOut += c;
    }
    return Fail("缺少右引号", aErro);
  }
  bool ParseName(std::string& aOut, std::string& aErro) {
    SkipBlanks();
    // A quoted name can hold the blanks, dots and brackets that a bare name cannot.
    if (FPos < FText.size() && FText[FPos] == '"') return ParseQuoted(aOut, aErro);
    const size_t start = FPos;
    while (FPos < FText.size() && IsNameChar(FText[FPos])) ++FPos;
    if (FPos == start) return Fail("缺少名称", aErro);
    aOut = FText.substr(start, FPos - start);
    return true;
  }

  bool ParseExpr(TReportExpr& aExpr, std::string& aErro) {
    SkipBlanks();
    if (FPos >= FText.size()) return Fail("缺少表达式", aErro);
    const char c = FText[FPos];
    if (c == '"') {
      // A quoted text is a literal unless a "." and a field follow (a quoted data set name).
      const size_t save = FPos;
      std::string s;
      if (!ParseQuoted(s, aErro)) return false;
      if (FPos < FText.size() && FText[FPos] == '.') {
        FPos = save;
        return ParseField(aExpr, aErro);
      }
      aExpr.Kind = TReportExpr::TKind::Literal;
      aExpr.Value = TReportValue::Text(s);
      return true;
    }
    // A number is an optional leading minus followed by digits and dots. Int is tried before
    // Float, so a text both accept becomes an Int. Letters after the digits are left for ParseAll
    // to reject as extra characters.
    if ((c >= '0' && c <= '9') || c == '-') {
      const size_t start = FPos++;
      while (FPos < FText.size() && ((FText[FPos] >= '0' && FText[FPos] <= '9') || FText[FPos] == '.')) ++FPos;
      const std::string num = FText.substr(start, FPos - start);
      aExpr.Kind = TReportExpr::TKind::Literal;
      int64_t i = 0;
      double d = 0;
      if (TryStrToInt64(num, i)) {
        aExpr.Value = TReportValue::Int(i);
      } else if (TryStrToFloat(num, d)) {
        aExpr.Value = TReportValue::Float(d);
      } else {
        return Fail("数字“" + ReportShortText(num) + "”无效", aErro);
      }
      return true;
    }
    // A function call or a field.
    const size_t save = FPos;
    std::string name;
    if (!ParseName(name, aErro)) return false;
    SkipBlanks();
    if (FPos < FText.size() && FText[FPos] == '(') {
      // Names are matched in upper case, so sum( and SUM( are the same call, and Func always holds
      // the upper-case form.
      const std::string func = UpperCase(name);
      if (!IsKnownFunction(func)) return Fail("未知函数" + ReportShortText(name), aErro);
      // Each call in a call is a level of recursion here, in evaluation and in freeing the tree: a
      // bound keeps a hostile text from running the stack out.
      struct TDepth {
        int& N;
        // The counter goes up on entry and back down whenever this call returns, failures
        // included, so FDepth is the number of calls enclosing the current position.
        explicit TDepth(int& aN) : N(++aN) {}
        ~TDepth() { --N; }
      } depth(FDepth);
      if (FDepth > TReportLimits::kMaxExprDepth)
        return Fail("嵌套超过" + IntToStr(TReportLimits::kMaxExprDepth) + "层", aErro);
      ++FPos;
      aExpr.Kind = TReportExpr::TKind::Call;
      aExpr.Func = func;
      SkipBlanks();
      // COUNT takes a data set name, not an expression. The name goes into DataSet with no Args,
      // which is why CheckArity requires zero arguments for COUNT.
      if (func == "COUNT") {
        if (!ParseName(aExpr.DataSet, aErro)) return false;
        SkipBlanks();
      } else if (FPos < FText.size() && FText[FPos] != ')') {
        for (;;) {
          TReportExpr arg;
          if (!ParseExpr(arg, aErro)) return false;
          aExpr.Args.push_back(std::move(arg));
          SkipBlanks();
          if (FPos < FText.size() && FText[FPos] == ',') {
            ++FPos;
            continue;
          }
          break;
        }
      }
      if (FPos >= FText.size() || FText[FPos] != ')') return Fail("缺少右括号", aErro);
      ++FPos;
      return CheckArity(aExpr, aErro);
    }
    // Back to before the name, so ParseField reads it again as the data set.
    FPos = save;
    return ParseField(aExpr, aErro);
  }

  bool ParseField(TReportExpr& aExpr, std::string& aErro) {
    aExpr.Kind = TReportExpr::TKind::Field;
    if (!ParseName(aExpr.DataSet, aErro)) return false;
    // A bare name without ".Field" is an error, and the dot must follow the data set name with no
    // blank in between.
    if (FPos >= FText.size() || FText[FPos] != '.') return Fail("字段应写作“数据集.字段”", aErro);
    ++FPos;
    return ParseName(aExpr.Field, aErro);
  }

  // EvalReportExpr indexes Args by these counts (a[0] for SUM, a[0] to a[2] for IF), so any tree
  // that passes here can be evaluated without bounds checks. SUM's argument must be a field
  // because Sum reads its DataSet and Field.
  bool CheckArity(const TReportExpr& aExpr, std::string& aErro) {
    const size_t n = aExpr.Args.size();
    const std::string& f = aExpr.Func;
    bool ok = true;
    if (f == "NOW" || f == "ROW" || f == "COUNT") ok = n == 0;
    if (f == "SUM") ok = n == 1 && aExpr.Args[0].Kind == TReportExpr::TKind::Field;
    if (f == "IF" || f == "WRAP") ok = n == 3;
    if (f == "FORMAT") ok = n == 2;
    if (f == "JOIN") ok = n >= 2;
    return ok ? true : Fail("函数" + f + "的参数不对", aErro);
  }

  // This is a reference to the caller's text, which must outlive the parser.
  const std::string& FText;
  size_t FPos = 0;
  int FDepth = 0;
};

}  // namespace

const TReportDataSet* TReportScope::Find(const std::string& aName) const {
  for (const auto& ds : FDataSets)
    if (ds.Name == aName) return &ds;
  return nullptr;
}

// Each pair is summed once per scope and cached, including a missing data set, which gives Int 0.
// The sum stays Int while every value is Int (2 and 3 give Int 5). One value of any other kind,
// null included, makes the result the Float total.
TReportValue TReportScope::Sum(const std::string& aDataSet, const std::string& aField) const {
  const auto key = std::make_pair(aDataSet, aField);
  if (auto it = FSums.find(key); it != FSums.end()) return it->second;
  TReportValue sum = TReportValue::Int(0);
  if (const TReportDataSet* ds = Find(aDataSet)) {
    bool allInt = true;
    int64_t si = 0;
    double sf = 0;
    for (int r = 0; r < ds->RecordCount; ++r) {
      const TReportValue v = ds->Value(aField, r);
      if (v.Kind == TReportValue::TKind::Int) {
        si += v.I;
      } else {
        allInt = false;
      }
      sf += v.AsFloat();
    }
    sum = allInt ? TReportValue::Int(si) : TReportValue::Float(sf);
  }
  // FSums is mutable, so a const scope still fills the cache; nothing here clears it during the
  // scope's life.
  FSums.emplace(key, sum);
  return sum;
}

int TReportScope::Current(const std::string& aDataSet) const {
  auto it = FCurrent.find(aDataSet);
  // A data set that no band or page walks reads record 0.
  return it == FCurrent.end() ? 0 : it->second;
}

bool ParseReportText(const std::string& aText, std::vector<TReportTextPart>& aParts, std::string& aErro) {
  aParts.clear();
  std::string literal;
  size_t i = 0;
  // Runs of literal text are gathered and pushed as one part before each expression and at the
  // end, so no part has empty literal text.
  auto flush = [&] {
    if (literal.empty()) return;
    TReportTextPart p;
    p.Literal = std::move(literal);
    aParts.push_back(std::move(p));
    literal.clear();
  };
  while (i < aText.size()) {
    const char c = aText[i];
    // "[[" and "]]" become single brackets, and a lone "]" outside an expression is an error.
    if (c == '[' && i + 1 < aText.size() && aText[i + 1] == '[') {
      literal += '[';
      i += 2;
      continue;
    }
    if (c == ']' && i + 1 < aText.size() && aText[i + 1] == ']') {
      literal += ']';
      i += 2;
      continue;
    }
    if (c == ']') {
      aErro = "文本“" + ReportShortText(aText) + "”中有多余的“]”";
      return false;
    }
    if (c != '[') {
      literal += c;
      ++i;
      continue;
    }
    // Find the closing bracket outside quotes.
    size_t j = i + 1;
    bool quoted = false;
    for (; j < aText.size(); ++j) {
      // A "]" inside a quoted literal does not end the expression. A doubled quote toggles twice
      // and leaves the state as it was.
      if (aText[j] == '"') quoted = !quoted;
      if (!quoted && aText[j] == ']') break;
    }
    if (j >= aText.size()) {
      aErro = "文本“" + ReportShortText(aText) + "”中的“[”没有对应的“]”";
      return false;
    }
    flush();
    TReportTextPart p;
    p.IsExpr = true;
    const std::string inner = aText.substr(i + 1, j - i - 1);
    TExprParser parser(inner);
    // One bad expression fails the whole text, with the parser's message.
    if (!parser.ParseAll(p.Expr, p.Format, aErro)) return false;
    aParts.push_back(std::move(p));
    i = j + 1;
  }
  flush();
  return true;
}

TReportValue EvalReportExpr(const TReportExpr& aExpr, const TReportScope& aScope) {
  switch (aExpr.Kind) {
    case TReportExpr::TKind::Literal:
      return aExpr.Value;
    case TReportExpr::TKind::Field: {
      const TReportDataSet* ds = aScope.Find(aExpr.DataSet);
      // A missing data set gives a null value; a missing field or record is left to
      // TReportDataSet::Value.
      return ds ? ds->Value(aExpr.Field, aScope.Current(aExpr.DataSet)) : TReportValue{};
    }
    case TReportExpr::TKind::Call:
      break;
  }
  const std::string& f = aExpr.Func;
  const auto& a = aExpr.Args;
  // A scope Now of 0 means the clock is read at each evaluation.
  if (f == "NOW") return TReportValue::DateTime(aScope.Now != 0 ? aScope.Now : Now());
  if (f == "COUNT") {
    const TReportDataSet* ds = aScope.Find(aExpr.DataSet);
    return TReportValue::Int(ds ? ds->RecordCount : 0);
  }
  // Outside a data set band ROW() is 1; inside one it is the current record plus 1, so record 0
  // prints as row 1.
  if (f == "ROW") return TReportValue::Int(aScope.BandDataSet.empty() ? 1 : aScope.Current(aScope.BandDataSet) + 1);
  if (f == "SUM") return aScope.Sum(a[0].DataSet, a[0].Field);
  if (f == "IF")
    return EvalReportExpr(a[0], aScope).IsTrue() ? EvalReportExpr(a[1], aScope) : EvalReportExpr(a[2], aScope);
  if (f == "FORMAT") {
    const TReportValue v = EvalReportExpr(a[0], aScope);
    return TReportValue::Text(v.ToText(EvalReportExpr(a[1], aScope).ToText()));
  }
  if (f == "WRAP") {
    const TReportValue v = EvalReportExpr(a[1], aScope);
    // Open and close are evaluated only for a non-empty value, so WRAP("(", ds.x, ")") prints
    // nothing when ds.x is empty.
    if (v.IsEmpty()) return TReportValue::Text("");
    return TReportValue::Text(EvalReportExpr(a[0], aScope).ToText() + v.ToText() +
                              EvalReportExpr(a[2], aScope).ToText());
  }
  if (f == "JOIN") {
    const std::string sep = EvalReportExpr(a[0], aScope).ToText();
    std::string out;
    for (size_t k = 1; k < a.size(); ++k) {
      const std::string s = EvalReportExpr(a[k], aScope).ToText();
      // Empty values are skipped so that no separator is doubled: JOIN(", ", "a", "", "b") gives
      // "a, b".
      if (s.empty()) continue;
      if (!out.empty()) out += sep;
      out += s;
    }
    return TReportValue::Text(out);
  }
  // A call to any other function gives a null value.
  return {};
}

std::string EvalReportText(const std::vector<TReportTextPart>& aParts, const TReportScope& aScope, bool* aAllEmpty) {
  std::string out;
  bool anyExpr = false, allEmpty = true;
  for (const auto& p : aParts) {
    if (!p.IsExpr) {
      out += p.Literal;
      continue;
    }
    anyExpr = true;
    const TReportValue v = EvalReportExpr(p.Expr, aScope);
    const std::string s = v.ToText(p.Format);
    if (!s.empty()) allEmpty = false;
    out += s;
  }
  // True only when there was at least one expression and every one printed empty; a text of
  // literals alone gives false.
  if (aAllEmpty) *aAllEmpty = anyExpr && allEmpty;
  return out;
}

void CollectReportFields(const TReportExpr& aExpr, std::vector<std::string>& aFields) {
  if (aExpr.Kind == TReportExpr::TKind::Field) aFields.push_back(aExpr.DataSet + "." + aExpr.Field);
  // COUNT adds its data set with an empty field part, since it reads only the record count.
  if (aExpr.Kind == TReportExpr::TKind::Call && aExpr.Func == "COUNT") aFields.push_back(aExpr.DataSet + ".");
  for (const auto& arg : aExpr.Args) CollectReportFields(arg, aFields);
}

}  // namespace nv

namespace nv {

std::string ReportShortText(const std::string& aText) {
  constexpr size_t kShown = 40;
  // Longer texts are cut to 40 units as counted by Utf16Length and marked with an ellipsis.
  if (Utf16Length(aText) <= kShown) return aText;
  return Utf16Copy(aText, 0, kShown) + "…";
}

}  // namespace nv
