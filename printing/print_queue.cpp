/*
 * Keeps a lasting queue of order tickets in the store table o2o_t_print_task and prints them on
 * one background thread. Pending records tickets that wait for the order's accept, and Ready makes
 * a record printable at once. Run settles waiting records from the order's status every few
 * seconds and prints ready ones through PrintOrderTickets, retrying a failure after a delay up to
 * a configured count. Each delivered ticket is recorded by printer, kind and copy, so a retry, or
 * a restart that Start reloads, skips what already printed. FLock guards both lists and the store
 * writes and is released only while tickets print; nothing prints before Start runs the thread.
 */
#include "printing/print_queue.h"

#include <algorithm>

#include "foundation/date_time.h"
#include "foundation/nv_lib.h"
#include "foundation/text.h"
#include "printing/nvo2o_print.h"
#include "printing/print_config.h"
#include "printing/ticket_sink.h"
#include "store/nvo2o_dm.h"
#include "store/sql_text.h"

namespace nv {

namespace {

// Values of task_state: waiting for the accept, ready to print, printed, given up after the retry
// limit, and void for an order never accepted; Start reloads only waiting and ready records.
constexpr int kStateWaiting = 0, kStateReady = 1, kStatePrinted = 2, kStateGivenUp = 3, kStateVoid = 9;
// A record waiting for its accept is looked at in the store after this long (the accept itself
// makes it printable at once when it succeeds).
constexpr int kResolveAfterSeconds = 3;
// Run checks waiting records at most this often, so a record is first looked at between 3 and
// about 5 seconds after it was made or reloaded.
constexpr int kResolveEverySeconds = 2;
// A record whose accept never showed in the store is dropped after an hour.
constexpr int kWaitingLimitSeconds = 3600;

// Store time stamp with milliseconds, already quoted for SQL.
std::string Stamp(TDateTime aTime) {
  return SqlQuoted(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", aTime));
}

// Log prefix of a failed try: occasion 1 is logged as the accept print, any other occasion as a
// refund print.
std::string Failed(int aOccasion) {
  return aOccasion == 1 ? "自动接单成功打印失败:" : "退单打印失败：";
}

}  // namespace

// Record identity, e.g. wmid w, plat 1, soft s, branch b, order 7, occasion 1 give "w.1.s.b.7.o1";
// every list lookup compares these texts, and the text also names the CUPS jobs.
std::string TPrintQueue::TKey::Text() const {
  return WmId + "." + PlatId + "." + SoftId + "." + BranchNo + "." + OrderId + ".o" + IntToStr(Occasion);
}

// Orders keys by their text, so two keys are equivalent exactly when their texts match.
bool TPrintQueue::TKey::operator<(const TKey& o) const {
  return Text() < o.Text();
}

// Hands the tickets of one record to the real sink, skipping the jobs CUPS already has, and
// records each job CUPS takes.
class TPrintQueue::TSink : public ITicketSink {
 public:
  TSink(TPrintQueue& aQueue, TTask& aTask, ITicketSink& aInner) : FQueue(aQueue), FTask(aTask), FInner(aInner) {}
  bool FindPrinter(const std::string& aName, bool& aRaw, std::string& aErro) override {
    return FInner.FindPrinter(aName, aRaw, aErro);
  }
  bool DefaultPrinter(std::string& aName, std::string& aErro) override { return FInner.DefaultPrinter(aName, aErro); }
  // A ticket's identity within its record is printer|kind|copy; one already in Done counts as
  // delivered and is not printed again.
  bool Deliver(const TTicketJob& aJob, std::string& aErro) override {
    const std::string key = aJob.Printer + "|" + IntToStr(aJob.Kind) + "|" + IntToStr(aJob.Copy);
    {
      std::lock_guard<std::mutex> lock(FQueue.FLock);
      if (FTask.Done.count(key)) return true;
    }
    TTicketJob job = aJob;
    // The title carries the record and ticket identity, which a later try matches against the jobs
    // CUPS lists.
    job.Title = "NVWM " + FTask.Key.Text() + " " + key;
    auto* cups = dynamic_cast<TCupsTicketSink*>(&FInner);
    // Only a record that failed before or was reloaded at start asks CUPS, and only through the
    // CUPS sink; any other sink simply delivers.
    if (FTask.Replayed && cups) {
      // Taken by CUPS before the last run could record it?
      auto it = FJobs.find(job.Printer);
      // Each printer's job list is fetched once per try, since one TSink lives for one PrintTask;
      // if it cannot be read the ticket fails rather than risk printing twice.
      if (it == FJobs.end()) {
        std::vector<TCupsJob> jobs;
        if (!cups->Cups().GetJobs(job.Printer, true, jobs, aErro)) return false;
        it = FJobs.emplace(job.Printer, std::move(jobs)).first;
      }
      for (const TCupsJob& j : it->second) {
        // A job with the same title that did not fail is taken as printed and recorded with its
        // CUPS id.
        if (j.Title != job.Title || j.Failed()) continue;
        Record(key, j.Id);
        TnvLib::Log("打印队列：" + job.Title + "已由CUPS接收（任务" + IntToStr(j.Id) + "），不再重复打印");
        return true;
      }
    }
    if (!FInner.Deliver(job, aErro)) return false;
    // Recorded at once, with the CUPS job id or 0 for other sinks, so a later try or restart skips
    // this ticket.
    Record(key, cups ? cups->LastJobId() : 0);
    return true;
  }

