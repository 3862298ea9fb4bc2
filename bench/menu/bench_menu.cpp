// The full menu upload of a large shop: N items in N/25 categories, one small JPEG each, sent to
// Eleme by the real program (NVWMClient --upload-dishes 2, a child process) against an in-process
// o2o-sim. Prints the client's CPU time, the requests it made and its peak memory (getrusage of the
// child), then GetTransItems (the upload's selection of items, categories and pictures) against a
// plain sqlite3 read of the same rows of the same file, side by side in one run.
//
//   bench_menu            500 items
//   NV_BENCH_MENU_ITEMS=5000 bench_menu   the full size
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/nvo2o_lib.h"
#include "foundation/nv_const.h"
#include "foundation/nv_lib.h"
#include "platform/app_dir.h"
#include "pos/pinepos_generator.h"
#include "pos/pos_link.h"
#include "sim/sim_server.h"
#include "store/nvo2o_dm.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// kWmId is the account the sim is adjusted for and whose id goes into the client's options;
// kEPoiId is the shop whose Eleme dishes are counted after the upload; kSoftVer names the ini
// section that holds the store's database settings.
constexpr const char* kWmId = "100000";
constexpr const char* kPassword = "123456";
constexpr const char* kEPoiId = "100000_0001";
constexpr const char* kSoftVer = "db_pinepos_nvwaimai";

// Resolves /proc/self/exe, so NVWMClient and the data folder are looked for beside this
// benchmark's own binary.
fs::path BinDir() {
  return fs::read_symlink("/proc/self/exe").parent_path();
}

// Per-thread CPU time, so work done by the sim server's threads is not charged to GetTransItems or
// to the plain read.
double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// On failure the sqlite message, or a fixed text when there is none, is copied into aErro before
// the buffer is freed.
bool Exec(sqlite3* aDb, const std::string& aSql, std::string& aErro) {
  char* msg = nullptr;
  if (sqlite3_exec(aDb, aSql.c_str(), nullptr, nullptr, &msg) == SQLITE_OK) return true;
  aErro = msg ? msg : "sqlite error";
  sqlite3_free(msg);
  return false;
}

// The shop's catalogue straight into the store's tables: categories, items and one picture each.
bool FillCatalogue(const std::string& aDbFile, const std::string& aPicDir, int aItems, std::string& aErro) {
  sqlite3* db = nullptr;
  if (sqlite3_open(aDbFile.c_str(), &db) != SQLITE_OK) {
    aErro = "cannot open " + aDbFile;
    return false;
  }
  // One category per 25 items, never fewer than one: 500 items give 20 categories and 5000 give
  // 200.
  const int cls = std::max(1, aItems / 25);
  std::string sql = "begin;";
  for (int c = 0; c < cls; ++c) {
    char no[16];
    // Category numbers are four digits with leading zeros, and cls_pno takes their first two
    // characters, so "0001" has the parent "00".
    std::snprintf(no, sizeof no, "%04d", c + 1);
    sql += std::string(
               "insert into o2o_t_item_cls(wmid,platId,softId,branch_no,cls_no,cls_Name,cls_pno,cls_disp,"
               "cls_sort,last_change,create_date,modify_date) values('0','0','1','0001','") +
           no + "','分类" + no + "','" + std::string(no, 2) + "','1'," + std::to_string(c) +
           ",1,'2024-01-01 10:00:00','2024-01-01 10:00:00');";
  }
  for (int i = 0; i < aItems; ++i) {
    // Item numbers start at 100000. The same number is used in the item row, in the picture row
    // and in the JPEG's file name.
    const std::string no = std::to_string(100000 + i);
    char clsNo[16];
    // Items are dealt to the categories in turn. With 20 categories, item 0 goes to 0001, item 19
    // to 0020 and item 20 back to 0001.
    std::snprintf(clsNo, sizeof clsNo, "%04d", i % cls + 1);
    // Prices run from 5.50 to 94.50 and repeat every 90 items.
    const std::string price = std::to_string(5 + i % 90) + ".50";
    sql +=
        "insert into o2o_t_item_info(wmid,platId,softId,branch_no,item_no,item_subno,cls_no,item_name,item_pycode,"
        "item_price,item_sale_price,item_unit,item_spec,item_barcode,item_plat_no,sku_id,is_maped,is_soldout,"
        "box_num,box_price,remark,min_order,item_sort,last_change,create_date,modify_date) values('0','0','1',"
        "'0001','" +
        no + "','" + no + "','" + clsNo + "','招牌红烧牛肉面" + no + "','ZPHSNRM'," + price + "," + price +
        ",'份','大份','69" + no + "','','',0,0,1,1,'秘制汤底，慢火炖煮',1," + std::to_string(i) +
        ",1,'2024-01-01 10:00:00','2024-01-01 10:00:00');";
    // Each picture row stores the folder in pic_path and the file name in pic_name, and leaves
    // pic_id empty. The file name matches what MakePictures writes.
    sql +=
        "insert into o2o_t_item_pic(wmid,platId,softId,branch_no,item_no,pic_class,pic_id,pic_name,pic_path,"
        "pic_uri,pic_sort,last_change,create_date,modify_date) values('0','0','1','0001','" +
        no + "','I','','" + no + ".jpg','" + aPicDir + "','',1,1,'2024-01-01 10:00:00','2024-01-01 10:00:00');";
  }
  // Every insert runs as one sqlite3_exec script between begin and commit, so the whole catalogue
  // is written in a single transaction.
  sql += "commit;";
  const bool ok = Exec(db, sql, aErro);
  sqlite3_close(db);
  return ok;
}

