// The report engine on its own: expressions, template files, layout and the ESC/POS raster.
#include <gtest/gtest.h>

#include <QTextLine>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/atomic_file.h"
#include "printing/engine/escpos.h"
#include "printing/engine/report_engine.h"
#include "printing/engine/report_expr.h"
#include "printing/engine/report_layout.h"
#include "printing/engine/report_render.h"
#include "printing/print_module.h"
#include "tests/printing/print_test_util.h"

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

// ---- templates a careless operator or an attacker may hand us --------------------------------

std::string Repeat(const std::string& aText, int aTimes) {
  std::string out;
  out.reserve(aText.size() * static_cast<size_t>(aTimes));
  for (int i = 0; i < aTimes; ++i) out += aText;
  return out;
}

std::string Nested(int aDepth) {
  return "[" + Repeat("IF(1, ", aDepth) + "1" + Repeat(", 0)", aDepth) + "]";
}

std::string Report(const std::string& aAttributes, const std::string& aItems) {
  return "<report width=\"58\" height=\"30\" " + aAttributes + "><band height=\"10\">" + aItems + "</band></report>";
}

TEST(ReportTemplate, HostileTemplatesAreRefusedWithAMessage) {
  struct Case {
    std::string Name, Xml, Want;
  } cases[] = {
      {"expressions 20000 deep", Report("", "<text x=\"0\" y=\"0\" w=\"10\" h=\"5\">" + Nested(20000) + "</text>"),
       "嵌套超过32层"},
      {"expressions 33 deep", Report("", "<text x=\"0\" y=\"0\" w=\"10\" h=\"5\">" + Nested(33) + "</text>"),
       "嵌套超过32层"},
      {"elements 20000 deep in an item",
       Report("", "<text x=\"0\" y=\"0\" w=\"10\" h=\"5\">" + Repeat("<b>", 20000) + Repeat("</b>", 20000) + "</text>"),
       "中不能有子元素<b>"},
      {"report font 1e6 pt", Report("size=\"1e6\"", ""), "属性size的值“1e6”超出范围"},
      {"item font 1e6 pt", Report("", "<text x=\"0\" y=\"0\" w=\"10\" h=\"5\" size=\"1e6\">x</text>"),
       "属性size的值“1e6”超出范围"},
      {"page 1 km high", "<report width=\"58\" height=\"1e6\"/>", "属性height的值“1e6”超出范围"},
      {"page 1 km wide", "<report width=\"1e6\" height=\"30\"/>", "属性width的值“1e6”超出范围"},
      {"page of no width", "<report width=\"0\" height=\"30\"/>", "属性width的值“0”超出范围"},
      {"item 1 km down", Report("", "<text x=\"0\" y=\"1e6\" w=\"10\" h=\"5\">x</text>"), "属性y的值“1e6”超出范围"},
      {"band 1 km high", "<report width=\"58\" height=\"30\"><band height=\"1e6\"/></report>",
       "属性height的值“1e6”超出范围"},
      {"line 1 km thick", Report("", "<line x1=\"0\" y1=\"0\" x2=\"5\" y2=\"0\" width=\"1e6\"/>"),
       "属性width的值“1e6”超出范围"},
      {"a file of 2 MB", Report("", "<text x=\"0\" y=\"0\" w=\"10\" h=\"5\">" + std::string(2 << 20, 'x') + "</text>"),
       "模板文件过大"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TReportTemplate t;
    std::string err;
    EXPECT_FALSE(t.LoadFromText(c.Xml, err));
    EXPECT_NE(err.find(c.Want), std::string::npos) << err;
    EXPECT_LT(err.size(), 400u) << "the message quotes a long value cut short";
  }
  // The bounds themselves are allowed.
  TReportTemplate t;
  std::string err;
  EXPECT_TRUE(t.LoadFromText(
      Report("size=\"72\"", "<text x=\"0\" y=\"0\" w=\"10\" h=\"5\" size=\"72\">" + Nested(32) + "</text>"), err))
      << err;

  // A file that is too large is refused before it is read.
  const std::string dir = (std::filesystem::temp_directory_path() / "nv_tpl_large").string();
  std::filesystem::create_directories(dir);
  {
    std::ofstream big(dir + "/big.fr3");
    big << Report("", "") << std::string(50 << 20, ' ');
  }
  EXPECT_FALSE(t.LoadFromFile(dir + "/big.fr3", err));
  EXPECT_NE(err.find("模板文件过大"), std::string::npos) << err;
  std::filesystem::remove_all(dir);
}

TEST(ReportLayout, LongPrintsAreRefusedNotAllocated) {
  // Receipts grow with their content: a print longer than any ticket, or of more pages than any
  // order has labels, stops with a message.
  auto sets = [](int aRecords) {
    std::vector<TReportDataSet> s;
    s.emplace_back("d", std::vector<std::string>{"f"}, aRecords,
                   [](const std::string&, int) { return TReportValue::Text("x"); });
    return s;
  };
  TReportTemplate t;
  std::string err;
  ASSERT_TRUE(t.LoadFromText(R"(<report width="58" height="30" endless="true">
    <band dataset="d" height="10"><text x="0" y="0" w="58" h="5">[d.f]</text></band></report>)",
                             err))
      << err;
  std::vector<TReportPage> pages;
  EXPECT_TRUE(LayoutReport(t, sets(300), pages, err)) << err;
  EXPECT_FALSE(LayoutReport(t, sets(301), pages, err));
  EXPECT_NE(err.find("打印内容过长"), std::string::npos) << err;

  ASSERT_TRUE(t.LoadFromText(R"(<report width="40" height="30" page-per-record="d">
    <band height="30"><text x="0" y="0" w="40" h="5">[d.f]</text></band></report>)",
                             err));
  EXPECT_TRUE(LayoutReport(t, sets(TReportLimits::kMaxPages), pages, err)) << err;
  EXPECT_FALSE(LayoutReport(t, sets(TReportLimits::kMaxPages + 1), pages, err));
  EXPECT_NE(err.find("页"), std::string::npos) << err;
}

