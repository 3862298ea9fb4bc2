// Ticket printing against the private cupsd: the fifteen templates' content, the ESC/POS jobs of a
// raw queue, Code 39, copies, and PrintOrderTickets over the till's printer settings.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "core/nvo2o_lib.h"
#include "foundation/date_time.h"
#include "platform/app_dir.h"
#include "printing/cups_printers.h"
#include "printing/engine/escpos.h"
#include "printing/nvo2o_print.h"
#include "printing/print_queue.h"
#include "records/syn_data.h"
#include "store/nvo2o_dm.h"
#include "store/sql_text.h"
#include "tests/printing/print_test_util.h"
#include "tests/support/temp_dir.h"

namespace nv::test {
namespace {

// Registers the environment once for the whole program, and gtest owns it from here on. Its SetUp
// runs before any test, so each test finds the print application started and CUPS_SERVER set to
// the private cupsd's socket. The pointer itself is never read; it only forces the call at static
// initialisation.
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// The till's keys. AddPrinter, Print, PrintOrderTickets and the queue all use these same values,
// so the printer rows written here are the rows the printing code looks up.
const char* const kSoftId = "0";
const char* const kBranch = "00";
const char* const kPos = "01";

// Each test gets a fresh program folder holding the packages and the WMReport templates, a SQLite
// store upgraded by DBUpgrader, and GDM pointing at that store. TearDown clears GDM before
// disconnecting, so no code can reach a closed store through the global.
class PrintingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FProgram.CopyPackages();
    // A recursive copy of the build's templates. Tests that write, replace or link templates
    // (custom ids, symlinks, the designer) change only this copy, never the build's.
    fs::copy(fs::path(NV_TEST_BIN_DIR) / "WMReport", FDir + "WMReport", fs::copy_options::recursive);
    FDM.SetSoftVer("db_waimai_nvwaimai");
    std::string err;
    // A failed ASSERT here ends SetUp with a fatal failure, and gtest then skips the test body.
    ASSERT_TRUE(FDM.SQLiteStoreConn(err, "data/o2o.db")) << err;
    ASSERT_TRUE(FDM.DBUpgrader(err)) << err;
    // GDM is set only after the upgrade, so code that reads the global sees a store that already
    // has the current schema.
    GDM = &FDM;
    TNVO2OPrint prn;
    // Fills FOrder with the built-in sample order that most tests print. The order-content tests
    // print a fresh copy through PrintToFile instead.
    ASSERT_TRUE(prn.GetTestData(FOrder));
  }
  void TearDown() override {
    // Cleared before SqlDisconn, so nothing uses the global between disconnect and the next SetUp.
    GDM = nullptr;
    FDM.SqlDisconn();
  }

  // One enabled ticket kind for AddPrinter. Kind must be 1 to 5 because it picks the style slot.
  // Copies and Model go into that same slot.
  struct TKindSet {
    TKindSet(int aKind, int aCopies = 1, std::string aModel = "") : Kind(aKind), Copies(aCopies), Model(aModel) {}
    int Kind;
    int Copies;
    std::string Model;
  };
  // A printer row of this till; kinds not listed are off.
  void AddPrinter(const std::string& aName, const std::vector<TKindSet>& aKinds, int aSize = 80, bool aOn = true) {
    TNVPrinter p;
    // These keys match the "0", "0" that SetNVPrinter gets below, so the row is stored under the
    // same keys that Print looks up.
    p.softVer = p.wmid = p.platId = "0";
    p.softId = kSoftId;
    p.branch_no = kBranch;
    p.pos_no = kPos;
    p.printer = aName;
    p.printer_type = "DRV";
    p.printer_size = aSize;
    // Passing false writes "0" here; the "no printer enabled" case uses this to keep rows that
    // have kinds but print nothing.
    p.is_print = aOn ? "1" : "0";
    // Every kind starts off with one copy, so a kind missing from aKinds is switched off, as the
    // comment above the method says.
    p.is_style1 = p.is_style2 = p.is_style3 = p.is_style4 = p.is_style5 = "0";
    p.style1_copys = p.style2_copys = p.style3_copys = p.style4_copys = p.style5_copys = 1;
    for (const auto& k : aKinds) {
      // The three arrays map Kind to the numbered fields: Kind 2 sets is_style2, style2_model and
      // style2_copys. If a kind is listed twice, the later entry wins.
      std::string* on[] = {&p.is_style1, &p.is_style2, &p.is_style3, &p.is_style4, &p.is_style5};
      std::string* model[] = {&p.style1_model, &p.style2_model, &p.style3_model, &p.style4_model, &p.style5_model};
      int* copies[] = {&p.style1_copys, &p.style2_copys, &p.style3_copys, &p.style4_copys, &p.style5_copys};
      *on[k.Kind - 1] = "1";
      *model[k.Kind - 1] = k.Model;
      *copies[k.Kind - 1] = k.Copies;
    }
    std::string err;
    // A failure reports err and ends this helper only; the calling test carries on.
    ASSERT_TRUE(FDM.SetNVPrinter("0", "0", kSoftId, kBranch, kPos, &p, err)) << err;
  }
  void ClearPrinters() {
    std::string err;
    // Deletes every printer row, not just this till's. Tests call it first so rows from SetUp or
    // an earlier case add no jobs to the sinks.
    ASSERT_TRUE(FDM.SqlExec(err, "delete from o2o_t_nvprinter")) << err;
  }
  // Wraps PrintOrderTickets with wmid "100001" and this till's keys. It defaults to FOrder and its
  // orderId. The result text lands in aResult, whether printing succeeds or fails.
  bool Print(int aOccasion, std::string& aResult, const TOrder* aOrder = nullptr, const std::string& aOrderId = "") {
    return PrintOrderTickets(aOccasion, "100001", aOrder ? aOrder : &FOrder,
                             aOrderId.empty() ? FOrder.orderId : aOrderId, kPos, kBranch, kSoftId, 1, aResult);
  }
  // The test order as a PDF file (one template), with a fixed time.
  std::string PrintToFile(int aKind, int aWidth, const std::string& aName) {
    // Named by the caller, so each template and width keeps its own file in the test folder.
    const std::string file = FDir + aName + ".pdf";
    TFileTicketSink sink(file, false);
    TNVO2OPrint prn(&sink);
    // A fixed clock makes the times the templates print match the strings the tests expect, e.g.
    // "下单：" + when.
    prn.SetNow(kNow);
    // Prints a fresh sample order, not FOrder, so changes a test makes to FOrder never reach these
    // PDFs.
    TOrder o;
    prn.GetTestData(o);
    std::string r;
    // EXPECT rather than ASSERT: if Print fails, the path is still returned, and the later PDF
    // checks then fail on that file as well.
    EXPECT_TRUE(prn.Print(&o, "", 0, 1, aWidth, aKind, "", r)) << r;
    return file;
  }

