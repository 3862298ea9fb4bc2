// The order board with a full tab: (1) one refresh (store read, model, first page of cards) against
// the store read alone, side by side, as a ratio (goal: at most 3); (2) the longest pause of the UI
// thread's event loop while orders arrive at 60 a minute, each followed by a refresh (message
// 3025), next to the longest pause of the same loop idle. Prints one figure per line.
// NV_BENCH_BOARD_ORDERS (default 500) and NV_BENCH_BOARD_SECONDS (default 5 per phase) make it
// larger.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "foundation/date_time.h"
#include "foundation/text.h"
#include "platform/app_dir.h"
#include "records/syn_data.h"
#include "store/nvo2o_dm.h"
#include "ui/board_core.h"
#include "ui/board_presenter.h"
#include "ui/qt/board_page.h"
#include "ui/qt/qt_ui_bridge.h"
#include "ui/qt/skin_style.h"

namespace {

using Clock = std::chrono::steady_clock;

// An unset variable gives the default. A set one is clamped to at least 1, so "0" or text atoi
// cannot read gives 1, not the default.
int EnvInt(const char* aName, int aDefault) {
  const char* v = std::getenv(aName);
  return v ? std::max(1, std::atoi(v)) : aDefault;
}

// A synthetic order whose id is unique per index and whose platform alternates: index 7 gives
// B1000007 on platform 1, and index 8 gives B1000008 on platform 2. Each order has two lines.
nv::TOrder Order(int aIndex) {
  nv::TOrder o;
  o.wmid = "100000";
  o.platId = aIndex % 2 ? "1" : "2";
  o.softId = "1";
  o.branch_no = "0001";
  o.orderId = "B" + std::to_string(1000000 + aIndex);
  o.orderIdView = "V" + o.orderId;
  o.order_type = "1";
  o.status = 2;
  o.daySeq = aIndex;
  o.payType = 2;
  o.total = 58.5;
  o.real_total_amt = 52.25;
  o.recipientName = "张三";
  o.recipientPhone = "13800138000";
  o.recipientAddress = "上海市浦东新区世纪大道100号@#上海";
  o.orderSendTime = nv::Now();
  for (int l = 1; l <= 2; ++l) {
    auto d = std::make_unique<nv::TOrderDetail>();
    d->orderId = o.orderId;
    d->order_sort = l;
    d->item_no = std::to_string(l);
    d->item_name = "菜" + std::to_string(l);
    d->item_qty = "1";
    d->item_price = 20;
    o.detaillist.push_back(std::move(d));
  }
  return o;
}

// Board view that draws nothing and only counts ShowCard calls, so the refresh timing has no
// widget work in it. Every question is answered no.
class TNullView : public nv::IBoardView {
 public:
  int Cards = 0;
  void ShowTabs(const std::vector<nv::TTabItem>&, int) override {}
  void ShowPlatform(const std::string&, uint32_t, uint32_t) override {}
  void ShowSort(bool) override {}
  void ShowPage(const std::string&) override {}
  void ShowLoading(const std::string&) override {}
  void ShowEmpty(const std::string&) override {}
  void ShowCard(int, const nv::TCardData&) override { ++Cards; }
  void HideCard(int) override {}
  void ShowStale(const std::string&) override {}
  void MsgBox(const std::string&, const std::string&) override {}
  bool AskCancelReason(std::string&, std::string&) override { return false; }
  bool AskRider(std::string&, std::string&) override { return false; }
  void ShowOrderDetail(const nv::TOrder&) override {}
};

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const int orders = EnvInt("NV_BENCH_BOARD_ORDERS", 500);
  const int seconds = EnvInt("NV_BENCH_BOARD_SECONDS", 5);
  // Each run gets its own folder, named by pid, with a copy of the data folder next to the
  // executable; the app dir override points the store there.
  const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
  const fs::path dir = fs::temp_directory_path() / ("nv_bench_board_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::copy(bin / "data", dir / "data", fs::copy_options::recursive);
  nv::platform::SetAppDirOverride(dir.string() + "/");
  nv::TNVO2ODM dm;
  dm.SetSoftVer("db_pinepos_nvwaimai");
  std::string err;
  if (!dm.SQLiteStoreConn(err, "data/o2o.db") || !dm.DBUpgrader(err)) {
    std::fprintf(stderr, "bench_board: %s\n", err.c_str());
    return 1;
  }
  nv::TSynData syn;
  syn.SetWmId("100000");
  syn.SetSoftId("1");
  syn.SetBranchNo("0001");
  syn.SetPosNo("01");
  // The global stays set until the end of main.
  nv::GSyn = &syn;
  for (int i = 0; i < orders; ++i) {
    // Each save must return 1. The platform passed alternates in the same way as the order's
    // platId.
    if (dm.SavePullOrder("100000", i % 2 ? 1 : 2, "1", "0001", Order(i), err) != 1) {
      std::fprintf(stderr, "bench_board: %s\n", err.c_str());
      return 1;
    }
  }
  std::printf("orders_in_tab: %d\n", orders);

  // (1) refresh against the read alone, alternating so both see the same machine.
  nv::TBoardCore core(&dm);
  TNullView view;
  nv::TInlineRunner inline_runner;
  // The clock lambda gives the presenter its current time.
  nv::TBoardPresenter board(view, core, inline_runner, [] { return nv::Now(); });
  board.Init(6);
  const std::string where = board.BuildWhere();
  // Both measures are summed over 20 rounds and printed as per-round averages.
  const int rounds = 20;
  double readS = 0, refreshS = 0;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = Clock::now();
    nv::TDataSet ds;
    // The read must return exactly the orders saved, so both measures cover the same rows.
    if (dm.GetOrderList("100000", 0, "1", "0001", where, ds, err) != orders) {
      std::fprintf(stderr, "bench_board: read %s\n", err.c_str());
      return 1;
    }
    auto t1 = Clock::now();
    board.AdpterData();
    auto t2 = Clock::now();
    readS += std::chrono::duration<double>(t1 - t0).count();
    refreshS += std::chrono::duration<double>(t2 - t1).count();
  }
  // Each round must have shown at least six cards, along with every order, or the figures stand
  // for a smaller board.
  if (board.Total() != orders || view.Cards < rounds * 6) {
    std::fprintf(stderr, "bench_board: the board showed %d of %d orders\n", board.Total(), orders);
    return 1;
  }
  // The ratio is refresh over read: a read of 4 ms and a refresh of 10 ms give 2.5.
  std::printf("store_read_ms: %.2f\nboard_refresh_ms: %.2f\nrefresh_vs_read_ratio: %.2f\n", readS * 1000 / rounds,
              refreshS * 1000 / rounds, refreshS / readS);