TEST(ReportRender, APageThatCannotBePaintedIsAFailureNotABlankJob) {
  // Before the bounds, a page 1 km long loaded and laid out; its raster could not be allocated and
  // the printer got an empty job reported as printed.
  TReportEngine e;
  std::string err, bytes;
  const bool printed = e.Template().LoadFromText(R"(<report width="80" height="1000000" endless="true"><band height="5">
        <text x="0" y="0" w="80" h="5">x</text></band></report>)",
                                                 err) &&
                       e.Prepare(err) && e.ExportEscPos(80, bytes, err);
  EXPECT_FALSE(printed);
  EXPECT_FALSE(err.empty());

  // Pages made some other way than by the layout meet the same bound in every picture.
  TReportPage page;
  page.Width = 80;
  page.Height = 1e6;
  QImage img;
  err.clear();
  EXPECT_FALSE(RenderReportRaster(page, 576, img, err));
  EXPECT_TRUE(img.isNull());
  EXPECT_NE(err.find("打印内容过大"), std::string::npos) << err;
  std::string png;
  EXPECT_FALSE(RenderReportPng(page, 300, png, err));
  EXPECT_TRUE(png.empty());
  page.Height = 100;
  EXPECT_TRUE(RenderReportRaster(page, 576, img, err)) << err;
  EXPECT_EQ(img.width(), 576);
}

// The processor time this thread has used: what other programs on the machine do changes it less
// than the time on the clock.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

TEST(ReportLayout, TimeGrowsWithTheItemsNotTheirSquare) {
  // Eight times the items of a band must take about eight times as long; it took 64 times before
  // (every item was compared with every item above it: 40,000 items took 25 s). The texts are empty
  // and hidden, so that laying out glyphs does not drown the difference; the template is built in
  // memory, past what a file of the size bound holds. The two sizes are timed in turns, best of
  // three, in processor time, so that the load of the shared machine counts little.
  struct TRun {
    TReportTemplate Template;
    double Best = 1e9;
  } small, large;
  std::vector<TReportDataSet> sets;
  sets.emplace_back("d", std::vector<std::string>{"f"}, 1,
                    [](const std::string&, int) { return TReportValue::Text(""); });
  for (auto [run, n] : {std::pair<TRun*, int>{&small, 5000}, {&large, 40000}}) {
    std::string err;
    ASSERT_TRUE(run->Template.LoadFromText(
        R"(<report width="58" height="30"><band height="5"><text x="0" y="0" w="10" h="5" hide-empty="true">[d.f]</text></band></report>)",
        err))
        << err;
    std::vector<TReportItem>& items = run->Template.Bands[0].Items;
    for (int i = 1; i < n; ++i) {
      TReportItem it = items[0];
      it.X = i % 40;
      it.Y = i / 1000.0;
      items.push_back(it);
    }
  }
  for (int i = 0; i < 3; ++i) {
    for (TRun* run : {&small, &large}) {
      std::vector<TReportPage> pages;
      std::string err;
      const double t0 = ThreadSeconds();
      EXPECT_TRUE(LayoutReport(run->Template, sets, pages, err)) << err;
      run->Best = std::min(run->Best, ThreadSeconds() - t0);
    }
  }
  EXPECT_LT(large.Best, small.Best * 24) << small.Best << " s for 5000 items, " << large.Best << " s for 40000";
}