  static constexpr double kNow = 46024.12783564815;  // 2026-01-02 03:04:05
  test::TProgramDir FProgram;
  // Initialised from FProgram. This relies on FProgram being declared above it, because members
  // are constructed in declaration order.
  const std::string FDir = FProgram.Path();
  TNVO2ODM FDM;
  TOrder FOrder;
};

// For each paper width and each of the five kinds, builds the tokens that must appear in that
// order in the PDF text. It then adds checks for one kind at a time: bracket parts, no prices, a
// cut address, and the label page count.
TEST_F(PrintingTest, TemplatesShowTheirContentInOrder) {
  const std::string when = "2026-01-02 03:04:05";
  const std::string remark = "加辣，加冰，打包带走";
  // Rows: the name's start, "*" + quantity, the amount. (A long name wraps on narrow paper, so its
  // bracket part, checked below, may come after the quantity.)
  auto rows = [](int, bool aAmounts) {
    // The width parameter is unused. Names are given by their first characters because a long name
    // may wrap. With aAmounts false (the kitchen ticket), each row is just name and quantity.
    std::vector<std::string> t;
    const char* lines[][3] = {{"农家小炒", "*1", "16.00"}, {"哈根达斯", "*1", "45.00"}, {"加多宝", "*2", "9.00"}};
    for (const auto& l : lines) {
      t.push_back(l[0]);
      t.push_back(l[1]);
      if (aAmounts) t.push_back(l[2]);
    }
    return t;
  };
  // Takes a by value and returns the extended copy, so calls can be nested as join(join(...),
  // ...).
  auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // The totals row: 4 = 1 + 1 + 2 items, and 70.00 = 16.00 + 45.00 + 9.00.
  const std::vector<std::string> sums = {"合计：", "*4", "70.00"};
  for (int width : {50, 58, 80}) {
    // Only the kitchen and delivery tickets switch their placement label by width. The sales slip
    // and customer receipt expect "下单：" on every width.
    const std::string placed = width == 58 ? "下单：" : "下单时间：";
    std::vector<std::string> possales = {"商家", "美团#1销售", "青禾测试门店", "单号：28943391465219372",
                                         "下单：" + when};
    if (width != 80) possales.push_back("备注：" + remark);
    possales = join(possales, rows(width, true));
    if (width == 80) possales.push_back("备注：" + remark);
    possales = join(join(possales, sums), {"预计收入：￥128.50"});

    // The kitchen ticket prints the remark without the "备注：" prefix.
    std::vector<std::string> produce = join({"出品", "美团#1销售", placed + when}, rows(width, false));
    produce.push_back(remark);

    std::vector<std::string> customer = {"消费", "美团#1销售", "单号：28943391465219372", "平台：美团-青禾测试门店",
                                         "下单：" + when};
    if (width == 80) customer.push_back("备注：" + remark);
    customer = join(join(join(customer, rows(width, true)), sums),
                    {"包装费：0.00，配送费：5.00", "货到付款", "￥133.50", "请保管好小票，欢迎再次光临！"});

    std::vector<std::string> express =
        join({"配送", "美团#1销售", "青禾测试门店", placed + when, "备注：" + remark}, rows(width, true));
    express = join(join(express, sums), {"包装费：0.00，配送费：5.00", "货到付款", "￥133.50", "张先生Tel：13800138000",
                                         "南山区科技园南区6栋1208室"});

    std::vector<std::string> label;
    for (const auto& [name, n, spec, price, unit] :
         std::vector<std::tuple<std::string, std::string, std::string, std::string, std::string>>{
             {"农家小炒肉", "1/1", "大碗", "16.00", "份"},
             {"哈根达斯冰淇淋", "1/1", "200ml", "45.00", "根"},
             {"加多宝", "1/2", "200ml", "4.50", "罐"},
             {"加多宝", "2/2", "200ml", "4.50", "罐"}}) {
      label = join(label, {name, n, spec, "售价：" + price, "单位：" + unit});
      // Only the 58 mm label prints the time, and only to the minute.
      if (width == 58) label.push_back("2026-01-02 03:04");
    }

    const std::map<int, std::vector<std::string>> want = {
        {1, possales}, {2, produce}, {3, customer}, {4, express}, {5, label}};
    for (const auto& [kind, tokens] : want) {
      const std::string name = TicketBaseName(kind) + std::to_string(width);
      SCOPED_TRACE(name);
      const std::string file = PrintToFile(kind, width, name);
      const std::string text = PdfText(file);
      EXPECT_TRUE(InOrder(text, tokens));
      if (kind != 5) {
        // The spec and taste in brackets after the name on 58 and 80 mm paper, the name alone on 50.
        // A name that wraps puts its row's quantity and amount amid its bracket part: read without them.
        static const std::regex kQtyAmount("\\*[0-9]+|[0-9]+\\.[0-9]{2}");
        // Removes "*N" quantities and "N.NN" amounts from the raw text before Comparable. A
        // bracket part split by a wrapped row's numbers then reads whole again, e.g. "(200ml加冰，" +
        // "*2 9.00" + "打包)".
        const std::string names =
            Comparable(std::regex_replace(RunTool("pdftotext -layout '" + file + "' -"), kQtyAmount, ""));
        for (const char* part : {"(大碗中辣)", "(200ml加冰，打包)", "(200ml冰的)"})
          EXPECT_EQ(names.find(Comparable(part)) != std::string::npos, width != 50) << part << " in " << names;
      }
      if (kind == 2) {
        // 16.00 is the first row's amount, so the kitchen ticket must show no amount at all.
        EXPECT_EQ(text.find("16.00"), std::string::npos) << "no prices on the kitchen ticket";
      }
      if (kind == 4) {
        EXPECT_EQ(text.find("广东省"), std::string::npos) << "the address stops at @#";
      }
      if (kind == 5) {
        // Comparable strips the spaces in pdfinfo's "Pages:    4", leaving "Pages:4".
        EXPECT_NE(Comparable(RunTool("pdfinfo '" + file + "'")).find("Pages:4"), std::string::npos);
      }
    }
  }
}

