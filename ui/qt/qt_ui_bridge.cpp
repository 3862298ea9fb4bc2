#include "ui/qt/qt_ui_bridge.h"

#include <sys/eventfd.h>
#include <unistd.h>
#include <QSocketNotifier>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace nv {

TQtUiBridge::TQtUiBridge(QObject* aParent) : QObject(aParent), FUiThread(std::this_thread::get_id()) {
  FWake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (FWake < 0) throw std::runtime_error("eventfd failed");
  auto* notifier = new QSocketNotifier(FWake, QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this] { Drain(); });
}

TQtUiBridge::~TQtUiBridge() {
  Close();
  delete findChild<QSocketNotifier*>();  // before its descriptor goes
  ::close(FWake);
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
  // The call waits in our own queue (handed over under our lock, so a worker never shares Qt's
  // internals) and the event loop is woken through the descriptor; it runs on the UI thread and
  // is dropped with the bridge if that goes first.
  {
    std::lock_guard<std::mutex> lock(FQueueLock);
    FQueue.push_back(std::move(aCall));
  }
  const uint64_t one = 1;
  while (::write(FWake, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void TQtUiBridge::Drain() {
  uint64_t count = 0;
  while (::read(FWake, &count, sizeof count) < 0 && errno == EINTR) {
  }
  // One call at a time: a call that opens a modal window runs the event loop again, and the
  // calls behind it must still come in their order.
  for (;;) {
    std::function<void()> call;
    {
      std::lock_guard<std::mutex> lock(FQueueLock);
      if (FQueue.empty()) return;
      call = std::move(FQueue.front());
      FQueue.pop_front();
    }
    call();
  }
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
