// ITaskRunner: long work (database, network) runs off the UI thread; its completion and any
// progress texts come back on the UI thread. Tests use TInlineRunner, which does everything at once
// on the calling thread.
#pragma once

#include <functional>

namespace nv {

class ITaskRunner {
 public:
  virtual ~ITaskRunner() = default;
  // aWork on a worker thread, then aDone on the UI thread.
  virtual void Run(std::function<void()> aWork, std::function<void()> aDone) = 0;
  // aCall on the UI thread (from any thread), queued.
  virtual void Post(std::function<void()> aCall) = 0;
};

class TInlineRunner : public ITaskRunner {
 public:
  void Run(std::function<void()> aWork, std::function<void()> aDone) override {
    aWork();
    aDone();
  }
  void Post(std::function<void()> aCall) override { aCall(); }
};

}  // namespace nv
