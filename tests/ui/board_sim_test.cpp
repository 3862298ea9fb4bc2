// The order board page against the whole client and o2o-sim (offscreen): a card's accept, cancel
// with a typed reason, dispatch and reprint, checked at the sim (what the service received), in
// the store and at the printer (ticket files of a file sink behind the ticket queue).
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <filesystem>

#include "printing/nvo2o_print.h"
#include "printing/print_module.h"
#include "printing/print_queue.h"
#include "printing/ticket_sink.h"
#include "store/sql_text.h"
#include "tests/support/client_fixture.h"
#include "tests/ui/qt_test_env.h"
#include "ui/board_core.h"
#include "ui/qt/board_page.h"
#include "ui/qt/qt_ui_bridge.h"
#include "ui/qt/skin_style.h"
#include "ui/report_presenter.h"

namespace nv::test {
namespace {

class BoardSim : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    if (HasFatalFailure()) return;
    // Decisions are the operator's here: no automatic accept or complete.
    StartClient(TClientSetup::Params("BO001_1=0\nBO008_1=0"));
    if (HasFatalFailure()) return;
    namespace fs = std::filesystem;
    fs::copy(fs::path(NV_TEST_BIN_DIR) / "WMReport", fs::path(FDir) / "WMReport",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::create_directories(FDir + "tickets");
    // One printer of this till: sales slip for accepts and cancellations, delivery ticket.
    TNVPrinter p;
    p.softVer = p.wmid = p.platId = "0";
    p.softId = GSyn->SoftId();
    p.branch_no = GSyn->BranchNo();
    p.pos_no = GSyn->PosNo();
    p.printer = "file";
    p.printer_type = "DRV";
    p.printer_size = 58;
    p.is_print = "1";
    p.is_style1 = p.is_style4 = "1";
    p.is_style2 = p.is_style3 = p.is_style5 = "0";
    p.style1_copys = p.style2_copys = p.style3_copys = p.style4_copys = p.style5_copys = 1;
    std::string err;
    ASSERT_TRUE(DM().SetNVPrinter("0", "0", p.softId, p.branch_no, p.pos_no, &p, err)) << err;
    FQueueSink = std::make_unique<TFileTicketSink>(FDir + "tickets/queue.pdf", false);
    FReprintSink = std::make_unique<TFileTicketSink>(FDir + "tickets/reprint.pdf", false);
    FQueue = std::make_unique<TPrintQueue>(DM(), FQueueSink.get());
    FQueue->Start(GSyn->WmId(), GSyn->SoftId(), GSyn->BranchNo());
    GPrintOrderTickets = [this](int aOccasion, const std::string& aWmId, const TOrder* aOrder,
                                const std::string& aOrderId, const std::string& aPosNo, const std::string& aBranchNo,
                                const std::string& aSoftId, int aPlatId, std::string& aErro) {
      return FQueue->Ready(aOccasion, aWmId, aOrder, aOrderId, aPosNo, aBranchNo, aSoftId, aPlatId, aErro);
    };
    GPrintHooks.Reprint = [this](int aOccasion, const std::string& aWmId, const TOrder* aOrder,
                                 const std::string& aOrderId, const std::string& aPosNo, const std::string& aBranchNo,
                                 const std::string& aSoftId, int aPlatId, std::string& aErro) {
      return PrintOrderTickets(aOccasion, aWmId, aOrder, aOrderId, aPosNo, aBranchNo, aSoftId, aPlatId, aErro,
                               FReprintSink.get());
    };
    FBridge2 = std::make_unique<TQtUiBridge>();
    FRunner = std::make_unique<TQtTaskRunner>(*FBridge2);
    FPage = std::make_unique<TBoardPage>(FBoardCore, *FRunner);
    FPage->MsgShown = [this](const std::string& aText) { FBoxes.push_back(aText); };
    FPage->resize(760, 560);
    FPage->show();
  }
  void TearDown() override {
    FPage.reset();
    FRunner.reset();
    FBridge2.reset();
    if (FQueue) FQueue->Stop();
    FQueue.reset();
    GPrintOrderTickets = nullptr;
    GPrintHooks.Reprint = nullptr;
    ClientTest::TearDown();
  }