TEST_F(PrintingTest, PdfTextIsTheTextDrawnForEveryTicket) {
  // Every character drawn, and nothing else, as pdftotext reads the PDF. Lines come back in the
  // order of the page, not the order drawn (a row's amount beside its name's second line), so the
  // characters are compared as a multiset.
  auto sorted = [](const std::string& aText) {
    // Comparable drops white space first. The conversion to UTF-32 then makes each character sort
    // as one unit rather than as its UTF-8 bytes.
    std::u32string c = QString::fromStdString(Comparable(aText)).toStdU32String();
    std::sort(c.begin(), c.end());
    return QString::fromStdU32String(c).toStdString();
  };
  for (int width : {50, 58, 80}) {
    for (int kind = 1; kind <= 5; ++kind) {
      const std::string name = TicketBaseName(kind) + std::to_string(width);
      SCOPED_TRACE(name);
      const std::string file = FDir + name + ".pdf";
      TFileTicketSink sink(file, false);
      TNVO2OPrint prn(&sink);
      prn.SetNow(kNow);
      TOrder o;
      prn.GetTestData(o);
      std::string r;
      ASSERT_TRUE(prn.Print(&o, "", 0, 1, width, kind, "", r)) << r;
      std::string drawn;
      // The engine keeps the pages of the last Print. The drawn text is every text op plus the
      // data of each bar code that is drawn with a caption.
      for (const TReportPage& page : prn.Engine().Pages())
        for (const TPageOp& op : page.Ops) {
          if (const auto* t = std::get_if<TPageText>(&op)) drawn += t->Text;
          if (const auto* b = std::get_if<TPageBars>(&op)) drawn += b->Caption ? b->Data : "";
        }
      // Plain pdftotext without -layout. Order doesn't matter here, because both sides are sorted.
      const std::string read = RunTool("pdftotext '" + file + "' -");
      EXPECT_EQ(sorted(read), sorted(drawn)) << "read: " << read << "\ndrawn: " << drawn;
      // Guards against both sides being empty: an empty PDF would otherwise equal an empty list of
      // drawn ops.
      EXPECT_NE(read.find("农家小炒肉"), std::string::npos) << read;
    }
  }
}

TEST_F(PrintingTest, Label80BarCodeReadsBack) {
  const std::string file = PrintToFile(5, 80, "label");
  // Renders page 1 at 300 dpi. pdftoppm adds the page number to the prefix, so the image is
  // label-1.png.
  RunTool("pdftoppm -r 300 -png -f 1 -l 1 '" + file + "' '" + FDir + "label'");
  // zbarimg -q prints type:data for each code it finds. Exactly one CODE-39 line must come back.
  EXPECT_EQ(RunTool("zbarimg -q '" + FDir + "label-1.png'"), "CODE-39:8000204600339\n");
}