 private:
  // Writes the whole Done map to the store under FLock; Deliver runs on the queue thread while
  // PrintTask has the lock released.
  void Record(const std::string& aKey, int aJobId) {
    std::lock_guard<std::mutex> lock(FQueue.FLock);
    FTask.Done[aKey] = aJobId;
    FQueue.SaveDone(FTask);
  }

  TPrintQueue& FQueue;
  TTask& FTask;
  ITicketSink& FInner;
  // Printer name to the jobs CUPS listed for it during this try.
  std::map<std::string, std::vector<TCupsJob>> FJobs;
};

// aSink, when given, receives every ticket; otherwise the printing thread uses its own CUPS sink.
TPrintQueue::TPrintQueue(TNVO2ODM& aDM, ITicketSink* aSink) : FDM(aDM), FSinkArg(aSink) {}

// Joins the thread before the members go, so FDM must stay valid until then.
TPrintQueue::~TPrintQueue() {
  Stop();
}

// Matches one record by all six key parts; text parts are quoted, the occasion is written as a
// number.
std::string TPrintQueue::Where(const TKey& k) const {
  return " where wmid=" + SqlQuoted(k.WmId) + " and platId=" + SqlQuoted(k.PlatId) +
         " and softId=" + SqlQuoted(k.SoftId) + " and branch_no=" + SqlQuoted(k.BranchNo) +
         " and orderId=" + SqlQuoted(k.OrderId) + " and occasion=" + IntToStr(k.Occasion);
}

// Stores state, try count and result text (shortened with Utf16Copy) for one record; a failure is
// only logged, and the callers in this file keep going with the in-memory state.
bool TPrintQueue::SaveState(const TTask& aTask, const std::string& aResult) {
  std::string err;
  const bool ok = FDM.SqlExec(
      err, "update o2o_t_print_task set task_state=" + IntToStr(aTask.State) + ",tries=" + IntToStr(aTask.Tries) +
               ",result=" + SqlQuoted(Utf16Copy(aResult, 0, 480)) + ",modify_date=" + Stamp(Now()) + Where(aTask.Key));
  if (!ok) TnvLib::Log("打印队列：保存" + aTask.Key.Text() + "失败：" + err, true);
  return ok;
}

// jobs_done holds one "printer|kind|copy=jobid" line per delivered ticket; Start reads it back by
// splitting each line at its last '='.
bool TPrintQueue::SaveDone(const TTask& aTask) {
  std::string done;
  for (const auto& [k, id] : aTask.Done) done += k + "=" + IntToStr(id) + "\n";
  std::string err;
  const bool ok = FDM.SqlExec(err, "update o2o_t_print_task set jobs_done=" + SqlQuoted(done) +
                                       ",modify_date=" + Stamp(Now()) + Where(aTask.Key));
  if (!ok) TnvLib::Log("打印队列：记录" + aTask.Key.Text() + "已打印的小票失败：" + err, true);
  return ok;
}

bool TPrintQueue::Pending(int aOccasion, const std::string& aWmId, const std::string& aOrderId,
                          const std::string& aPosNo, const std::string& aBranchNo, const std::string& aSoftId,
                          int aPlatId, std::string& aErro) {
  TKey key{aWmId, IntToStr(aPlatId), aSoftId, aBranchNo, aOrderId, aOccasion};
  const TDateTime now = Now();
  std::lock_guard<std::mutex> lock(FLock);
  // The insert happens only when no record of this key exists, so a repeated Pending leaves an
  // earlier state such as ready or printed untouched.
  const std::string sql =
      "insert into o2o_t_print_task(wmid,platId,softId,branch_no,pos_no,orderId,occasion,task_state,tries,"
      "jobs_done,result,create_date,modify_date) select " +
      SqlQuoted(key.WmId) + "," + SqlQuoted(key.PlatId) + "," + SqlQuoted(key.SoftId) + "," + SqlQuoted(key.BranchNo) +
      "," + SqlQuoted(aPosNo) + "," + SqlQuoted(key.OrderId) + "," + IntToStr(aOccasion) + "," +
      IntToStr(kStateWaiting) + ",0,'',''," + Stamp(now) + "," + Stamp(now) +
      " where not exists(select 1 from o2o_t_print_task" + Where(key) + ")";
  if (!FDM.SqlExec(aErro, sql)) {
    TnvLib::Log("打印队列：记录订单" + aOrderId + "的小票失败：" + aErro, true);
    return false;
  }
  auto known = [&](const std::deque<std::unique_ptr<TTask>>& aList) {
    return std::any_of(aList.begin(), aList.end(), [&](const auto& t) { return t->Key.Text() == key.Text(); });
  };
  // A record already in memory, waiting or ready, is not added twice.
  if (!known(FWaiting) && !known(FTasks)) {
    std::string err;
    const TField state =
        FDM.SqlValue("select task_state from o2o_t_print_task" + Where(key), TField(std::string("-1")));
    // Only a record the store still shows as waiting goes into FWaiting; a missing value reads as
    // -1 and adds nothing.
    if (StrToIntDef(state.AsString(), -1) == kStateWaiting) {
      auto t = std::make_unique<TTask>();
      t->Key = key;
      t->PosNo = aPosNo;
      t->State = kStateWaiting;
      t->Created = now;
      FWaiting.push_back(std::move(t));
      // The thread may be asleep with nothing to look at: have it look at this one in time.
      FWake.notify_all();
    }
  }
  return true;
}

bool TPrintQueue::Ready(int aOccasion, const std::string& aWmId, const TOrder* aOrder, const std::string& aOrderId,
                        const std::string& aPosNo, const std::string& aBranchNo, const std::string& aSoftId,
                        int aPlatId, std::string& aErro) {
  TKey key{aWmId, IntToStr(aPlatId), aSoftId, aBranchNo, aOrderId, aOccasion};
  const TDateTime now = Now();
  std::lock_guard<std::mutex> lock(FLock);
  // A record already queued in memory counts as accepted without touching the store.
  for (const auto& t : FTasks)
    if (t->Key.Text() == key.Text()) return true;  // already queued
  TDataSet row;
  std::string err;
  if (!FDM.SqlOpen(err, row, "select task_state from o2o_t_print_task" + Where(key))) {
    aErro = "打印队列：查询订单" + aOrderId + "的小票失败：" + err;
    TnvLib::Log(aErro, true);
    return false;
  }
  // No record yet because no Pending came first: it is inserted directly as ready.
  if (row.IsEmpty()) {
    const std::string sql =
        "insert into o2o_t_print_task(wmid,platId,softId,branch_no,pos_no,orderId,occasion,task_state,tries,"
        "jobs_done,result,create_date,modify_date) values(" +
        SqlQuoted(key.WmId) + "," + SqlQuoted(key.PlatId) + "," + SqlQuoted(key.SoftId) + "," +
        SqlQuoted(key.BranchNo) + "," + SqlQuoted(aPosNo) + "," + SqlQuoted(key.OrderId) + "," + IntToStr(aOccasion) +
        "," + IntToStr(kStateReady) + ",0,'',''," + Stamp(now) + "," + Stamp(now) + ")";
    if (!FDM.SqlExec(err, sql)) {
      aErro = "打印队列：记录订单" + aOrderId + "的小票失败：" + err;
      TnvLib::Log(aErro, true);
      return false;
    }
  } else {
    row.First();
    // A record past waiting (ready, printed, given up or void) is not queued again; the call still
    // reports success.
    if (StrToIntDef(row.FieldByName("task_state").AsString(), -1) != kStateWaiting) {
      aErro = "订单" + aOrderId + "的小票已打印或已在打印队列中";
      return true;  // the same decision seen again: printed once
    }
    if (!FDM.SqlExec(err, "update o2o_t_print_task set task_state=" + IntToStr(kStateReady) +
                              ",modify_date=" + Stamp(now) + Where(key))) {
      aErro = "打印队列：记录订单" + aOrderId + "的小票失败：" + err;
      TnvLib::Log(aErro, true);
      return false;
    }
  }
  // The in-memory waiting copy is dropped so ResolvePending cannot decide this record a second
  // time.
  FWaiting.erase(
      std::remove_if(FWaiting.begin(), FWaiting.end(), [&](const auto& t) { return t->Key.Text() == key.Text(); }),
      FWaiting.end());
  auto t = std::make_unique<TTask>();
  t->Key = key;
  t->PosNo = aPosNo;
  t->State = kStateReady;
  t->Created = now;
  t->Due = std::chrono::steady_clock::now();
  // The caller's order is copied so the first try needs no store read; without one,
  // PrintOrderTickets reads the order from the store.
  if (aOrder) t->Order = std::make_unique<TOrder>(CopyOrder(*aOrder));
  FTasks.push_back(std::move(t));
  aErro = "已加入打印队列";
  FWake.notify_all();
  return true;
}

void TPrintQueue::Start(const std::string& aWmId, const std::string& aSoftId, const std::string& aBranchNo) {
  std::lock_guard<std::mutex> lock(FLock);
  // Runs once; later calls do nothing.
  if (FStarted) return;
  FStarted = true;
  TDataSet rows;
  std::string err;
  // Reloads this till's unfinished records in creation order; a failed read is logged and the
  // start goes on.
  if (!FDM.SqlOpen(err, rows,
                   "select * from o2o_t_print_task where task_state in (" + IntToStr(kStateWaiting) + "," +
                       IntToStr(kStateReady) + ") and wmid=" + SqlQuoted(aWmId) + " and softId=" + SqlQuoted(aSoftId) +
                       " and branch_no=" + SqlQuoted(aBranchNo) + " order by create_date,orderId,occasion")) {
    TnvLib::Log("打印队列：读取未打印的小票失败：" + err, true);
  }
  std::deque<std::unique_ptr<TTask>> loaded, waiting;
  for (rows.First(); !rows.Eof(); rows.Next()) {
    auto t = std::make_unique<TTask>();
    t->Key = {rows.FieldByName("wmid").AsString(),    rows.FieldByName("platId").AsString(),
              rows.FieldByName("softId").AsString(),  rows.FieldByName("branch_no").AsString(),
              rows.FieldByName("orderId").AsString(), StrToIntDef(rows.FieldByName("occasion").AsString(), 0)};
    t->PosNo = rows.FieldByName("pos_no").AsString();
    t->State = StrToIntDef(rows.FieldByName("task_state").AsString(), 0);
    t->Tries = StrToIntDef(rows.FieldByName("tries").AsString(), 0);
    // Created restarts at the start, so a reloaded waiting record gets a fresh hour before it is
    // dropped.
    t->Created = Now();
    // The first try then checks CUPS for jobs the last run delivered but could not record.
    t->Replayed = true;
    t->Due = std::chrono::steady_clock::now();
    for (const std::string& line : SplitString(rows.FieldByName("jobs_done").AsString(), "\n")) {
      // Split at the last '=' so only the text after it is the job id.
      const size_t eq = line.rfind('=');
      if (eq != std::string::npos) t->Done[line.substr(0, eq)] = StrToIntDef(line.substr(eq + 1), 0);
    }
    (t->State == kStateReady ? loaded : waiting).push_back(std::move(t));
  }
  if (!loaded.empty() || !waiting.empty())
    TnvLib::Log("打印队列：上次未打印完的小票" + IntToStr(static_cast<int64_t>(loaded.size())) + "单，等待接单确认" +
                    IntToStr(static_cast<int64_t>(waiting.size())) + "单",
                true);
  // Records made before the start (none in the client) are in the store too: read once.
  auto find = [](std::deque<std::unique_ptr<TTask>>& aList, const TKey& aKey) -> TTask* {
    for (auto& t : aList)
      if (t->Key.Text() == aKey.Text()) return t.get();
    return nullptr;
  };
  // Merges records queued in memory before Start: a ready one the store also lists hands over its
  // order copy, and one in neither store list is kept as ready.
  for (auto& t : FTasks) {
    if (TTask* l = find(loaded, t->Key)) {
      if (t->Order && !l->Order) l->Order = std::move(t->Order);
    } else if (!find(waiting, t->Key)) {
      loaded.push_back(std::move(t));
    }
  }
  // Waiting records from memory are kept unless the store already listed them.
  for (auto& t : FWaiting)
    if (!find(loaded, t->Key) && !find(waiting, t->Key)) waiting.push_back(std::move(t));
  FTasks = std::move(loaded);
  FWaiting = std::move(waiting);
  // Run takes FLock first, so it begins only after Start releases the lock.
  FThread = std::thread([this] { Run(); });
}

void TPrintQueue::Stop() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    // Run checks FStopped on each loop turn; a ticket being printed finishes before the join
    // returns, and a second Stop finds the thread already joined.
    FStopped = true;
  }
  FWake.notify_all();
  if (FThread.joinable()) FThread.join();
}

