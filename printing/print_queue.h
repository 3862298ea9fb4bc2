// TPrintQueue: the tickets of the order workflow (occasion 1 after an automatic accept, 3 after a
// pulled cancellation or agreed refund) print here, one order after another on a thread of the
// queue's own, so a slow or stopped printer never holds up the pull loop.
//
// The queue is durable (table o2o_t_print_task). A ticket set is recorded before the accept goes
// to the platform (state 0), made printable once the accept succeeded (state 1) and marked
// printed once CUPS took every job (state 2); each job CUPS took is recorded as it goes. At the
// next start the unfinished records print again: jobs already recorded are skipped, and a job
// CUPS took just before a kill (not yet recorded) is found in CUPS's job list by its title,
// which names the record, printer, kind and copy. So a kill or power cut neither loses a ticket
// nor prints one twice. A record whose accept is in doubt (state 0 left by a kill) prints once
// the store shows the order accepted, and is dropped when it shows it cancelled, completed without
// an accept, or after an hour.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "records/order_records.h"

namespace nv {

class TNVO2ODM;
class ITicketSink;

class TPrintQueue {
 public:
  struct TKey {
    std::string WmId, PlatId, SoftId, BranchNo, OrderId;
    int Occasion = 0;
    std::string Text() const;  // for titles and logs
    bool operator<(const TKey& o) const;
  };

  // aSink: where tickets go (none: CUPS); tests pass their own.
  explicit TPrintQueue(TNVO2ODM& aDM, ITicketSink* aSink = nullptr);
  ~TPrintQueue();
  TPrintQueue(const TPrintQueue&) = delete;
  TPrintQueue& operator=(const TPrintQueue&) = delete;

  // The accept of the order is about to go out: its tickets are on record (nothing when a record
  // of the order and occasion exists).
  bool Pending(int aOccasion, const std::string& aWmId, const std::string& aOrderId, const std::string& aPosNo,
               const std::string& aBranchNo, const std::string& aSoftId, int aPlatId, std::string& aErro);
  // The order was accepted (1) or cancelled/refunded (3): its tickets print. A record still
  // waiting for its accept becomes printable; one already printable or printed is left alone,
  // so a decision seen twice prints once. aOrder (optional) is printed as given on the first try.
  bool Ready(int aOccasion, const std::string& aWmId, const TOrder* aOrder, const std::string& aOrderId,
             const std::string& aPosNo, const std::string& aBranchNo, const std::string& aSoftId, int aPlatId,
             std::string& aErro);
  // Loads the unfinished records of the shop (the account, product and branch given) and starts
  // printing; before that, Ready only records.
  void Start(const std::string& aWmId, const std::string& aSoftId, const std::string& aBranchNo);
  // Lets the ticket being printed finish and ends the thread; the rest stays recorded.
  void Stop();
  // Waits until nothing is printable or aMs passed; true when idle (tests, benchmarks).
  bool WaitIdle(int aMs);

 private:
  struct TTask {
    TKey Key;
    std::string PosNo;
    int State = 0;
    int Tries = 0;
    std::map<std::string, int> Done;  // "printer|kind|copy" -> CUPS job id
    bool Replayed = false;            // jobs may have reached CUPS without a record
    std::unique_ptr<TOrder> Order;    // for the first try of a cancellation or refund
    double Created = 0;
    std::chrono::steady_clock::time_point Due;
  };
  class TSink;

  void Run();
  void PrintTask(TTask& aTask, std::unique_lock<std::mutex>& aLock);
  void ResolvePending();
  bool SaveState(const TTask& aTask, const std::string& aResult);
  bool SaveDone(const TTask& aTask);
  std::string Where(const TKey& aKey) const;

  TNVO2ODM& FDM;
  ITicketSink* FSinkArg;
  std::mutex FLock;
  std::condition_variable FWake;
  std::deque<std::unique_ptr<TTask>> FTasks;    // state 1, in order
  std::deque<std::unique_ptr<TTask>> FWaiting;  // state 0
  bool FStarted = false, FStopped = false, FBusy = false;
  std::thread FThread;
};

}  // namespace nv
