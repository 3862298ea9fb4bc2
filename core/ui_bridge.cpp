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
  bool done = false;
  std::unique_lock<std::mutex> lock(FLock);
  if (FQuit) return;
  FQueue.push_back(Item{aMsg, nullptr, false, &done});
  FCond.notify_all();
  // A quitting loop releases every waiter, so a worker never hangs on a closed window.
  FCond.wait(lock, [&] { return done || FQuit; });
}

void TQueueUiBridge::Invoke(const std::function<void()>& aCall) {
  if (IsUiThread()) {
    aCall();
    return;
  }
  bool done = false;
  std::unique_lock<std::mutex> lock(FLock);
  if (FQuit) return;
  FQueue.push_back(Item{TUiMessage{}, aCall, true, &done});
  FCond.notify_all();
  FCond.wait(lock, [&] { return done || FQuit; });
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
  while (true) {
    Item item;
    {
      std::lock_guard<std::mutex> lock(FLock);
      if (FQueue.empty()) break;
      item = std::move(FQueue.front());
      FQueue.pop_front();
    }
    Handle(item);
    ++n;
    if (item.Done) {
      std::lock_guard<std::mutex> lock(FLock);
      *item.Done = true;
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