TEST(ReportLayout, ASumIsTakenOnceNotOncePerRecord) {
  // A sum in a band that repeats per record walked all records for each of them: n² reads.
  TReportTemplate t;
  std::string err;
  ASSERT_TRUE(t.LoadFromText(R"(<report width="58" height="30" endless="true"><band dataset="d" height="1">
    <text x="0" y="0" w="58" h="1" grow="false">[ROW()]/[SUM(d.f)]</text></band></report>)",
                             err))
      << err;
  constexpr int kRecords = 500;
  auto reads = std::make_shared<int>(0);
  std::vector<TReportDataSet> sets;
  sets.emplace_back("d", std::vector<std::string>{"f"}, kRecords, [reads](const std::string&, int) {
    ++*reads;
    return TReportValue::Int(1);
  });
  std::vector<TReportPage> pages;
  ASSERT_TRUE(LayoutReport(t, sets, pages, err)) << err;
  EXPECT_NE(pages[0].PlainText().find("500/500\n"), std::string::npos);
  EXPECT_EQ(*reads, kRecords);
}

TEST(ReportLayout, ItemsMoveWithTheGrowthOfWhatIsAboveThem) {
  // A text at x 0..20 that wraps to two lines grows its box by one line; what lies below it moves
  // by that much when it shares more than 0.01 mm of its width, and so does what lies below that.
  struct Case {
    const char* Item;
    bool Moves;
  } cases[] = {
      {R"(<text x="0" y="5" w="20" h="5">below</text>)", true},
      {R"(<text x="19.9" y="5" w="20" h="5">overlaps 0.1</text>)", true},
      {R"(<text x="20" y="5" w="20" h="5">touches</text>)", false},
      {R"(<text x="19.995" y="5" w="20" h="5">overlaps 0.005</text>)", false},
      {R"(<line x1="10" y1="5" x2="10" y2="8"/>)", true},
      {R"(<line x1="20" y1="5" x2="20" y2="8"/>)", false},
      {R"(<text x="30" y="0" w="20" h="9">beside</text>)", false},
      {R"(<text x="0" y="4" w="20" h="2">starts inside</text>)", false},
  };
  const double pitch = 9 * 25.4 / 72 * 1.25;  // one line of 9 pt
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Item);
    TReportTemplate t;
    std::string err;
    ASSERT_TRUE(t.LoadFromText(std::string(R"(<report width="60" height="80"><band height="20">
      <text x="0" y="0" w="20" h="5">一道名字很长很长很长的菜</text>)") +
                                   c.Item + R"(<text x="2" y="12" w="5" h="4">under</text></band></report>)",
                               err))
        << err;
    std::vector<TReportPage> pages;
    ASSERT_TRUE(LayoutReport(t, Sets({}), pages, err)) << err;
    double y = -1, under = -1, growth = -1;
    for (const auto& op : pages[0].Ops) {
      if (const auto* tx = std::get_if<TPageText>(&op)) {
        if (tx->Text == "under") {
          under = tx->Box.y();
        } else if (StartsWith(tx->Text, "一道")) {
          growth = tx->Layout->lineCount() * pitch - 5;
        } else {
          y = tx->Box.y();
        }
      } else if (const auto* l = std::get_if<TPageLine>(&op)) {
        y = std::min(l->From.y(), l->To.y());
      }
    }
    EXPECT_GT(growth, 2);
    EXPECT_NEAR(y - t.Bands[0].Items[1].Top(), c.Moves ? growth : 0, 0.001);
    EXPECT_NEAR(under - 12, growth, 0.001) << "the item under them moves either way";
  }
}

// ---- labels -----------------------------------------------------------------------------------

