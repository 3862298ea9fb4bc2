// The keys of "NVWMConfig.ini" that belong to reminders and speech (entries of the settings table,
// foundation/settings.h). Every key is read where it is used, so a changed file takes effect at
// the next sentence.
#pragma once

#include <string>

#include "foundation/settings.h"

namespace nv {

// The online speech service: the token endpoint, the synthesis endpoint and the two keys.
inline constexpr const TSetting& kTTSTokenUrl = setting::TTSTokenUrl;
inline constexpr const TSetting& kTTSUrl = setting::TTSUrl;
inline constexpr const TSetting& kTTSApiKey = setting::TTSApiKey;
inline constexpr const TSetting& kTTSSecretKey = setting::TTSSecretKey;
// A folder for WAV files in place of the sound device (relative: under the program folder).
// The environment variable NV_AUDIO_OUT wins over it.
inline constexpr const TSetting& kAudioOut = setting::AudioOut;
// "1": when more than one reminder waits, one sentence counts them; "0": one after the other.
inline constexpr const TSetting& kTipsCountSentence = setting::TipsCountSentence;

// The value of a key in "NVWMConfig.ini".
std::string SpeechSetting(const TSetting& aKey);
// The WAV folder of [Speech] "AudioOut" as a path (empty: the sound device).
std::string SpeechAudioOutFolder();

}  // namespace nv
