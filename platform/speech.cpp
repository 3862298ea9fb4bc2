/*
 * Runs the speech library's calls on espeak-ng. One process-wide synthesiser is set up on first
 * use, and every use goes through a single lock. SpeechSynthesize initialises the engine, picks
 * the voice, sets rate, volume and pitch, and collects the samples through a callback into a
 * vector, tagging them with the engine's sample rate. The NVTTS_ entry points convert text and
 * voice names from GBK to UTF-8 on the way in, voice lists back to GBK on the way out, and
 * NVTTS_Speek hands the PCM to the audio player.
 */
#include "platform/speech.h"

#include <espeak-ng/speak_lib.h>
#include <iconv.h>

#include <strings.h>
#include <algorithm>
#include <cmath>

#include <cstring>
#include <mutex>
#include <vector>

namespace nv {

namespace {

// espeak-ng keeps one synthesiser per process: every use goes through this lock.
std::mutex gEspeakLock;
// Zero means not tried yet; keeping -1 after a failure stops espeak_Initialize from being retried
// on every call.
int gEspeakRate = 0;  // sample rate once initialised, -1 when that failed

int SynthCallback(short* aWav, int aCount, espeak_EVENT* aEvents) {
  if (aWav && aCount > 0 && aEvents && aEvents->user_data) {
    // user_data is the sample vector that SpeechSynthesize passes to espeak_Synth; returning 0
    // lets synthesis go on.
    auto* out = static_cast<std::vector<int16_t>*>(aEvents->user_data);
    out->insert(out->end(), aWav, aWav + aCount);
  }
  return 0;
}

// Under gEspeakLock.
bool EnsureEspeak(std::string& aErro) {
  if (gEspeakRate == 0) {
    const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    gEspeakRate = rate > 0 ? rate : -1;
    if (gEspeakRate > 0) espeak_SetSynthCallback(SynthCallback);
  }
  if (gEspeakRate < 0) {
    aErro = "语音引擎espeak-ng初始化失败（请安装 espeak-ng-data）";
    return false;
  }
  return true;
}

bool SameTextAscii(const char* a, const std::string& b) {
  return a && strcasecmp(a, b.c_str()) == 0;
}

// A voice by its listed name, its file ("sit/cmn" or "cmn") or a language it speaks, with an
// optional "+variant". espeak-ng itself would fall back to some other voice for an unknown one.
bool SelectVoice(const std::string& aVoice) {
  const size_t plus = aVoice.find('+');
  const std::string base = aVoice.substr(0, plus);
  // The variant keeps its '+': "cmn+f2" gives base "cmn" and variant "+f2", which is appended to
  // the matched voice's listed name.
  const std::string variant = plus == std::string::npos ? std::string() : aVoice.substr(plus);
  const espeak_VOICE** voices = espeak_ListVoices(nullptr);
  for (int i = 0; voices && voices[i]; ++i) {
    const espeak_VOICE* v = voices[i];
    bool match = SameTextAscii(v->name, base) || SameTextAscii(v->identifier, base);
    if (!match && v->identifier) {
      const char* slash = std::strrchr(v->identifier, '/');
      // An identifier with a folder, such as "sit/cmn", also matches by its last part, "cmn".
      match = SameTextAscii(slash ? slash + 1 : v->identifier, base);
    }
    // languages: a priority byte, a zero-terminated name, again, and a final zero.
    for (const char* l = v->languages; !match && l && *l; l += std::strlen(l + 1) + 2)
      match = SameTextAscii(l + 1, base);
    // Only the first voice that matches by any rule is tried; a failing espeak_SetVoiceByName does
    // not move on to later voices.
    if (match) return espeak_SetVoiceByName((std::string(v->name) + variant).c_str()) == EE_OK;
  }
  return false;
}

std::string Convert(const std::string& aText, const char* aFrom, const char* aTo) {
  iconv_t cd = iconv_open(aTo, aFrom);
  // When iconv has no such conversion, the text passes through unchanged.
  if (cd == reinterpret_cast<iconv_t>(-1)) return aText;
  std::string out;
  // Four output bytes per input byte plus slack. On E2BIG the filled part is kept and the loop
  // runs again with the same buffer.
  std::vector<char> buf(aText.size() * 4 + 16);
  char* in = const_cast<char*>(aText.data());
  size_t inLeft = aText.size();
  while (inLeft > 0) {
    char* o = buf.data();
    size_t oLeft = buf.size();
    const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buf.data(), buf.size() - oLeft);
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // A byte the code page does not know: skip it.
      ++in;
      --inLeft;
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

int SpeechRateFromSpeed(int aSpeed) {
  const int s = std::clamp(aSpeed, -10, 10);
  // Example: speed 5 gives 175 × 3^0.5 ≈ 303 wpm. Speed 10 gives 525 and speed -10 gives 58, which
  // are clamped to 450 and 80.
  const int wpm = static_cast<int>(std::lround(175.0 * std::pow(3.0, s / 10.0)));
  return std::clamp(wpm, 80, 450);
}

int SpeechAmplitudeFromVolume(int aVolume) {
  return std::clamp(aVolume, 0, 100);
}

bool SpeechSynthesize(const std::string& aUtf8Text, const TSpeechParams& aParams, TPcm& aOut, std::string& aErro) {
  // Cleared first, so every failed call leaves an empty PCM.
  aOut = TPcm();
  std::lock_guard<std::mutex> lock(gEspeakLock);
  if (!EnsureEspeak(aErro)) return false;
  const std::string voice = aParams.Voice.empty() ? std::string(kNVTTSDefaultVoice) : aParams.Voice;
  if (!SelectVoice(voice)) {
    aErro = "找不到语音“" + voice + "”";
    return false;
  }
  espeak_SetParameter(espeakRATE, std::clamp(aParams.RateWpm, 80, 450), 0);
  espeak_SetParameter(espeakVOLUME, std::clamp(aParams.Amplitude, 0, 200), 0);
  espeak_SetParameter(espeakPITCH, std::clamp(aParams.Pitch, 0, 100), 0);
  std::vector<int16_t> samples;
  // The length counts the terminating zero. &samples reaches SynthCallback as user_data.
  const espeak_ERROR r =
      espeak_Synth(aUtf8Text.c_str(), aUtf8Text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &samples);
  espeak_Synchronize();
  if (r != EE_OK) {
    aErro = "语音合成失败";
    return false;
  }
  aOut.Rate = gEspeakRate;
  aOut.Channels = 1;
  aOut.Samples = std::move(samples);
  return true;
}

int NVTTS_Init() {
  std::lock_guard<std::mutex> lock(gEspeakLock);
  std::string err;
  return EnsureEspeak(err) ? 1 : 0;
}

int NVTTS_GetSysVoices(char* aBuffer) {
  if (!aBuffer) return 0;
  aBuffer[0] = '\0';
  std::lock_guard<std::mutex> lock(gEspeakLock);
  std::string err;
  if (!EnsureEspeak(err)) return 0;
  const espeak_VOICE** voices = espeak_ListVoices(nullptr);
  if (!voices) return 0;
  std::string text;
  for (int i = 0; voices[i]; ++i) {
    if (!voices[i]->name) continue;
    const std::string line = Convert(voices[i]->name, "UTF-8", "GBK");
    // Two bytes go to "\r\n" before every line but the first, and one to the terminator. With 10
    // bytes held and a 5-byte name, 18 bytes are needed. The first name that does not fit ends the
    // list, even if later names are shorter.
    const size_t need = text.size() + (text.empty() ? 0 : 2) + line.size();
    if (need + 1 > kNVTTSVoicesBufferSize) break;
    if (!text.empty()) text += "\r\n";
    text += line;
  }
  std::memcpy(aBuffer, text.c_str(), text.size() + 1);
  return 1;
}

int NVTTS_Speek(const char* aText, const char* aVoice, int aSpeed, int aVolume, int aFlag) {
  if (!aText) return 0;
  TSpeechParams p;
  const std::string voice = aVoice ? Convert(aVoice, "GBK", "UTF-8") : std::string();
  // An empty or "0" voice leaves the default of TSpeechParams. Pitch always stays at its default.
  if (!voice.empty() && voice != "0") p.Voice = voice;
  p.RateWpm = SpeechRateFromSpeed(aSpeed);
  p.Amplitude = SpeechAmplitudeFromVolume(aVolume);
  TPcm pcm;
  std::string err;
  if (!SpeechSynthesize(Convert(aText, "GBK", "UTF-8"), p, pcm, err)) return 0;
  if (pcm.Samples.empty()) return 0;
  if (!AudioPlayPcm(std::move(pcm), err)) return 0;
  if (aFlag != 2) AudioWaitIdle(600000);  // any other flag waits for the end
  return 1;
}

}  // namespace nv
