#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>

#include "core/nvo2o_lib.h"
#include "core/o2o_sync.h"
#include "core/ui_bridge.h"
#include "foundation/nv_const.h"
#include "records/catalogue_records.h"
#include "records/syn_data.h"
#include "tests/support/temp_dir.h"

namespace nv {
namespace {

namespace fs = std::filesystem;

using TempAppDir = test::TProgramDir;

TEST(SoftDock, FlagsPerProduct) {
  struct Case {
    const char* softver;
    int confirm, cancel, delivering, served, completed, agree, reject;
  } cases[] = {
      {"db_pinepos_nvwaimai", 1, 1, 1, 1, 1, 1, 0},
      {"db_pineposfood_nvwaimai", 1, 1, 1, 1, 1, 1, 0},
      {"db_t3dinner_nvdinner", 1, 1, 0, 0, 1, 1, 0},
      {"db_waimai", 0, 0, 0, 0, 0, 0, 0},
      {"DB_WAIMAI", 0, 0, 0, 0, 0, 0, 0},
      {"db_k5sypro_nvk5bzpro", 0, 0, 0, 0, 1, 1, 0},
      // The substring tests are case-sensitive.
      {"db_PINEPOS_nvwaimai", 0, 0, 0, 0, 1, 1, 0},
  };
  TempAppDir dir;
  for (const auto& c : cases) {
    ResetGConfig();
    GConfig.softver = c.softver;
    TNVO2OLib::LoadSoftConfig();
    EXPECT_EQ(GConfig.soft_orderconfirm, c.confirm) << c.softver;
    EXPECT_EQ(GConfig.soft_ordercancel, c.cancel) << c.softver;
    EXPECT_EQ(GConfig.soft_orderdelivering, c.delivering) << c.softver;
    EXPECT_EQ(GConfig.soft_orderserved, c.served) << c.softver;
    EXPECT_EQ(GConfig.soft_ordercompleted, c.completed) << c.softver;
    EXPECT_EQ(GConfig.soft_orderagreerefund, c.agree) << c.softver;
    EXPECT_EQ(GConfig.soft_orderrejectrefund, c.reject) << c.softver;
  }
}

TEST(SoftDock, PrintServiceUrlFromProductSection) {
  TempAppDir dir;
  dir.WriteIni("[db_pinepos_nvwaimai]\nDBPineposPrintSvrUrl=http://127.0.0.1:8080/\n");
  ResetGConfig();
  GConfig.softver = "db_pinepos_nvwaimai";
  TNVO2OLib::LoadSoftConfig();
  EXPECT_EQ(GConfig.soft_pinepos_printsvrurl, "http://127.0.0.1:8080/");
}

TEST(SynData, StatesOutsideTheThreePlatforms) {
  TSynData syn;
  EXPECT_EQ(syn.GetState(5), 0);
  syn.SetState(5, 1);
  EXPECT_EQ(syn.GetState(5), 0);
  syn.SetState(2, 1);
  EXPECT_TRUE(syn.IsRunning(2));
  EXPECT_TRUE(syn.CompareAndSetState(2, 1, 2));
  EXPECT_FALSE(syn.CompareAndSetState(2, 1, 2));
  syn.SetState(2, 3);
  EXPECT_FALSE(syn.IsRunning(2));
}

TParamList Params(std::initializer_list<TParam> aParams) {
  TParamList list;
  for (const auto& p : aParams) list.push_back(std::make_unique<TParam>(p));
  return list;
}

TParam Param(const char* aNo, const char* aP1, const char* aP2, const char* aMemo) {
  TParam p;
  p.var_no = aNo;
  p.var_param1 = aP1;
  p.var_param2 = aP2;
  p.var_memo = aMemo;
  return p;
}

TEST(SynData, GetParamInifileRule) {
  TempAppDir dir;
  dir.WriteIni("[Params]\nBO001_1=0\n");
  TSynData syn;
  syn.SetParams(Params({Param("BT001", "1", "", "inifile"), Param("BO001", "1", "", "InIfIlE"),
                        Param("BT011", "模板", "x", ""), Param("bt011", "second", "", "")}));
  // INI key absent: the default of the read is aDefValue when it is not empty.
  EXPECT_EQ(syn.GetParam("BT001", "0", 2), "0");
  // aDefValue empty: the stored value is the default of the INI read.
  EXPECT_EQ(syn.GetParam("BT001", "", 1), "1");
  // The INI value wins when present (memo compared without case).
  EXPECT_EQ(syn.GetParam("BO001", "1", 1), "0");
  // Not inifile: the slot's value, even when empty; the first match wins.
  EXPECT_EQ(syn.GetParam("bt011", "d", 1), "模板");
  EXPECT_EQ(syn.GetParam("BT011", "d", 3), "");
  EXPECT_EQ(syn.GetParam("BT011", "d", 7), "d");
  EXPECT_EQ(syn.GetParam("ZZ999", "dflt", 1), "dflt");
}

TEST(DefaultParams, RowsCarryValuesForward) {
  TSynData syn;
  GSyn = &syn;
  syn.SetWmId("100000");
  syn.SetSoftId("0");
  syn.SetBranchNo("0001");
  auto rows = TNVO2OLib::DefaultParamRows("db_pinepos_nvwaimai");
  GSyn = nullptr;
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[0].var_no, "A0001");
  EXPECT_EQ(rows[0].var_param1, "db_pinepos_nvwaimai");
  EXPECT_EQ(rows[0].var_memo, "");
  EXPECT_EQ(rows[1].var_param1, "0");  // BI001 off by default
  EXPECT_EQ(rows[2].var_param1, "1");  // BO001
  // BO001/BO008 have no values 2..4; the reminder rows set them and later rows keep them.
  EXPECT_EQ(rows[3].var_param2, "");
  EXPECT_EQ(rows[4].var_param2, "0");
  EXPECT_EQ(rows[7].var_param3, "10");
  EXPECT_EQ(rows[7].var_param4, "5");
  EXPECT_EQ(rows[6].var_param1, "您有新的[平台名称]订单，请及时处理");
  for (const auto& r : rows) {
    EXPECT_EQ(r.wmid, "100000");
    EXPECT_EQ(r.platId, "0");
    EXPECT_EQ(r.branch_no, "0001");
    EXPECT_EQ(r.can_modify, "1");
  }
  EXPECT_EQ(rows[4].can_display, "0");
  EXPECT_EQ(rows[3].can_display, "1");
}

TEST(SyncThread, ElapsedTest) {
  const TDateTime t = EncodeDateTime(2024, 1, 1, 12, 0, 0);
  const double sec = 1.0 / 86400;
  EXPECT_TRUE(TO2OSync::Elapsed(1, t, t + sec));
  EXPECT_FALSE(TO2OSync::Elapsed(1, t, t + 0.999 * sec));
  EXPECT_TRUE(TO2OSync::Elapsed(0, t, t));
  EXPECT_TRUE(TO2OSync::Elapsed(0, t, t - 0.5 * sec));  // truncation toward zero
  EXPECT_FALSE(TO2OSync::Elapsed(0, t, t - 1.0 * sec));
  EXPECT_TRUE(TO2OSync::Elapsed(1, 0, t));
}

TEST(UiBridge, InvokeFromWorkerRunsOnTheUiThread) {
  TQueueUiBridge bridge;
  std::thread::id ran;
  std::thread worker([&] {
    bridge.Invoke([&] { ran = std::this_thread::get_id(); });
    bridge.Quit();
  });
  bridge.Run();
  worker.join();
  EXPECT_EQ(ran, std::this_thread::get_id());
}

TEST(UiBridge, QuitReleasesWaitingSenders) {
  TQueueUiBridge bridge;
  std::thread worker([&] { bridge.SendMessage(TUiMessage{1, 3025, 0, 0}); });
  // Quit only once the message is queued, so the test is about a waiting sender and not about a
  // send that found the bridge closed. Nobody drains the queue: quitting must release the sender
  // instead of leaving it waiting (a hang here ends the test by its time-out).
  while (bridge.Pending() == 0) std::this_thread::yield();
  bridge.Quit();
  worker.join();
  EXPECT_TRUE(bridge.Handled().empty());
  EXPECT_EQ(bridge.ProcessMessages(), 0);
}

// Quit while the UI thread runs a worker's call: the worker must not return before its call ends,
// because the call uses the worker's locals (and the bridge must not write into a returned frame).
TEST(UiBridge, QuitDuringARunningInvokeWaitsForIt) {
  TQueueUiBridge bridge;
  std::mutex m;
  std::condition_variable cv;
  bool started = false, release = false;
  std::atomic<bool> senderReturned{false};
  std::atomic<int> seenAfterRelease{0};

  std::thread ui([&] {
    bridge.SetUiThread(std::this_thread::get_id());
    while (bridge.ProcessMessages() == 0 && !bridge.Quitting()) std::this_thread::yield();
  });
  std::thread worker([&] {
    int local = 0;  // lives in the worker's frame
    bridge.Invoke([&] {
      {
        std::unique_lock<std::mutex> lock(m);
        started = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
      }
      local = 42;
      seenAfterRelease = local;
    });
    senderReturned = true;
  });
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return started; });
  }
  bridge.Quit();
  // The call is still running: its sender must still be waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(senderReturned.load());
  {
    std::lock_guard<std::mutex> lock(m);
    release = true;
  }
  cv.notify_all();
  worker.join();
  ui.join();
  EXPECT_TRUE(senderReturned.load());
  EXPECT_EQ(seenAfterRelease.load(), 42);
}

}  // namespace
}  // namespace nv