// Dots is the raster width each page must have: 384 for 50 and 58 mm paper, 576 for 80 mm. The 80
// mm label job carries four labels, so it has four pages and four cuts.
TEST_F(PrintingTest, RawQueueGetsEscPosRasterEndingWithACut) {
  struct Case {
    int Kind, Width, Pages, Dots;
  } cases[] = {{2, 58, 1, 384}, {2, 80, 1, 576}, {1, 50, 1, 384}, {5, 80, 4, 576}};
  for (const auto& c : cases) {
    SCOPED_TRACE(TicketBaseName(c.Kind) + std::to_string(c.Width));
    ClearPrinters();
    AddPrinter("nv-raw", {{c.Kind}}, c.Width);
    // Counted before printing; WaitSink then returns only the jobs that arrive after this.
    const size_t before = SinkFiles("raw").size();
    std::string r;
    ASSERT_TRUE(Print(1, r)) << r;
    EXPECT_TRUE(StartsWith(r, "打印成功")) << r;
    const auto jobs = WaitSink("raw", before, 1);
    ASSERT_EQ(jobs.size(), 1u);
    std::string bytes, err;
    ASSERT_TRUE(platform::ReadWholeFile(jobs[0], bytes));
    // The job must end with the cut command, as the test name says.
    EXPECT_EQ(bytes.substr(bytes.size() - 3), std::string("\x1d\x56\x01", 3));
    std::vector<QImage> pages;
    int cuts = 0;
    // Decodes the job back into page images and counts its cuts. One cut per page means each label
    // is cut off separately.
    ASSERT_TRUE(DecodeEscPosRaster(bytes, pages, cuts, err)) << err;
    ASSERT_EQ(static_cast<int>(pages.size()), c.Pages);
    EXPECT_EQ(cuts, c.Pages);
    for (const auto& p : pages) EXPECT_EQ(p.width(), c.Dots);
  }
}

// Three copies give three separate jobs. Zero copies still give one job. The first and last job of
// each run must be byte-identical.
TEST_F(PrintingTest, EachCopyIsAJobOfItsOwn) {
  for (const auto& [copies, jobs] : std::vector<std::pair<int, size_t>>{{3, 3}, {0, 1}}) {
    ClearPrinters();
    AddPrinter("nv-raw", {{2, copies}});
    const size_t before = SinkFiles("raw").size();
    std::string r;
    ASSERT_TRUE(Print(1, r)) << r;
    const auto files = WaitSink("raw", before, jobs);
    ASSERT_EQ(files.size(), jobs) << copies << " copies";
    std::string first, other;
    platform::ReadWholeFile(files.front(), first);
    platform::ReadWholeFile(files.back(), other);
    EXPECT_EQ(first, other);
  }
}

