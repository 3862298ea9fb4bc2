// Order intake end to end: an in-process o2o-sim preloaded with new orders, the real program
// "NVWMClient --headless" (a child process, automatic accept on) pulling, saving, accepting and
// storing them; measured until every order is in its SQLite store with status 4. Side by side in
// the same run: the same rows (orders and lines, the same columns) inserted into an empty SQLite
// file with plain sqlite3 in one transaction, the floor any store can reach.
//
//   bench_intake [--orders N] [--lines K] [--keep] [--debug-log] [--memory-only] [--wrap "CMD ARGS"]
//
// Figures, one per line: intake_orders_per_second, raw_sqlite_orders_per_second,
// intake_vs_raw_ratio, workflow_floor_orders_per_second and intake_vs_workflow_floor_ratio (the floor
// of the prescribed work per order: one accept request, one store transaction, one POS-file
// transaction), client_peak_rss_kib (POS files in memory), and the same for the POS files on disk
// (prefix "pinepos_"). Then a steady phase (one order a second): the wait from the pull answer that
// brings an order to its accept, median and worst, and the idle client's CPU.
#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "cloud/nv_net.h"
#include "core/nvo2o_lib.h"
#include "foundation/nv_lib.h"
#include "platform/app_dir.h"
#include "pos/pinepos_generator.h"
#include "sim/sim_server.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nv::sim::json;

constexpr const char* kWmId = "100000";
constexpr const char* kPassword = "123456";
constexpr const char* kEPoiId = "100000_0001";

struct TOptions {
  int Orders = 2000;
  int Lines = 3;
  bool Keep = false;
  bool DebugLog = false;          // the client's detailed log (slower), for looking into a run
  std::vector<std::string> Wrap;  // a profiler command the client runs under, e.g. valgrind
  bool OnlyMemory = false;        // the first case only (POS files in memory)
  int SteadySeconds = 60;         // the steady phase: one new order a second for this long
  int IdleSeconds = 30;           // then no orders for this long (CPU of the idle client)
};

struct TIntake {
  bool Ok = false;
  std::string Erro;
  std::string Dir;
  std::string PosDir;         // the pine POS files
  double StartSeconds = 0;    // client start to its first pull
  double IntakeSeconds = 0;   // first pull to the last order stored with status 4
  double TicketsSeconds = 0;  // first pull to the last kitchen ticket received by the print service
  long PeakRssKib = 0;
  double CpuSeconds = 0;  // the client's user and system time up to the last kitchen ticket
  int Tickets = 0;        // kitchen tickets received, one sheet counted once
  int Confirms = 0;
  int Lines = 0;
  int Posted = 0;  // sales sheets in the POS upload file
};