// Waits up to aMs for no ready record and no print in progress, false on timeout; Run and
// PrintTask notify FWake on each change, so the predicate is rechecked then.
bool TPrintQueue::WaitIdle(int aMs) {
  std::unique_lock<std::mutex> lock(FLock);
  return FWake.wait_for(lock, std::chrono::milliseconds(aMs), [&] { return FTasks.empty() && !FBusy; });
}

// Called by Run with FLock held; decides each waiting record older than kResolveAfterSeconds from
// the order's status in the store.
void TPrintQueue::ResolvePending() {
  const TDateTime now = Now();
  for (auto it = FWaiting.begin(); it != FWaiting.end();) {
    TTask& t = **it;
    const int64_t age = SecondsBetween(now, t.Created);
    if (age < kResolveAfterSeconds) {
      ++it;
      continue;
    }
    TOrder order;
    std::string err;
    const int found =
        FDM.GetOrder(t.Key.WmId, StrToIntDef(t.Key.PlatId, 0), t.Key.SoftId, t.Key.BranchNo, t.Key.OrderId, order, err);
    // A completed order was cooked only if it had been accepted: one the platform closed without
    // an accept (no accept time) has nothing for the kitchen.
    const bool completed = found == 1 && order.status == 8;
    // Example: status 8 with an accept time counts as accepted, status 8 without one as gone;
    // status 9 is gone too.
    const bool accepted = found == 1 && (order.status == 3 || order.status == 4 || order.status == 6 ||
                                         (completed && order.orderConfirmTime > 0));
    // Accepted is tested first: an order seen accepted after 3600 s still prints, while one that
    // never shows as accepted past the hour is voided.
    const bool gone = (found == 1 && order.status == 9) || (completed && !accepted) || age > kWaitingLimitSeconds;
    if (!accepted && !gone) {
      ++it;
      continue;
    }
    std::unique_ptr<TTask> task = std::move(*it);
    it = FWaiting.erase(it);
    // Accepted records become ready and due at once; the rest are saved as void and leave memory.
    task->State = accepted ? kStateReady : kStateVoid;
    SaveState(*task, accepted ? "接单已确认" : "订单未接单，不打印");
    TnvLib::Log("打印队列：订单" + task->Key.OrderId + (accepted ? "已接单，打印小票" : "未接单，不打印小票"));
    if (accepted) {
      task->Due = std::chrono::steady_clock::now();
      FTasks.push_back(std::move(task));
    }
  }
}