  // Lets the page work until aDone holds (or 30 s passed).
  bool WaitFor(const std::function<bool()>& aDone) {
    for (int i = 0; i < 3000 && !aDone(); ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      QTest::qWait(10);
    }
    return aDone();
  }
  // The card showing order aId, -1 when none.
  int SlotOf(const std::string& aId) {
    for (int i = 0; FPage->Card(i); ++i)
      if (FPage->Card(i)->isVisible() && FPage->Card(i)->Data().OrderId == aId) return i;
    return -1;
  }
  void ShowTab(int aTag) {
    if (FPage->Presenter().TabIndex() == aTag) {
      FPage->Presenter().AdpterData();  // the current tab: read again
    } else {
      QTest::mouseClick(FPage->TabButton(aTag), Qt::LeftButton);
    }
    ASSERT_TRUE(WaitFor([&] { return !FPage->Presenter().Loading() && FPage->Presenter().Running() == 0; }));
  }
  size_t Tickets(const std::string& aPrefix) {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(FDir + "tickets"))
      n += e.path().filename().string().rfind(aPrefix, 0) == 0 ? 1 : 0;
    return n;
  }
  // Clicks a card button and waits for the decision and the page read after it.
  void Click(QPushButton* aButton) {
    ASSERT_TRUE(aButton->isVisible() && aButton->isEnabled()) << Ss(aButton->text());
    const size_t boxes = FBoxes.size();
    QTest::mouseClick(aButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return FPage->Presenter().Running() == 0 && !FPage->Presenter().Loading(); }));
    EXPECT_EQ(FBoxes.size(), boxes) << FBoxes.back();
  }

  std::vector<std::string> FBoxes;  // message boxes the page opened
  TBoardCore FBoardCore;
  std::unique_ptr<TFileTicketSink> FQueueSink, FReprintSink;
  std::unique_ptr<TPrintQueue> FQueue;
  std::unique_ptr<TQtUiBridge> FBridge2;
  std::unique_ptr<TQtTaskRunner> FRunner;
  std::unique_ptr<TBoardPage> FPage;
};

TEST_F(BoardSim, AcceptCancelWithTypedReasonDispatchAndReprint) {
  const std::string a = NewOrder(1, 2), b = NewOrder(2, 2);
  PullOk();
  ShowTab(0);
  ASSERT_GE(SlotOf(a), 0);
  ASSERT_GE(SlotOf(b), 0);
  EXPECT_EQ(Ss(FPage->TabButton(0)->text()), "新订单(2)");

  // Accept: the platform is told, the store says accepted, the sales slip prints.
  Click(FPage->Card(SlotOf(a))->RightButton());
  EXPECT_EQ(ActionCount("orderconfirm", a), 1);
  EXPECT_EQ(OrderField(a, "status"), "4");
  ASSERT_TRUE(FQueue->WaitIdle(30000));
  EXPECT_EQ(Tickets("queue"), 1u);
  EXPECT_EQ(SlotOf(a), -1) << "an accepted order leaves the new-order tab";

  // Cancel with the operator's own words for "其他原因".
  FPage->CancelAnswer = [](std::string& aCode, std::string& aText) {
    TOrderCancelPresenter p;
    p.Check(9, true);
    p.SetOtherText("顾客要求改地址");
    std::string msg;
    return p.Confirm(aCode, aText, msg);
  };
  Click(FPage->Card(SlotOf(b))->LeftButton());
  const json cancel = Actions("ordercancel", b);
  ASSERT_EQ(cancel.size(), 1u);
  EXPECT_NE(cancel.dump().find("顾客要求改地址"), std::string::npos) << cancel.dump();
  EXPECT_NE(cancel.dump().find("2007"), std::string::npos) << cancel.dump();
  EXPECT_EQ(OrderField(b, "status"), "9");
  ASSERT_TRUE(FQueue->WaitIdle(30000));
  EXPECT_EQ(Tickets("queue"), 2u);

  // Dispatch the accepted one with a rider.
  ShowTab(1);
  ASSERT_GE(SlotOf(a), 0);
  FPage->RiderAnswer = [](std::string& aName, std::string& aPhone) {
    aName = "李四";
    aPhone = "13912345678";
    return true;
  };
  Click(FPage->Card(SlotOf(a))->RightButton());
  const json deliver = Actions("orderdelivering", a);
  ASSERT_EQ(deliver.size(), 1u);
  EXPECT_NE(deliver.dump().find("13912345678"), std::string::npos) << deliver.dump();
  EXPECT_EQ(OrderField(a, "status"), "6");
  ASSERT_TRUE(FQueue->WaitIdle(30000));
  EXPECT_EQ(Tickets("queue"), 3u) << "the delivery ticket";

  // Reprint from the day's list: printed again past the queue.
  ShowTab(4);
  ASSERT_GE(SlotOf(a), 0);
  Click(FPage->Card(SlotOf(a))->ReprintButton());
  EXPECT_EQ(Tickets("reprint"), 1u);
  EXPECT_EQ(FPage->Card(SlotOf(a))->Data().Print, "已打印");
  EXPECT_EQ(ActionCount("orderconfirm", a), 1) << "nothing went twice to the service";
  EXPECT_TRUE(FBoxes.empty()) << FBoxes.front();
}

}  // namespace
}  // namespace nv::test

