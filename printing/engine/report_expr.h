// Expressions inside the texts of a template. A text is literal text with expressions in square
// brackets: "单号：[订单信息.订单号]". An expression is
//   a field        DataSet.Field            (either name may be written in double quotes)
//   a literal      "text" or a number
//   a function     NAME(arg, ...)
// and may end in "|format" ("[订单详情.金额|#0.00]", "[订单信息.下单时间|mm-dd hh:nn]"). "[[" and
// "]]" stand for literal brackets.
//
// Functions: SUM(ds.field) the field summed over all records; COUNT(ds) the record count;
// NOW() the current time; IF(cond, then, else); JOIN(separator, a, b, ...) the non-empty values
// joined; WRAP(open, value, close) the value enclosed, or nothing when it is empty;
// FORMAT(value, format); ROW() the number (1-based) of the current record of the band's data set.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "printing/engine/report_data.h"

namespace nv {

struct TReportExpr {
  enum class TKind { Literal, Field, Call };
  TKind Kind = TKind::Literal;
  TReportValue Value;   // Literal
  std::string DataSet;  // Field; Call COUNT keeps its data set here too
  std::string Field;    // Field
  std::string Func;     // Call, upper case
  std::vector<TReportExpr> Args;
};

// One piece of a text: literal text, or an expression with its format.
struct TReportTextPart {
  bool IsExpr = false;
  std::string Literal;
  TReportExpr Expr;
  std::string Format;
};

// What the expressions of one item see: the data sets and the current record of each.
class TReportScope {
 public:
  explicit TReportScope(const std::vector<TReportDataSet>& aDataSets) : FDataSets(aDataSets) {}
  const TReportDataSet* Find(const std::string& aName) const;
  // The record a field of aDataSet reads (0 unless the band or page walks that data set).
  int Current(const std::string& aDataSet) const;
  void SetCurrent(const std::string& aDataSet, int aRecNo) { FCurrent[aDataSet] = aRecNo; }
  void ClearCurrent(const std::string& aDataSet) { FCurrent.erase(aDataSet); }
  // The data set of the band being laid out (for ROW()).
  std::string BandDataSet;
  // The time NOW() gives (fixed for one run, so every page shows the same time).
  double Now = 0;
  // SUM(aDataSet.aField), summed once per scope: a sum in a band that repeats per record would
  // otherwise walk all records for each of them.
  TReportValue Sum(const std::string& aDataSet, const std::string& aField) const;

 private:
  const std::vector<TReportDataSet>& FDataSets;
  std::map<std::string, int> FCurrent;
  mutable std::map<std::pair<std::string, std::string>, TReportValue> FSums;
};

// Splits a text into parts. False with a message (naming the column) on a syntax error, and on
// calls nested deeper than TReportLimits::kMaxExprDepth.
bool ParseReportText(const std::string& aText, std::vector<TReportTextPart>& aParts, std::string& aErro);
// The value of an expression; unknown data sets and fields give no value.
TReportValue EvalReportExpr(const TReportExpr& aExpr, const TReportScope& aScope);
// The text of the parts; aAllEmpty tells whether the text had expressions and all were empty.
std::string EvalReportText(const std::vector<TReportTextPart>& aParts, const TReportScope& aScope,
                           bool* aAllEmpty = nullptr);
// The data set fields an expression reads (for validation): "DataSet.Field", or "DataSet." for COUNT.
void CollectReportFields(const TReportExpr& aExpr, std::vector<std::string>& aFields);

// A text for a message: its first 40 characters, and "…" when there was more.
std::string ReportShortText(const std::string& aText);

}  // namespace nv
