// ISetupView: what the setup engine shows and asks while it works. The wizard window implements it
// with its status line, progress bar and message boxes; a run without a window prints to the terminal
// and answers questions with the answer given for silent runs.
#pragma once

#include <chrono>
#include <string>
#include <thread>

namespace nv::setup {

class ISetupView {
 public:
  virtual ~ISetupView() = default;
  // The status line. aPauseMs is how long a window keeps it readable; a terminal need not wait.
  virtual void ShowStatus(const std::string& aText, int aPauseMs) = 0;
  virtual void SetProgress(int aPosition, int aMax) = 0;
  // A query box titled aTitle; a silent run answers aSilentAnswer.
  virtual bool Ask(const std::string& aTitle, const std::string& aText, bool aSilentAnswer) = 0;
  // An information box.
  virtual void Inform(const std::string& aTitle, const std::string& aText) = 0;
  // Waits aMs while the window stays alive.
  virtual void Wait(int aMs) = 0;
};

// A view that shows nothing (tests, tools); its waits are real, since the engine polls through them.
class TNullSetupView : public ISetupView {
 public:
  void ShowStatus(const std::string&, int) override {}
  void SetProgress(int, int) override {}
  bool Ask(const std::string&, const std::string&, bool aSilentAnswer) override { return aSilentAnswer; }
  void Inform(const std::string&, const std::string&) override {}
  void Wait(int aMs) override { std::this_thread::sleep_for(std::chrono::milliseconds(aMs)); }
};

}  // namespace nv::setup
