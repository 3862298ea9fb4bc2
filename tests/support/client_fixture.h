// A whole client in one test process: an in-process o2o-sim on a free port with the demo account
// (a cloud product account of the pine POS enterprise 1), a temporary program folder with
// NVWMConfig.ini, the built upgrade packages, generated pine POS files and a SQLite store, the core
// objects logged in and started the way headless mode does it. The sync workers are stopped right
// after their creation, so a test drives the pulls itself (GO2OLib->Intf_GetOrderList) or a
// worker's passes (TO2OSync::RunPass) one step at a time.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/client_app.h"
#include "core/core_objects.h"
#include "core/nvo2o.h"
#include "core/nvo2o_lib.h"
#include "core/ui_bridge.h"
#include "foundation/logger.h"
#include "foundation/nv_const.h"
#include "foundation/nv_lib.h"
#include "foundation/text.h"
#include "pos/pinepos_generator.h"
#include "records/syn_data.h"
#include "sim/sim_server.h"
#include "store/nvo2o_dm.h"
#include "store/sqlite/sqlite_connection.h"
#include "tests/support/temp_dir.h"

namespace nv::test {

using sim::json;

// Every log line of the process, kept for the checks.
class TLogCapture : public ILogShower {
 public:
  void ShowLogLine(const std::string&, int, const std::string& aText) override {
    std::lock_guard<std::mutex> lock(FLock);
    FLines.push_back(aText);
  }
  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FLines;
  }
  int Count(const std::string& aPart) const {
    std::lock_guard<std::mutex> lock(FLock);
    int n = 0;
    for (const auto& l : FLines) n += l.find(aPart) != std::string::npos ? 1 : 0;
    return n;
  }
  bool Has(const std::string& aPart) const { return Count(aPart) > 0; }
  void Clear() {
    std::lock_guard<std::mutex> lock(FLock);
    FLines.clear();
  }

 private:
  mutable std::mutex FLock;
  std::vector<std::string> FLines;
};

struct TClientSetup {
  bool OpenShift = true;    // the pine POS has an open shift
  std::string ExtraOption;  // more lines for [Option]
  std::string ExtraParams;  // more lines for [Params]
  std::string Menu = "0";   // [Params] BI001_1: "1" uploads the menu

  static TClientSetup Option(const std::string& aLines) {
    TClientSetup s;
    s.ExtraOption = aLines;
    return s;
  }
  static TClientSetup Params(const std::string& aLines) {
    TClientSetup s;
    s.ExtraParams = aLines;
    return s;
  }
  static TClientSetup NoShift() {
    TClientSetup s;
    s.OpenShift = false;
    return s;
  }
};

class ClientTest : public ::testing::Test {
 protected:
  static constexpr const char* kWmId = "100000";
  static constexpr const char* kPassword = "123456";
  static constexpr const char* kEPoiId = "100000_0001";
  static constexpr const char* kSoftVer = "db_pinepos_nvwaimai";

  void SetUp() override {
    namespace fs = std::filesystem;
    FProgram = std::make_unique<TProgramDir>();
    FDir = FProgram->Path();
    // The installation's key for saved secrets lives with the test, not in the user's home.
    ::setenv("NV_SECRET_KEY_FILE", (FDir + "secret.key").c_str(), 1);
    fs::copy(fs::path(NV_TEST_BIN_DIR) / "data", fs::path(FDir) / "data",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);

    StartSim(0);
  }

  // Starts o2o-sim on aPort (0: any free port) with the demo shop and the account bound to the
  // pine POS product.
  void StartSim(int aPort) {
    sim::TSimOptions o;
    o.Port = aPort;
    FSim = std::make_unique<sim::TSimServer>(o);
    std::string err;
    ASSERT_TRUE(FSim->Start(err)) << err;
    std::lock_guard<std::mutex> lock(SimState().Mutex);
    sim::TSimServer::AddDemoData(SimState());
    sim::TSimAccount a = *SimState().FindAccount(kWmId);
    a.verid = 1;
    a.softid = "1";
    ASSERT_TRUE(SimState().PutAccount(a).ok);
  }