// Small JPEGs of a few KiB, each a little different.
bool MakePictures(const std::string& aPicDir, int aItems, std::string& aErro) {
  fs::create_directories(aPicDir);
  QImage img(96, 96, QImage::Format_RGB32);
  for (int i = 0; i < aItems; ++i) {
    // The hue moves 37 degrees per item, and the dot grid is shifted by the item number and
    // coloured from it, so no two consecutive pictures are identical.
    img.fill(QColor::fromHsv(i * 37 % 360, 160, 200));
    for (int y = 0; y < 96; y += 8)
      for (int x = (i + y) % 16; x < 96; x += 16) img.setPixel(x, y, qRgb(i % 256, (i * 7) % 256, 40));
    // aPicDir ends with a slash, so the item number is appended straight to it.
    const std::string file = aPicDir + std::to_string(100000 + i) + ".jpg";
    if (!img.save(QString::fromStdString(file), "JPEG", 80)) {
      aErro = "cannot write " + file;
      return false;
    }
  }
  return true;
}

// Code stays -1 when the child could not be spawned or waited for, so a failed start never looks
// like a clean exit.
struct TChild {
  int Code = -1;
  double CpuSeconds = 0;
  long MaxRssKib = 0;
  double WallSeconds = 0;
};

// Runs NVWMClient with the program folder aDir and waits for it; its resource use from wait4.
TChild RunClient(const std::string& aDir, const std::vector<std::string>& aArgs, const std::string& aOut) {
  TChild r;
  std::vector<std::string> args{(BinDir() / "NVWMClient").string()};
  args.insert(args.end(), aArgs.begin(), aArgs.end());
  const auto start = Clock::now();
  // The child runs with aDir as its program folder, and its output goes to aOut inside that
  // folder.
  const pid_t pid = nv::bench::SpawnInAppDir(args, aDir, aDir + aOut);
  if (pid < 0) return r;
  int status = 0;
  rusage use{};
  // wait4 returns the resource use of this one child, not of every child the process has reaped.
  if (::wait4(pid, &status, 0, &use) != pid) return r;
  r.WallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  // A child killed by a signal is reported the way a shell does it: 128 plus the signal number, so
  // SIGKILL gives 137.
  r.Code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // User and system time are added together. The microsecond parts are summed before the division
  // by 1e6.
  r.CpuSeconds = static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
                 static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
  // ru_maxrss is in KiB on Linux.
  r.MaxRssKib = use.ru_maxrss;
  return r;
}

// A plain read of the rows GetTransItems selects: the shared and Eleme rows of the shop's three
// tables, every column read into a value.
size_t PlainRead(sqlite3* aDb) {
  // platId '0' rows are shared by every platform and '2' rows are Eleme's. This matches the
  // GetTransItems call with platform 2, and the catalogue is written as '0'.
  static const char* const kSql[] = {
      "select * from o2o_t_item_info where wmid='0' and platId in ('0','2') and softId='1' and branch_no='0001' "
      "order by item_no",
      "select * from o2o_t_item_cls where wmid='0' and platId in ('0','2') and softId='1' and branch_no='0001' "
      "order by cls_no",
      "select * from o2o_t_item_pic where wmid='0' and platId in ('0','2') and softId='1' and branch_no='0001' "
      "order by item_no,pic_id",
  };
  size_t rows = 0;
  for (const char* sql : kSql) rows += nv::bench::ReadRows(aDb, sql);
  return rows;
}

