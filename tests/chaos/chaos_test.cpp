// The headless client under faults and kills. An in-process o2o-sim spoils a large share of its
// service answers in every way it knows (HTTP errors, slow answers, answers cut mid-body, HTML
// instead of JSON, bResult false, pulls answered from an older cursor) while orders arrive in waves
// and the customer, the rider and the platform change them through the admin API; the shop's
// accepts and completions come from the client itself. The client (the real program, a child
// process) is killed with SIGKILL and started again several times. Then the faults stop and the
// client is given time to catch up: every order of the sim must be in its store exactly once, in
// the sim's final state, with its lines; the cursors must stand at the sim's last change numbers.
//
// The client prints all along, through the ticket queue, to a private cupsd (CTest starts it: the
// fixture nv_chaos_cupsd): the shop copy to a PDF queue, the kitchen ticket in two copies to a raw
// ESC/POS queue. At the end every accepted order has exactly one set of tickets at the printers'
// end (no ticket lost to a kill, none printed twice), and a cancellation or agreed refund at most
// one.
//
// NV_CHAOS_ORDERS=2000 (or more) selects the large setting for a manual run; the default is small
// enough for CI. NV_CHAOS_SEED varies the faults and the moves (default 7).
#include <cups/cups.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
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
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/nvo2o_lib.h"
#include "foundation/nv_lib.h"
#include "platform/app_dir.h"
#include "pos/pinepos_generator.h"
#include "sim/sim_server.h"

extern char** environ;

namespace nv::test {
namespace {

namespace fs = std::filesystem;
using sim::json;
using Clock = std::chrono::steady_clock;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

constexpr const char* kWmId = "100000";
constexpr const char* kPassword = "123456";
constexpr const char* kEPoiId = "100000_0001";
constexpr const char* kSoftVer = "db_pinepos_nvwaimai";
constexpr const char* kStarted = "启动完成.";

int IntOf(const json& aValue, int aDef = 0) {
  if (aValue.is_number()) return static_cast<int>(aValue.get<double>());
  if (aValue.is_string()) {
    try {
      return std::stoi(aValue.get<std::string>());
    } catch (...) {
    }
  }
  return aDef;
}

std::string TextOf(const json& aValue) {
  if (aValue.is_string()) return aValue.get<std::string>();
  if (aValue.is_null()) return "";
  return aValue.dump();
}

// A quantity written the same way on both sides ("2", "2.0" and 2 are one quantity).
std::string QtyText(const std::string& aText) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", std::atof(aText.c_str()));
  return buf;
}

// One order as the sim has it, or as the store has it.
struct TOrderState {
  int Rows = 0;  // store rows for the order id (always 1 on the sim side)
  int Status = -1, RefundType = -1, IsCompleted = -1;
  std::string OrderType;
  std::vector<std::string> Lines;  // "item:qty", sorted
};

struct TRefundState {
  int Rows = 0;
  int RefundType = -1;
};

struct TWorld {
  std::map<std::string, TOrderState> Orders;
  std::map<std::string, TRefundState> Refunds;
  int64_t OrderCursor = -1, RefundCursor = -1;
};

class ChaosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* env = getenv("NV_CHAOS_ORDERS");
    FOrders = std::max(50, env ? std::atoi(env) : 300);
    const char* seed = getenv("NV_CHAOS_SEED");
    FSeed = seed ? static_cast<unsigned>(std::strtoul(seed, nullptr, 10)) : 7;
    // The printers: the private cupsd of the fixture, reached by the client through CUPS_SERVER.
    FCupsDir = NV_CHAOS_CUPS_DIR;
    ASSERT_TRUE(fs::exists(FCupsDir + "/cups.sock"))
        << "the private cupsd is not running: run this test through ctest (fixture nv_chaos_cupsd), or start it "
           "with tests/printing/cupsd_fixture.sh start "
        << FCupsDir << " <nv-print-sink>";
    ::setenv("CUPS_SERVER", (FCupsDir + "/cups.sock").c_str(), 1);
    ::unsetenv("LPDEST");
    ::unsetenv("PRINTER");
    for (const auto& j : CupsJobs()) FCupsJobBase = std::max(FCupsJobBase, j.Id);
    ASSERT_FALSE(HasFailure());
    for (const char* q : {"pdf", "raw"}) FSinkBase[q] = SinkFiles(q).size();

    std::string tmpl = (fs::temp_directory_path() / "nv_chaos_XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    FDir = tmpl + "/";
    ::setenv("NV_SECRET_KEY_FILE", (FDir + "secret.key").c_str(), 1);

    sim::TSimOptions o;
    o.Port = 0;
    FSim = std::make_unique<sim::TSimServer>(o);
    std::string err;
    ASSERT_TRUE(FSim->Start(err)) << err;
    {
      std::lock_guard<std::mutex> lock(FSim->State().Mutex);
      sim::TSimServer::AddDemoData(FSim->State());
      sim::TSimAccount a = *FSim->State().FindAccount(kWmId);
      a.verid = 1;  // a cloud product account of the pine POS enterprise 1
      a.softid = "1";
      ASSERT_TRUE(FSim->State().PutAccount(a).ok);
    }
    FAdmin = std::make_unique<httplib::Client>("127.0.0.1", FSim->Port());
    FAdmin->set_read_timeout(30, 0);
    WriteProgramFolder();
  }

