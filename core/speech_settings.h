// The keys of "NVWMConfig.ini" that belong to reminders and speech, with their defaults. Every key
// is read where it is used, so a changed file takes effect at the next sentence.
#pragma once

#include <string>

namespace nv {

struct TIniKey {
  const char* Section;
  const char* Name;
  const char* Default;
};

// The online speech service: the token endpoint, the synthesis endpoint and the two keys.
inline constexpr TIniKey kTTSTokenUrl{"Speech", "TTSTokenUrl", "https://openapi.baidu.com/oauth/2.0/token"};
inline constexpr TIniKey kTTSUrl{"Speech", "TTSUrl", "http://tsn.baidu.com/text2audio"};
inline constexpr TIniKey kTTSApiKey{"Speech", "TTSApiKey", "Qm4TxZr8LwN2yKc7HvB3sPdJ"};
inline constexpr TIniKey kTTSSecretKey{"Speech", "TTSSecretKey", "Ut6wKe9RbM3nQv1XsC8jLp5YdH2aFg7Z"};
// A folder for WAV files in place of the sound device (relative: under the program folder).
// The environment variable NV_AUDIO_OUT wins over it.
inline constexpr TIniKey kAudioOut{"Speech", "AudioOut", ""};
// "1": when more than one reminder waits, one sentence counts them; "0": one after the other.
inline constexpr TIniKey kTipsCountSentence{"Speech", "TipsCountSentence", "1"};

// The value of a key in "NVWMConfig.ini".
std::string SpeechSetting(const TIniKey& aKey);
// The WAV folder of [Speech] "AudioOut" as a path (empty: the sound device).
std::string SpeechAudioOutFolder();

}  // namespace nv
