/*
 * Runs worker requests on whichever thread drains a shared queue. Posted messages return at once.
 * Sent messages and Invoke calls wait on a shared completion record until the UI thread finishes
 * them or Quit drops them before they begin. Callers already on the UI thread are served inline,
 * so they never wait on themselves.
 */
#include "core/ui_bridge.h"

namespace nv {

TQueueUiBridge::TQueueUiBridge() : FUiThread(std::this_thread::get_id()) {}

TQueueUiBridge::~TQueueUiBridge() {
  Quit();
}

void TQueueUiBridge::SetHandler(Handler aHandler) {
  std::lock_guard<std::mutex> lock(FLock);
  FHandler = std::move(aHandler);
}

void TQueueUiBridge::SetUiThread(std::thread::id aId) {
  std::lock_guard<std::mutex> lock(FLock);
  FUiThread = aId;
}

bool TQueueUiBridge::IsUiThread() const {
  std::lock_guard<std::mutex> lock(FLock);
  return std::this_thread::get_id() == FUiThread;
}

void TQueueUiBridge::PostMessage(const TUiMessage& aMsg) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (FQuit) return;
    // After Quit a posted message is discarded. Posted items carry no completion, so nobody waits
    // for them.
    FQueue.push_back(Item{aMsg, nullptr, false, nullptr});
  }
  FCond.notify_all();
}

void TQueueUiBridge::SendMessage(const TUiMessage& aMsg) {
  if (IsUiThread()) {
    Item item{aMsg, nullptr, false, nullptr};
    Handle(item);
    return;
  }
  QueueAndWait(Item{aMsg, nullptr, false, nullptr});
}

void TQueueUiBridge::Invoke(const std::function<void()>& aCall) {
  if (IsUiThread()) {
    aCall();
    return;
  }
  QueueAndWait(Item{TUiMessage{}, aCall, true, nullptr});
}

void TQueueUiBridge::QueueAndWait(Item aItem) {
  auto completion = std::make_shared<TCompletion>();
  aItem.Completion = completion;
  std::unique_lock<std::mutex> lock(FLock);
  // After Quit nothing is queued, and the call returns without running.
  if (FQuit) return;
  FQueue.push_back(std::move(aItem));
  FCond.notify_all();
  // A quitting loop releases the waiters whose item it dropped, so a worker never hangs on a
  // closed window; an item already running is waited for.
  FCond.wait(lock, [&] { return completion->Done || (FQuit && !completion->Taken); });
}

void TQueueUiBridge::Handle(Item& aItem) {
  if (aItem.IsCall) {
    try {
      if (aItem.Call) aItem.Call();
    } catch (...) {
      // A failing display call must never reach the worker that asked for it.
    }
    return;
  }
  // The handler is copied under the lock and run without it, so it may post or swap handlers
  // without taking FLock twice. Calls are never recorded in FHandled.
  Handler handler;
  {
    std::lock_guard<std::mutex> lock(FLock);
    handler = FHandler;
    FHandled.push_back(aItem.Msg);
  }
  try {
    if (handler) handler(aItem.Msg);
  } catch (...) {
  }
}

int TQueueUiBridge::ProcessMessages() {
  int n = 0;
  // Items queued while one is running are handled in this same call, which ends only when the
  // queue is empty.
  while (true) {
    Item item;
    {
      std::lock_guard<std::mutex> lock(FLock);
      if (FQueue.empty()) break;
      item = std::move(FQueue.front());
      FQueue.pop_front();
      // Taken is set in the same locked step as the pop. After that point a Quit keeps the sender
      // waiting until Done.
      if (item.Completion) item.Completion->Taken = true;
    }
    Handle(item);
    ++n;
    if (item.Completion) {
      std::lock_guard<std::mutex> lock(FLock);
      item.Completion->Done = true;
      FCond.notify_all();
    }
  }
  return n;
}

void TQueueUiBridge::Run() {
  while (true) {
    {
      std::unique_lock<std::mutex> lock(FLock);
      FCond.wait(lock, [&] { return FQuit || !FQueue.empty(); });
      // A quit ends the loop even if items are queued; Quit has already cleared them.
      if (FQuit) break;
    }
    ProcessMessages();
  }
}

void TQueueUiBridge::Quit() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FQuit = true;
    FQueue.clear();
  }
  FCond.notify_all();
}

size_t TQueueUiBridge::Pending() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FQueue.size();
}

bool TQueueUiBridge::Quitting() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FQuit;
}

std::vector<TUiMessage> TQueueUiBridge::Handled() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FHandled;
}

void TQueueUiBridge::ClearHandled() {
  std::lock_guard<std::mutex> lock(FLock);
  FHandled.clear();
}

}  // namespace nv