TEST_F(PrintingTest, PrintOrderTicketsFollowsThePrinterSettings) {
  // A custom template: the kitchen ticket with a mark of its own.
  std::string produce;
  ASSERT_TRUE(platform::ReadWholeFile(FDir + "WMReport/Produce80.fr3", produce));
  produce = ReplaceAll(produce, "[订单信息.出票对象]", "自定义出品");
  std::string err;
  ASSERT_TRUE(platform::WriteFileAtomic(FDir + "WMReport/200001.fr3", produce, err)) << err;

  // One scenario: Setup writes the printer rows, then Print runs with the given occasion. The
  // result flag and text are compared, and the new jobs are counted at each sink.
  struct Case {
    const char* Name;
    std::function<void()> Setup;
    int Occasion;
    bool Flag;
    std::string Text;  // the result starts with it
    std::string Also;  // and contains this
    size_t Raw, Pdf;   // jobs at the sinks
  };
  const std::vector<Case> cases = {
      {"no printer enabled",
       [&] {
         // Two kinds are on, but the printer row itself is off.
         AddPrinter("nv-raw", {{1}, {2}}, 80, false);
       },
       1, true, "未设置打印方案", "", 0, 0},
      {"no kind enabled", [&] { AddPrinter("nv-raw", {}); }, 1, false,
       "未设置打印：打印机-nv-raw,销售单,出品单,消费单,标签单", "", 0, 0},
      {"occasion 2 is the delivery ticket only",
       [&] {
         // All five kinds are on, yet occasion 2 gives exactly one raw job.
         AddPrinter("nv-raw", {{1}, {2}, {3}, {4}, {5}});
       },
       2, true, "打印成功：打印机-nv-raw", "", 1, 0},
      {"occasion 3 never prints the customer receipt",
       [&] {
         // Four kinds are on, yet occasion 3 sends two jobs and skips the customer receipt.
         AddPrinter("nv-raw", {{1}, {2}, {3}, {4}});
       },
       3, true, "打印成功：打印机-nv-raw,标签单", "", 2, 0},
      {"a missing printer fails, the next prints",
       [&] {
         // nv-gone is not a CUPS queue, so its ticket fails. The row after it still prints one raw
         // job, and the result names both printers.
         AddPrinter("nv-gone", {{1}});
         AddPrinter("nv-raw", {{2}});
       },
       1, false, "打印失败：打印机-nv-gone，销售单：在系统打印机列表中未找到：nv-gone", "打印机-nv-raw", 1, 0},
      {"a failed ticket is reported after a printed one",
       [&] {
         // No 100009.fr3 exists, so the sales slip fails while the kitchen ticket prints. The
         // result puts the failure first.
         AddPrinter("nv-raw", {{1, 1, "100009"}, {2}});
       },
       1, false, "打印失败：打印机-nv-raw，销售单：打印模板文件不存在[100009.fr3]，请检查软件WMReport目录", "", 1, 0},
      {"an unknown paper width", [&] { AddPrinter("nv-raw", {{2}}, 57); }, 1, false,
       "打印失败：打印机-nv-raw，出品单：不支持的打印纸宽度[57mm]", "", 0, 0},
      {"a template outside WMReport",
       [&] {
         // Both a ".." path and an absolute path are refused before anything is sent, and each
         // refusal is named in the result.
         AddPrinter("nv-raw", {{1, 1, "../Produce80"}, {2, 1, "/etc/passwd"}});
       },
       1, false, "打印失败：打印机-nv-raw，销售单：打印模板文件名无效[../Produce80]",
       "出品单：打印模板文件名无效[/etc/passwd]", 0, 0},
      {"a template linked out of WMReport",
       [&] {
         // Removing first lets create_symlink succeed even if the copied templates already hold
         // this name. The link points outside WMReport, so a plain id is still refused.
         fs::copy_file(FDir + "WMReport/200001.fr3", FDir + "outside.fr3", fs::copy_options::overwrite_existing);
         fs::remove(FDir + "WMReport/300001.fr3");
         fs::create_symlink(FDir + "outside.fr3", FDir + "WMReport/300001.fr3");
         AddPrinter("nv-pdf", {{2, 1, "300001"}});
       },
       1, false, "打印失败：打印机-nv-pdf，出品单：打印模板文件名无效[300001.fr3]", "", 0, 0},
      {"a template linked within WMReport",
       [&] {
         // A relative link that resolves inside WMReport is accepted and prints one PDF.
         fs::remove(FDir + "WMReport/300002.fr3");
         fs::create_symlink("200001.fr3", FDir + "WMReport/300002.fr3");
         AddPrinter("nv-pdf", {{2, 1, "300002"}});
       },
       1, true, "打印成功", "", 0, 1},
      {"a custom template by id, with or without its extension",
       [&] {
         // The id with and without ".fr3" reaches the same file: two PDF jobs, each carrying the
         // custom mark.
         AddPrinter("nv-pdf", {{1, 1, "200001"}, {2, 1, "200001.fr3"}});
       },
       1, true, "打印成功", "", 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ClearPrinters();
    c.Setup();
    // Both sinks are counted for every case, so a job sent to the wrong queue shows in the other
    // count.
    const size_t raw = SinkFiles("raw").size(), pdf = SinkFiles("pdf").size();
    std::string r;
    EXPECT_EQ(Print(c.Occasion, r), c.Flag) << r;
    EXPECT_TRUE(StartsWith(r, c.Text)) << r;
    // An empty Also always passes, because find("") returns 0.
    EXPECT_NE(r.find(c.Also), std::string::npos) << r;
    // With zero jobs expected, WaitSink's loop ends at once. It returns after its 500 ms settle,
    // and a stray job still shows in the size check.
    const auto rawJobs = WaitSink("raw", raw, c.Raw, std::chrono::seconds(c.Raw ? 60 : 1));
    const auto pdfJobs = WaitSink("pdf", pdf, c.Pdf, std::chrono::seconds(c.Pdf ? 60 : 1));
    EXPECT_EQ(rawJobs.size(), c.Raw);
    EXPECT_EQ(pdfJobs.size(), c.Pdf);
    // Every PDF job in these cases comes from template 200001, directly or through a link.
    for (const auto& f : pdfJobs) EXPECT_TRUE(InOrder(PdfText(f), {"自定义出品", "加多宝"})) << f;
  }
}

TEST_F(PrintingTest, AnOrderIsReadFromTheStoreWhenNoneIsGiven) {
  std::string err;
  // Stores FOrder, so PrintOrderTickets with a null order below must read it back by its id.
  ASSERT_EQ(FDM.SavePullOrder("100001", 1, kSoftId, kBranch, FOrder, err), 1) << err;
  ClearPrinters();
  AddPrinter("nv-pdf", {{2}});
  const size_t before = SinkFiles("pdf").size();
  std::string r;
  EXPECT_TRUE(PrintOrderTickets(1, "100001", nullptr, FOrder.orderId, kPos, kBranch, kSoftId, 1, r)) << r;
  const auto jobs = WaitSink("pdf", before, 1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_TRUE(InOrder(PdfText(jobs[0]), {"出品", "农家小炒", "哈根达斯", "加多宝", "加辣，加冰，打包带走"}));

  // An unknown id fails, and the result starts with the message for a failed lookup.
  EXPECT_FALSE(PrintOrderTickets(1, "100001", nullptr, "404", kPos, kBranch, kSoftId, 1, r));
  EXPECT_TRUE(StartsWith(r, "打印时查询订单，")) << r;
}

TEST_F(PrintingTest, NoPrintServiceIsAClearFailure) {
  ClearPrinters();
  AddPrinter("nv-raw", {{2}});
  // Points libcups at a socket that doesn't exist. Passing nullptr right after the call restores
  // the default server, taken from CUPS_SERVER, before any check can fail, so later tests reach
  // the private cupsd again.
  cupsSetServer((FDir + "no-cupsd.sock").c_str());
  std::string r;
  const bool ok = Print(1, r);
  cupsSetServer(nullptr);
  EXPECT_FALSE(ok);
  EXPECT_NE(r.find("出品单：无法连接打印服务CUPS"), std::string::npos) << r;
  EXPECT_NE(r.find("请确认CUPS已启动"), std::string::npos) << r;
}

// Quantities of each form in one order line priced 4.50. The row's amount is quantity × price,
// e.g. 3 × 4.50 = 13.50. "1.5" prints as 1 and gives 4.50, an empty quantity counts as 1, and zero
// or negative quantities give no labels.
TEST_F(PrintingTest, LabelsQuantitiesAndAddresses) {
  struct Case {
    const char* Qty;
    std::vector<std::string> Labels;  // "序号/数量" of each label
    const char* Row;                  // the line's "*数量" and "金额" on the sales slip
  } cases[] = {
      {"3", {"1/3", "2/3", "3/3"}, "*3\n13.50"}, {"1.5", {"1/1"}, "*1\n4.50"}, {"", {"1/1"}, "*1\n4.50"},
      {"2.0", {"1/2", "2/2"}, "*2\n9.00"},       {"0", {}, "*0\n0.00"},        {"-2", {}, "*-2\n-9.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("quantity \"") + c.Qty + "\"");
    TOrder o = CopyOrder(FOrder);
    // Keeping only the first line means the labels and the sales row come from this one item.
    o.detaillist.resize(1);
    o.detaillist[0]->item_qty = c.Qty;
    o.detaillist[0]->item_price = 4.5;
    TNVO2OPrint prn;
    std::string r;
    if (c.Labels.empty()) {
      // With no label to lay out, Print returns false.
      EXPECT_FALSE(prn.Print(&o, "", 1, 1, 80, 5, "", r));  // no label: nothing to lay out
    } else {
      ASSERT_TRUE(prn.Print(&o, "", 1, 1, 80, 5, "", r)) << r;
      ASSERT_EQ(prn.Engine().Pages().size(), c.Labels.size());
      for (size_t i = 0; i < c.Labels.size(); ++i)
        EXPECT_NE(prn.Engine().Pages()[i].PlainText().find(c.Labels[i]), std::string::npos) << i;
    }
    // The sales slip prints for every case. Row is the quantity and the amount on consecutive
    // lines of PlainText.
    ASSERT_TRUE(prn.Print(&o, "", 1, 1, 80, 1, "", r)) << r;
    EXPECT_NE(prn.Engine().Pages()[0].PlainText().find(c.Row), std::string::npos)
        << prn.Engine().Pages()[0].PlainText();
  }

  // A quantity no shop sells in one line (a hostile one of 50,000,000 made the labels grow with it)
  // prints the line's first 100 labels; one beyond the integer range counts as 1.
  for (const auto& [qty, last] : std::vector<std::pair<std::string, std::string>>{
           {"150", "100/150"}, {"50000000", "100/50000000"}, {"1e20", "1/1"}}) {
    SCOPED_TRACE(qty);
    TOrder o = CopyOrder(FOrder);
    o.detaillist.resize(1);
    o.detaillist[0]->item_qty = qty;
    TNVO2OPrint prn;
    std::string r;
    ASSERT_TRUE(prn.Print(&o, "", 1, 1, 50, 5, "", r)) << r;
    // Labels() holds at most 100. "1e20" lies beyond the integer range, so it is counted as 1 and
    // gives a single label.
    ASSERT_EQ(prn.Labels().size(), last == "1/1" ? 1u : 100u);
    EXPECT_NE(prn.Engine().Pages().back().PlainText().find(last), std::string::npos);
  }

  for (const auto& [address, printed] : std::vector<std::pair<std::string, std::string>>{
           {"南山区科技园6栋@#广东省深圳市", "南山区科技园6栋\n"}, {"南山区科技园6栋", "南山区科技园6栋\n"}}) {
    TOrder o = CopyOrder(FOrder);
    o.recipientAddress = address;
    TNVO2OPrint prn;
    std::string r;
    ASSERT_TRUE(prn.Print(&o, "", 1, 1, 80, 4, "", r)) << r;
    // The search starts with "\n" and printed ends with "\n", so the address must fill a whole
    // line: the text before "@#", or the full address when there is no "@#".
    EXPECT_NE(prn.Engine().Pages()[0].PlainText().find("\n" + printed), std::string::npos) << address;
  }
}

TEST_F(PrintingTest, PreviewAndDesign) {
  std::vector<QImage> pages;
  std::string r;
  ASSERT_TRUE(PreviewTicketTemplate("nv-pdf", 5, "", 58, r, &pages)) << r;
  EXPECT_EQ(r, "预览成功");
  ASSERT_EQ(pages.size(), 4u);
  // 38 mm at 300 dpi: 38 / 25.4 × 300 ≈ 448.8 pixels, within two pixels.
  EXPECT_NEAR(pages[0].width(), 38 / 25.4 * 300, 2);  // Label58 is 38 mm wide
  EXPECT_FALSE(PreviewTicketTemplate("nv-pdf", 9, "", 58, r));
  EXPECT_EQ(r, "不支持的打印样式[9]");
  EXPECT_FALSE(PreviewTicketTemplate("nv-gone", 1, "", 58, r));
  EXPECT_EQ(r, "在系统打印机列表中未找到：nv-gone");

  // Preset so the check can show that the failing call leaves r untouched.
  r = "unchanged";
  EXPECT_FALSE(DesignTicketTemplate("nv-pdf", 1, "", 0, r));
  EXPECT_EQ(r, "unchanged");
  // The designer edits the loaded template of a custom file and saves it in place.
  std::string err;
  // Creates the file, then replaces it with the 58 mm sales template, giving custom id 100002 real
  // content.
  ASSERT_TRUE(platform::WriteFileAtomic(FDir + "WMReport/100002.fr3", "", err));
  fs::copy_file(FDir + "WMReport/Possales58.fr3", FDir + "WMReport/100002.fr3", fs::copy_options::overwrite_existing);
  // The designer hook receives the loaded engine. It refuses a template with validation errors;
  // otherwise it retitles the first item of the first band and saves to the file the engine
  // loaded.
  GTicketDesigner = [](TReportEngine& aEngine, std::string& aErro) {
    if (!aEngine.Validate().empty()) {
      aErro = aEngine.Validate().front();
      return false;
    }
    aEngine.Template().Bands[0].Items[0].Text = "我的销售单";
    return aEngine.SaveToFile(aErro);
  };
  const bool designed = DesignTicketTemplate("nv-pdf", 1, "100002", 58, r);
  // Cleared before the assertion, so a failure here can't leave the hook set for later tests.
  GTicketDesigner = nullptr;
  ASSERT_TRUE(designed) << r;
  std::string saved;
  ASSERT_TRUE(platform::ReadWholeFile(FDir + "WMReport/100002.fr3", saved));
  EXPECT_NE(saved.find("我的销售单"), std::string::npos);
  // With the hook cleared, designing fails with the message that there is no designer window.
  EXPECT_FALSE(DesignTicketTemplate("nv-pdf", 1, "100002", 58, r));
  EXPECT_EQ(r, "本程序没有模板设计窗口");
}

TEST_F(PrintingTest, InitPrinterEnablesOnlyTheDefaultAndKeepsRows) {
  InstallTicketPrinting();
  {
    TSynData syn;
    GSyn = &syn;
    TNVO2OLib lib;  // uses GDM and GSyn
    GSyn->SetSoftId(kSoftId);
    GSyn->SetBranchNo(kBranch);
    GSyn->SetPosNo(kPos);
    std::string err;
    ClearPrinters();
    // Registers a row for each system printer while nv-pdf is the default.
    for (const auto& name : SystemPrinterNames()) EXPECT_TRUE(lib.InitPrinter(name, err));
    // The default queue then changes: the registered row stays as it was.
    ASSERT_EQ(std::system(("CUPS_SERVER='" + CupsDir() + "/cups.sock' lpadmin -d nv-raw").c_str()), 0);
    EXPECT_TRUE(lib.InitPrinter("nv-raw", err));
    // Restores nv-pdf as the default queue; the return value is ignored.
    std::system(("CUPS_SERVER='" + CupsDir() + "/cups.sock' lpadmin -d nv-pdf").c_str());
    TNVPrinterList rows;
    ASSERT_TRUE(FDM.GetNVPrinterList("0", "0", kSoftId, kBranch, kPos, "", rows, err)) << err;
    std::map<std::string, std::string> on;
    for (const auto& p : rows) on[p->printer] = p->is_print + p->is_style1 + p->is_style2 + IntToStr(p->printer_size);
    // Each value is is_print, is_style1, is_style2 and the size joined, e.g. "1" + "1" + "0" +
    // "58" = "11058". Only the first default is enabled.
    EXPECT_EQ(on, (std::map<std::string, std::string>{{"nv-pdf", "11058"}, {"nv-raw", "01058"}}));
  }
  // Resets the globals this test touched, so later tests don't see them.
  GSyn = nullptr;
  GPrintOrderTickets = nullptr;
  GDefaultPrinterName = nullptr;
}

}  // namespace
}  // namespace nv::test

