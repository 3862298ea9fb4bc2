#include "ui/qt/qt_ui_bridge.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <chrono>
#include <condition_variable>
#include <memory>

namespace nv {

TQtUiBridge::TQtUiBridge(QObject* aParent) : QObject(aParent), FUiThread(std::this_thread::get_id()) {}

TQtUiBridge::~TQtUiBridge() {
  Close();
}

void TQtUiBridge::SetHandler(Handler aHandler) {
  std::lock_guard<std::mutex> lock(FLock);
  FHandler = std::move(aHandler);
}

bool TQtUiBridge::IsUiThread() const {
  return std::this_thread::get_id() == FUiThread;
}

void TQtUiBridge::Dispatch(const TUiMessage& aMsg) {
  Handler handler;
  {
    std::lock_guard<std::mutex> lock(FLock);
    handler = FHandler;
  }
  if (handler) handler(aMsg);
}

void TQtUiBridge::Post(std::function<void()> aCall) {
  if (FClosed) return;
  // The call is queued as an event of this object: it runs on the UI thread, and is dropped
  // with the object if that goes first.
  QMetaObject::invokeMethod(this, std::move(aCall), Qt::QueuedConnection);
}

void TQtUiBridge::PostMessage(const TUiMessage& aMsg) {
  Post([this, aMsg] { Dispatch(aMsg); });
}

void TQtUiBridge::RunAndWait(std::function<void()> aCall) {
  if (IsUiThread()) {
    aCall();
    return;
  }
  struct TWait {
    std::mutex Lock;
    std::condition_variable Cond;
    bool Done = false;
  };
  auto wait = std::make_shared<TWait>();
  Post([wait, call = std::move(aCall)] {
    call();
    std::lock_guard<std::mutex> lock(wait->Lock);
    wait->Done = true;
    wait->Cond.notify_all();
  });
  std::unique_lock<std::mutex> lock(wait->Lock);
  while (!wait->Done && !FClosed) wait->Cond.wait_for(lock, std::chrono::milliseconds(50));
}

void TQtUiBridge::SendMessage(const TUiMessage& aMsg) {
  RunAndWait([this, aMsg] { Dispatch(aMsg); });
}

void TQtUiBridge::Invoke(const std::function<void()>& aCall) {
  RunAndWait(aCall);
}

void TQtUiBridge::Close() {
  FClosed = true;
}

TQtTaskRunner::~TQtTaskRunner() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(FLock);
    threads.swap(FThreads);
  }
  for (auto& t : threads) {
    if (t.joinable()) t.join();
  }
}

void TQtTaskRunner::Run(std::function<void()> aWork, std::function<void()> aDone) {
  std::lock_guard<std::mutex> lock(FLock);
  FThreads.emplace_back([this, work = std::move(aWork), done = std::move(aDone)]() mutable {
    try {
      work();
    } catch (...) {
      // A step that throws still ends: its done call reports what the step left.
    }
    FBridge.Post(std::move(done));
  });
}

void TQtTaskRunner::Post(std::function<void()> aCall) {
  FBridge.Post(std::move(aCall));
}

}  // namespace nv
