// TBDAiHelper: the online speech engine. It gets an access token from the service (kept for
// FTokenExpires seconds), asks for the MP3 of a text and plays it with the audio library's calls.
// Endpoints and keys come from [Speech] of "NVWMConfig.ini" (speech_settings.h). Keys and the token
// never reach a log line or an error text.
//
// Not thread-safe: PlayText serialises its callers.
#pragma once

#include <functional>
#include <string>

#include "foundation/date_time.h"

namespace nv {

class TBDAiHelper {
 public:
  TBDAiHelper();  // reads the endpoints and keys

  bool GetToken(std::string& aErro);
  bool CheckAndGetToken(std::string& aErro);
  // True when playback started.
  bool DoTextVoice(const std::string& aText, std::string& aErro, int aRate, int aVolumn, int aSpeed, int aSpeaker);

  // The two requests (the token's query in the order grant_type, client_id, client_secret; the
  // synthesis query tex, lan, cuid, ctp, tok, then pit, spd, vol, per when above 0).
  std::string TokenUrl() const;
  std::string VoiceUrl(const std::string& aText, int aRate, int aVolumn, int aSpeed, int aSpeaker) const;
  // aText with the keys and the token replaced by "***".
  std::string Masked(const std::string& aText) const;
  // The network adapter address from the node field of two time-based UUIDs (both must agree), as 12
  // uppercase hexadecimal digits; empty when the system offers no such UUIDs.
  static std::string MachineId();
  // Plays an MP3 in memory (the audio library's calls); false with the library's message.
  static bool PlayMp3(const std::string& aMp3, std::string& aErro);

  // The clock of the token's age (tests).
  void SetClock(std::function<TDateTime()> aClock) { FClock = std::move(aClock); }

  std::string FAppId;  // not sent
  std::string FApiKey;
  std::string FSecrtKey;
  std::string FToken;
  int FTokenExpires = 86400;  // seconds
  TDateTime FTokenLastGetTime = 0;
  std::string FTokenUrl;
  std::string FVoiceUrl;

 private:
  TDateTime Clock() const { return FClock ? FClock() : Now(); }
  std::function<TDateTime()> FClock;
};

}  // namespace nv
