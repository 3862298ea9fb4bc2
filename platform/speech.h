// The speech library's calls (NVTTS_*) on espeak-ng: the system's voices are espeak-ng's voices,
// the default one its Mandarin voice "cmn". NVTTS_Speek synthesises the sentence and starts it on
// the audio player (platform/audio.h, the same sound device or WAV folder as the online speech) and
// returns once it plays. All three return 1 on success, 0 on failure.
//
// Volume and speed keep the ranges of the system speech the library used to drive: volume 0..100
// (100 = espeak-ng's normal loudness, amplitude 100; linear in between), speed -10..10 (0 = espeak-ng's
// normal 175 words a minute; each step about 1.1 times faster or slower, 10 = three times; within
// espeak-ng's 80..450).
#pragma once

#include <cstddef>
#include <string>

#include "platform/audio.h"

namespace nv {

constexpr size_t kNVTTSVoicesBufferSize = 10240;
constexpr const char* kNVTTSDefaultVoice = "cmn";

int NVTTS_Init();
// The installed voices, one name per line ("\r\n" between them), as zero-terminated ANSI (GBK)
// text in a buffer of kNVTTSVoicesBufferSize bytes; a list that does not fit ends at the last whole
// line.
int NVTTS_GetSysVoices(char* aBuffer);
// aText and aVoice are zero-terminated ANSI (GBK). aVoice: a name of NVTTS_GetSysVoices, an
// espeak-ng voice file or language ("cmn"), or "" / "0" for the default voice. aFlag is always 2
// (speak without waiting for the end).
int NVTTS_Speek(const char* aText, const char* aVoice, int aSpeed, int aVolume, int aFlag);

// The synthesis behind NVTTS_Speek, shared with the o2o-sim's speech service.
struct TSpeechParams {
  std::string Voice = kNVTTSDefaultVoice;  // espeak-ng name, file or language; may carry "+variant"
  int RateWpm = 175;                       // 80..450
  int Amplitude = 100;                     // 0..200
  int Pitch = 50;                          // 0..100
};
// UTF-8 text to 16-bit mono PCM. False with a message when espeak-ng cannot be used or the voice is
// unknown.
bool SpeechSynthesize(const std::string& aUtf8Text, const TSpeechParams& aParams, TPcm& aOut, std::string& aErro);
// The mappings named above.
int SpeechRateFromSpeed(int aSpeed);
int SpeechAmplitudeFromVolume(int aVolume);

}  // namespace nv