namespace nv::test {
namespace {

// Adds TaskState, which reads an order's task record for one occasion, and SaveOrder, which stores
// FOrder with a given status.
class PrintQueueTest : public PrintingTest {
 protected:
  // Gives -1 when there is no row (the SqlValue default), and also when the value isn't a number.
  int TaskState(int aOccasion) {
    return StrToIntDef(FDM.SqlValue("select task_state from o2o_t_print_task where orderId=" +
                                        SqlQuoted(FOrder.orderId) + " and occasion=" + IntToStr(aOccasion),
                                    TField(std::string("-1")))
                           .AsString(),
                       -1);
  }
  void SaveOrder(int aStatus) {
    FOrder.status = aStatus;
    std::string err;
    ASSERT_EQ(FDM.SavePullOrder("100001", 1, kSoftId, kBranch, FOrder, err), 1) << err;
  }
};

// Ready for the same decision twice, before and after Start. Two kinds give two jobs in all, not
// four, and the record ends in state 2.
TEST_F(PrintQueueTest, ADecisionSeenTwicePrintsOnce) {
  ClearPrinters();
  AddPrinter("nv-raw", {{1}, {2}});
  SaveOrder(9);
  const size_t before = SinkFiles("raw").size();
  TPrintQueue q(FDM);
  std::string r;
  ASSERT_TRUE(q.Ready(3, "100001", &FOrder, FOrder.orderId, kPos, kBranch, kSoftId, 1, r)) << r;
  q.Start("100001", kSoftId, kBranch);
  ASSERT_TRUE(q.WaitIdle(30000));
  ASSERT_TRUE(q.Ready(3, "100001", &FOrder, FOrder.orderId, kPos, kBranch, kSoftId, 1, r)) << r;
  ASSERT_TRUE(q.WaitIdle(30000));
  EXPECT_EQ(WaitSink("raw", before, 2).size(), 2u);
  EXPECT_EQ(TaskState(3), 2);
}

TEST_F(PrintQueueTest, AJobCupsTookBeforeAKillIsNotPrintedAgain) {
  ClearPrinters();
  AddPrinter("nv-raw", {{2, 2}});
  // An order of its own: the jobs of other runs stay in CUPS's history under their titles.
  FOrder.orderId = "80780" + IntToStr(static_cast<int64_t>(::time(nullptr))) + IntToStr(getpid());
  for (auto& d : FOrder.detaillist) d->orderId = FOrder.orderId;
  SaveOrder(4);
  // The last run recorded the ticket set and sent the first copy; it was killed before it could
  // record that CUPS took it.
  std::string err;
  // State 1 with an empty jobs_done: the set was recorded, but no job was noted as taken.
  ASSERT_TRUE(FDM.SqlExec(err,
                          "insert into o2o_t_print_task(wmid,platId,softId,branch_no,pos_no,orderId,occasion,"
                          "task_state,tries,jobs_done,result,create_date) values('100001','1','0','00','01'," +
                              SqlQuoted(FOrder.orderId) + ",1,1,0,'','','2026-01-01 10:00:00')"))
      << err;
  const std::string title = "NVWM 100001.1.0.00." + FOrder.orderId + ".o1 nv-raw|2|1";
  const size_t before = SinkFiles("raw").size();
  TCupsClient cups;
  int job = 0;
  // Sent straight through TCupsClient as raw bytes, standing in for the killed run's first copy.
  ASSERT_TRUE(cups.Submit("nv-raw", title, TCupsClient::kFormatRaw, "\x1b@copy1\x1dV\x01", {}, job, err)) << err;
  // It printed while the client was down, and cupsd filed it away: of a finished job it keeps the
  // number and state at hand, the title only on disk.
  ASSERT_EQ(WaitSink("raw", before, 1).size(), 1u);
  // Gives cupsd time to file the finished job before the queue starts.
  std::this_thread::sleep_for(std::chrono::seconds(2));

  TPrintQueue q(FDM);
  q.Start("100001", kSoftId, kBranch);
  ASSERT_TRUE(q.WaitIdle(30000));
  const auto jobs = WaitSink("raw", before, 2);
  // Only one new job is sent; the first copy must not be printed again.
  ASSERT_EQ(jobs.size(), 2u) << "the first copy as sent before the kill, and the second one";
  std::string first;
  platform::ReadWholeFile(jobs[0], first);
  EXPECT_EQ(first, "\x1b@copy1\x1dV\x01");
  EXPECT_EQ(TaskState(1), 2);
  const std::string done =
      FDM.SqlValue("select jobs_done from o2o_t_print_task where orderId=" + SqlQuoted(FOrder.orderId), TField())
          .AsString();
  EXPECT_NE(done.find("nv-raw|2|1=" + IntToStr(job)), std::string::npos) << done;
  EXPECT_NE(done.find("nv-raw|2|2="), std::string::npos) << done;
}

TEST_F(PrintQueueTest, AnAcceptInDoubtPrintsOnceTheStoreShowsIt) {
  ClearPrinters();
  AddPrinter("nv-raw", {{2}});
  struct Case {
    int Status;      // what the store shows after the pull
    bool Confirmed;  // with an accept time
    int State;       // the record's end
    size_t Jobs;
  } cases[] = {{4, true, 2, 1}, {9, true, 9, 0}, {8, true, 2, 1}, {8, false, 9, 0}};
  const TDateTime confirmed = FOrder.orderConfirmTime;
  for (const auto& c : cases) {
    SCOPED_TRACE(IntToStr(c.Status) + (c.Confirmed ? " confirmed" : " never confirmed"));
    std::string err;
    // Each case starts with no task records and no orders.
    ASSERT_TRUE(FDM.SqlExec(err, "delete from o2o_t_print_task"));
    ASSERT_TRUE(FDM.SqlExec(err, "delete from o2o_t_order")) << err;
    // The order is first saved with status 2 and no accept time. The case's accept time goes in
    // with the second SaveOrder.
    FOrder.orderConfirmTime = 0;
    SaveOrder(2);
    FOrder.orderConfirmTime = c.Confirmed ? confirmed : 0;
    const size_t before = SinkFiles("raw").size();
    TPrintQueue q(FDM);
    q.Start("100001", kSoftId, kBranch);
    // The accept went out but its answer was lost: no Ready. The next pull saves the order.
    ASSERT_TRUE(q.Pending(1, "100001", FOrder.orderId, kPos, kBranch, kSoftId, 1, err)) << err;
    SaveOrder(c.Status);
    // The queue looks after 3 s and then every 2 s; a loaded machine (CI runs two tests at a time)
    // may take longer than that, so the wait is generous and ends as soon as the record changes.
    for (int i = 0; i < 300 && TaskState(1) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(q.WaitIdle(30000));
    EXPECT_EQ(TaskState(1), c.State);
    EXPECT_EQ(WaitSink("raw", before, c.Jobs, std::chrono::seconds(c.Jobs ? 30 : 1)).size(), c.Jobs);
  }
}

}  // namespace
}  // namespace nv::test
