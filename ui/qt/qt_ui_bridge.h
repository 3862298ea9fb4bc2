// The Qt side of IUiBridge: everything a worker hands over runs later on the UI thread, from the
// event loop, with its own copies of the data (a worker never touches a widget and never lends a
// pointer). TQtTaskRunner runs the windows' long steps on worker threads.
#pragma once

#include <QObject>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/ui_bridge.h"
#include "ui/task_runner.h"

namespace nv {

class TQtUiBridge : public QObject, public IUiBridge {
  Q_OBJECT
 public:
  using Handler = std::function<void(const TUiMessage&)>;

  // Create on the UI thread.
  explicit TQtUiBridge(QObject* aParent = nullptr);
  ~TQtUiBridge() override;

  // Who handles the window messages on the UI thread (may be replaced while running).
  void SetHandler(Handler aHandler);

  void PostMessage(const TUiMessage& aMsg) override;
  void SendMessage(const TUiMessage& aMsg) override;
  void Invoke(const std::function<void()>& aCall) override;
  bool IsUiThread() const override;

  // Queues aCall for the UI thread; it owns what it captured.
  void Post(std::function<void()> aCall);
  // From now on waiting senders return at once and nothing new is queued (shut-down: the UI
  // thread is about to wait for the workers, so it must not be waited for).
  void Close();

 private:
  void Dispatch(const TUiMessage& aMsg);
  // Runs the queued calls (UI thread, woken by the descriptor).
  void Drain();
  // Runs aCall on the UI thread and waits for it, unless the bridge closes first.
  void RunAndWait(std::function<void()> aCall);

  std::thread::id FUiThread;
  std::mutex FLock;
  Handler FHandler;
  std::atomic<bool> FClosed{false};
  int FWake = -1;  // eventfd: counts the posts the UI thread has not drained yet
  std::mutex FQueueLock;
  std::deque<std::function<void()>> FQueue;
};

class TQtTaskRunner : public ITaskRunner {
 public:
  explicit TQtTaskRunner(TQtUiBridge& aBridge) : FBridge(aBridge) {}
  // Waits for every worker it started.
  ~TQtTaskRunner() override;
  void Run(std::function<void()> aWork, std::function<void()> aDone) override;
  void Post(std::function<void()> aCall) override;

 private:
  TQtUiBridge& FBridge;
  std::mutex FLock;
  std::vector<std::thread> FThreads;
};

}  // namespace nv