  // (2) the event loop's longest pause, idle and with orders arriving.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  nv::TNVSkin skin("meituan");
  nv::GSkin = &skin;
  nv::ApplySkin(skin);
  nv::TQtUiBridge bridge;
  double idleMax = 0, busyMax = 0;
  {
    nv::TQtTaskRunner runner(bridge);
    nv::TBoardPage page(core, runner);
    page.resize(700, 600);
    page.show();
    std::atomic<bool> arrive{false}, stop{false};
    std::atomic<int> arrived{0};
    QElapsedTimer gap;
    // The maximum the probe updates; it is switched from idle to busy when the second phase
    // starts.
    double* current = &idleMax;
    QTimer probe;
    probe.setInterval(5);
    // The gap between two timeouts is the loop's pause, including the 5 ms interval itself.
    QObject::connect(&probe, &QTimer::timeout, [&] {
      if (gap.isValid()) *current = std::max(*current, static_cast<double>(gap.nsecsElapsed()) / 1e6);
      gap.restart();
    });
    probe.start();
    // The order is saved on this thread, and only the refresh is queued to the UI thread through
    // the page.
    std::thread source([&] {
      int next = orders;
      while (!stop) {
        std::this_thread::sleep_for(std::chrono::seconds(1));  // 60 a minute
        if (!arrive || stop) continue;
        std::string e;
        if (dm.SavePullOrder("100000", 1, "1", "0001", Order(next++), e) == 1) {
          ++arrived;
          QMetaObject::invokeMethod(
              &page, [&page] { page.Presenter().OnOrdersChanged(); }, Qt::QueuedConnection);
        }
      }
    });
    // The first second (first paint, fonts, the first read) is start-up, not the idle loop.
    QTimer::singleShot(1000, [&] {
      // The gap is invalidated so that no pause is counted across the phase boundary.
      gap.invalidate();
      idleMax = 0;
    });
    // The busy phase begins. With the default 5 seconds, idle runs from 1 to 6 s, busy from 6 to
    // 11.5 s, and the loop quits at 11.5 s.
    QTimer::singleShot(seconds * 1000 + 1000, [&] {
      gap.invalidate();
      current = &busyMax;
      arrive = true;
    });
    QTimer::singleShot(seconds * 2000 + 1500, [&] { app.quit(); });
    app.exec();
    // The source thread captures the page, so it is stopped and joined before the page is
    // destroyed at the end of this scope.
    stop = true;
    source.join();
    std::printf("orders_arrived: %d\n", arrived.load());
  }
  // The bridge is closed only after the runner and page that use it are gone.
  bridge.Close();
  nv::GSkin = nullptr;
  nv::GSyn = nullptr;
  // The ratio shows 0 when no idle pause was measured.
  std::printf("idle_loop_longest_pause_ms: %.1f\nbusy_loop_longest_pause_ms: %.1f\nbusy_vs_idle_pause_ratio: %.2f\n",
              idleMax, busyMax, idleMax > 0 ? busyMax / idleMax : 0.0);
  dm.SqlDisconn();
  std::error_code ec;
  // The error_code form keeps a failed cleanup from throwing.
  fs::remove_all(dir, ec);
  return 0;
}
