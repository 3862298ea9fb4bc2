// IUiBridge: how worker threads reach the user interface. Messages carry the main window's
// message numbers; Invoke runs a short call on the UI thread and waits for it. The Qt window
// implements it in ui/qt; TQueueUiBridge serves headless mode and tests.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nv {

// Window message numbers of the main window and the host window.
enum : unsigned {
  WM_MSG_HOSTAPP_REFRESH = 1074,
  WM_MSG_MAINFORM_SHOW_HINT = 1124,
  WM_MSG_MAINFORM_SHOW_TIPS = 1125,
  WM_MSG_MAINFORM_SHOW_BALL = 1126,
  WM_MSG_MAINFORM_SHOW_VOICE = 1127,
  WM_MSG_MAINFORM_SHOW_POIINFO = 1525,
  WM_MSG_SYNC_BROADCAST = 3025,
};

struct TUiMessage {
  uintptr_t Handle = 0;  // target window
  unsigned Msg = 0;
  intptr_t WParam = 0;
  intptr_t LParam = 0;
};

class IUiBridge {
 public:
  virtual ~IUiBridge() = default;
  // PostMessage: queue and return at once.
  virtual void PostMessage(const TUiMessage& aMsg) = 0;
  // SendMessage: deliver and wait until the UI handled it.
  virtual void SendMessage(const TUiMessage& aMsg) = 0;
  // Runs aCall on the UI thread and waits for it (the caller may be the UI thread itself).
  virtual void Invoke(const std::function<void()>& aCall) = 0;
  // True on the thread that runs the UI.
  virtual bool IsUiThread() const = 0;
};

// A message queue drained by the thread that calls Run/ProcessMessages (the headless main loop).
// Messages are handed to a handler; tests may also read them back.
class TQueueUiBridge : public IUiBridge {
 public:
  using Handler = std::function<void(const TUiMessage&)>;

  TQueueUiBridge();
  ~TQueueUiBridge() override;

  void SetHandler(Handler aHandler);
  // The thread that will drain the queue (default: the constructing thread).
  void SetUiThread(std::thread::id aId);

  void PostMessage(const TUiMessage& aMsg) override;
  void SendMessage(const TUiMessage& aMsg) override;
  void Invoke(const std::function<void()>& aCall) override;
  bool IsUiThread() const override;

  // Handles everything queued now; returns how many items it handled.
  int ProcessMessages();
  // Drains the queue until Quit; waits for work between items.
  void Run();
  // Stops the loop and drops what is queued; senders whose item was dropped return at once, a
  // sender whose item is running returns when it ends.
  void Quit();
  bool Quitting() const;
  // Items queued and not yet begun (tests).
  size_t Pending() const;

  // Every message handled so far (tests).
  std::vector<TUiMessage> Handled() const;
  void ClearHandled();

 private:
  // What a waiting sender and the UI thread share about one item. Owned jointly, so neither side
  // ever writes into the other's frame.
  struct TCompletion {
    bool Taken = false;  // the UI thread has begun it
    bool Done = false;
  };
  struct Item {
    TUiMessage Msg;
    std::function<void()> Call;
    bool IsCall = false;
    std::shared_ptr<TCompletion> Completion;  // none for posted messages
  };
  void Handle(Item& aItem);
  // Queues aItem and waits until it was handled, or until Quit dropped it before it began. An item
  // the UI thread has begun is always waited for: its call may use the sender's locals.
  void QueueAndWait(Item aItem);

  mutable std::mutex FLock;
  std::condition_variable FCond;
  std::deque<Item> FQueue;
  Handler FHandler;
  std::thread::id FUiThread;
  bool FQuit = false;
  std::vector<TUiMessage> FHandled;
};

}  // namespace nv