// Called from Run with the lock held; releases it while tickets print so Pending and Ready can
// queue more, and holds it again on return.
void TPrintQueue::PrintTask(TTask& aTask, std::unique_lock<std::mutex>& aLock) {
  // FBusy keeps WaitIdle from reporting idle while the lock is released.
  FBusy = true;
  aLock.unlock();
  // One CUPS sink per thread, refreshed before each record; it is used only when no sink was
  // given.
  thread_local TCupsTicketSink cups;
  ITicketSink& inner = FSinkArg ? *FSinkArg : static_cast<ITicketSink&>(cups);
  cups.Refresh();  // printer settings and queues take effect at the next ticket
  TSink sink(*this, aTask, inner);
  std::string result;
  int failed = 0;
  try {
    // failed counts the tickets that did not print; it is also 0 when no ticket kind is enabled,
    // so such a record ends as printed.
    PrintOrderTickets(aTask.Key.Occasion, aTask.Key.WmId, aTask.Order.get(), aTask.Key.OrderId, aTask.PosNo,
                      aTask.Key.BranchNo, aTask.Key.SoftId, StrToIntDef(aTask.Key.PlatId, 0), result, &sink, &failed);
  } catch (const std::exception& e) {
    result = std::string("打印出错：") + e.what();
    failed = 1;
  }
  aLock.lock();
  FBusy = false;
  // Found again by pointer because Ready may have changed FTasks while the lock was released; the
  // task object itself does not move.
  const auto it = std::find_if(FTasks.begin(), FTasks.end(), [&](const auto& t) { return t.get() == &aTask; });
  if (failed == 0) {
    aTask.State = kStatePrinted;
    SaveState(aTask, result);
    if (it != FTasks.end()) FTasks.erase(it);
    FWake.notify_all();
    return;
  }
  // What CUPS took is recorded; a job whose answer was lost may still be there: look next time.
  aTask.Replayed = true;
  aTask.Order.reset();  // later tries read the order from the store
  ++aTask.Tries;
  TnvLib::Log(Failed(aTask.Key.Occasion) + result, true);
  // Example: a limit of 3 gives up after the third failed try; 0 or below retries without end.
  const int limit = PrintConfigInt(kPrintRetryTimes);
  if (limit > 0 && aTask.Tries >= limit) {
    aTask.State = kStateGivenUp;
    SaveState(aTask, result);
    TnvLib::Log("打印队列：订单" + aTask.Key.OrderId + "的小票打印" + IntToStr(aTask.Tries) + "次未成功，不再重试",
                true);
    if (it != FTasks.end()) FTasks.erase(it);
    FWake.notify_all();
    return;
  }
  SaveState(aTask, result);
  // Retried after the configured seconds, at least 1, so a setting of 0 waits 1 s; the record
  // stays in FTasks meanwhile.
  aTask.Due = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(1, PrintConfigInt(kPrintRetrySeconds)));
}

