// The store's statement path (TNVO2ODM::SqlExec/SqlOpen: lock, T-SQL translation, result sets)
// against raw sqlite3 running the same statements, side by side in one run. Prints one figure per
// line: the rates of both and store_vs_raw_ratio (store time / raw time; goal at most 1.5).
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "foundation/text.h"
#include "platform/app_dir.h"
#include "store/nvo2o_dm.h"
#include "store/sql_text.h"

namespace {

using Clock = std::chrono::steady_clock;
using nv::SqlQuoted;

// The primary key spans five columns and only orderId changes between inserts. Both databases get
// this same text: one through the store's SqlExec, the other through raw sqlite3.
const char* const kTable =
    "create table bench_order(wmid varchar(20) not null, platId varchar(2) not null, softId varchar(20) not null, "
    "branch_no varchar(6) not null, orderId varchar(60) not null, orderIdView varchar(60), daySeq int, status int, "
    "payType int, total numeric(18,5), real_total_amt numeric(18,5), shippingFee numeric(18,5), remark nvarchar(200), "
    "recipientName nvarchar(30), recipientPhone nvarchar(20), recipientAddress nvarchar(350), orderSendTime datetime, "
    "last_change int, primary key(wmid,platId,softId,branch_no,orderId))";

// The orderId is round*100000+index, so round 2, index 17 gives "200017". Ids therefore never
// repeat across the six rounds while the index stays under 100000. daySeq cycles through 0..299 by
// aIndex % 300, and last_change takes the index itself.
std::string InsertSql(int aRound, int aIndex) {
  const std::string id = std::to_string(aRound * 100000 + aIndex);
  return "insert into bench_order(wmid,platId,softId,branch_no,orderId,orderIdView,daySeq,status,payType,total,"
         "real_total_amt,shippingFee,remark,recipientName,recipientPhone,recipientAddress,orderSendTime,last_change) "
         "values(" +
         SqlQuoted("wm10001") + ",1," + SqlQuoted("0") + "," + SqlQuoted("0001") + "," + SqlQuoted(id) + "," +
         SqlQuoted("V" + id) + "," + std::to_string(aIndex % 300) + ",4,2,58.5,52.25,5," +
         SqlQuoted("少辣，不要葱 'x'") + "," + SqlQuoted("张三") + "," + SqlQuoted("13800138000") + "," +
         SqlQuoted("上海市浦东新区世纪大道100号") + "," + SqlQuoted("2018-07-27 10:00:00") + "," +
         std::to_string(aIndex) + ")";
}

// Looks up one row by its full primary key, using the same id formula as InsertSql. Each lookup
// runs after that round's inserts on the same side, so it finds the row just written.
std::string SelectOneSql(int aRound, int aIndex) {
  return "select * from bench_order where wmid='wm10001' and platId=1 and softId='0' and branch_no='0001' and "
         "orderId=" +
         SqlQuoted(std::to_string(aRound * 100000 + aIndex));
}

// The raw side's form of the page read. The store side sends the "select top 50 ... order by
// daySeq" text instead, so matching row counts show both returned the same page size.
const char* const kSelectPage =
    "select * from bench_order where wmid='wm10001' and platId=1 and status=4 order by daySeq limit 50";

// Raw sqlite3: the same texts, rows read into values as the store does.
struct TRaw {
  sqlite3* db = nullptr;
  // Waits up to 5000 ms on a locked database, switches to WAL journaling, then creates the table.
  // No return code here is checked.
  explicit TRaw(const std::string& aFile) {
    sqlite3_open(aFile.c_str(), &db);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "pragma journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, kTable, nullptr, nullptr, nullptr);
  }
  ~TRaw() { sqlite3_close(db); }
  // Results and errors are dropped, as on the store side, where SqlExec's result is never checked
  // inside the loop.
  void Exec(const std::string& aSql) { sqlite3_exec(db, aSql.c_str(), nullptr, nullptr, nullptr); }
  // Returns how many rows ReadRows read for the statement; main adds it to rawRows for the final
  // comparison.
  size_t Rows(const std::string& aSql) { return nv::bench::ReadRows(db, aSql); }
};

// Turns any clock duration into fractional seconds; 1500 ms gives 1.5.
double Seconds(Clock::duration aD) {
  return std::chrono::duration<double>(aD).count();
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  // The pid in the folder name keeps concurrent runs from sharing database files.
  const fs::path dir = fs::temp_directory_path() / ("nv_bench_store_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // Set before SQLiteStoreConn, which is given only the bare file name; it is cleared again before
  // the folder is removed.
  nv::platform::SetAppDirOverride(dir.string() + "/");

  nv::TNVO2ODM dm;
  std::string err;
  // Either failure ends the run with the store's error text. The table itself is created through
  // SqlExec, so the DDL also takes the store's path.
  if (!dm.SQLiteStoreConn(err, "store.db") || !dm.SqlExec(err, kTable)) {
    std::fprintf(stderr, "bench_store: %s\n", err.c_str());
    return 1;
  }
  TRaw raw((dir / "raw.db").string());

  // Per side: 6 rounds, each with 2000 inserts, 2000 point lookups and 200 page reads.
  const int kRounds = 6, kInserts = 2000, kSelects = 2000, kPages = 200;
  Clock::duration storeInsert{}, rawInsert{}, storeSelect{}, rawSelect{};
  size_t storeRows = 0, rawRows = 0;
  for (int round = 0; round < kRounds; ++round) {
    // Alternate which side goes first, so neither always finds the caches warm.
    for (int side = 0; side < 2; ++side) {
      // In round 0 the store goes first (side 0) and raw second. In round 1 raw goes first. So the
      // store leads in even rounds.
      const bool store = (round + side) % 2 == 0;
      auto t0 = Clock::now();
      if (store) {
        // One transaction per batch on both sides, so the commit cost is paid once per 2000 rows,
        // not once per row.
        dm.SqlExec(err, "begin transaction");
        for (int i = 0; i < kInserts; ++i) dm.SqlExec(err, InsertSql(round, i));
        dm.SqlExec(err, "commit transaction");
      } else {
        raw.Exec("begin transaction");
        for (int i = 0; i < kInserts; ++i) raw.Exec(InsertSql(round, i));
        raw.Exec("commit transaction");
      }
      auto t1 = Clock::now();
      for (int i = 0; i < kSelects; ++i) {
        if (store) {
          // A fresh dataset per query, so building and destroying it count toward the store's
          // select time.
          nv::TDataSet ds;
          dm.SqlOpen(err, ds, SelectOneSql(round, i));
          storeRows += ds.RecordCount();
        } else {
          rawRows += raw.Rows(SelectOneSql(round, i));
        }
      }
      // Every inserted row has status 4 and rows pile up across rounds, so every page read returns
      // the full 50 rows from the first round on.
      for (int i = 0; i < kPages; ++i) {
        if (store) {
          nv::TDataSet ds;
          dm.SqlOpen(err, ds,
                     std::string("select top 50 * from bench_order where wmid='wm10001' and platId=1 and "
                                 "status=4 order by daySeq"));
          storeRows += ds.RecordCount();
        } else {
          rawRows += raw.Rows(kSelectPage);
        }
      }
      auto t2 = Clock::now();
      (store ? storeInsert : rawInsert) += t1 - t0;
      (store ? storeSelect : rawSelect) += t2 - t1;
    }
  }
  // Only a warning; the rates below are printed either way.
  if (storeRows != rawRows) std::fprintf(stderr, "bench_store: row counts differ (%zu vs %zu)\n", storeRows, rawRows);

  // 6 × 2000 = 12000 inserts per side.
  const double inserts = static_cast<double>(kRounds) * kInserts;
  // 6 × (2000 + 200) = 13200 reads per side, lookups and pages counted alike.
  const double selects = static_cast<double>(kRounds) * (kSelects + kPages);
  std::printf("store_insert_per_second: %.0f\n", inserts / Seconds(storeInsert));
  std::printf("raw_insert_per_second: %.0f\n", inserts / Seconds(rawInsert));
  std::printf("store_select_per_second: %.0f\n", selects / Seconds(storeSelect));
  std::printf("raw_select_per_second: %.0f\n", selects / Seconds(rawSelect));
  std::printf("store_vs_raw_insert_ratio: %.2f\n", Seconds(storeInsert) / Seconds(rawInsert));
  std::printf("store_vs_raw_select_ratio: %.2f\n", Seconds(storeSelect) / Seconds(rawSelect));
  // Compares total time; store 3 s against raw 2 s prints 1.50.
  std::printf("store_vs_raw_ratio: %.2f\n", Seconds(storeInsert + storeSelect) / Seconds(rawInsert + rawSelect));

  nv::platform::SetAppDirOverride("");
  std::error_code ec;
  // The error_code overload reports a failed removal without throwing, and the run still exits 0.
  fs::remove_all(dir, ec);
  return 0;
}
