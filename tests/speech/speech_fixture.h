// A logged-in client (tests/support/client_fixture.h) whose online speech goes to the o2o-sim and whose
// sound goes to WAV files in its program folder, with the display forwards recorded.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/play_text.h"
#include "core/tips_thread.h"
#include "platform/audio.h"
#include "sim/sim_speech.h"
#include "tests/support/client_fixture.h"

namespace nv::test {

// What the display forwards were asked to show.
struct TShown {
  mutable std::mutex Lock;
  std::vector<std::string> Tips;  // non-empty tips lines
  std::vector<std::string> Voice;
  std::vector<std::string> Ball;  // title + "|" + info
  size_t VoiceCount() const {
    std::lock_guard<std::mutex> l(Lock);
    return Voice.size();
  }
};

class SpeechClientTest : public ClientTest {
 protected:
  void SetUp() override {
    unsetenv("NV_AUDIO_OUT");
    ClientTest::SetUp();
  }
  void TearDown() override {
    AudioStop();
    SetAudioOutFolder("");
    ClientTest::TearDown();
  }

  // Starts the client with the speech service at the sim and WAV files under "wav/"; records the
  // display forwards (aSpeak: speech also plays through PlayText).
  void StartSpeechClient(const TClientSetup& aSetup = {}, bool aSpeak = false) {
    StartClient(aSetup);
    if (HasFatalFailure()) return;
    TnvLib::IniWrite("Speech", "TTSTokenUrl", "", FSim->BaseUrl() + "/oauth/2.0/token");
    TnvLib::IniWrite("Speech", "TTSUrl", "", FSim->BaseUrl() + "/text2audio");
    TnvLib::IniWrite("Speech", "AudioOut", "", "wav");
    SetAudioOutFolder(FDir + "wav");  // also for the engine used without PlayText
    GO2OLib->FShowMainFormTips = [this](const std::string& aTips) {
      std::lock_guard<std::mutex> l(FShown.Lock);
      if (!aTips.empty()) FShown.Tips.push_back(aTips);
    };
    GO2OLib->FShowMainFormBall = [this](const std::string& aInfo, const std::string& aTitle, int, int) {
      std::lock_guard<std::mutex> l(FShown.Lock);
      FShown.Ball.push_back(aTitle + "|" + aInfo);
    };
    GO2OLib->FShowMainFormVoice = [this, aSpeak](const std::string& aText) {
      {
        std::lock_guard<std::mutex> l(FShown.Lock);
        FShown.Voice.push_back(aText);
      }
      if (aSpeak) PlayText(aText);
    };
  }

  sim::TSimSpeechService& Speech() { return FSim->Context().Speech; }

  // Waits for aCond while this (the UI) thread serves the display calls of the workers.
  bool WaitFor(const std::function<bool()>& aCond, int aMs = 20000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(aMs);
    while (std::chrono::steady_clock::now() < until) {
      FBridge->ProcessMessages();
      if (aCond()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FBridge->ProcessMessages();
    return aCond();
  }
  // Ends a reminder thread while serving its last display calls.
  void StopTips(TTipsThread& aThread) {
    aThread.Terminate(false);
    EXPECT_TRUE(WaitFor([&] { return !aThread.Running(); }));
    aThread.Terminate();
  }
  void Pump(int aMs) {
    WaitFor([] { return false; }, aMs);
  }

  TShown FShown;
};

}  // namespace nv::test
