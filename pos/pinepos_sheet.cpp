/*
 * Pure text and number helpers with no file or database access. IntColumn shapes the integer
 * values that the POS link's queries compare against. The other helpers build the fields of one
 * sheet: SheetNo from FlowText, Memo and PayWay, and one Line per order line. Line calls
 * NeedsSpread to decide whether the order's real total is shared out over its lines.
 */
#include "pos/pinepos_sheet.h"

#include <cmath>

#include "foundation/text.h"
#include "store/sql_text.h"

namespace nv {

std::string TPinePosSheet::IntColumn(const std::string& aValue) {
  const std::string t = Trim(aValue);
  // Fewer than 19 characters means any accepted text, sign included, fits in int64, so
  // StrToInt64Def never falls back to 0 here; a lone "-" is rejected.
  bool digits = !t.empty() && t.size() < 19;
  for (size_t i = 0; i < t.size() && digits; ++i)
    digits = (t[i] >= '0' && t[i] <= '9') || (i == 0 && t[i] == '-' && t.size() > 1);
  // Leading zeros are dropped ("007" is written as 7); any other text is quoted exactly as given,
  // untrimmed.
  return digits ? IntToStr(StrToInt64Def(t, 0)) : SqlQuoted(aValue);
}

std::string TPinePosSheet::PlatName(int aPlatId) {
  switch (aPlatId) {
    case 1:
      return "美团";
    case 2:
      return "饿了么";
    default:
      return "外卖平台";
  }
}

std::string TPinePosSheet::PayWay(int aPayType) {
  return aPayType == 1 ? "108" : "107";
}

std::string TPinePosSheet::FlowText(int aFlowId) {
  return FormatFloat("00000", aFlowId);
}

std::string TPinePosSheet::SheetNo(const std::string& aBranchNo, const std::string& aJh, const std::string& aOperDate,
                                   const std::string& aFlowText) {
  // An 8-character yyyyMMdd keeps its last 6 (yyMMdd); a date of 6 characters or fewer is used
  // whole.
  const std::string yymmdd = aOperDate.size() > 6 ? aOperDate.substr(aOperDate.size() - 6) : aOperDate;
  return "W" + aBranchNo + aJh + yymmdd + aFlowText;
}

std::string TPinePosSheet::Memo(int aPlatId, bool aReturn, const std::string& aDaySeq, const std::string& aOrderId,
                                const std::string& aRecipientName, const std::string& aRecipientPhone) {
  std::string memo = (aReturn ? "[退]" : "") + PlatName(aPlatId) + "#" + aDaySeq + "[" + aOrderId + "," +
                     aRecipientName + "," + aRecipientPhone + "]";
  return Utf16Copy(memo, 0, 99);
}

double TPinePosSheet::LineQty(const std::string& aText) {
  double q = 0;
  // Empty, non-numeric, infinite or NaN text gives 1; zero and negative quantities pass through
  // unchanged.
  if (!TryStrToFloat(Trim(aText), q) || !std::isfinite(q)) return 1;
  return q;
}

bool TPinePosSheet::NeedsSpread(double aLineTotal, double aRealTotal) {
  return std::fabs(aLineTotal - aRealTotal) > 0.00001;
}

TPineLineValues TPinePosSheet::Line(double aQty, double aPrice, double aLineTotal, double aRealTotal, bool aReturn,
                                    int aPlatId) {
  TPineLineValues v;
  const double m = aQty * aPrice;
  double r = m;
  double realPrc = aPrice;
  v.sale_memo = PlatName(aPlatId);
  // A zero line total cannot carry a proportional share: the lines then keep their own amounts.
  if (NeedsSpread(aLineTotal, aRealTotal) && aLineTotal != 0) {
    // Example: q=2, p=5 gives m=10; with T=20 and R=16, r=8 and real_prc=4; on a return
    // sub_qty=-2, org_amt=-10, real_amt=-8, real_prc stays 4.
    r = m / aLineTotal * aRealTotal;
    realPrc = aQty != 0 ? r / aQty : aPrice;
    v.spec_type = "31";
    v.sale_memo += "[金额折]";
  }
  const double sign = aReturn ? -1 : 1;
  v.sub_qty = sign * aQty;
  v.org_prc = aPrice;
  v.real_prc = realPrc;
  v.org_amt = sign * m;
  v.real_amt = sign * r;
  return v;
}

}  // namespace nv