std::vector<TReportDataSet> LabelSet(const std::string& aName) {
  std::vector<TReportDataSet> s;
  s.emplace_back("订单标签",
                 std::vector<std::string>{"序号", "编号", "品名", "条码", "规格", "单位", "数量", "单价", "备注"}, 1,
                 [aName](const std::string& f, int) {
                   if (f == "序号" || f == "数量") return TReportValue::Int(1);
                   if (f == "品名") return TReportValue::Text(aName);
                   if (f == "条码") return TReportValue::Text("8000204600339");
                   if (f == "规格") return TReportValue::Text("大碗");
                   if (f == "单位") return TReportValue::Text("份");
                   if (f == "单价") return TReportValue::Float(16);
                   return TReportValue::Text("加冰，打包，少辣，不要香菜，多放葱花");
                 });
  return s;
}

TEST(LabelTemplates, ALongNameWrapsToASecondLineAndNothingOverlaps) {
  const QString dish = QString::fromUtf8("招牌秘制红烧狮子头双拼套餐大份配米饭和例汤一份再加一个卤蛋");
  // Characters of the name that take two lines on each label, and more than two.
  const std::map<int, int> twoLines = {{50, 12}, {58, 10}, {80, 17}};
  for (int width : {50, 58, 80}) {
    struct Case {
      std::string Name;
      bool Cut;
      int Lines;
    } cases[] = {
        {"加多宝", false, 1},
        {dish.left(twoLines.at(width)).toStdString(), false, 2},
        {dish.toStdString(), true, 2},
    };
    TReportTemplate t;
    std::string err;
    ASSERT_TRUE(
        t.LoadFromFile(std::string(NV_SOURCE_DIR) + "/printing/templates/Label" + std::to_string(width) + ".fr3", err))
        << err;
    const double pitch = t.Bands[0].Items[0].Size * 25.4 / 72 * 1.25;
    for (const auto& c : cases) {
      SCOPED_TRACE("Label" + std::to_string(width) + ": " + c.Name);
      std::vector<TReportPage> pages;
      ASSERT_TRUE(LayoutReport(t, LabelSet(c.Name), pages, err)) << err;
      ASSERT_EQ(pages.size(), 1u);
      const TReportPage& page = pages[0];
      std::vector<QRectF> boxes;
      const TPageText* name = nullptr;
      for (const auto& op : page.Ops) {
        if (const auto* tx = std::get_if<TPageText>(&op)) {
          if (tx->Layout->lineCount() > 0) {  // the lines as drawn, not the designed box
            const QRectF ink(tx->Box.x(), tx->TextTop, tx->Box.width(), tx->Layout->lineCount() * pitch * 0.8);
            boxes.push_back(ink);
          }
          if (tx->Box.y() < 2 && tx->Box.x() < 2) name = tx;
        } else if (const auto* b = std::get_if<TPageBars>(&op)) {
          boxes.push_back(b->Box);
        }
        ASSERT_LE(boxes.empty() ? 0 : boxes.back().bottom(), page.Height + 0.01) << "inside the label";
      }
      ASSERT_NE(name, nullptr);
      EXPECT_EQ(name->Layout->lineCount(), c.Lines);
      if (!c.Cut) {
        EXPECT_EQ(name->Text, c.Name);
      } else {
        EXPECT_TRUE(EndsWith(name->Text, "…")) << name->Text;
        EXPECT_TRUE(StartsWith(name->Text, "招牌秘制")) << name->Text;
      }
      for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t k = i + 1; k < boxes.size(); ++k)
          EXPECT_FALSE(boxes[i].intersects(boxes[k])) << i << " and " << k << " overlap";
    }
  }
}

// ---- what a PDF and a picture of a ticket carry ------------------------------------------------

std::string PdfOf(const std::string& aXml, const std::vector<TReportDataSet>& aSets, const std::string& aFile,
                  std::vector<TReportPage>* aPages = nullptr) {
  TReportEngine e;
  std::string err, pdf;
  EXPECT_TRUE(e.Template().LoadFromText(aXml, err)) << err;
  e.DataSets() = aSets;
  EXPECT_TRUE(e.Prepare(err)) << err;
  EXPECT_TRUE(e.ExportPdf(pdf, err)) << err;
  std::ofstream(aFile, std::ios::binary) << pdf;
  if (aPages) *aPages = e.Pages();
  return pdf;
}

