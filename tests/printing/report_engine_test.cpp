// The report engine on its own: expressions, template files, layout and the ESC/POS raster.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/atomic_file.h"
#include "printing/engine/escpos.h"
#include "printing/engine/report_engine.h"
#include "printing/engine/report_expr.h"
#include "printing/engine/report_layout.h"
#include "printing/engine/report_render.h"
#include "printing/print_module.h"

namespace nv {
namespace {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { EnsurePrintApplication(); }
};
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// A small order: header fields and lines.
std::vector<TReportDataSet> Sets(std::vector<std::vector<TReportValue>> aLines) {
  auto lines = std::make_shared<std::vector<std::vector<TReportValue>>>(std::move(aLines));
  std::vector<TReportDataSet> s;
  s.emplace_back("订单信息", std::vector<std::string>{"订单号", "备注", "时间", "费用"}, 1,
                 [](const std::string& f, int) {
                   if (f == "订单号") return TReportValue::Text("A100");
                   if (f == "备注") return TReportValue::Text("");
                   if (f == "时间") return TReportValue::DateTime(46000.5);
                   return TReportValue::Float(5);
                 });
  s.emplace_back("明细", std::vector<std::string>{"品名", "数量", "金额", "规格"}, static_cast<int>(lines->size()),
                 [lines](const std::string& f, int r) {
                   const auto& l = (*lines)[r];
                   if (f == "品名") return l[0];
                   if (f == "数量") return l[1];
                   if (f == "金额") return l[2];
                   return l[3];
                 });
  return s;
}

std::vector<std::vector<TReportValue>> TwoLines() {
  using V = TReportValue;
  return {{V::Text("小炒肉"), V::Int(2), V::Float(32), V::Text("大碗")},
          {V::Text("可乐"), V::Int(1), V::Float(4.5), V::Text("")}};
}

TEST(ReportExpr, TextsEvaluate) {
  const auto sets = Sets(TwoLines());
  TReportScope scope(sets);
  scope.SetCurrent("明细", 1);
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"单号：[订单信息.订单号]", "单号：A100"},
      {"[\"订单信息\".\"订单号\"]", "A100"},
      {"[订单信息.费用|#0.00]元", "5.00元"},
      {"[订单信息.时间|yyyy-mm-dd hh:nn]", "2025-12-09 12:00"},
      {"[明细.品名]*[明细.数量]", "可乐*1"},
      {"[SUM(明细.数量)] [SUM(明细.金额)|#0.00] [COUNT(明细)]", "3 36.50 2"},
      {"[明细.品名][WRAP(\"(\", 明细.规格, \")\")]", "可乐"},
      {"[JOIN(\"/\", 订单信息.订单号, 订单信息.备注, 明细.品名)]", "A100/可乐"},
      {"[IF(订单信息.备注, \"有\", \"无\")]", "无"},
      {"[FORMAT(明细.金额, \"#0.0\")] [ROW()]", "4.5 2"},
      {"[[不是表达式]] [订单信息.没有的字段][没有的数据集.字段]", "[不是表达式] "},
  };
  for (const auto& c : cases) {
    std::vector<TReportTextPart> parts;
    std::string err;
    ASSERT_TRUE(ParseReportText(c.text, parts, err)) << c.text << ": " << err;
    scope.BandDataSet = "明细";
    EXPECT_EQ(EvalReportText(parts, scope), c.want) << c.text;
  }
}

TEST(ReportExpr, SyntaxErrorsAreReported) {
  for (const char* text : {"[订单信息.订单号", "多余]", "[NOSUCH(1)]", "[SUM(1)]", "[订单信息]", "[\"未闭合]",
                           "[WRAP(\"(\", 明细.规格)]"}) {
    std::vector<TReportTextPart> parts;
    std::string err;
    EXPECT_FALSE(ParseReportText(text, parts, err)) << text;
    EXPECT_FALSE(err.empty()) << text;
  }
}