namespace nv::test {
namespace {

class TStepRunnerForReports : public ITaskRunner {
 public:
  void Run(std::function<void()> aWork, std::function<void()> aDone) override {
    FJobs.push_back({std::move(aWork), std::move(aDone)});
  }
  void Post(std::function<void()> aCall) override { aCall(); }
  void RunAll() {
    while (!FJobs.empty()) {
      auto job = std::move(FJobs.front());
      FJobs.erase(FJobs.begin());
      job.first();
      job.second();
    }
  }

 private:
  std::vector<std::pair<std::function<void()>, std::function<void()>>> FJobs;
};

class ReportFigures : public IReportView {
 public:
  TReportFigures Figures;
  std::string Hint, Heading;
  void ShowPeriod(int) override {}
  void ShowPlatform(const std::string&) override {}
  void ShowHeading(const std::string& aText) override { Heading = aText; }
  void ShowHint(const std::string& aText) override { Hint = aText; }
  void ShowFigures(const TReportFigures& aFigures) override { Figures = aFigures; }
};

// The reports sum the store's orders of this account and product only, over the chosen days.
TEST_F(BoardSim, ReportsSumThisAccountsOrdersOfThePeriod) {
  const std::string a = NewOrder(1, 2), b = NewOrder(2, 2);
  PullOk();
  const TDateTime today = Date();
  // The same shop's branch in the store under another account and another product, and an order
  // of ours eight days ago: none of them belongs to "today" or "the last 7 days" of this account.
  TOrder other;
  std::string err;
  ASSERT_EQ(DM().GetOrder(GSyn->WmId(), 1, GSyn->SoftId(), GSyn->BranchNo(), a, other, err), 1) << err;
  for (const char* who : {"999999|1", "100000|7"}) {
    const auto parts = SplitString(who, "|");
    // The same order id: an id alone does not tell accounts apart.
    for (auto& line : other.detaillist) line->box_num = 5, line->box_price = 2;
    ASSERT_EQ(DM().SavePullOrder(parts[0], 1, parts[1], GSyn->BranchNo(), other, err), 1) << err;
  }
  Exec("update o2o_t_order set orderSendTime=" + SqlQuoted(FormatDateTime("yyyy-MM-dd 12:00:00", IncDay(today, -7))) +
       " where orderId=" + SqlQuoted(b));
  const double amtA = StrToFloatDef(OrderField(a, "real_total_amt"), -1);
  const double amtB = StrToFloatDef(OrderField(b, "real_total_amt"), -1);
  ASSERT_GT(amtA, 0);

  ReportFigures view;
  TStepRunnerForReports runner;
  TReportPresenter p(view, FBoardCore, runner, [] { return Now(); });
  p.Init();
  p.RefreshData();
  runner.RunAll();
  EXPECT_EQ(view.Hint, "");
  EXPECT_EQ(view.Figures.Turnover, FormatFloat("#0.00", amtA));
  EXPECT_EQ(view.Figures.Valid, "1");
  // Packing boxes of this account's lines only.
  EXPECT_EQ(view.Figures.BoxLine,
            "餐盒收入：" + FormatFloat("#0.00", StrToFloatDef(Value("select coalesce(sum(box_num*box_price),0) from "
                                                                    "o2o_t_order_detail where wmid='100000' and "
                                                                    "softid='1' and orderId=" +
                                                                    SqlQuoted(a)),
                                                              -1)));
  p.OnPeriod(3);  // the last 7 days: today and the six before, not the eighth
  runner.RunAll();
  EXPECT_EQ(view.Figures.Turnover, FormatFloat("#0.00", amtA));
  p.OnPeriod(4);  // the last 30 days take both
  runner.RunAll();
  EXPECT_EQ(view.Figures.Turnover, FormatFloat("#0.00", amtA + amtB));
  EXPECT_EQ(view.Figures.Valid, "2");
}

}  // namespace
}  // namespace nv::test