TEST(ReportPdf, TheTextLayerCarriesTheCharactersDrawn) {
  // Noto Sans CJK draws 小 and the radical ⼩ with one glyph; Qt's writer named the glyph by the
  // lower code point, and a space by a tab. Emoji glyphs it named not at all.
  const std::string file = (std::filesystem::temp_directory_path() / "nv_text_layer.pdf").string();
  const std::string drawn = "农家小炒肉 青门 肉 走 不要香菜🙅🌶x3";
  PdfOf(Report("", "<text x=\"0\" y=\"0\" w=\"58\" h=\"5\">" + drawn + "</text>" +
                       "<text x=\"0\" y=\"5\" w=\"58\" h=\"5\" bold=\"true\">" + drawn + "</text>"),
        {}, file);
  std::string text = test::RunTool("pdftotext '" + file + "' -");
  text.erase(std::remove(text.begin(), text.end(), '\f'), text.end());
  EXPECT_EQ(text, drawn + "\n" + drawn + "\n\n");
  std::filesystem::remove(file);
}

TEST(ReportPdf, EmojiPrintInBlackOrAsABoxNeverAsNothing) {
  // The remark of a real order. Where a colour emoji font is installed (desktops have one), the
  // system's fallback chose it: its bitmaps were dropped from the PDF and washed out on thermal
  // paper. "🫠" is in no black font here: it prints as a box.
  const std::string dir = (std::filesystem::temp_directory_path() / "nv_emoji").string();
  std::filesystem::create_directories(dir);
  const std::string remark = "不要香菜🙅‍♂️🌶️x3🫠";
  std::vector<TReportPage> pages;
  PdfOf(Report("", "<text x=\"2\" y=\"2\" w=\"54\" h=\"6\" size=\"12\" bold=\"true\">" + remark + "</text>"), {},
        dir + "/remark.pdf", &pages);
  const std::string fonts = test::RunTool("pdffonts '" + dir + "/remark.pdf'");
  EXPECT_NE(fonts.find("Symbola"), std::string::npos) << fonts;
  EXPECT_EQ(fonts.find("ColorEmoji"), std::string::npos) << fonts;
  const std::string text = test::RunTool("pdftotext '" + dir + "/remark.pdf' -");
  for (const char* shown : {"不要香菜", "🙅", "♂", "🌶", "x3", "□"})
    EXPECT_NE(text.find(shown), std::string::npos) << shown << " in " << text;

  // The page as a picture of the PDF: ink where each pictograph stands.
  constexpr int kDpi = 300;
  test::RunTool("pdftoppm -r " + std::to_string(kDpi) + " -png -singlefile '" + dir + "/remark.pdf' '" + dir +
                "/remark'");
  const QImage png(QString::fromStdString(dir + "/remark.png"));
  ASSERT_FALSE(png.isNull());
  const auto* t = std::get_if<TPageText>(&pages[0].Ops[0]);
  ASSERT_NE(t, nullptr);
  const QString shown = t->Layout->text();
  const QTextLine line = t->Layout->lineAt(0);
  const double pxPerMm = kDpi / 25.4, unit = pxPerMm / kLayoutUnitsPerMm;
  auto x = [&](const char* aFrom) {
    const qsizetype at = aFrom ? shown.indexOf(QString::fromUtf8(aFrom)) : shown.size();
    EXPECT_GE(at, 0) << aFrom;
    return static_cast<int>(t->Box.x() * pxPerMm + line.cursorToX(static_cast<int>(at)) * unit);
  };
  // Each pictograph from its start to the next one's (the man sign joins the first).
  const struct {
    const char *From, *To;
    int Ink;
  } marks[] = {{"🙅", "🌶", 400}, {"🌶", "x3", 200}, {"□", nullptr, 200}};
  const int y0 = static_cast<int>(t->TextTop * pxPerMm), y1 = static_cast<int>((t->TextTop + 6) * pxPerMm);
  for (const auto& m : marks) {
    const int x0 = x(m.From), x1 = x(m.To);
    int ink = 0;
    for (int y = y0; y < y1 && y < png.height(); ++y)
      for (int px = x0; px < x1 && px < png.width(); ++px) ink += qGray(png.pixel(px, y)) < 128;
    EXPECT_GT(ink, m.Ink) << m.From << " at x " << x0 << ".." << x1;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace nv
