// A pine POS shop for the POS tests: a temporary program folder with NVWMConfig.ini and the built
// upgrade packages, generated pine POS files, an upgraded SQLite store opened by DBInit, the
// logged-in shop in GSyn and, on request, the kitchen-print service of o2o-sim on a free port.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/nv_const.h"
#include "platform/app_dir.h"
#include "pos/pinepos_generator.h"
#include "pos/pos_link.h"
#include "records/syn_data.h"
#include "sim/pinepos_print.h"
#include "store/nvo2o_dm.h"
#include "store/sqlite/sqlite_connection.h"
#include "tests/support/temp_dir.h"

namespace nv::test {

// The kitchen-print service of the sim, serving on 127.0.0.1 until destroyed.
class TPrintServer {
 public:
  // The routes are registered on FServer with FService behind them. The server binds a free port
  // on the loopback address and serves on its own thread. The constructor waits until the server
  // runs, so Url() can be used as soon as the object exists.
  TPrintServer() {
    sim::RegisterPinePosPrint(FServer, FService);
    FPort = FServer.bind_to_any_port("127.0.0.1");
    FThread = std::thread([this] { FServer.listen_after_bind(); });
    while (!FServer.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Stopping and joining happen in the destructor body, before any member is destroyed, so no
  // handler can still be using FService when it goes away.
  ~TPrintServer() {
    FServer.stop();
    if (FThread.joinable()) FThread.join();
  }
  // The URL ends in "/", and Seal adds no second slash before "Printer/".
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(FPort) + "/"; }
  sim::TPinePosPrintService& Service() { return FService; }

 private:
  httplib::Server FServer;
  sim::TPinePosPrintService FService;
  int FPort = 0;
  std::thread FThread;
};

class PinePosTest : public ::testing::Test {
 protected:
  // This value names both the SoftVer option and the INI section that holds the store settings
  // below.
  static constexpr const char* kSoftVer = "db_pinepos_nvwaimai";

  // Generates the pine POS files and opens the store; aPrintUrl empty = no print service configured.
  void Open(bool aOpenShift, const std::string& aPrintUrl, bool aTypeless = false) {
    namespace fs = std::filesystem;
    // Copies the built data folder into the program folder. overwrite_existing lets Open run again
    // in the same test.
    fs::copy(fs::path(NV_TEST_BIN_DIR) / "data", fs::path(FDir.Path()) / "data",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // Replace is set so the pine files can be regenerated when Open is called again.
    TPinePosGenOptions opt;
    opt.Folder = FDir.Path() + "pine";
    opt.OpenShift = aOpenShift;
    opt.Replace = true;
    opt.Typeless = aTypeless;
    std::string err;
    ASSERT_TRUE(TPinePosGenerator::Generate(opt, err)) << err;
    // Configures the SQLite store in data/o2o.db and the pine folder with a trailing slash. An
    // empty print URL means no print service. Copied item pictures are built from the picture URL.
    std::ofstream(FDir.Path() + "NVWMConfig.ini")
        << "[Option]\nSoftVer=" << kSoftVer << "\n[" << kSoftVer << "]\nDBEngine=sqlite\nDBFile=data/o2o.db\n"
        << "DBSoftPath=" << opt.Folder << "/\nDBPineposPrintSvrUrl=" << aPrintUrl
        << "\nDBPineposPicUrl=http://pic.example/pos\n";
    ResetGConfig();
    FDM = std::make_unique<TNVO2ODM>();
    // The POS link is attached before DBInit, which opens the store and, as used here, the
    // Down.pos and Up.pos connections.
    FDM->SetPosLink(std::make_unique<TPosLink>());
    ASSERT_TRUE(FDM->DBInit(err)) << err;
    FSyn = std::make_unique<TSynData>();
    FSyn->SetSoftId("1");
    FSyn->SetBranchNo("0001");
    FSyn->SetPosNo("01");
    FSyn->SetOperId("1002");
    // The global GSyn points at this fixture's shop: shop 1, branch 0001, till 01, operator 1002.
    GSyn = FSyn.get();
  }
  void TearDown() override {
    // GSyn is cleared first so nothing can reach the shop data after this test, and then the store
    // is closed.
    GSyn = nullptr;
    FDM.reset();
  }

  // Statements on the store, Down.pos and Up.pos.
  void Exec(const std::string& aSql, TConnection* aConn = nullptr) {
    std::string err;
    ASSERT_TRUE(FDM->SqlExec(err, aSql, aConn)) << err << "\n" << aSql;
  }
  TDataSet Open(const std::string& aSql, TConnection* aConn = nullptr) {
    TDataSet ds;
    std::string err;
    EXPECT_TRUE(FDM->SqlOpen(err, ds, aSql, aConn)) << err << "\n" << aSql;
    return ds;
  }
  std::string Value(const std::string& aSql, TConnection* aConn = nullptr) {
    return FDM->SqlValue(aSql, TField(std::string("<none>")), "", aConn).AsString();
  }
  TConnection* Up() { return FDM->FUpSqliteConn(); }
  TConnection* Down() { return FDM->FDownSqliteConn(); }
  // Uses std::stoi, so a query that gives no number throws instead of returning a count.
  int UpCount(const std::string& aTable) { return std::stoi(Value("select count(*) from " + aTable, Up())); }

  struct TLine {
    std::string item_no, qty;
    double price;
  };
  // A pulled order of the logged-in shop with its lines.
  void AddOrder(const std::string& aOrderId, int aStatus, double aRealTotal, const std::vector<TLine>& aLines,
                int aPlatId = 1, int aPayType = 2, const std::string& aCompleted = "2018-07-27 10:00:00") {
    // Every order belongs to shop 1, branch 0001 and wmid W1, with orderIdView "V" plus the id,
    // day sequence 7 and both totals set to aRealTotal. Values are pasted into the SQL text, so
    // ids and item numbers must contain no quote.
    const std::string plat = std::to_string(aPlatId);
    Exec(
        "insert into o2o_t_order(wmid,platId,softId,branch_no,orderId,orderIdView,daySeq,payType,status,"
        "real_total_amt,total,orderCompletedTime,isPoiFirstOrder,recipientName,recipientPhone,soft_order_no,"
        "soft_refund_no,refundType) values('W1','" +
        plat + "','1','0001','" + aOrderId + "','V" + aOrderId + "',7," + std::to_string(aPayType) + "," +
        std::to_string(aStatus) + "," + std::to_string(aRealTotal) + "," + std::to_string(aRealTotal) + ",'" +
        aCompleted + "',0,'张三','13800000000','','',0)");
    int sort = 0;
    // Lines get order_sort 1, 2, … in the order given, unit "份" and a name made of "线上" and the
    // item number.
    for (const auto& l : aLines) {
      ++sort;
      Exec(
          "insert into o2o_t_order_detail(wmid,platId,softId,branch_no,orderId,sku_id,item_no,item_name,item_qty,"
          "item_price,item_unit,cart_id,order_sort) values('W1','" +
          plat + "','1','0001','" + aOrderId + "','','" + l.item_no + "','线上" + l.item_no + "','" + l.qty + "'," +
          std::to_string(l.price) + ",'份',0," + std::to_string(sort) + ")");
    }
  }
  std::string OrderField(const std::string& aOrderId, const std::string& aField) {
    return Value("select " + aField + " from o2o_t_order where orderId='" + aOrderId + "'");
  }

  TProgramDir FDir;
  std::unique_ptr<TNVO2ODM> FDM;
  std::unique_ptr<TSynData> FSyn;
};

}  // namespace nv::test