fs::path BinDir() {
  return fs::read_symlink("/proc/self/exe").parent_path();
}

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// User plus system time of a running process, from /proc/PID/stat.
double CpuSecondsOf(int aPid) {
  std::ifstream in("/proc/" + std::to_string(aPid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

long StatusKib(int aPid, const std::string& aKey) {
  std::ifstream in("/proc/" + std::to_string(aPid) + "/status");
  for (std::string l; std::getline(in, l);)
    if (l.rfind(aKey + ":", 0) == 0) return std::atol(l.c_str() + aKey.size() + 1);
  return -1;
}

// A single value of a read-only query; -1 when it cannot be read (yet).
int64_t QueryInt(sqlite3* aDb, const char* aSql) {
  sqlite3_stmt* st = nullptr;
  int64_t v = -1;
  if (sqlite3_prepare_v2(aDb, aSql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    v = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  return v;
}

// The program folder: upgrade packages, configuration, pine POS files, the saved account.
bool MakeProgramFolder(const std::string& aDir, const std::string& aPosDir, const std::string& aSoftVer,
                       const std::string& aSimUrl, bool aDebugLog, std::string& aErro, bool aPullEveryPass = true) {
  std::error_code ec;
  fs::create_directories(aDir + "run", ec);
  fs::copy(BinDir() / "data", fs::path(aDir) / "data", fs::copy_options::recursive, ec);
  if (ec) {
    aErro = "cannot copy the upgrade packages: " + ec.message();
    return false;
  }
  nv::TPinePosGenOptions gen;
  gen.Folder = aPosDir;
  gen.Replace = true;
  if (!nv::TPinePosGenerator::Generate(gen, aErro)) return false;
  std::ofstream(aDir + "NVWMConfig.ini") << "[Main]\nIsDebug=" << (aDebugLog ? 1 : 0) << "\n"
                                         << "[Option]\nSoftVer=" << aSoftVer << "\nUpdateUrl=" << aSimUrl
                                         << "/down/nvwm_service/\n"
                                         << (aPullEveryPass ? "order_pull_time=1\n" : "")
                                         << "[NetConfig]\nServiceUrl=" << aSimUrl << "/NvService.ashx\n"
                                         << "[" << aSoftVer << "]\nDBEngine=sqlite\nDBFile=data/o2o.db\n"
                                         << "DBSoftPath=" << gen.Folder << "/\nDBPineposPrintSvrUrl=" << aSimUrl
                                         << "/\n"
                                         << "[Params]\nBI001_1=0\n";
  nv::platform::SetAppDirOverride(aDir);
  nv::TnvLib::IniOptWrite("WMID", kWmId);
  nv::TnvLib::IniOptWrite("WMKEY", nv::TnvLib::AESEncrypt(kPassword, nv::WmKeyCipherKey()));
  nv::platform::SetAppDirOverride("");
  return true;
}

int SpawnClient(const std::string& aDir, const std::vector<std::string>& aWrap) {
  std::vector<std::string> args = aWrap;
  args.push_back((BinDir() / "NVWMClient").string());
  args.push_back("--headless");
  return nv::bench::SpawnInAppDir(args, aDir, aDir + "client.out");
}

// Exit code of the child, or -1 when it did not end within the limit (it is killed then).
int EndClient(int aPid) {
  ::kill(aPid, SIGTERM);
  const auto until = Clock::now() + std::chrono::seconds(30);
  int status = 0;
  while (Clock::now() < until) {
    if (::waitpid(aPid, &status, WNOHANG) == aPid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(aPid, SIGKILL);
  ::waitpid(aPid, &status, 0);
  return -1;
}

TIntake RunIntake(const TOptions& aOpt, const std::string& aSoftVer, bool aPosInMemory) {
  TIntake r;
  std::string tmpl = (fs::temp_directory_path() / "nv_bench_intake_XXXXXX").string();
  std::string posTmpl = "/dev/shm/nv_bench_pos_XXXXXX";
  if (!mkdtemp(tmpl.data()) || (aPosInMemory && !mkdtemp(posTmpl.data()))) {
    r.Erro = "cannot create a temporary folder";
    return r;
  }
  r.Dir = tmpl + "/";
  r.PosDir = aPosInMemory ? posTmpl : r.Dir + "pinepos";

  nv::sim::TSimOptions so;
  so.Port = 0;
  nv::sim::TSimServer sim(so);
  if (!sim.Start(r.Erro)) return r;
  {
    std::lock_guard<std::mutex> lock(sim.State().Mutex);
    auto& st = sim.State();
    nv::sim::TSimServer::AddDemoData(st);
    nv::sim::TSimAccount a = *st.FindAccount(kWmId);
    a.verid = 1;  // a cloud product account of the pine POS enterprise 1
    a.softid = "1";
    st.PutAccount(a);
    for (int i = 0; i < aOpt.Orders; ++i) {
      json spec{
          {"ePoiId", kEPoiId}, {"takeaway_type", i % 2 == 0 ? "1" : "2"}, {"line_count", aOpt.Lines}, {"status", 2}};
      json out;
      auto res = st.CreateOrder(spec, out);
      if (!res.ok) {
        r.Erro = res.msg;
        return r;
      }
    }
    st.ClearActions();
  }
  if (!MakeProgramFolder(r.Dir, r.PosDir, aSoftVer, sim.BaseUrl(), aOpt.DebugLog, r.Erro)) return r;

  const auto start = Clock::now();
  const int pid = SpawnClient(r.Dir, aOpt.Wrap);
  if (pid <= 0) {
    r.Erro = "cannot start NVWMClient";
    return r;
  }
  // The first pull: the first pull request the sim receives.
  Clock::time_point firstPull{};
  const auto limit = start + std::chrono::seconds(600);
  while (Clock::now() < limit) {
    {
      std::lock_guard<std::mutex> lock(sim.State().Mutex);
      if (!sim.State().Actions("getrefundorderbychg", "").empty() ||
          !sim.State().Actions("getorderinfobychg", "").empty()) {
        firstPull = Clock::now();
        break;
      }
    }
    if (::waitpid(pid, nullptr, WNOHANG) == pid) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Every order stored with status 4, read from the store without disturbing the writer. The store
  // is looked at only once the sim has seen a request per order (each look scans the order table
  // and would take CPU from the client).
  Clock::time_point done{};
  sqlite3* db = nullptr;
  const std::string store = r.Dir + "data/o2o.db";
  while (firstPull != Clock::time_point{} && Clock::now() < limit) {
    size_t seen = 0;
    {
      std::lock_guard<std::mutex> lock(sim.State().Mutex);
      seen = sim.State().ActionCount();
    }
    if (seen < static_cast<size_t>(aOpt.Orders)) {
      if (::waitpid(pid, nullptr, WNOHANG) == pid) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    if (!db && fs::exists(store) && sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      sqlite3_close(db);
      db = nullptr;
    }
    if (db) sqlite3_busy_timeout(db, 1000);
    if (db && QueryInt(db, "select count(*) from o2o_t_order where status=4") >= aOpt.Orders) {
      done = Clock::now();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The kitchen tickets go out behind the accepts; the run ends when the last one has arrived.
  Clock::time_point printed{};
  while (done != Clock::time_point{} && Clock::now() < limit) {
    if (sim.Context().PrintService.Count() >= static_cast<size_t>(aOpt.Orders)) {
      printed = Clock::now();
      break;
    }
    if (::waitpid(pid, nullptr, WNOHANG) == pid) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  r.PeakRssKib = StatusKib(pid, "VmHWM");
  r.CpuSeconds = CpuSecondsOf(pid);
  const int code = EndClient(pid);
  if (db) {
    r.Lines = static_cast<int>(QueryInt(db, "select count(*) from o2o_t_order_detail"));
    sqlite3_close(db);
  }
  sqlite3* up = nullptr;
  if (sqlite3_open_v2((r.PosDir + "/PosData/Up.pos").c_str(), &up, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    r.Posted = static_cast<int>(QueryInt(up, "select count(*) from pos_master"));
  sqlite3_close(up);
  {
    std::lock_guard<std::mutex> lock(sim.State().Mutex);
    for (const auto& a : sim.State().Actions("orderconfirm", ""))
      if (a.value("applied", false)) ++r.Confirms;
  }
  std::set<std::string> sheets;
  for (const auto& t : sim.Context().PrintService.Requests()) sheets.insert(t.sheet_no);
  r.Tickets = sim.Context().PrintService.Count() == sheets.size() ? static_cast<int>(sheets.size()) : -1;
  sim.Stop();
  if (firstPull == Clock::time_point{} || done == Clock::time_point{}) {
    r.Erro = "the client did not store every order with status 4 in time (see " + r.Dir + ")";
    return r;
  }
  if (printed == Clock::time_point{}) {
    r.Erro = "the print service did not receive a kitchen ticket per order in time (see " + r.Dir + ")";
    return r;
  }
  if (code != 0) {
    r.Erro = "NVWMClient ended with code " + std::to_string(code) + " (see " + r.Dir + ")";
    return r;
  }
  r.StartSeconds = Seconds(start, firstPull);
  r.IntakeSeconds = Seconds(firstPull, done);
  r.TicketsSeconds = Seconds(firstPull, printed);
  r.Ok = true;
  return r;
}

// --- the floor: the same rows with plain sqlite3 ---

struct TRows {
  std::string Schema;
  int Columns = 0;
  std::vector<sqlite3_value*> Values;  // row after row
};

bool ReadRows(sqlite3* aDb, const std::string& aTable, TRows& aRows, std::string& aErro) {
  sqlite3_stmt* st = nullptr;
  const std::string schemaSql = "select sql from sqlite_master where type='table' and name='" + aTable + "'";
  if (sqlite3_prepare_v2(aDb, schemaSql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    aRows.Schema = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  if (aRows.Schema.empty()) {
    aErro = "no table " + aTable;
    return false;
  }
  const std::string sql = "select * from " + aTable;
  if (sqlite3_prepare_v2(aDb, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    aErro = sqlite3_errmsg(aDb);
    return false;
  }
  aRows.Columns = sqlite3_column_count(st);
  while (sqlite3_step(st) == SQLITE_ROW)
    for (int c = 0; c < aRows.Columns; ++c) aRows.Values.push_back(sqlite3_value_dup(sqlite3_column_value(st, c)));
  sqlite3_finalize(st);
  return true;
}

void FreeRows(TRows& aRows) {
  for (auto* v : aRows.Values) sqlite3_value_free(v);
  aRows.Values.clear();
}

bool InsertRows(sqlite3* aDb, const std::string& aTable, const TRows& aRows) {
  std::string sql = "insert into " + aTable + " values(";
  for (int c = 0; c < aRows.Columns; ++c) sql += c ? ",?" : "?";
  sql += ")";
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(aDb, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return false;
  bool ok = true;
  for (size_t i = 0; ok && i < aRows.Values.size(); i += aRows.Columns) {
    for (int c = 0; c < aRows.Columns; ++c) sqlite3_bind_value(st, c + 1, aRows.Values[i + c]);
    ok = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  return ok;
}

// Orders per second of the raw insert (median of five rounds on fresh files), 0 on failure.
double RawFloor(const std::string& aStore, const std::string& aDir, int& aOrders, std::string& aErro) {
  sqlite3* src = nullptr;
  if (sqlite3_open_v2(aStore.c_str(), &src, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    aErro = "cannot open the store";
    sqlite3_close(src);
    return 0;
  }
  TRows orders, lines;
  const bool read = ReadRows(src, "o2o_t_order", orders, aErro) && ReadRows(src, "o2o_t_order_detail", lines, aErro);
  sqlite3_close(src);
  aOrders = orders.Columns ? static_cast<int>(orders.Values.size() / orders.Columns) : 0;
  std::vector<double> rates;
  for (int round = 0; read && round < 5; ++round) {
    const std::string file = aDir + "raw" + std::to_string(round) + ".db";
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) break;
    // The store's own journal mode; the tables as the store created them.
    sqlite3_exec(db, "pragma journal_mode=WAL", nullptr, nullptr, nullptr);
    bool ok = sqlite3_exec(db, orders.Schema.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, lines.Schema.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    const auto t0 = Clock::now();
    ok = ok && sqlite3_exec(db, "begin", nullptr, nullptr, nullptr) == SQLITE_OK &&
         InsertRows(db, "o2o_t_order", orders) && InsertRows(db, "o2o_t_order_detail", lines) &&
         sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) == SQLITE_OK;
    const auto t1 = Clock::now();
    if (!ok) aErro = sqlite3_errmsg(db);
    sqlite3_close(db);
    if (!ok) break;
    rates.push_back(aOrders / Seconds(t0, t1));
  }
  FreeRows(orders);
  FreeRows(lines);
  if (rates.size() < 5) return 0;
  std::sort(rates.begin(), rates.end());
  return rates[2];
}

// --- the floor of the prescribed work: per order one accept request, one store transaction and
// --- one POS-file transaction, with plain libcurl and sqlite3 ---

size_t CurlSink(char* aData, size_t aSize, size_t aCount, void* aOut) {
  static_cast<std::string*>(aOut)->append(aData, aSize * aCount);
  return aSize * aCount;
}

// The rows of a table grouped by the value of one column (order id or sheet number), in table order.
struct TGroupedRows {
  std::string Schema;
  int Columns = 0;
  std::map<std::string, std::vector<std::vector<sqlite3_value*>>> Groups;
  ~TGroupedRows() {
    for (auto& [k, rows] : Groups)
      for (auto& row : rows)
        for (auto* v : row) sqlite3_value_free(v);
  }
};

bool ReadGrouped(sqlite3* aDb, const std::string& aTable, const std::string& aKey, TGroupedRows& aOut,
                 std::string& aErro) {
  sqlite3_stmt* st = nullptr;
  const std::string schemaSql = "select sql from sqlite_master where type='table' and name='" + aTable + "'";
  if (sqlite3_prepare_v2(aDb, schemaSql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    aOut.Schema = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  if (aOut.Schema.empty()) {
    aErro = "no table " + aTable;
    return false;
  }
  const std::string sql = "select * from " + aTable;
  if (sqlite3_prepare_v2(aDb, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    aErro = sqlite3_errmsg(aDb);
    return false;
  }
  aOut.Columns = sqlite3_column_count(st);
  int key = -1;
  for (int c = 0; c < aOut.Columns; ++c)
    if (aKey == sqlite3_column_name(st, c)) key = c;
  while (key >= 0 && sqlite3_step(st) == SQLITE_ROW) {
    std::vector<sqlite3_value*> row;
    for (int c = 0; c < aOut.Columns; ++c) row.push_back(sqlite3_value_dup(sqlite3_column_value(st, c)));
    const unsigned char* k = sqlite3_column_text(st, key);
    aOut.Groups[k ? reinterpret_cast<const char*>(k) : ""].push_back(std::move(row));
  }
  sqlite3_finalize(st);
  if (key < 0) aErro = "no column " + aKey + " in " + aTable;
  return key >= 0;
}

bool InsertGroup(sqlite3_stmt* aInsert, const std::vector<std::vector<sqlite3_value*>>& aRows) {
  for (const auto& row : aRows) {
    for (size_t c = 0; c < row.size(); ++c) sqlite3_bind_value(aInsert, static_cast<int>(c) + 1, row[c]);
    const bool ok = sqlite3_step(aInsert) == SQLITE_DONE;
    sqlite3_reset(aInsert);
    if (!ok) return false;
  }
  return true;
}

sqlite3_stmt* PrepareInsert(sqlite3* aDb, const std::string& aTable, int aColumns) {
  std::string sql = "insert into " + aTable + " values(";
  for (int c = 0; c < aColumns; ++c) sql += c ? ",?" : "?";
  sql += ")";
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(aDb, sql.c_str(), -1, &st, nullptr);
  return st;
}

struct TFloor {
  bool Ok = false;
  std::string Erro;
  double Seconds = 0;  // all orders, sequentially
  int Orders = 0;
};

// What a workflow that waits for the service per order cannot beat: for each order of the run, one
// accept request to the same kind of o2o-sim (a kept connection), one transaction on a store file
// (WAL, synchronous NORMAL, as the client's) with the order's rows, and one transaction on a POS
// file (the POS's rollback journal) with its sheet's rows and counter update.
TFloor WorkflowFloor(const TIntake& aRun, const std::string& aDir, bool aPosInMemory) {
  TFloor f;
  sqlite3* src = nullptr;
  TGroupedRows orders, lines, masters, details, pays;
  std::string err;
  bool read = sqlite3_open_v2((aRun.Dir + "data/o2o.db").c_str(), &src, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
              ReadGrouped(src, "o2o_t_order", "orderId", orders, err) &&
              ReadGrouped(src, "o2o_t_order_detail", "orderId", lines, err);
  sqlite3_close(src);
  src = nullptr;
  read = read &&
         sqlite3_open_v2((aRun.PosDir + "/PosData/Up.pos").c_str(), &src, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
         ReadGrouped(src, "pos_master", "sheet_no", masters, err) &&
         ReadGrouped(src, "pos_detail", "sheet_no", details, err) && ReadGrouped(src, "pos_pay", "sheet_no", pays, err);
  sqlite3_close(src);
  if (!read) {
    f.Erro = "cannot read the run's rows: " + err;
    return f;
  }

  nv::sim::TSimOptions so;
  so.Port = 0;
  nv::sim::TSimServer sim(so);
  if (!sim.Start(f.Erro)) return f;
  std::vector<std::pair<std::string, std::string>> confirms;  // order id, platform
  {
    std::lock_guard<std::mutex> lock(sim.State().Mutex);
    nv::sim::TSimServer::AddDemoData(sim.State());
    for (size_t i = 0; i < orders.Groups.size(); ++i) {
      const std::string plat = i % 2 == 0 ? "1" : "2";
      json out;
      sim.State().CreateOrder({{"ePoiId", kEPoiId}, {"takeaway_type", plat}, {"line_count", 1}, {"status", 2}}, out);
      confirms.emplace_back(out.value("orderId", ""), plat);
    }
  }

  const std::string posFolder = aPosInMemory ? "/dev/shm/" : aDir;
  const std::string storeFile = aDir + "floor_store.db", posFile = posFolder + "nv_bench_floor_up.pos";
  std::remove(posFile.c_str());
  sqlite3 *store = nullptr, *pos = nullptr;
  bool ok = sqlite3_open(storeFile.c_str(), &store) == SQLITE_OK && sqlite3_open(posFile.c_str(), &pos) == SQLITE_OK;
  ok = ok && sqlite3_exec(store, "pragma journal_mode=WAL; pragma synchronous=NORMAL", nullptr, nullptr, nullptr) ==
                 SQLITE_OK;
  for (const auto* t : {&orders, &lines})
    ok = ok && sqlite3_exec(store, t->Schema.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  for (const auto* t : {&masters, &details, &pays})
    ok = ok && sqlite3_exec(pos, t->Schema.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  ok = ok && sqlite3_exec(pos,
                          "create table pos_t_sheetno(softid integer,branch_no varchar(6),jh_no varchar(4),"
                          "oper_date varchar(8),flow_id integer); insert into pos_t_sheetno values(1,'0001','WM',"
                          "'20260101',0)",
                          nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* insOrder = ok ? PrepareInsert(store, "o2o_t_order", orders.Columns) : nullptr;
  sqlite3_stmt* insLine = ok ? PrepareInsert(store, "o2o_t_order_detail", lines.Columns) : nullptr;
  sqlite3_stmt* insMaster = ok ? PrepareInsert(pos, "pos_master", masters.Columns) : nullptr;
  sqlite3_stmt* insDetail = ok ? PrepareInsert(pos, "pos_detail", details.Columns) : nullptr;
  sqlite3_stmt* insPay = ok ? PrepareInsert(pos, "pos_pay", pays.Columns) : nullptr;
  sqlite3_stmt* counter = nullptr;
  if (ok) sqlite3_prepare_v2(pos, "update pos_t_sheetno set flow_id=flow_id+1 where jh_no='WM'", -1, &counter, nullptr);
  ok = ok && insOrder && insLine && insMaster && insDetail && insPay && counter;

  CURL* curl = curl_easy_init();
  std::string answer;
  const std::string url = sim.BaseUrl() + "/NvService.ashx";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CurlSink);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);

  auto orderIt = orders.Groups.begin();
  auto sheetIt = masters.Groups.begin();
  int accepted = 0;
  std::string refused;  // the first answer that did not accept, for the message
  const auto t0 = Clock::now();
  for (size_t i = 0; ok && i < confirms.size(); ++i, ++orderIt) {
    const std::string body =
        "json=" +
        nv::TnvLib::ToBase64(
            json{{"takeawayType", confirms[i].second}, {"ePoiId", kEPoiId}, {"orderId", confirms[i].first}}.dump()) +
        "\r\naction=orderconfirm\r\nmd5=\r\nkey=";
    // Sent as the client sends it: the line list as an url-encoded form.
    const std::string form = nv::TNvNet::EncodeFormParams(body);
    answer.clear();
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form.c_str());
    ok = curl_easy_perform(curl) == CURLE_OK;
    if (ok && answer.find("\"bResult\":true") != std::string::npos)
      ++accepted;
    else if (refused.empty())
      refused = answer.substr(0, 300);

    const auto& lineRows = lines.Groups[orderIt->first];
    ok = ok && sqlite3_exec(store, "begin", nullptr, nullptr, nullptr) == SQLITE_OK &&
         InsertGroup(insOrder, orderIt->second) && InsertGroup(insLine, lineRows) &&
         sqlite3_exec(store, "commit", nullptr, nullptr, nullptr) == SQLITE_OK;

    if (sheetIt != masters.Groups.end()) {
      ok = ok && sqlite3_exec(pos, "begin", nullptr, nullptr, nullptr) == SQLITE_OK &&
           sqlite3_step(counter) == SQLITE_DONE && sqlite3_reset(counter) == SQLITE_OK &&
           InsertGroup(insMaster, sheetIt->second) && InsertGroup(insDetail, details.Groups[sheetIt->first]) &&
           InsertGroup(insPay, pays.Groups[sheetIt->first]) &&
           sqlite3_exec(pos, "commit", nullptr, nullptr, nullptr) == SQLITE_OK;
      ++sheetIt;
    }
  }
  const auto t1 = Clock::now();
  if (!ok) f.Erro = std::string("the floor's work failed: ") + sqlite3_errmsg(store) + " / " + sqlite3_errmsg(pos);
  curl_easy_cleanup(curl);
  for (auto* st : {insOrder, insLine, insMaster, insDetail, insPay, counter}) sqlite3_finalize(st);
  sqlite3_close(store);
  sqlite3_close(pos);
  std::remove(posFile.c_str());
  sim.Stop();
  if (ok && accepted != static_cast<int>(confirms.size())) {
    f.Erro = "the sim accepted " + std::to_string(accepted) + " of " + std::to_string(confirms.size()) +
             "; first refusal: " + refused;
    ok = false;
  }
  f.Ok = ok;
  f.Orders = static_cast<int>(confirms.size());
  f.Seconds = Seconds(t0, t1);
  return f;
}

// --- steady load: one new order a second; how long each waits between the pull answer that
// --- brings it and its accept; then the client's CPU while nothing arrives ---

struct TSteady {
  bool Ok = false;
  std::string Erro;
  double MedianMs = 0, WorstMs = 0;
  int Orders = 0;
  double IdleCpuPercent = 0;
};

TSteady SteadyRun(const TOptions& aOpt) {
  TSteady r;
  std::string tmpl = (fs::temp_directory_path() / "nv_bench_steady_XXXXXX").string();
  if (!mkdtemp(tmpl.data())) {
    r.Erro = "cannot create a temporary folder";
    return r;
  }
  const std::string dir = tmpl + "/";
  nv::sim::TSimOptions so;
  so.Port = 0;
  nv::sim::TSimServer sim(so);
  if (!sim.Start(r.Erro)) return r;
  {
    std::lock_guard<std::mutex> lock(sim.State().Mutex);
    nv::sim::TSimServer::AddDemoData(sim.State());
    nv::sim::TSimAccount a = *sim.State().FindAccount(kWmId);
    a.verid = 1;
    a.softid = "1";
    sim.State().PutAccount(a);
  }
  // The product's own pull interval (order_pull_time 10 passes by default): the figure is what a
  // shop gets, not what a bench setting gets.
  if (!MakeProgramFolder(dir, dir + "pinepos", "db_pinepos_nvwaimai", sim.BaseUrl(), false, r.Erro, false)) return r;
  const int pid = SpawnClient(dir, {});
  if (pid <= 0) {
    r.Erro = "cannot start NVWMClient";
    return r;
  }
  // Logged in and pulling: the first pull request.
  const auto limit = Clock::now() + std::chrono::seconds(120);
  while (Clock::now() < limit) {
    {
      std::lock_guard<std::mutex> lock(sim.State().Mutex);
      if (!sim.State().Actions("getorderinfobychg", "").empty()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::vector<std::string> ids;
  for (int i = 0; i < aOpt.SteadySeconds; ++i) {
    {
      std::lock_guard<std::mutex> lock(sim.State().Mutex);
      json out;
      sim.State().CreateOrder(
          {{"ePoiId", kEPoiId}, {"takeaway_type", i % 2 == 0 ? "1" : "2"}, {"line_count", aOpt.Lines}, {"status", 2}},
          out);
      ids.push_back(out.value("orderId", ""));
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  // Every order accepted (the last ones may wait for the next pull).
  std::vector<double> waits;
  const auto until = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < until) {
    waits.clear();
    std::lock_guard<std::mutex> lock(sim.State().Mutex);
    for (const auto& id : ids) {
      const json confirms = sim.State().Actions("orderconfirm", id);
      nv::sim::TSimOrder* o = sim.State().FindOrder(id);
      if (confirms.empty() || !o || o->firstServedMs == 0) break;
      waits.push_back(static_cast<double>(confirms[0].value("mono_ms", int64_t{0}) - o->firstServedMs));
    }
    if (waits.size() == ids.size()) break;
  }
  const double cpu0 = CpuSecondsOf(pid);
  const auto idle0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(aOpt.IdleSeconds));
  const double cpu1 = CpuSecondsOf(pid);
  const double idleSeconds = Seconds(idle0, Clock::now());
  const int code = EndClient(pid);
  sim.Stop();
  if (waits.size() != ids.size()) {
    r.Erro = "not every order was accepted in time (see " + dir + ")";
    return r;
  }
  if (code != 0) {
    r.Erro = "NVWMClient ended with code " + std::to_string(code);
    return r;
  }
  std::sort(waits.begin(), waits.end());
  r.Orders = static_cast<int>(waits.size());
  r.MedianMs = waits.empty() ? 0 : waits[waits.size() / 2];
  r.WorstMs = waits.empty() ? 0 : waits.back();
  r.IdleCpuPercent = 100.0 * (cpu1 - cpu0) / idleSeconds;
  std::error_code ec;
  fs::remove_all(dir, ec);
  r.Ok = true;
  return r;
}

void Print(const std::string& aName, double aValue, int aDecimals = 0) {
  std::printf("%s: %.*f\n", aName.c_str(), aDecimals, aValue);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  TOptions opt;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--orders" && i + 1 < argc) {
      opt.Orders = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--lines" && i + 1 < argc) {
      opt.Lines = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--debug-log") {
      opt.DebugLog = true;
    } else if (a == "--keep") {
      opt.Keep = true;
    } else if (a == "--memory-only") {
      opt.OnlyMemory = true;
    } else if (a == "--steady-seconds" && i + 1 < argc) {
      opt.SteadySeconds = std::max(0, std::atoi(argv[++i]));
    } else if (a == "--idle-seconds" && i + 1 < argc) {
      opt.IdleSeconds = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--wrap" && i + 1 < argc) {
      std::istringstream words(argv[++i]);
      for (std::string w; words >> w;) opt.Wrap.push_back(w);
    } else {
      std::cerr << "usage: bench_intake [--orders N] [--lines K] [--keep] [--debug-log] [--memory-only]"
                   " [--steady-seconds S] [--idle-seconds S] [--wrap \"PROFILER ARGS\"]"
                << std::endl;
      return 2;
    }
  }
  ::signal(SIGPIPE, SIG_IGN);
  Print("orders", opt.Orders);
  Print("lines_per_order", opt.Lines);

  struct TCase {
    const char* SoftVer;
    const char* Prefix;
    bool PosInMemory;
  };
  // The headless program runs only products of the product table, and on the embedded SQLite store
  // only the pine POS products: every accept is also posted into the POS files. The POS files are
  // the POS's own (rollback journal, every posting waits for the disk); with them in memory the
  // figure shows the intake without the POS's disk waits, as for a product that posts nothing.
  std::vector<TCase> cases{{"db_pinepos_nvwaimai", "", true}, {"db_pinepos_nvwaimai", "pinepos_", false}};
  if (opt.OnlyMemory) cases.resize(1);
  int failures = 0;
  for (const auto& c : cases) {
    TIntake r = RunIntake(opt, c.SoftVer, c.PosInMemory);
    const std::string p = c.Prefix;
    std::printf("%ssoftver: %s\n", p.c_str(), c.SoftVer);
    if (!r.Ok) {
      std::printf("%serror: %s\n", p.c_str(), r.Erro.c_str());
      ++failures;
      continue;
    }
    const double intake = opt.Orders / r.IntakeSeconds;
    int rawOrders = 0;
    std::string err;
    const double raw = RawFloor(r.Dir + "data/o2o.db", r.Dir, rawOrders, err);
    Print(p + "client_start_seconds", r.StartSeconds, 2);
    Print(p + "intake_seconds", r.IntakeSeconds, 2);
    Print(p + "intake_orders_per_second", intake);
    Print(p + "intake_orders_per_second_from_start", opt.Orders / (r.StartSeconds + r.IntakeSeconds));
    Print(p + "kitchen_tickets_seconds", r.TicketsSeconds, 2);
    if (raw > 0) {
      Print(p + "raw_sqlite_orders_per_second", raw);
      Print(p + "intake_vs_raw_ratio", intake / raw, 4);
    } else {
      std::printf("%sraw_error: %s\n", p.c_str(), err.c_str());
      ++failures;
    }
    const TFloor floor = WorkflowFloor(r, r.Dir, c.PosInMemory);
    if (floor.Ok) {
      Print(p + "workflow_floor_orders_per_second", floor.Orders / floor.Seconds);
      Print(p + "intake_vs_workflow_floor_ratio", r.IntakeSeconds / (floor.Seconds * opt.Orders / floor.Orders), 2);
    } else {
      std::printf("%sworkflow_floor_error: %s\n", p.c_str(), floor.Erro.c_str());
      ++failures;
    }
    Print(p + "client_peak_rss_kib", static_cast<double>(r.PeakRssKib));
    Print(p + "client_cpu_ms_per_order", 1000.0 * r.CpuSeconds / opt.Orders, 2);
    // What the run did, so a figure never stands for a run that did something else.
    const bool checked = r.Confirms == opt.Orders && r.Lines == opt.Orders * opt.Lines && rawOrders == opt.Orders &&
                         r.Posted == opt.Orders && r.Tickets == opt.Orders;
    std::printf("%sintake_check: %s (accepts %d, lines %d, stored orders %d, POS sheets %d, kitchen tickets %d)\n",
                p.c_str(), checked ? "ok" : "FAILED", r.Confirms, r.Lines, rawOrders, r.Posted, r.Tickets);
    if (!checked) ++failures;
    std::error_code ec;
    if (c.PosInMemory) fs::remove_all(r.PosDir, ec);
    if (!opt.Keep && checked) fs::remove_all(r.Dir, ec);
  }
  if (opt.SteadySeconds > 0) {
    const TSteady st = SteadyRun(opt);
    if (st.Ok) {
      Print("steady_orders", st.Orders);
      Print("steady_pull_to_accept_median_ms", st.MedianMs);
      Print("steady_pull_to_accept_worst_ms", st.WorstMs);
      Print("idle_client_cpu_percent", st.IdleCpuPercent, 2);
    } else {
      std::printf("steady_error: %s\n", st.Erro.c_str());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