  void TearDown() override {
    if (FPid > 0) {
      ::kill(FPid, SIGKILL);
      ::waitpid(FPid, nullptr, 0);
      FPid = -1;
    }
    FAdmin.reset();
    if (FSim) FSim->Stop();
    std::error_code ec;
    if (!HasFailure()) {
      fs::remove_all(FDir, ec);
    } else {
      std::cout << "program folder kept for inspection: " << FDir << std::endl;
    }
  }

  void WriteProgramFolder() {
    std::error_code ec;
    fs::create_directories(FDir + "run", ec);
    fs::copy(fs::path(NV_TEST_BIN_DIR) / "data", fs::path(FDir) / "data", fs::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << ec.message();
    fs::copy(fs::path(NV_TEST_BIN_DIR) / "WMReport", fs::path(FDir) / "WMReport", fs::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << "the ticket templates: " << ec.message();
    TPinePosGenOptions gen;
    gen.Folder = FDir + "pinepos";
    gen.Replace = true;
    std::string err;
    ASSERT_TRUE(TPinePosGenerator::Generate(gen, err)) << err;
    const std::string url = FSim->BaseUrl();
    std::ofstream(FDir + "NVWMConfig.ini")
        << "[Main]\nIsDebug=1\n"
        << "[Option]\nSoftVer=" << kSoftVer << "\nUpdateUrl=" << url << "/down/nvwm_service/\norder_pull_time=1\n"
        << "[NetConfig]\nServiceUrl=" << url << "/NvService.ashx\nHTTPConnectTimeout=5000\nHTTPReadTimeout=10000\n"
        << "[" << kSoftVer << "]\nDBEngine=sqlite\nDBFile=data/o2o.db\nDBSoftPath=" << gen.Folder
        << "/\nDBPineposPrintSvrUrl=" << url << "/\n"
        << "[Params]\nBI001_1=0\n";
    platform::SetAppDirOverride(FDir);
    TnvLib::IniOptWrite("WMID", kWmId);
    TnvLib::IniOptWrite("WMKEY", TnvLib::AESEncrypt(kPassword, WmKeyCipherKey()));
    platform::SetAppDirOverride("");
  }

  // --- the sim, through its admin API ---
  json Admin(const std::string& aPath, const json& aBody, int* aStatus = nullptr) {
    auto res = FAdmin->Post(aPath, aBody.dump(), "application/json");
    if (aStatus) *aStatus = res ? res->status : -1;
    if (!res) return json();
    json j = json::parse(res->body, nullptr, false);
    return j.is_discarded() ? json() : j;
  }
  std::string NewOrder(int aPlat, int aLines) {
    json r =
        Admin("/sim/orders",
              {{"ePoiId", kEPoiId}, {"takeaway_type", std::to_string(aPlat)}, {"status", 2}, {"line_count", aLines}});
    EXPECT_TRUE(r.value("ok", false)) << r.dump();
    return r.contains("order") ? r["order"].value("orderId", "") : "";
  }
  // A move of the customer, rider or platform; the sim refuses moves that do not fit the order's
  // state (409), which is part of the game.
  bool Event(const std::string& aId, json aBody) {
    int status = 0;
    json r = Admin("/sim/orders/" + aId + "/event", aBody, &status);
    EXPECT_TRUE(status == 200 || status == 409) << status << " " << r.dump();
    return r.value("ok", false);
  }
  void SetFaults(const json& aFaults) {
    json r = Admin("/sim/faults", aFaults);
    ASSERT_TRUE(r.value("ok", false)) << r.dump();
    // The stretches of requests answered while faults were on.
    const int64_t seq = LastSeq();
    if (!aFaults.empty()) {
      FFaultWindows.emplace_back(seq, INT64_MAX);
    } else if (!FFaultWindows.empty() && FFaultWindows.back().second == INT64_MAX) {
      FFaultWindows.back().second = seq;
    }
  }
  void FaultsOff() { SetFaults(json::object()); }
  int64_t LastSeq() {
    std::lock_guard<std::mutex> lock(FSim->State().Mutex);
    json all = FSim->State().Actions("", "");
    return all.empty() ? int64_t{0} : all.back().value("seq", int64_t{0});
  }
  bool UnderFaults(int64_t aSeq) const {
    for (const auto& [from, to] : FFaultWindows)
      if (aSeq > from && aSeq <= to) return true;
    return false;
  }
  json Actions(const std::string& aAction) {
    std::lock_guard<std::mutex> lock(FSim->State().Mutex);
    return FSim->State().Actions(aAction, "");
  }

  // --- the printers ---
  struct TCupsJob {
    int Id = 0;
    std::string Queue, Title;
    int State = 0;  // IPP job state; 9 completed
  };
  // Every job the private cupsd has had since the test began (it keeps the history). Only what
  // cupsd keeps in memory is asked for: an attribute it reads from the job's files (as
  // cupsGetJobs2 asks for) caps the answer at the newest 500 jobs.
  std::vector<TCupsJob> CupsJobs() {
    std::vector<TCupsJob> out;
    static const char* const kAttrs[] = {"job-id", "job-name", "job-state", "job-printer-uri"};
    ipp_t* req = ippNewRequest(IPP_OP_GET_JOBS);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
    ippAddStrings(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4, nullptr, kAttrs);
    ipp_t* resp = cupsDoRequest(CUPS_HTTP_DEFAULT, req, "/");
    if (!resp || cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
      ADD_FAILURE() << "cannot read the jobs of the private cupsd: " << cupsLastErrorString();
      ippDelete(resp);
      return out;
    }
    TCupsJob cur;
    auto flush = [&] {
      if (cur.Id > FCupsJobBase) out.push_back(cur);
      cur = TCupsJob();
    };
    for (ipp_attribute_t* a = ippFirstAttribute(resp); a; a = ippNextAttribute(resp)) {
      const std::string name = ippGetName(a) ? ippGetName(a) : "";
      const char* text = ippGetString(a, 0, nullptr);
      if (name.empty()) flush();
      if (name == "job-id") cur.Id = ippGetInteger(a, 0);
      if (name == "job-state") cur.State = ippGetInteger(a, 0);
      if (name == "job-name" && text) cur.Title = text;
      if (name == "job-printer-uri" && text) cur.Queue = std::string(text).substr(std::string(text).rfind('/') + 1);
    }
    flush();
    ippDelete(resp);
    // cupsd answers a list with the titles of the jobs it holds in memory only; a finished job's
    // title is on disk and must be asked for by the job.
    for (TCupsJob& j : out) {
      if (!j.Title.empty()) continue;
      auto known = FCupsTitles.find(j.Id);
      if (known == FCupsTitles.end()) known = FCupsTitles.emplace(j.Id, CupsJobTitle(j.Id)).first;
      j.Title = known->second;
    }
    return out;
  }
  std::string CupsJobTitle(int aId) {
    ipp_t* req = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
    ippAddInteger(req, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", aId);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-name");
    ipp_t* resp = cupsDoRequest(CUPS_HTTP_DEFAULT, req, "/");
    std::string title;
    if (!resp || cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
      ADD_FAILURE() << "cannot read the title of job " << aId << ": " << cupsLastErrorString();
    } else if (const char* t = ippGetString(ippFindAttribute(resp, "job-name", IPP_TAG_NAME), 0, nullptr)) {
      title = t;
    }
    ippDelete(resp);
    return title;
  }
  // The jobs a queue's printer ("pdf" or "raw") has received, as files, oldest first.
  std::vector<std::string> SinkFiles(const std::string& aQueue) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(FCupsDir + "/sink-" + aQueue, ec))
      if (e.path().filename().string()[0] != '.') out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::string> NewSinkFiles(const std::string& aQueue) {
    std::vector<std::string> all = SinkFiles(aQueue);
    all.erase(all.begin(), all.begin() + static_cast<long>(std::min(FSinkBase[aQueue], all.size())));
    return all;
  }
  // The shop's printers as the login registered them (every CUPS queue): the PDF queue prints the
  // shop copy on 80 mm, the raw queue the kitchen ticket on 58 mm in two copies.
  void EnablePrinters() {
    const std::string off = "is_print='1',is_style1='0',is_style2='0',is_style3='0',is_style4='0',is_style5='0'";
    EXPECT_EQ(StoreExec("update o2o_t_nvprinter set " + off +
                        ",is_style1='1',style1_copys=1,style1_model='',printer_size=80 where printer='nv-pdf'"),
              1);
    EXPECT_EQ(StoreExec("update o2o_t_nvprinter set " + off +
                        ",is_style2='1',style2_copys=2,style2_model='',printer_size=58 where printer='nv-raw'"),
              1);
  }
  // The tickets of a ticket set: "printer|kind|copy".
  static const std::set<std::string>& TicketSet() {
    static const std::set<std::string> s{"nv-pdf|1|1", "nv-raw|2|1", "nv-raw|2|2"};
    return s;
  }
  // A job title of the ticket queue, "NVWM <wmid>.<plat>.<soft>.<branch>.<order>.o<occasion>
  // <printer>|<kind>|<copy>": the order, the occasion and the ticket. False for another title.
  static bool ParseTitle(const std::string& aTitle, std::string& aOrder, int& aOccasion, std::string& aTicket) {
    std::istringstream in(aTitle);
    std::string nvwm, key;
    if (!(in >> nvwm >> key >> aTicket) || nvwm != "NVWM") return false;
    const size_t o = key.rfind(".o");
    if (o == std::string::npos) return false;
    aOccasion = std::atoi(key.c_str() + o + 2);
    const size_t dot = key.rfind('.', o - 1);
    if (dot == std::string::npos) return false;
    aOrder = key.substr(dot + 1, o - dot - 1);
    return true;
  }
  // What is left to print: records not printed yet, accepted orders whose record still waits,
  // jobs CUPS has not finished, finished jobs not yet at their printer. Empty: all printed.
  std::vector<std::string> PrintingLeft() {
    std::vector<std::string> out;
    for (const auto& r : StoreRows("select orderId,occasion,task_state from o2o_t_print_task where task_state=1 or "
                                   "(task_state=0 and exists(select 1 from o2o_t_order o where o.orderId="
                                   "o2o_t_print_task.orderId and o.status in (3,4,6,8)))"))
      out.push_back("record " + r[0] + ".o" + r[1] + " in state " + r[2]);
    std::map<std::string, size_t> done;
    for (const auto& j : CupsJobs()) {
      if (j.State < IPP_JSTATE_CANCELED) out.push_back("job " + std::to_string(j.Id) + " " + j.Title + " not done");
      if (j.State == IPP_JSTATE_COMPLETED) ++done[j.Queue];
    }
    for (const char* q : {"pdf", "raw"}) {
      const size_t at = NewSinkFiles(q).size(), want = done[std::string("nv-") + q];
      if (at != want)
        out.push_back(std::string("sink-") + q + ": " + std::to_string(at) + " files, " + std::to_string(want) +
                      " jobs completed");
    }
    return out;
  }

  // Waits until everything is printed; then every accepted order must have exactly one set of
  // tickets at the printers' end, and every cancellation or agreed refund at most one.
  void CheckTickets(std::chrono::seconds aLimit) {
    const auto until = Clock::now() + aLimit;
    std::vector<std::string> left = PrintingLeft();
    while (!left.empty() && Clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      left = PrintingLeft();
    }
    EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);

    std::vector<std::string> problems;
    auto add = [&](const std::string& aLine) {
      if (problems.size() < 20) problems.push_back(aLine);
    };
    std::set<std::string> accepted;  // orders the sim accepted for the client
    for (const auto& a : Actions("orderconfirm"))
      if (a.value("applied", false)) accepted.insert(a.value("orderId", ""));
    const TWorld sim = SimWorld();
    std::map<std::string, int> records;  // "<order>.o<occasion>" -> task_state
    for (const auto& r : StoreRows("select orderId,occasion,task_state from o2o_t_print_task"))
      records[r[0] + ".o" + r[1]] = std::atoi(r[2].c_str());

    // The tickets CUPS printed, per order and occasion. A job a kill cut off while it was being
    // sent ends canceled or aborted and is printed again: only completed jobs count.
    std::map<std::string, std::multiset<std::string>> sets;
    std::map<std::string, int> pdfOrders, done;
    int cut = 0;
    for (const auto& j : CupsJobs()) {
      std::string order, ticket;
      int occasion = 0;
      if (!ParseTitle(j.Title, order, occasion, ticket)) {
        add("job " + std::to_string(j.Id) + " is no ticket of the queue: " + j.Title);
        continue;
      }
      if (j.State != IPP_JSTATE_COMPLETED) {
        ++cut;
        continue;
      }
      ++done[j.Queue];
      sets[order + ".o" + std::to_string(occasion)].insert(ticket);
      if (j.Queue == "nv-pdf") ++pdfOrders[order];
    }
    const std::multiset<std::string> full(TicketSet().begin(), TicketSet().end());
    auto text = [](const std::multiset<std::string>& aSet) { return ::testing::PrintToString(aSet); };
    int printed = 0, voided = 0, refunds = 0;
    for (const std::string& id : accepted) {
      const std::string key = id + ".o1";
      const auto it = sets.find(key);
      const auto rec = records.find(key);
      const int state = rec == records.end() ? -1 : rec->second;
      // Cancelled before the client learnt that its accept had gone through: nothing to cook.
      const auto o = sim.Orders.find(id);
      if (it == sets.end() && state == 9 && o != sim.Orders.end() && o->second.Status == 9) {
        ++voided;
        continue;
      }
      if (it == sets.end() || it->second != full) {
        add("accepted order " + id + ": tickets " + (it == sets.end() ? "none" : text(it->second)) + ", record state " +
            std::to_string(state));
      } else {
        ++printed;
      }
    }
    for (const auto& [key, tickets] : sets) {
      const std::string order = key.substr(0, key.rfind(".o"));
      const int occasion = std::atoi(key.c_str() + key.rfind(".o") + 2);
      if (occasion == 1 && !accepted.count(order)) add("tickets of order " + order + ", which was never accepted");
      if (occasion == 3) {
        ++refunds;
        const auto o = sim.Orders.find(order);
        if (tickets != full) add("cancellation tickets of order " + order + ": " + text(tickets));
        if (o == sim.Orders.end() || o->second.OrderType == "1")
          add("cancellation tickets of order " + order + ", which is neither cancelled nor refunded");
      }
      if (occasion != 1 && occasion != 3) add("tickets of occasion " + std::to_string(occasion) + ": " + key);
    }
    for (const auto& [key, state] : records) {
      if (state == 1 || state == 3) add("ticket record " + key + " ended in state " + std::to_string(state));
      const auto it = sets.find(key);
      if (state == 2 && (it == sets.end() || it->second != full))
        add("ticket record " + key + " printed, tickets " + (it == sets.end() ? "none" : text(it->second)));
    }

    // At the printers' end: one file per completed job, the raw ones whole ESC/POS jobs, the PDF
    // ones naming their order ("单号：" + the order number) as often as CUPS printed its shop copy.
    const std::vector<std::string> pdfFiles = NewSinkFiles("pdf"), rawFiles = NewSinkFiles("raw");
    EXPECT_EQ(pdfFiles.size(), static_cast<size_t>(done["nv-pdf"]));
    EXPECT_EQ(rawFiles.size(), static_cast<size_t>(done["nv-raw"]));
    for (const std::string& f : rawFiles) {
      std::ifstream in(f, std::ios::binary);
      const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (b.rfind("\x1b\x40", 0) != 0 || b.size() < 8 || b.compare(b.size() - 3, 3, "\x1d\x56\x01") != 0)
        add("raw job " + f + " is no whole ESC/POS ticket (" + std::to_string(b.size()) + " bytes)");
    }
    std::map<std::string, int> atSink;
    const std::regex orderNo("[0-9]{17}");
    for (const std::string& f : pdfFiles) {
      std::string t;
      if (FILE* p = popen(("pdftotext '" + f + "' - 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) t.append(buf, n);
        pclose(p);
      }
      std::smatch m;
      if (std::regex_search(t, m, orderNo)) {
        ++atSink[m.str()];
      } else {
        add("PDF job " + f + " names no order: " + t.substr(0, 200));
      }
    }
    EXPECT_EQ(atSink, pdfOrders) << "shop copies at the printer differ from the jobs CUPS printed";
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
    EXPECT_GT(printed, 0);

    // What the kills left to the next start (the client's logs), so a pass shows what it covered.
    int resumed = 0, foundInCups = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(FDir + "log", ec)) {
      std::ifstream in(e.path());
      for (std::string l; std::getline(in, l);) {
        if (l.find("上次未打印完的小票") != std::string::npos) ++resumed;
        if (l.find("不再重复打印") != std::string::npos) ++foundInCups;
      }
    }
    std::cout << "tickets: " << printed << " accepted orders with one set each (" << accepted.size() << " accepted, "
              << voided << " cancelled before the accept was confirmed), " << refunds << " cancellation sets; "
              << pdfFiles.size() << " PDF and " << rawFiles.size() << " ESC/POS jobs at the printers, " << cut
              << " jobs cut off by a kill; starts that resumed tickets " << resumed << ", jobs found already in CUPS "
              << foundInCups << std::endl;
  }

  // --- the client process ---
  // Starts the program and waits until its start-up is complete.
  void StartClient() {
    ASSERT_LT(FPid, 0);
    const std::string bin = std::string(NV_TEST_BIN_DIR) + "/NVWMClient";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string v = *e;
      if (v.rfind("NV_APPDIR=", 0) == 0 || v.rfind("XDG_RUNTIME_DIR=", 0) == 0) continue;
      env.push_back(v);
    }
    env.push_back("NV_APPDIR=" + FDir);
    env.push_back("XDG_RUNTIME_DIR=" + FDir + "run");
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string arg0 = bin, arg1 = "--headless";
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    FOut = FDir + "client" + std::to_string(++FRuns) + ".out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, FOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, bin.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(rc, 0) << "cannot start " << bin;
    FPid = pid;
    const auto until = Clock::now() + std::chrono::seconds(kSanitized ? 180 : 60);
    while (Clock::now() < until) {
      if (OutputHas(kStarted)) return;
      int status = 0;
      if (::waitpid(FPid, &status, WNOHANG) == FPid) {
        FPid = -1;
        FAIL() << "the client ended during its start (status " << status << "):\n" << Output();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    FAIL() << "the client did not complete its start:\n" << Output();
  }
  std::string Output() {
    std::ifstream in(FOut);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool OutputHas(const std::string& aText) { return Output().find(aText) != std::string::npos; }
  // SIGKILL: no chance to finish anything.
  void KillClient() {
    ASSERT_GT(FPid, 0);
    ASSERT_EQ(::kill(FPid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(FPid, &status, 0), FPid);
    // Had it ended by itself before the kill, that would be a crash.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status << "\n" << Output();
    FPid = -1;
  }
  // SIGTERM and the exit code (-1 when it does not end in time).
  int StopClient() {
    if (FPid <= 0) return -1;
    ::kill(FPid, SIGTERM);
    const auto until = Clock::now() + std::chrono::seconds(kSanitized ? 120 : 60);
    int status = 0;
    while (Clock::now() < until) {
      if (::waitpid(FPid, &status, WNOHANG) == FPid) {
        FPid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
  // The client is still running (a crash shows here while the run goes on).
  void ExpectAlive() {
    ASSERT_GT(FPid, 0);
    int status = 0;
    if (::waitpid(FPid, &status, WNOHANG) == FPid) {
      FPid = -1;
      FAIL() << "the client ended by itself (status " << status << "):\n" << Output();
    }
  }
  long StatusKib(const char* aKey) {
    std::ifstream in("/proc/" + std::to_string(FPid) + "/status");
    const std::string key = std::string(aKey) + ":";
    for (std::string l; std::getline(in, l);)
      if (l.rfind(key, 0) == 0) return std::atol(l.c_str() + key.size());
    return -1;
  }

  // --- what each side holds ---
  TWorld SimWorld() {
    TWorld w;
    std::lock_guard<std::mutex> lock(FSim->State().Mutex);
    auto& st = FSim->State();
    w.OrderCursor = w.RefundCursor = 0;
    for (const auto& o : st.OrdersOf(kEPoiId, "", "", "")) {
      const std::string id = o.value("orderId", "");
      TOrderState s;
      s.Rows = 1;
      s.Status = IntOf(o["status"]);
      s.RefundType = IntOf(o["refundType"]);
      s.IsCompleted = IntOf(o["isCompleted"]);
      s.OrderType = TextOf(o["order_type"]);
      for (const auto& l : o["posOrderDetailList"])
        s.Lines.push_back(TextOf(l["app_food_code"]) + ":" + QtyText(TextOf(l["quantity"])));
      std::sort(s.Lines.begin(), s.Lines.end());
      w.Orders[id] = s;
      w.OrderCursor = std::max<int64_t>(w.OrderCursor, o.value("change_value", int64_t{0}));
      if (const sim::TSimRefund* r = st.FindRefund(id)) {
        w.Refunds[id] = {1, IntOf(r->data["refundType"])};
        w.RefundCursor = std::max(w.RefundCursor, r->change);
      }
    }
    return w;
  }

  // Rows of a read-only query on the client's store.
  std::vector<std::vector<std::string>> StoreRows(const std::string& aSql) {
    return FileRows(FDir + "data/o2o.db", aSql);
  }
  // Rows of the pine POS upload file, where accepted orders are posted as sales sheets.
  std::vector<std::vector<std::string>> PosRows(const std::string& aSql) {
    return FileRows(FDir + "pinepos/PosData/Up.pos", aSql);
  }
  // A change on the client's store while it runs (the printer settings a shop would make); the
  // rows changed.
  int StoreExec(const std::string& aSql) {
    sqlite3* db = nullptr;
    int changed = -1;
    if (sqlite3_open_v2((FDir + "data/o2o.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
      sqlite3_busy_timeout(db, 10000);
      char* err = nullptr;
      if (sqlite3_exec(db, aSql.c_str(), nullptr, nullptr, &err) == SQLITE_OK) {
        changed = sqlite3_changes(db);
      } else {
        ADD_FAILURE() << (err ? err : "?") << "\n" << aSql;
      }
      sqlite3_free(err);
    }
    sqlite3_close(db);
    return changed;
  }
  std::vector<std::vector<std::string>> FileRows(const std::string& aFile, const std::string& aSql) {
    std::vector<std::vector<std::string>> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(aFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_busy_timeout(db, 5000);
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db, aSql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
          std::vector<std::string> row;
          for (int c = 0; c < sqlite3_column_count(st); ++c) {
            const unsigned char* t = sqlite3_column_text(st, c);
            row.push_back(t ? reinterpret_cast<const char*>(t) : "");
          }
          rows.push_back(std::move(row));
        }
      } else {
        ADD_FAILURE() << sqlite3_errmsg(db) << "\n" << aSql;
      }
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
  }

  TWorld StoreWorld() {
    TWorld w;
    for (const auto& r : StoreRows("select orderId,status,refundType,isCompleted,order_type from o2o_t_order")) {
      TOrderState& s = w.Orders[r[0]];
      ++s.Rows;
      s.Status = std::atoi(r[1].c_str());
      s.RefundType = std::atoi(r[2].c_str());
      s.IsCompleted = std::atoi(r[3].c_str());
      s.OrderType = r[4];
    }
    for (const auto& r : StoreRows("select orderId,item_no,item_qty from o2o_t_order_detail"))
      w.Orders[r[0]].Lines.push_back(r[1] + ":" + QtyText(r[2]));
    for (auto& [id, s] : w.Orders) std::sort(s.Lines.begin(), s.Lines.end());
    for (const auto& r : StoreRows("select orderId,refundType from o2o_t_refund_order")) {
      TRefundState& s = w.Refunds[r[0]];
      ++s.Rows;
      s.RefundType = std::atoi(r[1].c_str());
    }
    auto cursor = [&](const char* aTable) -> int64_t {
      auto rows = StoreRows(std::string("select transed_maxchange1 from o2o_t_trans_record where trans_table='") +
                            aTable + "' and trans_type='OD' and platId='0'");
      return rows.size() == 1 ? std::atoll(rows[0][0].c_str()) : -1;
    };
    w.OrderCursor = cursor("o2o_t_order");
    w.RefundCursor = cursor("o2o_t_refund_order");
    return w;
  }

  // Every difference between the sim and the store, as readable lines (empty: in step).
  std::vector<std::string> Differences() {
    const TWorld sim = SimWorld(), store = StoreWorld();
    std::vector<std::string> out;
    auto add = [&](const std::string& aLine) {
      if (out.size() < 20) out.push_back(aLine);
    };
    for (const auto& [id, s] : sim.Orders) {
      auto it = store.Orders.find(id);
      if (it == store.Orders.end() || it->second.Rows == 0) {
        add("order " + id + " missing from the store");
        continue;
      }
      const TOrderState& t = it->second;
      if (t.Rows != 1) add("order " + id + " stored " + std::to_string(t.Rows) + " times");
      if (t.Status != s.Status || t.RefundType != s.RefundType || t.IsCompleted != s.IsCompleted ||
          t.OrderType != s.OrderType)
        add("order " + id + ": store status/refundType/isCompleted/order_type " + std::to_string(t.Status) + "/" +
            std::to_string(t.RefundType) + "/" + std::to_string(t.IsCompleted) + "/" + t.OrderType + ", sim " +
            std::to_string(s.Status) + "/" + std::to_string(s.RefundType) + "/" + std::to_string(s.IsCompleted) + "/" +
            s.OrderType);
      if (t.Lines != s.Lines)
        add("order " + id + ": store lines " + ::testing::PrintToString(t.Lines) + ", sim " +
            ::testing::PrintToString(s.Lines));
    }
    for (const auto& [id, t] : store.Orders)
      if (!sim.Orders.count(id)) add("order " + id + " in the store but not in the sim");
    for (const auto& [id, s] : sim.Refunds) {
      auto it = store.Refunds.find(id);
      if (it == store.Refunds.end()) {
        add("refund " + id + " missing from the store");
      } else if (it->second.Rows != 1 || it->second.RefundType != s.RefundType) {
        add("refund " + id + ": stored " + std::to_string(it->second.Rows) + " times, refundType " +
            std::to_string(it->second.RefundType) + ", sim " + std::to_string(s.RefundType));
      }
    }
    if (store.Refunds.size() != sim.Refunds.size()) add("refund rows differ in number");
    if (store.OrderCursor != sim.OrderCursor)
      add("order cursor " + std::to_string(store.OrderCursor) + ", sim " + std::to_string(sim.OrderCursor));
    if (!sim.Refunds.empty() && store.RefundCursor != sim.RefundCursor)
      add("refund cursor " + std::to_string(store.RefundCursor) + ", sim " + std::to_string(sim.RefundCursor));
    return out;
  }

  int StoredOrders() {
    auto rows = StoreRows("select count(*) from o2o_t_order");
    return rows.size() == 1 ? std::atoi(rows[0][0].c_str()) : 0;
  }
  bool WaitStored(int aCount, std::chrono::seconds aLimit) {
    const auto until = Clock::now() + aLimit;
    while (StoredOrders() < aCount) {
      if (Clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
  }

  // Waits until the store is in step with the sim; the differences that remain otherwise.
  std::vector<std::string> Settle(std::chrono::seconds aLimit) {
    const auto until = Clock::now() + aLimit;
    std::vector<std::string> diff = Differences();
    while (!diff.empty() && Clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      diff = Differences();
    }
    return diff;
  }

  // One wave of the customers', riders' and platform's moves on the orders created so far.
  void Moves(const std::vector<std::string>& aIds, std::mt19937& aRng, size_t aCount) {
    struct TMove {
      const char* Event;
      int Weight;
    };
    static const TMove kMoves[] = {{"cancel", 2},       {"refund_request", 2}, {"refund_cancel", 1},  {"complete", 3},
                                   {"rider_accept", 2}, {"rider_pickup", 2},   {"rider_delivered", 2}};
    int total = 0;
    for (const auto& m : kMoves) total += m.Weight;
    for (size_t i = 0; i < aCount && !aIds.empty(); ++i) {
      const std::string& id = aIds[aRng() % aIds.size()];
      int pick = static_cast<int>(aRng() % total);
      const TMove* move = kMoves;
      while (pick >= move->Weight) pick -= (move++)->Weight;
      json body{{"event", move->Event}};
      if (std::string(move->Event) == "refund_request") body["full"] = aRng() % 2 == 0;
      Event(id, body);
      if (HasFailure()) return;
    }
  }

  int FOrders = 300;
  unsigned FSeed = 7;
  std::string FCupsDir;
  int FCupsJobBase = 0;
  std::map<int, std::string> FCupsTitles;  // job id -> title, of the jobs whose title was asked for
  std::map<std::string, size_t> FSinkBase;
  std::string FDir, FOut;
  std::unique_ptr<sim::TSimServer> FSim;
  std::unique_ptr<httplib::Client> FAdmin;
  int FPid = -1;
  int FRuns = 0;
  std::vector<std::pair<int64_t, int64_t>> FFaultWindows;
};

TEST_F(ChaosTest, StoreEndsInStepWithTheServiceDespiteFaultsAndKills) {
  // Shares per kind, so that each kind spoils at least a tenth of the answers it can spoil even
  // though the kinds are drawn one after another (a cut needs the three kinds before it to miss).
  const json faults{{"http_error", 0.12}, {"not_json", 0.12}, {"bresult_false", 0.13}, {"cut", 0.16},
                    {"repeat", 0.3},      {"slow", 0.12},     {"slow_ms", 100},        {"seed", FSeed}};
  constexpr int kWaves = 10;
  const std::set<int> killAfter{2, 5, 8};  // waves after which the client is killed mid-work
  std::mt19937 rng(FSeed);
  std::vector<std::string> ids;

  ASSERT_NO_FATAL_FAILURE(StartClient());
  ASSERT_NO_FATAL_FAILURE(EnablePrinters());
  ASSERT_NO_FATAL_FAILURE(SetFaults(faults));
  const auto waveLimit = std::chrono::seconds(kSanitized ? 300 : 120);
  for (int wave = 0; wave < kWaves; ++wave) {
    const int count = FOrders / kWaves + (wave < FOrders % kWaves ? 1 : 0);
    const int before = StoredOrders();
    for (int i = 0; i < count; ++i)
      ids.push_back(NewOrder(1 + static_cast<int>(rng() % 2), 1 + static_cast<int>(rng() % 4)));
    ASSERT_FALSE(HasFailure());
    Moves(ids, rng, count);
    ASSERT_FALSE(HasFailure());
    if (killAfter.count(wave)) {
      // Killed in the middle of the wave; the start of the next instance runs without faults,
      // since a refused login would only end that instance before the pipeline is reached.
      WaitStored(before + count / 2, waveLimit);
      std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 200));
      ASSERT_NO_FATAL_FAILURE(KillClient());
      ASSERT_NO_FATAL_FAILURE(FaultsOff());
      ASSERT_NO_FATAL_FAILURE(StartClient());
      ASSERT_NO_FATAL_FAILURE(SetFaults(faults));
    }
    // The next wave comes once this one has arrived, so the faults meet every part of the run.
    EXPECT_TRUE(WaitStored(static_cast<int>(ids.size()), waveLimit)) << "wave " << wave << "\n" << Output();
    ASSERT_NO_FATAL_FAILURE(ExpectAlive());
  }
  ASSERT_NO_FATAL_FAILURE(FaultsOff());

  // Every kind of fault really happened while the orders flowed. (A repeat can only spoil a pull,
  // so it is counted among the pulls.)
  std::map<std::string, int> spoilt, byAction;
  int requests = 0, pulls = 0;
  for (const auto& a : Actions("")) {
    if (!UnderFaults(a.value("seq", int64_t{0}))) continue;
    const std::string action = a.value("action", "");
    ++requests;
    ++byAction[action];
    if (action == "getorderinfobychg" || action == "getrefundorderbychg") ++pulls;
    ++spoilt[a.value("fault", "")];
  }
  std::cout << "requests under faults: " << ::testing::PrintToString(byAction) << std::endl;
  for (const char* kind : {"http_error", "not_json", "bresult_false", "cut", "repeat"}) {
    const int of = std::string(kind) == "repeat" ? pulls : requests;
    EXPECT_GE(spoilt[kind], 1) << kind << " of " << of << " requests";
    std::cout << "fault " << kind << ": " << spoilt[kind] << " of " << of << " requests" << std::endl;
  }

  // Faults off: the client catches up by itself.
  const auto settleLimit = std::chrono::seconds(kSanitized ? 300 : 120);
  const std::vector<std::string> diff = Settle(settleLimit);
  EXPECT_TRUE(diff.empty()) << ::testing::PrintToString(diff) << "\n" << Output();
  ASSERT_EQ(static_cast<int>(ids.size()), FOrders);
  // What the run went through, so a pass never stands for a run with nothing in it.
  const TWorld end = SimWorld();
  std::map<std::string, int> kinds;
  for (const auto& [id, o] : end.Orders) {
    ++kinds["status " + std::to_string(o.Status)];
    if (o.RefundType > 0) ++kinds["refundType " + std::to_string(o.RefundType)];
    if (o.IsCompleted == 1) ++kinds["completed"];
  }
  std::cout << "final orders: " << ::testing::PrintToString(kinds) << ", refunds " << end.Refunds.size() << std::endl;
  for (const char* kind : {"status 4", "status 6", "status 8", "status 9", "refundType 1", "completed"})
    EXPECT_GT(kinds[kind], 0) << kind;

  // Memory does not grow with the orders processed: every order changes again (a new remark) and
  // is pulled and saved again, round after round, with the store no longer growing.
  std::vector<long> rss;
  for (int round = 0; round < 4 && !HasFailure(); ++round) {
    for (const auto& id : ids)
      ASSERT_TRUE(Event(id, {{"event", "set"}, {"fields", {{"caution", "第" + std::to_string(round) + "轮备注"}}}}));
    const std::vector<std::string> d = Settle(settleLimit);
    ASSERT_TRUE(d.empty()) << ::testing::PrintToString(d);
    ASSERT_NO_FATAL_FAILURE(ExpectAlive());
    rss.push_back(StatusKib("VmRSS"));
  }
  std::cout << "client VmRSS after each round of " << FOrders << " orders (KiB): " << ::testing::PrintToString(rss)
            << ", peak " << StatusKib("VmHWM") << std::endl;
  if (!kSanitized && rss.size() == 4) {
    // Rounds 2 to 4 process three times as many orders as round 1 did after the catch-up; a leak
    // of a few KiB per order would show. The first round warms the caches and is not counted.
    EXPECT_LE(rss[3] - rss[0], 3 * 1024) << ::testing::PrintToString(rss);
  }

  // Every ticket printed once, whatever the kills interrupted.
  CheckTickets(settleLimit);

  // The end of the last run: a clean exit (under the sanitizers this also reports leaks).
  EXPECT_EQ(StopClient(), 0) << Output();

  // No reminder is there twice, and none belongs to an order the store does not have.
  const auto dupMsgs = StoreRows(
      "select msg_type,msg_id,count(*) from o2o_t_msg_info group by platId,msg_type,msg_id having count(*)>1");
  EXPECT_TRUE(dupMsgs.empty()) << dupMsgs.size() << " reminders stored more than once";
  const auto orphanMsgs = StoreRows(
      "select msg_id from o2o_t_msg_info m where not exists (select 1 from o2o_t_order o where o.orderId=m.msg_id)");
  EXPECT_TRUE(orphanMsgs.empty()) << orphanMsgs.size() << " reminders without an order";
  EXPECT_FALSE(StoreRows("select 1 from o2o_t_msg_info").empty()) << "the run produced reminders";

  // The POS got every posted order once: one sales sheet per order at most (one return sheet at
  // most), and the order's mark names the sheet that is there.
  const std::string orderOfMemo = "substr(pos_memo,instr(pos_memo,'[')+1,instr(pos_memo,',')-instr(pos_memo,'[')-1)";
  const auto twice =
      PosRows("select sheet_type," + orderOfMemo + ",count(*) from pos_master group by 1,2 having count(*)>1");
  EXPECT_TRUE(twice.empty()) << twice.size() << " orders posted more than once, first " << twice[0][1];
  std::map<std::string, std::string> sheets;  // sales sheet -> order id
  for (const auto& r : PosRows("select sheet_no," + orderOfMemo + " from pos_master where sheet_type='11'"))
    sheets[r[0]] = r[1];
  int marked = 0;
  for (const auto& r : StoreRows("select orderId,soft_order_no from o2o_t_order where ifnull(soft_order_no,'')<>''")) {
    ++marked;
    auto it = sheets.find(r[1]);
    EXPECT_TRUE(it != sheets.end() && it->second == r[0]) << "order " << r[0] << " marked with sheet " << r[1];
  }
  EXPECT_EQ(marked, static_cast<int>(sheets.size())) << "sales sheets without their mark on the order";
  EXPECT_GT(marked, 0);

  // Once the sim accepted an order for the client, the client never asked again.
  std::map<std::string, int> acceptedAt;  // order id -> seq of the confirmation the sim applied
  int again = 0;
  std::string firstAgain;
  for (const auto& a : Actions("orderconfirm")) {
    const std::string id = a.value("orderId", "");
    const int64_t seq = a.value("seq", int64_t{0});
    if (acceptedAt.count(id)) {
      if (again++ == 0) firstAgain = a.dump();
    } else if (a.value("applied", false)) {
      acceptedAt[id] = static_cast<int>(seq);
    }
  }
  EXPECT_EQ(again, 0) << "first repeated confirmation: " << firstAgain;
  EXPECT_GT(acceptedAt.size(), ids.size() / 2) << "the client accepted the orders";
}

}  // namespace
}  // namespace nv::test
