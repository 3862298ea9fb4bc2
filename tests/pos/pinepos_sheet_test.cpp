// The sheet rules of the pine POS posting and the kitchen-print envelope, without files.
#include <gtest/gtest.h>

#include "foundation/nv_lib.h"
#include "foundation/text.h"
#include "pos/kitchen_print.h"
#include "pos/pinepos_sheet.h"
#include "sim/pinepos_print.h"

namespace nv {
namespace {

// A sheet number is "W", then branch, till, the date without its century and a five-digit flow
// number. Example: "0001", "01", "20180727" and flow 3 give W + 0001 + 01 + 180727 + 00003.
TEST(PinePosSheet, SheetNumberIsBranchTillDayAndCounter) {
  EXPECT_EQ(TPinePosSheet::SheetNo("0001", "01", "20180727", TPinePosSheet::FlowText(3)), "W00010118072700003");
  EXPECT_EQ(TPinePosSheet::FlowText(1), "00001");
  EXPECT_EQ(TPinePosSheet::FlowText(12345), "12345");
  EXPECT_EQ(TPinePosSheet::SheetNo("0002", "02", "20191231", "00010"), "W00020219123100010");
}

// Platforms 1 and 2 have their own names, and other codes such as 7 get a generic takeaway label.
// Payment type 1 maps to way "108", while 2 and 0 both map to "107".
TEST(PinePosSheet, PlatformNamesAndPaymentWays) {
  EXPECT_EQ(TPinePosSheet::PlatName(1), "美团");
  EXPECT_EQ(TPinePosSheet::PlatName(2), "饿了么");
  EXPECT_EQ(TPinePosSheet::PlatName(7), "外卖平台");
  EXPECT_EQ(TPinePosSheet::PayWay(1), "108");
  EXPECT_EQ(TPinePosSheet::PayWay(2), "107");
  EXPECT_EQ(TPinePosSheet::PayWay(0), "107");
}

// The memo is an optional return prefix, the platform name, "#", the day sequence, and then order
// id, name and phone in brackets. A 200-character order id makes it too long, so it is cut to 99
// UTF-16 units.
TEST(PinePosSheet, MemoNamesTheOrderAndIsCut) {
  EXPECT_EQ(TPinePosSheet::Memo(1, false, "12", "8001", "张三", "13800000000"), "美团#12[8001,张三,13800000000]");
  EXPECT_EQ(TPinePosSheet::Memo(2, true, "3", "E1", "李四", "139"), "[退]饿了么#3[E1,李四,139]");
  const std::string memo = TPinePosSheet::Memo(1, false, "1", std::string(200, 'x'), "王", "1");
  EXPECT_EQ(Utf16Length(memo), 99u);
  EXPECT_TRUE(StartsWith(memo, "美团#1[xxx"));
}

// The text is trimmed and parsed. Text that is not wholly a number, including "" and "2份", counts
// as 1, but "0" stays 0.
TEST(PinePosSheet, QuantityTextThatIsNoNumberCountsOne) {
  const struct {
    const char* text;
    double qty;
  } cases[] = {{"2", 2}, {" 3 ", 3}, {"1.5", 1.5}, {"abc", 1}, {"", 1}, {"2份", 1}, {"0", 0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(TPinePosSheet::LineQty(c.text), c.qty) << c.text;
}

// The real total is spread by the ratio 27 / 30 = 0.9. The line of 2 at 10.00 (org_amt 20) gets
// real_amt 18 and real_prc 9. It is marked with spec_type "31" and the amount-discount marker
// after the platform name.
TEST(PinePosSheet, RealTotalIsSpreadInProportionWhenItDiffers) {
  // 2 x 10.00 + 1 x 10.00 = 30.00 against a real total of 27.00: every line keeps 0.9 of its amount.
  const TPineLineValues a = TPinePosSheet::Line(2, 10, 30, 27, false, 1);
  EXPECT_DOUBLE_EQ(a.sub_qty, 2);
  EXPECT_DOUBLE_EQ(a.org_prc, 10);
  EXPECT_DOUBLE_EQ(a.org_amt, 20);
  EXPECT_NEAR(a.real_amt, 18, 1e-9);
  EXPECT_NEAR(a.real_prc, 9, 1e-9);
  EXPECT_EQ(a.spec_type, "31");
  EXPECT_EQ(a.sale_memo, "美团[金额折]");

  // Equal within 0.00001: prices unchanged, no marker.
  for (double real : {30.0, 30.000009, 29.999991}) {
    const TPineLineValues b = TPinePosSheet::Line(2, 10, 30, real, false, 2);
    EXPECT_DOUBLE_EQ(b.real_amt, 20) << real;
    EXPECT_DOUBLE_EQ(b.real_prc, 10) << real;
    EXPECT_EQ(b.spec_type, "") << real;
    EXPECT_EQ(b.sale_memo, "饿了么") << real;
  }
  EXPECT_TRUE(TPinePosSheet::NeedsSpread(30, 30.00002));
}

// For a return the quantity and both amounts are negated, while both prices stay positive.
TEST(PinePosSheet, ReturnNegatesQuantityAndAmountsButNotPrices) {
  const TPineLineValues r = TPinePosSheet::Line(2, 10, 30, 27, true, 1);
  EXPECT_DOUBLE_EQ(r.sub_qty, -2);
  EXPECT_DOUBLE_EQ(r.org_amt, -20);
  EXPECT_NEAR(r.real_amt, -18, 1e-9);
  EXPECT_DOUBLE_EQ(r.org_prc, 10);
  EXPECT_NEAR(r.real_prc, 9, 1e-9);
}

// With a line total of 0 no ratio is taken, so the amount stays 0 with no marker. With a quantity
// of 0 the real price stays at the list price 10 and the amount is 0.
TEST(PinePosSheet, DegenerateTotalsGiveFiniteValues) {
  // No line amount to carry a share, or a zero quantity: the lines keep their own values.
  const TPineLineValues zeroTotal = TPinePosSheet::Line(1, 0, 0, 5, false, 1);
  EXPECT_DOUBLE_EQ(zeroTotal.real_amt, 0);
  EXPECT_EQ(zeroTotal.spec_type, "");
  const TPineLineValues zeroQty = TPinePosSheet::Line(0, 10, 20, 18, false, 1);
  EXPECT_DOUBLE_EQ(zeroQty.real_prc, 10);
  EXPECT_DOUBLE_EQ(zeroQty.real_amt, 0);
}

// SheetText gives an array holding one object with keys in the order master, detail, pay, tastes.
// It has one detail entry per TDetail, even a default one, and an empty tastes array. ordered_json
// keeps the key order so the order can be compared.
TEST(KitchenPrint, SheetTextHoldsMasterLinesPaymentsAndTastes) {
  TMaster m;
  m.softid = "1";
  m.sheet_no = "W0001011807270001";
  TDetailList details;
  details.push_back(std::make_unique<TDetail>());
  details.back()->item_name = "宫保鸡丁";
  details.push_back(std::make_unique<TDetail>());
  TPayList pays;
  pays.push_back(std::make_unique<TPay>());
  const auto sheet = nlohmann::ordered_json::parse(TKitchenPrint::SheetText(m, details, pays));
  ASSERT_TRUE(sheet.is_array());
  ASSERT_EQ(sheet.size(), 1u);
  std::vector<std::string> keys;
  for (auto it = sheet[0].begin(); it != sheet[0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"master", "detail", "pay", "tastes"}));
  EXPECT_EQ(sheet[0]["master"]["sheet_no"], "W0001011807270001");
  EXPECT_EQ(sheet[0]["detail"].size(), 2u);
  EXPECT_EQ(sheet[0]["detail"][0]["item_name"], "宫保鸡丁");
  EXPECT_EQ(sheet[0]["pay"].size(), 1u);
  EXPECT_TRUE(sheet[0]["tastes"].is_array() && sheet[0]["tastes"].empty());

  // The request keys come in a fixed order, upInfo is always "sale", and updata carries the sheet
  // as a string rather than nested JSON.
  const auto req = nlohmann::ordered_json::parse(TKitchenPrint::RequestJSON("1", "1002", "[1]"));
  std::vector<std::string> reqKeys;
  for (auto it = req.begin(); it != req.end(); ++it) reqKeys.push_back(it.key());
  EXPECT_EQ(reqKeys, (std::vector<std::string>{"softid", "userID", "upInfo", "updata"}));
  EXPECT_EQ(req["upInfo"], "sale");
  EXPECT_EQ(req["updata"], "[1]");  // the sheet travels as a JSON string
}

// Seal DES-encrypts the JSON with the key into Body and takes the MD5 of Body. It builds the URL
// as base + "/Printer/" + body length + "&" + digest + "&" + key. LogUrl is the form meant for log
// lines and must not contain the key.
TEST(KitchenPrint, EnvelopeCarriesLengthDigestAndKeyAndDeciphers) {
  const std::string json = R"({"softid":"1","userID":"1002","upInfo":"sale","updata":"[]"})";
  TKitchenPrintEnvelope env;
  std::string err;
  ASSERT_TRUE(TKitchenPrint::Seal("http://127.0.0.1:7788/PrintSrv", json, "PinePos8", env, err)) << err;
  EXPECT_EQ(env.Md5, TnvLib::GetMd5(env.Body));
  EXPECT_EQ(env.Url,
            "http://127.0.0.1:7788/PrintSrv/Printer/" + std::to_string(env.Body.size()) + "&" + env.Md5 + "&PinePos8");
  EXPECT_EQ(env.LogUrl.find("PinePos8"), std::string::npos) << "no key in log lines";
  EXPECT_EQ(TnvLib::DESDecrypt(env.Body, "PinePos8"), json);
  // an address that already ends in "/" gets no second one
  ASSERT_TRUE(TKitchenPrint::Seal("http://h/", json, "PinePos8", env, err));
  EXPECT_TRUE(StartsWith(env.Url, "http://h/Printer/"));
}

// The service answers 400 and records nothing when the length, the digest or the key does not
// match, or when the body decrypts to something that is not JSON. Only a fully valid envelope is
// recorded, with answer 200.
TEST(PinePosPrintService, ChecksLengthDigestAndKeyBeforeRecording) {
  const std::string sheet = R"([{"master":{"sheet_no":"W1"},"detail":[],"pay":[],"tastes":[]}])";
  const std::string json = TKitchenPrint::RequestJSON("1", "1002", sheet);
  TKitchenPrintEnvelope env;
  std::string err;
  ASSERT_TRUE(TKitchenPrint::Seal("http://h", json, "PinePos8", env, err));
  const std::string len = std::to_string(env.Body.size());

  sim::TPinePosPrintService svc("PinePos8");
  std::string answer;
  EXPECT_EQ(svc.Handle(std::to_string(env.Body.size() + 1), env.Md5, "PinePos8", env.Body, answer), 400);
  EXPECT_EQ(svc.Handle(len, std::string(32, '0'), "PinePos8", env.Body, answer), 400);
  EXPECT_EQ(svc.Handle(len, env.Md5, "OtherKey", env.Body, answer), 400);
  const std::string bad = TnvLib::DESEncrypt("not json", "PinePos8");
  EXPECT_EQ(svc.Handle(std::to_string(bad.size()), TnvLib::GetMd5(bad), "PinePos8", bad, answer), 400);
  EXPECT_TRUE(svc.Requests().empty());

  // The record holds softid, userID and upInfo from the request and sheet_no from the first
  // sheet's master. Reset clears all records.
  EXPECT_EQ(svc.Handle(len, env.Md5, "PinePos8", env.Body, answer), 200) << answer;
  const auto got = svc.Requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].softid, "1");
  EXPECT_EQ(got[0].userID, "1002");
  EXPECT_EQ(got[0].upInfo, "sale");
  EXPECT_EQ(got[0].sheet_no, "W1");
  EXPECT_EQ(nlohmann::ordered_json::parse(svc.RequestsJSON())["requests"][0]["sheet_no"], "W1");
  svc.Reset();
  EXPECT_TRUE(svc.Requests().empty());
}

}  // namespace
}  // namespace nv