  void TearDown() override {
    StopClient();
    if (FSim) FSim->Stop();
    FProgram.reset();
    ResetGConfig();
  }

  // The configuration of the program folder (also what a child process reads).
  void WriteConfig(const TClientSetup& aSetup) {
    TPinePosGenOptions gen;
    gen.Folder = FDir + "pinepos";
    gen.OpenShift = aSetup.OpenShift;
    gen.Replace = true;
    std::string err;
    ASSERT_TRUE(TPinePosGenerator::Generate(gen, err)) << err;
    std::ofstream(FDir + "NVWMConfig.ini")
        << "[Main]\nIsDebug=1\n"
        << "[Option]\nSoftVer=" << kSoftVer << "\nUpdateUrl=" << FSim->BaseUrl() << "/down/nvwm_service/\n"
        << aSetup.ExtraOption << "\n"
        << "[NetConfig]\nServiceUrl=" << FSim->BaseUrl() << "/NvService.ashx\nHTTPConnectTimeout=5000\n"
        << "HTTPReadTimeout=20000\n"
        << "[" << kSoftVer << "]\nDBEngine=sqlite\nDBFile=data/o2o.db\nDBSoftPath=" << gen.Folder << "/\n"
        << "[Params]\nBI001_1=" << aSetup.Menu << "\n"
        << aSetup.ExtraParams << "\n";
    // The saved account of headless mode; the password only in its encrypted form.
    TnvLib::IniOptWrite("WMID", kWmId);
    TnvLib::IniOptWrite("WMKEY", TnvLib::AESEncrypt(kPassword, WmKeyCipherKey()));
  }

  // Creates the core in this process, logs in and starts it as headless mode does; the workers
  // are stopped before they could run a pass.
  void StartClient(const TClientSetup& aSetup = {}) {
    WriteConfig(aSetup);
    if (HasFatalFailure()) return;
    ResetGConfig();
    InitLogging("NVWM");
    ASSERT_NE(GLogger(), nullptr);
    GLogger()->SetLogShower(&FLog);
    FBridge = std::make_unique<TQueueUiBridge>();
    GMainFormHandle = 1;
    FCore = std::make_unique<TCoreObjects>(FBridge.get());
    GO2O->StopWorkers();
    int code = 0;
    ASSERT_TRUE(HeadlessLogin(code)) << "exit code " << code;
    HeadlessStart();
    GO2O->StopWorkers();  // joins the totals computation of the start
    FBridge->ProcessMessages();
    FBridge->ClearHandled();
    ASSERT_EQ(GSyn->BranchNo(), "0001");
    ASSERT_EQ(GSyn->SoftId(), "1");
  }

  void StopClient() {
    FCore.reset();
    GMainFormHandle = 0;
    FBridge.reset();
    if (GLogger()) GLogger()->SetLogShower(nullptr);
    DoneLogging();
  }

  // --- the sim ---
  sim::TSimState& SimState() { return FSim->State(); }
  // A new order of the demo shop on platform aPlat; returns its id.
  std::string NewOrder(int aPlat = 1, int aStatus = 2, json aExtra = json::object()) {
    aExtra["ePoiId"] = kEPoiId;
    aExtra["takeaway_type"] = std::to_string(aPlat);
    aExtra["status"] = aStatus;
    json out;
    std::lock_guard<std::mutex> lock(SimState().Mutex);
    auto r = SimState().CreateOrder(aExtra, out);
    EXPECT_TRUE(r.ok) << r.msg;
    return out.value("orderId", "");
  }
  json SimOrder(const std::string& aId) {
    std::lock_guard<std::mutex> lock(SimState().Mutex);
    sim::TSimOrder* o = SimState().FindOrder(aId);
    return o ? o->data : json();
  }
  int64_t SimChange(const std::string& aId) {
    std::lock_guard<std::mutex> lock(SimState().Mutex);
    sim::TSimOrder* o = SimState().FindOrder(aId);
    return o ? o->change : -1;
  }
  void Event(const std::string& aId, const std::string& aEvent, json aArgs = json::object()) {
    std::lock_guard<std::mutex> lock(SimState().Mutex);
    auto r = SimState().ApplyEvent(aId, aEvent, aArgs);
    ASSERT_TRUE(r.ok) << aEvent << ": " << r.msg;
  }
  json Actions(const std::string& aAction, const std::string& aOrderId = "") {
    std::lock_guard<std::mutex> lock(SimState().Mutex);
    return SimState().Actions(aAction, aOrderId);
  }
  int ActionCount(const std::string& aAction, const std::string& aOrderId = "") {
    return static_cast<int>(Actions(aAction, aOrderId).size());
  }
  void ClearActions() {
    std::lock_guard<std::mutex> lock(SimState().Mutex);
    SimState().ClearActions();
  }
  void SetFaults(const json& aFaults) {
    std::lock_guard<std::mutex> lock(SimState().Mutex);
    std::string err;
    ASSERT_TRUE(FSim->Context().Faults.Set(aFaults, err)) << err;
  }