const char* const kReceipt = R"(<?xml version="1.0" encoding="UTF-8"?>
<report version="1" name="T" width="48" height="30" endless="true" size="9">
  <band name="head" height="10">
    <text x="0" y="0" w="48" h="5" align="center" bold="true">单号[订单信息.订单号]</text>
    <text x="0" y="5" w="48" h="5" hide-empty="true">[订单信息.备注]</text>
  </band>
  <band name="rows" dataset="明细" height="5">
    <text x="0" y="0" w="20" h="5">[明细.品名]</text>
    <text x="20" y="0" w="28" h="5" align="right">[明细.金额|#0.00]</text>
  </band>
  <band name="foot" height="8">
    <line x1="0" y1="0.5" x2="48" y2="0.5" style="dash"/>
    <text x="0" y="1" w="48" h="5">合计[SUM(明细.金额)|#0.00]</text>
    <barcode x="0" y="6" w="40" h="2" text="false">[订单信息.订单号]</barcode>
  </band>
</report>
)";

TEST(ReportLayout, BandsRepeatGrowAndShrink) {
  TReportTemplate t;
  std::string err;
  ASSERT_TRUE(t.LoadFromText(kReceipt, err)) << err;
  // A long name wraps in its 20 mm and pushes the next row down; the empty remark takes no room.
  auto lines = TwoLines();
  lines[0][0] = TReportValue::Text("一道名字非常非常非常长的招牌菜");
  std::vector<TReportPage> pages;
  ASSERT_TRUE(LayoutReport(t, Sets(lines), pages, err)) << err;
  ASSERT_EQ(pages.size(), 1u);
  std::vector<double> tops;
  std::vector<std::string> texts;
  for (const auto& op : pages[0].Ops)
    if (const auto* tx = std::get_if<TPageText>(&op)) {
      tops.push_back(tx->Box.y());
      texts.push_back(tx->Text);
    }
  ASSERT_EQ(texts, (std::vector<std::string>{"单号A100", "一道名字非常非常非常长的招牌菜", "32.00", "可乐", "4.50",
                                             "合计36.50"}));
  EXPECT_DOUBLE_EQ(tops[1], 5);           // the remark was hidden: the rows move up 5 mm
  EXPECT_GT(tops[3] - tops[1], 6);        // the wrapped name made its row taller than 5 mm
  EXPECT_DOUBLE_EQ(tops[2], tops[1]);     // the amount stays on its row's top
  EXPECT_DOUBLE_EQ(pages[0].Height, 30);  // the content is shorter than the minimum height

  // Many rows: an endless report grows; a paged one flows over pages of its height.
  std::vector<std::vector<TReportValue>> many(12, TwoLines()[1]);
  ASSERT_TRUE(LayoutReport(t, Sets(many), pages, err)) << err;
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_GT(pages[0].Height, 12 * 5);
  t.Endless = false;
  ASSERT_TRUE(LayoutReport(t, Sets(many), pages, err)) << err;
  EXPECT_EQ(pages.size(), 3u);
  for (const auto& p : pages) EXPECT_DOUBLE_EQ(p.Height, 30);
}

TEST(ReportLayout, PagePerRecord) {
  TReportTemplate t;
  std::string err;
  ASSERT_TRUE(t.LoadFromText(R"(<report width="40" height="30" page-per-record="明细">
    <band height="30"><text x="0" y="0" w="40" h="5">[明细.品名] [ROW()]/[COUNT(明细)]</text></band></report>)",
                             err))
      << err;
  std::vector<TReportPage> pages;
  ASSERT_TRUE(LayoutReport(t, Sets(TwoLines()), pages, err)) << err;
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].PlainText(), "小炒肉 1/2\n");
  EXPECT_EQ(pages[1].PlainText(), "可乐 2/2\n");
}