int Fail(const std::string& aText) {
  std::fprintf(stderr, "bench_menu: %s\n", aText.c_str());
  return 1;
}

}  // namespace

int main() {
  const char* env = std::getenv("NV_BENCH_MENU_ITEMS");
  // Never fewer than 25 items, so there is at least one full category. A value that is not a
  // number reads as 0 and therefore becomes 25.
  const int items = env ? std::max(25, std::atoi(env)) : 500;

  std::string tmpl = (fs::temp_directory_path() / "nv_bench_menu_XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, which is why tmpl's own buffer is passed.
  if (!mkdtemp(tmpl.data())) return Fail("cannot create a temporary folder");
  const std::string dir = tmpl + "/";
  // The destructor runs on every return from here on, Fail included. Setting NV_BENCH_KEEP leaves
  // the folder in place for inspection.
  struct TCleanup {
    std::string Dir;
    ~TCleanup() {
      std::error_code ec;
      if (!std::getenv("NV_BENCH_KEEP")) fs::remove_all(Dir, ec);
    }
  } cleanup{dir};

  nv::sim::TSimOptions so;
  // Port 0 lets the system choose a free port, and BaseUrl later supplies the real address to the
  // client's configuration.
  so.Port = 0;
  nv::sim::TSimServer sim(so);
  std::string err;
  if (!sim.Start(err)) return Fail(err);
  {
    // The sim's state is changed only under its mutex, because its server threads read it
    // concurrently.
    std::lock_guard<std::mutex> lock(sim.State().Mutex);
    auto& st = sim.State();
    nv::sim::TSimServer::AddDemoData(st);
    nv::sim::TSimAccount a = *st.FindAccount(kWmId);
    a.verid = 1;
    a.softid = "1";
    st.PutAccount(a);
  }

  // The program folder: packages, configuration with the menu on, pine POS files, the account.
  std::error_code ec;
  fs::create_directories(dir + "run", ec);
  fs::copy(BinDir() / "data", fs::path(dir) / "data", fs::copy_options::recursive, ec);
  if (ec) return Fail("cannot copy the upgrade packages: " + ec.message());
  nv::TPinePosGenOptions gen;
  gen.Folder = dir + "pinepos";
  gen.Replace = true;
  if (!nv::TPinePosGenerator::Generate(gen, err)) return Fail(err);
  // Points the client at the in-process sim, with a long read timeout for the upload. The store
  // file is set to data/o2o.db inside the program folder, the same file that FillCatalogue writes.
  std::ofstream(dir + "NVWMConfig.ini") << "[Main]\nIsDebug=0\n[Option]\nSoftVer=" << kSoftVer << "\n"
                                        << "[NetConfig]\nServiceUrl=" << sim.BaseUrl() << "/NvService.ashx\n"
                                        << "HTTPReadTimeout=120000\n"
                                        << "[" << kSoftVer << "]\nDBEngine=sqlite\nDBFile=data/o2o.db\n"
                                        << "DBSoftPath=" << gen.Folder << "/\n[Params]\nBI001_1=1\n";
  // The override makes this process's option writes and store use the temporary folder, the same
  // one the child is given. It is cleared again before a successful exit.
  nv::platform::SetAppDirOverride(dir);
  nv::TnvLib::IniOptWrite("WMID", kWmId);
  nv::TnvLib::IniOptWrite("WMKEY", nv::TnvLib::AESEncrypt(kPassword, nv::WmKeyCipherKey()));

  // The store as the client upgrades it, then the catalogue and its pictures.
  nv::ResetGConfig();
  // DBInit creates the store's tables as the client would. The store is released before the
  // catalogue is written directly with sqlite, and the inserts depend on those tables already
  // existing.
  auto dm = std::make_unique<nv::TNVO2ODM>();
  dm->SetPosLink(std::make_unique<nv::TPosLink>());
  if (!dm->DBInit(err)) return Fail("store: " + err);
  dm.reset();
  const std::string picDir = dir + "pics/";
  if (!MakePictures(picDir, items, err)) return Fail(err);
  if (!FillCatalogue(dir + "data/o2o.db", picDir, items, err)) return Fail("catalogue: " + err);
  uint64_t picBytes = 0;
  for (const auto& f : fs::directory_iterator(picDir)) picBytes += f.file_size();
  {
    std::lock_guard<std::mutex> lock(sim.State().Mutex);
    // Requests made during setup are cleared so that the counts below cover only the upload.
    sim.State().ClearActions();
  }

  // The full upload by the real program.
  const TChild up = RunClient(dir, {"--upload-dishes", "2"}, "upload.out");
  std::map<std::string, int> requests;
  int total = 0, dishes = 0, withPicture = 0;
  {
    std::lock_guard<std::mutex> lock(sim.State().Mutex);
    // All recorded requests are tallied by action name. The map prints them in name order.
    for (const auto& a : sim.State().Actions("", "")) {
      ++requests[a["action"].get<std::string>()];
      ++total;
    }
    for (const auto& d : sim.State().DishesOf(kEPoiId)) {
      // Only Eleme's dishes (platId 2) count toward the check.
      if (d.platId != 2) continue;
      ++dishes;
      withPicture += d.pictureId.empty() ? 0 : 1;
    }
  }
  std::printf("items: %d\ncategories: %d\npicture_bytes_total: %llu\n", items, std::max(1, items / 25),
              static_cast<unsigned long long>(picBytes));
  std::printf("upload_exit_code: %d\n", up.Code);
  std::printf("upload_client_cpu_seconds: %.2f\n", up.CpuSeconds);
  std::printf("upload_client_cpu_ms_per_item: %.2f\n", up.CpuSeconds * 1000 / items);
  std::printf("upload_wall_seconds: %.2f\n", up.WallSeconds);
  std::printf("upload_client_peak_rss_mib: %.1f\n", static_cast<double>(up.MaxRssKib) / 1024);
  std::printf("upload_requests: %d\n", total);
  for (const auto& [action, n] : requests) std::printf("upload_requests_%s: %d\n", action.c_str(), n);
  // The upload passes only if the client exited with 0 and every item arrived as a dish with a
  // picture.
  const bool ok = up.Code == 0 && dishes == items && withPicture == items;
  std::printf("upload_check: %s (Eleme lists %d dishes, %d with a picture)\n", ok ? "ok" : "FAILED", dishes,
              withPicture);
  if (!ok) return Fail("the upload did not complete; see " + dir + "upload.out (NV_BENCH_KEEP=1 keeps it)");

  // GetTransItems against the plain read, alternating which goes first.
  nv::ResetGConfig();
  dm = std::make_unique<nv::TNVO2ODM>();
  dm->SetPosLink(std::make_unique<nv::TPosLink>());
  if (!dm->DBInit(err)) return Fail("store: " + err);
  sqlite3* raw = nullptr;
  sqlite3_open_v2((dir + "data/o2o.db").c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  const int rounds = 5;
  double storeCpu = 0, rawCpu = 0;
  size_t storeRows = 0, rawRows = 0;
  for (int r = 0; r < rounds; ++r) {
    for (int side = 0; side < 2; ++side) {
      // The side that goes first alternates each round. In round 0 the store goes first; in round
      // 1 side 0 gives (true == false), so the plain read goes first.
      const bool storeSide = (side == 0) == (r % 2 == 0);
      const double t0 = ThreadCpuSeconds();
      if (storeSide) {
        nv::TItemList list;
        nv::TItemClsList cls;
        nv::TItemPicList pics;
        if (!dm->GetTransItems("0", 2, "1", "0001", 0, 0, 0, list, cls, pics, err)) return Fail(err);
        // The row counts are overwritten each round, so the last round's counts are the ones
        // compared.
        storeRows = list.size() + cls.size() + pics.size();
        storeCpu += ThreadCpuSeconds() - t0;
      } else {
        rawRows = PlainRead(raw);
        rawCpu += ThreadCpuSeconds() - t0;
      }
    }
  }
  sqlite3_close(raw);
  std::printf("gettransitems_rows: %zu\nplain_read_rows: %zu\n", storeRows, rawRows);
  // CPU milliseconds averaged over the rounds.
  std::printf("gettransitems_ms: %.2f\nplain_read_ms: %.2f\n", storeCpu * 1000 / rounds, rawCpu * 1000 / rounds);
  // A ratio above 1 means GetTransItems used more CPU than the plain read. It prints 0 when the
  // plain read measured no time at all.
  std::printf("gettransitems_vs_plain_ratio: %.2f\n", rawCpu > 0 ? storeCpu / rawCpu : 0.0);
  if (storeRows != rawRows) return Fail("GetTransItems and the plain read differ in their rows");
  nv::platform::SetAppDirOverride("");
  return 0;
}