// The queue thread holds FLock except while it waits or prints.
void TPrintQueue::Run() {
  std::unique_lock<std::mutex> lock(FLock);
  auto nextResolve = std::chrono::steady_clock::now();
  while (!FStopped) {
    const auto now = std::chrono::steady_clock::now();
    // Waiting records are checked at most every kResolveEverySeconds, and only while any exist.
    if (!FWaiting.empty() && now >= nextResolve) {
      ResolvePending();
      nextResolve = now + std::chrono::seconds(kResolveEverySeconds);
    }
    // The first ticket that is due, in the order they came.
    TTask* next = nullptr;
    // Sleeps at most 60 s, or until the earliest due ready record; a record not yet due does not
    // hold back a later one that is due.
    auto wake = now + std::chrono::seconds(60);
    for (const auto& t : FTasks) {
      if (t->Due <= now) {
        next = t.get();
        break;
      }
      wake = std::min(wake, t->Due);
    }
    if (next) {
      PrintTask(*next, lock);
      // After a print the loop looks again at once, without sleeping.
      continue;
    }
    if (!FWaiting.empty()) wake = std::min(wake, nextResolve);
    // Tells WaitIdle that the loop found nothing to print.
    FWake.notify_all();  // idle
    // Pending, Ready and Stop wake the wait early; a spurious wake just runs the loop again.
    FWake.wait_until(lock, wake);
  }
}

}  // namespace nv