  // --- the client ---
  bool Pull(std::string* aErr = nullptr) {
    std::string err;
    const bool ok = GO2OLib->Intf_GetOrderList(0, err);
    if (aErr) *aErr = err;
    return ok;
  }
  void PullOk() {
    std::string err;
    ASSERT_TRUE(Pull(&err)) << err;
  }
  void PullRefundsOk() {
    std::string err;
    ASSERT_TRUE(GO2OLib->Intf_GetRefunOrderList(0, err)) << err;
  }
  // A parameter's INI override ([Params] key), read again by every GetParam.
  void SetParam(const std::string& aKey, const std::string& aValue) { TnvLib::IniWrite("Params", aKey, "", aValue); }
  TNVO2ODM& DM() { return *GO2OLib->DM(); }
  int64_t OrderCursor() { return DM().GetTransOrderMaxChange1(kWmId, 0, "1", "0001"); }
  int64_t RefundCursor() { return DM().GetTransRefundOrderMaxChange1(kWmId, 0, "1", "0001"); }

  // Statements on the store and on the pine POS upload file.
  std::string Value(const std::string& aSql, TConnection* aConn = nullptr) {
    return DM().SqlValue(aSql, TField(std::string("<none>")), "", aConn).AsString();
  }
  int Count(const std::string& aSqlFrom, TConnection* aConn = nullptr) {
    return StrToIntDef(Value("select count(*) " + aSqlFrom, aConn), -1);
  }
  void Exec(const std::string& aSql) {
    std::string err;
    ASSERT_TRUE(DM().SqlExec(err, aSql)) << err << "\n" << aSql;
  }
  // A statement in SQLite's own syntax (triggers), past the T-SQL dialect of the store.
  void Native(const std::string& aSql) {
    auto* sqlite = dynamic_cast<TSqliteConnection*>(DM().FDConnection());
    ASSERT_NE(sqlite, nullptr);
    std::string err;
    ASSERT_TRUE(sqlite->ExecNative(aSql, err)) << err << "\n" << aSql;
  }
  std::string OrderField(const std::string& aId, const std::string& aField) {
    return Value("select " + aField + " from o2o_t_order where orderId='" + aId + "'");
  }
  TConnection* Up() { return DM().FUpSqliteConn(); }
  // The 3025 broadcasts handled since the last call (wParam = number of orders).
  std::vector<TUiMessage> Broadcasts() {
    FBridge->ProcessMessages();
    std::vector<TUiMessage> out;
    for (const auto& m : FBridge->Handled())
      if (m.Msg == WM_MSG_SYNC_BROADCAST && m.WParam > 0) out.push_back(m);
    FBridge->ClearHandled();
    return out;
  }

  std::unique_ptr<TProgramDir> FProgram;
  std::string FDir;  // FProgram's path, with a trailing "/"
  std::unique_ptr<sim::TSimServer> FSim;
  std::unique_ptr<TQueueUiBridge> FBridge;
  std::unique_ptr<TCoreObjects> FCore;
  TLogCapture FLog;
};

}  // namespace nv::test
