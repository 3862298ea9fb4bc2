// The online speech service of o2o-sim (the stand-in for the cloud text-to-speech service):
//   GET|POST /oauth/2.0/token   grant_type=client_credentials, client_id, client_secret
//             -> {"access_token":..,"expires_in":2592000,...}; a wrong grant type or pair gets the
//                service's error JSON ({"error":..,"error_description":..}, HTTP 400/401)
//   GET|POST /text2audio        tex (UTF-8, URL-encoded), lan=zh, cuid, ctp=1, tok, and pit, spd,
//             vol, per (0..15, optional) -> MP3 audio of the text (espeak-ng's Mandarin voice
//             encoded with libmp3lame), "audio/mp3"; errors as {"err_no":..,"err_msg":..}
//             (HTTP 400): 502 bad token, 501 bad parameter, 513 text of 1024 characters or more
// Admin (never spoilt):
//   GET  /sim/speech/requests   what was asked, oldest first (no keys, no tokens)
//   POST /sim/speech/faults     {"reject_token","tts_error","not_json","drop": bool, "slow_ms": n}
//   POST /sim/speech/reset      forgets requests, tokens and faults
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/audio.h"

namespace httplib {
class Server;
}

namespace nv::sim {

struct TSimSpeechFaults {
  bool RejectToken = false;  // every token request is refused as an unknown client
  bool TtsError = false;     // every synthesis answers {"err_no":500,"err_msg":..}
  bool NotJson = false;      // every synthesis answers an HTML error page (HTTP 500)
  bool Drop = false;         // every synthesis answer is cut off in the middle (connection closed)
  int SlowMs = 0;            // every synthesis answer waits this long
};

struct TSimSpeechRequest {
  std::string Kind;               // "token" or "tts"
  std::vector<std::string> Keys;  // query keys in the order they came
  nlohmann::ordered_json Params;  // the values, without client_id, client_secret and tok
  bool CredentialsOk = false;     // token: the pair matched; tts: the token was one issued here
  int Status = 0;
  size_t Bytes = 0;  // answer size
  std::string Error;
};

// One answer of the service.
struct TSimSpeechAnswer {
  int Status = 200;
  std::string ContentType;
  std::string Body;
  int SlowMs = 0;
  bool Drop = false;
};

class TSimSpeechService {
 public:
  TSimSpeechService(std::string aApiKey, std::string aSecretKey);

  // aQuery: the request's query (or form) text as sent, "k=v&k=v" URL-encoded.
  TSimSpeechAnswer Token(const std::string& aQuery);
  TSimSpeechAnswer TextToAudio(const std::string& aQuery);

  void SetFaults(const TSimSpeechFaults& aFaults);
  bool SetFaults(const nlohmann::ordered_json& aConfig, std::string& aErro);
  TSimSpeechFaults Faults() const;
  std::vector<TSimSpeechRequest> Requests() const;
  nlohmann::ordered_json RequestsJSON() const;
  int Count(const std::string& aKind) const;
  // The MP3 of the last successful synthesis.
  std::string LastAudio() const;
  void Reset();

  // 16-bit mono PCM to MP3 (libmp3lame, with its gapless header).
  static bool EncodeMp3(const TPcm& aPcm, std::string& aOut, std::string& aErro);
  // "k=v&k=v" into keys in order and decoded values.
  static std::vector<std::pair<std::string, std::string>> ParseQuery(const std::string& aQuery);

 private:
  TSimSpeechAnswer Record(TSimSpeechRequest aReq, TSimSpeechAnswer aAnswer);

  const std::string FApiKey;
  const std::string FSecretKey;
  mutable std::mutex FLock;
  TSimSpeechFaults FFaults;
  std::set<std::string> FTokens;
  uint64_t FTokenSeq = 0;
  std::vector<TSimSpeechRequest> FRequests;
  std::string FLastAudio;
};

void RegisterSimSpeech(httplib::Server& aServer, TSimSpeechService& aService);
// The routes above for the help text.
std::string SpeechApiHelp();

}  // namespace nv::sim
