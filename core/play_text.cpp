/*
 * Speaks one sentence with either the system speech library or the online helper, chosen and tuned
 * by the "BT001" values read at each call. One mutex covers both PlayText and FreeBDAiHelper, so
 * the lazily created helper is never freed in the middle of a sentence.
 */
#include "core/play_text.h"

#include <memory>
#include <mutex>

#include "core/bd_ai_helper.h"
#include "core/speech_settings.h"
#include "foundation/nv_lib.h"
#include "foundation/text.h"
#include "platform/audio.h"
#include "platform/speech.h"
#include "records/syn_data.h"

namespace nv {

namespace {
std::mutex gSpeechLock;  // one sentence at a time; guards the helper
std::unique_ptr<TBDAiHelper> gBDAiHelper;

// Without GSyn every value falls back to the default given.
std::string Param(int aIndex, const std::string& aDefault) {
  return GSyn ? GSyn->GetParam("BT001", aDefault, aIndex) : aDefault;
}
}  // namespace

std::string SpeechSetting(const TSetting& aKey) {
  return ReadSetting(aKey);
}

std::string SpeechAudioOutFolder() {
  const std::string v = Trim(SpeechSetting(kAudioOut));
  // A path starting with '/' is used as it is and an empty value stays empty; anything else is
  // appended to the program's current path.
  if (v.empty() || v[0] == '/') return v;
  return TnvLib::GetCurrPath() + v;
}

TBDAiHelper* BDAiHelper() {
  // The helper is created without a lock of its own; PlayText calls this while it holds
  // gSpeechLock.
  if (!gBDAiHelper) gBDAiHelper = std::make_unique<TBDAiHelper>();
  return gBDAiHelper.get();
}

void FreeBDAiHelper() {
  std::lock_guard<std::mutex> lock(gSpeechLock);
  gBDAiHelper.reset();
}

std::string AnsiCut(const std::string& aUtf8, size_t aMaxBytes) {
  const std::string ansi = Utf8ToAnsi(aUtf8);
  if (ansi.size() <= aMaxBytes) return ansi;
  // GBK: a byte from 0x81 up leads a two-byte character.
  size_t i = 0;
  // Whole characters are kept and the loop stops before one that would cross the limit: with
  // aMaxBytes 3 and the bytes 'A', 0xB0 0xA1, 0xC4 0xE3 it keeps 1+2 = 3 bytes and drops the last
  // pair.
  while (i < ansi.size()) {
    const size_t len = static_cast<unsigned char>(ansi[i]) >= 0x81 ? 2 : 1;
    if (i + len > aMaxBytes) break;
    i += len;
  }
  return ansi.substr(0, i);
}

bool PlayText(const std::string& aText, std::string* aErro) {
  std::lock_guard<std::mutex> lock(gSpeechLock);
  SetAudioOutFolder(SpeechAudioOutFolder());
  std::string err;
  bool ok = false;
  const int engine = StrToIntDef(Param(2, "0"), 0);
  if (engine != 0) {
    const int volume = StrToIntDef(Param(3, "10"), 90);
    const int speed = StrToIntDef(Param(4, "3"), 3);
    const std::string voice = Param(6, "0");
    if (NVTTS_Init() != 1) {
      err = "TTS初始化失败";
    } else {
      const std::string text = AnsiCut(aText, 1023), name = AnsiCut(voice, 249);
      ok = NVTTS_Speek(text.c_str(), name.c_str(), speed, volume, 2) == 1;
      if (!ok) err = "TTS语音播放失败，请检查操作系统语音引擎";
    }
  } else {
    const int volume = StrToIntDef(Param(3, "10"), 5);
    const int speed = StrToIntDef(Param(4, "5"), 5);
    const int speaker = StrToIntDef(Param(5, "0"), 0);
    ok = BDAiHelper()->DoTextVoice(aText, err, 5, volume, speed, speaker);
  }
  if (!ok) TnvLib::Log(err, true);
  if (aErro) *aErro = err;
  return ok;
}

}  // namespace nv