TEST(ReportTemplate, SavesWhatItLoadsAndNamesBadLines) {
  TReportTemplate t;
  std::string err;
  ASSERT_TRUE(t.LoadFromText(kReceipt, err)) << err;
  const std::string xml = t.ToXml();
  TReportTemplate again;
  ASSERT_TRUE(again.LoadFromText(xml, err)) << err;
  EXPECT_EQ(again.ToXml(), xml);

  const std::string dir = (std::filesystem::temp_directory_path() / "nv_tpl_test").string();
  std::filesystem::create_directories(dir);
  TReportEngine engine;
  ASSERT_TRUE(again.SaveToFile(dir + "/T.fr3", err)) << err;
  ASSERT_TRUE(engine.LoadFromFile(dir + "/T.fr3", err)) << err;
  engine.Template().Bands[0].Items[0].Text = "新标题";
  ASSERT_TRUE(engine.SaveToFile(err)) << err;
  std::string text;
  ASSERT_TRUE(platform::ReadWholeFile(dir + "/T.fr3", text));
  EXPECT_NE(text.find("新标题"), std::string::npos);
  std::filesystem::remove_all(dir);

  struct Case {
    const char* xml;
    const char* want;  // part of the message
  } bad[] = {
      {"<report><band height=\"5\"><text x=\"a\"/></band></report>", "第1行<text>属性x"},
      {"<report>\n<band height=\"5\">\n<circle/></band></report>", "第3行：未知的报表项目<circle>"},
      {"<report>\n<band height=\"5\">\n<text>[订单信息.</text></band></report>", "第3行<text>"},
      {"<report><band><text></band></report>", "不是有效的XML"},
      {"<page/>", "缺少<report>"},
  };
  for (const auto& c : bad) {
    EXPECT_FALSE(t.LoadFromText(c.xml, err)) << c.xml;
    EXPECT_NE(err.find(c.want), std::string::npos) << err;
  }
}

TEST(ReportTemplate, ValidateNamesUnknownFieldsAndStrayItems) {
  TReportTemplate t;
  std::string err;
  ASSERT_TRUE(t.LoadFromText(R"(<report width="40" height="30">
<band height="10">
<text x="0" y="0" w="50" h="5">[明细.品名][明细.颜色]</text>
<image x="0" y="0" w="5" h="5" src="../logo.png"/>
</band></report>)",
                             err));
  const auto sets = Sets({});
  const auto problems = t.Validate(&sets);
  std::string all;
  for (const auto& p : problems) all += p + "\n";
  EXPECT_NE(all.find("第3行：项目超出纸张宽度"), std::string::npos) << all;
  EXPECT_NE(all.find("明细.颜色"), std::string::npos) << all;
  EXPECT_EQ(all.find("明细.品名"), std::string::npos) << all;
  EXPECT_NE(all.find("../logo.png"), std::string::npos) << all;
}

TEST(EscPos, RasterDecodesToThePrintWidthAndEndsWithACut) {
  TReportTemplate t;
  std::string err;
  ASSERT_TRUE(t.LoadFromText(kReceipt, err)) << err;
  for (int paper : {58, 80}) {
    TReportEngine e;
    e.Template() = t;
    e.DataSets() = Sets(TwoLines());
    ASSERT_TRUE(e.Prepare(err)) << err;
    std::string bytes;
    ASSERT_TRUE(e.ExportEscPos(paper, bytes, err)) << err;
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(0, 2), "\x1b\x40");
    EXPECT_EQ(bytes.substr(bytes.size() - 3), std::string("\x1d\x56\x01", 3)) << "ends with a cut";
    std::vector<QImage> pages;
    int cuts = 0;
    ASSERT_TRUE(DecodeEscPosRaster(bytes, pages, cuts, err)) << err;
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(cuts, 1);
    EXPECT_EQ(pages[0].width(), paper == 58 ? 384 : 576);
    // The blank paper below the content is not fed: the page is shorter than its 30 mm minimum.
    EXPECT_LT(pages[0].height(), 30 * pages[0].width() / 48);
    int dark = 0;
    for (int y = 0; y < pages[0].height(); ++y)
      for (int x = 0; x < pages[0].width(); ++x) dark += pages[0].pixelColor(x, y).value() < 128;
    EXPECT_GT(dark, 500) << "the text and bars are there";
  }
}

}  // namespace
}  // namespace nv
