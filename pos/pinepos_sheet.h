// TPinePosSheet: the rules that turn a takeaway order into a pine POS sheet, kept apart from the
// files so they can be checked on their own: the sheet number, the memo, the payment way, the
// quantity of a line and the spreading of the shop's real total over the lines.
#pragma once

#include <string>

namespace nv {

// The values of one pos_detail row that depend on the order line.
struct TPineLineValues {
  double sub_qty = 0;     // negative on a return
  double org_prc = 0;     // the line's price
  double real_prc = 0;    // price after spreading (positive on a return too)
  double org_amt = 0;     // quantity x price, negative on a return
  double real_amt = 0;    // share of the real total, negative on a return
  std::string spec_type;  // "31" when the real total was spread, else empty
  std::string sale_memo;  // platform name, + "[金额折]" when spread
};

class TPinePosSheet {
 public:
  // Sheet types and sell ways of a sale and of a return.
  static constexpr const char* kSaleType = "11";
  static constexpr const char* kReturnType = "31";
  // The fixed till code the daily sheet counter is kept under.
  static constexpr const char* kCounterTill = "WM";

  // A value of an integer column of the POS files (softid, item_id) as SQL: always the bare number,
  // so a comparison matches whether the POS created the column with a type or without one (then
  // SQLite compares 7 and '7' as different values). A text that is no integer stays quoted.
  static std::string IntColumn(const std::string& aValue);

  // "美团" (1), "饿了么" (2), "外卖平台" otherwise.
  static std::string PlatName(int aPlatId);
  // "108" cash on delivery (pay type 1), "107" paid online.
  static std::string PayWay(int aPayType);
  // The counter as 5 digits with leading zeros.
  static std::string FlowText(int aFlowId);
  // "W" + branch + till + the last 6 characters of the yyyyMMdd date + the 5-digit counter.
  static std::string SheetNo(const std::string& aBranchNo, const std::string& aJh, const std::string& aOperDate,
                             const std::string& aFlowText);
  // Platform name ("[退]" before it on a return) + "#" + daily number + "[" + order id + "," +
  // recipient + "," + phone + "]", cut to 99 characters.
  static std::string Memo(int aPlatId, bool aReturn, const std::string& aDaySeq, const std::string& aOrderId,
                          const std::string& aRecipientName, const std::string& aRecipientPhone);
  // The quantity text of an order line as a number; 1 when it is not one.
  static double LineQty(const std::string& aText);
  // True when the line total and the real total differ by more than 0.00001 (the real total is then
  // spread over the lines).
  static bool NeedsSpread(double aLineTotal, double aRealTotal);
  // One line's values: q = quantity, p = price, T = line total of the order, R = its real total.
  static TPineLineValues Line(double aQty, double aPrice, double aLineTotal, double aRealTotal, bool aReturn,
                              int aPlatId);
};

}  // namespace nv
