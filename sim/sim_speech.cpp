/*
 * Simulates an online speech service over HTTP: a token endpoint issues access tokens for one
 * configured key pair, and a text-to-audio endpoint checks a token and its parameters, synthesizes
 * speech and encodes it as MP3. A request flows from its route handler through QueryOf, which
 * merges the URL query with a POST body, into Token or TextToAudio. Both split that text with
 * ParseQuery and hand their log entry and answer to Record, which stores the entry and, for
 * synthesis, attaches the configured delay and cut-off; Send then applies those to the HTTP
 * response. Faults, issued tokens, the request log and the last MP3 are shared state guarded by
 * one mutex, and admin routes read the log, set faults or reset it all.
 */
#include "sim/sim_speech.h"

#include <httplib.h>
#include <lame/lame.h>

#include <chrono>
#include <random>
#include <thread>

#include "platform/speech.h"

namespace nv::sim {

namespace {

using ojson = nlohmann::ordered_json;

// Value of one hex digit, or -1 so UrlDecode can reject a malformed escape.
int HexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// '+' becomes a space and "%XY" with two hex digits becomes one byte; a '%' without two hex digits
// after it stays literal, e.g. "a%2Bb+c" gives "a+b c" and "100%" stays "100%".
std::string UrlDecode(const std::string& aText) {
  std::string out;
  for (size_t i = 0; i < aText.size(); ++i) {
    const char c = aText[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < aText.size() + 0 && HexVal(aText[i + 1]) >= 0 && HexVal(aText[i + 2]) >= 0) {
      out += static_cast<char>(HexVal(aText[i + 1]) * 16 + HexVal(aText[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// Characters as UTF-16 code units, the way the service counts its limit.
size_t Utf16Units(const std::string& aUtf8) {
  size_t n = 0;
  for (size_t i = 0; i < aUtf8.size();) {
    const unsigned char c = static_cast<unsigned char>(aUtf8[i]);
    // The lead byte gives the sequence length: 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4;
    // continuation or invalid bytes count as length 1, so the loop always advances.
    const size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // Four-byte sequences need a surrogate pair in UTF-16 and count 2, e.g. "a中😀" is 1 + 1 + 2 = 4
    // units.
    n += len == 4 ? 2 : 1;
    i += len;
  }
  return n;
}

// The first match wins when a key repeats; aFound tells a key present with an empty value from an
// absent key, since both return "".
std::string Find(const std::vector<std::pair<std::string, std::string>>& aQuery, const std::string& aKey,
                 bool* aFound = nullptr) {
  for (const auto& kv : aQuery) {
    if (kv.first == aKey) {
      if (aFound) *aFound = true;
      return kv.second;
    }
  }
  if (aFound) *aFound = false;
  return {};
}

// 0..15 with the service's default 5 for a missing or bad value.
int Level(const std::vector<std::pair<std::string, std::string>>& aQuery, const std::string& aKey) {
  // Only an absent key yields 5; a present value must parse completely as an integer in 0..15, so
  // "7x", "16" or "" gives -1, which TextToAudio rejects as a parameter error.
  bool found = false;
  const std::string v = Find(aQuery, aKey, &found);
  if (!found) return 5;
  try {
    size_t used = 0;
    const int n = std::stoi(v, &used);
    if (used == v.size() && n >= 0 && n <= 15) return n;
  } catch (...) {
  }
  return -1;
}

TSimSpeechAnswer JsonAnswer(int aStatus, const ojson& aBody) {
  TSimSpeechAnswer a;
  a.Status = aStatus;
  a.ContentType = "application/json; charset=utf-8";
  // The replace handler substitutes invalid UTF-8 instead of throwing, so echoing raw client input
  // cannot abort the dump.
  a.Body = aBody.dump(-1, ' ', false, ojson::error_handler_t::replace);
  return a;
}

TSimSpeechAnswer TtsError(int aErrNo, const std::string& aMsg) {
  // The service's error number travels in the body; the HTTP status is 400 whatever err_no is.
  return JsonAnswer(400, ojson{{"err_no", aErrNo}, {"err_msg", aMsg}, {"sn", "sim"}, {"idx", 1}});
}

// Query parameters come first, then the form body after an '&', so ParseQuery sees one list and
// Find prefers a key from the URL.
std::string QueryOf(const httplib::Request& req) {
  std::string q;
  const size_t at = req.target.find('?');
  if (at != std::string::npos) q = req.target.substr(at + 1);
  if (req.method == "POST" && !req.body.empty()) {
    if (!q.empty()) q += '&';
    q += req.body;
  }
  return q;
}

void Send(httplib::Response& res, TSimSpeechAnswer a) {
  // The delay happens before anything is set on the response, for any answer carrying SlowMs.
  if (a.SlowMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(a.SlowMs));
  res.status = a.Status;
  if (!a.Drop) {
    res.set_content(a.Body, a.ContentType.c_str());
    return;
  }
  // Announce the whole length, send half and give up: the client sees the connection closed.
  auto body = std::make_shared<std::string>(std::move(a.Body));
  res.set_content_provider(body->size(), a.ContentType, [body](size_t aOffset, size_t, httplib::DataSink& aSink) {
    if (aOffset == 0) aSink.write(body->data(), body->size() / 2);
    return false;
  });
}

}  // namespace

TSimSpeechService::TSimSpeechService(std::string aApiKey, std::string aSecretKey)
    : FApiKey(std::move(aApiKey)), FSecretKey(std::move(aSecretKey)) {}

// Empty pieces, as in "a=1&&b=2" or a trailing '&', are skipped; a piece without '=' gets an empty
// value; looping while pos <= size reads the piece after the last '&'.
std::vector<std::pair<std::string, std::string>> TSimSpeechService::ParseQuery(const std::string& aQuery) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t pos = 0;
  while (pos <= aQuery.size()) {
    size_t amp = aQuery.find('&', pos);
    if (amp == std::string::npos) amp = aQuery.size();
    const std::string part = aQuery.substr(pos, amp - pos);
    if (!part.empty()) {
      const size_t eq = part.find('=');
      out.emplace_back(UrlDecode(part.substr(0, eq)), eq == std::string::npos ? "" : UrlDecode(part.substr(eq + 1)));
    }
    pos = amp + 1;
  }
  return out;
}

// Status and Bytes come from the full answer, so a dropped answer still logs its whole size; delay
// and drop take the fault values current when Record runs.
TSimSpeechAnswer TSimSpeechService::Record(TSimSpeechRequest aReq, TSimSpeechAnswer aAnswer) {
  std::lock_guard<std::mutex> lock(FLock);
  aReq.Status = aAnswer.Status;
  aReq.Bytes = aAnswer.Body.size();
  if (aReq.Kind == "tts") {  // the token request has its own fault (reject_token)
    aAnswer.SlowMs = FFaults.SlowMs;
    aAnswer.Drop = FFaults.Drop;
  }
  FRequests.push_back(std::move(aReq));
  return aAnswer;
}

// The grant type is checked before the credentials, so a wrong grant with wrong keys answers 400,
// not 401; the log omits client_id and client_secret values but keeps their keys.
TSimSpeechAnswer TSimSpeechService::Token(const std::string& aQuery) {
  const auto q = ParseQuery(aQuery);
  TSimSpeechRequest r;
  r.Kind = "token";
  for (const auto& kv : q) {
    r.Keys.push_back(kv.first);
    if (kv.first != "client_id" && kv.first != "client_secret") r.Params[kv.first] = kv.second;
  }
  const std::string grant = Find(q, "grant_type");
  bool reject;
  {
    std::lock_guard<std::mutex> lock(FLock);
    reject = FFaults.RejectToken;
  }
  r.CredentialsOk = Find(q, "client_id") == FApiKey && Find(q, "client_secret") == FSecretKey;
  if (grant != "client_credentials") {
    r.Error = "unsupported_grant_type";
    return Record(std::move(r),
                  JsonAnswer(400, ojson{{"error", "unsupported_grant_type"},
                                        {"error_description", "The authorization grant type is not supported"}}));
  }
  // "Client authentication failed" appears only when the id matches, the secret does not and no
  // reject fault is set; a forced reject answers "unknown client id" even with correct keys.
  if (!r.CredentialsOk || reject) {
    r.Error = "invalid_client";
    const bool knownId = Find(q, "client_id") == FApiKey;
    return Record(std::move(r),
                  JsonAnswer(401, ojson{{"error", "invalid_client"},
                                        {"error_description",
                                         knownId && !reject ? "Client authentication failed" : "unknown client id"}}));
  }
  std::string token;
  {
    std::lock_guard<std::mutex> lock(FLock);
    // Mixing the sequence counter with the clock makes each token differ; the result looks like
    // "24." + 32 hex digits + ".2592000." + the sequence number, well within 80 bytes. Storing it
    // in FTokens is what lets TextToAudio accept it.
    std::mt19937_64 rng(++FTokenSeq * 0x9E3779B97F4A7C15ull ^
                        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    char buf[80];
    std::snprintf(buf, sizeof buf, "24.%016llx%016llx.2592000.%llu", static_cast<unsigned long long>(rng()),
                  static_cast<unsigned long long>(rng()), static_cast<unsigned long long>(FTokenSeq));
    token = buf;
    FTokens.insert(token);
  }
  return Record(std::move(r), JsonAnswer(200, ojson{{"access_token", token},
                                                    {"session_key", "sim"},
                                                    {"scope", "audio_tts_post public"},
                                                    {"refresh_token", "sim"},
                                                    {"session_secret", "sim"},
                                                    {"expires_in", 2592000}}));
}

// Checks run in order: HTML fault, error fault, token, parameters, text length, synthesis; faults
// answer even when the token is bad.
TSimSpeechAnswer TSimSpeechService::TextToAudio(const std::string& aQuery) {
  const auto q = ParseQuery(aQuery);
  TSimSpeechRequest r;
  r.Kind = "tts";
  for (const auto& kv : q) {
    r.Keys.push_back(kv.first);
    if (kv.first != "tok") r.Params[kv.first] = kv.second;
  }
  TSimSpeechFaults faults;
  {
    std::lock_guard<std::mutex> lock(FLock);
    // One copy under the lock keeps the fault checks below consistent even if faults change
    // meanwhile.
    faults = FFaults;
    r.CredentialsOk = FTokens.count(Find(q, "tok")) > 0;
  }
  if (faults.NotJson) {
    r.Error = "not_json";
    TSimSpeechAnswer a;
    a.Status = 500;
    a.ContentType = "text/html; charset=utf-8";
    a.Body = "<html><body><h1>500 Internal Server Error</h1></body></html>";
    return Record(std::move(r), a);
  }
  if (faults.TtsError) {
    r.Error = "tts_error";
    return Record(std::move(r), TtsError(500, "internal error"));
  }
  if (!r.CredentialsOk) {
    r.Error = "bad token";
    return Record(std::move(r), TtsError(502, "access token invalid or no longer valid"));
  }
  const std::string tex = Find(q, "tex");
  const int spd = Level(q, "spd"), pit = Level(q, "pit"), vol = Level(q, "vol");
  const std::string per = Find(q, "per");
  // lan must be exactly "zh" and ctp exactly "1"; any level that came back -1 fails here.
  if (Find(q, "lan") != "zh" || Find(q, "ctp") != "1" || tex.empty() || spd < 0 || pit < 0 || vol < 0) {
    r.Error = "bad parameter";
    return Record(std::move(r), TtsError(501, "param error"));
  }
  // 1023 units pass, 1024 are refused.
  if (Utf16Units(tex) >= 1024) {
    r.Error = "text too long";
    return Record(std::move(r), TtsError(513, "text too long"));
  }
  TSpeechParams p;
  // The service's female speakers (0, 4) get espeak-ng's female variant.
  p.Voice = per.empty() || per == "0" || per == "4" ? "cmn+f3" : "cmn";
  // Levels map linearly: spd 5 gives 200 words per minute (range 100..400); pitch and amplitude
  // are ten per step, capped at 100, so 10..15 all give 100.
  p.RateWpm = 100 + spd * 20;
  p.Pitch = std::min(100, pit * 10);
  p.Amplitude = std::min(100, vol * 10);
  TPcm pcm;
  std::string err, mp3;
  // Whichever step fails leaves its message in err for the log; the client only sees "synthesis
  // failed".
  if (!SpeechSynthesize(tex, p, pcm, err) || !EncodeMp3(pcm, mp3, err)) {
    r.Error = err;
    return Record(std::move(r), TtsError(500, "synthesis failed"));
  }
  {
    std::lock_guard<std::mutex> lock(FLock);
    FLastAudio = mp3;
  }
  TSimSpeechAnswer a;
  a.ContentType = "audio/mp3";
  a.Body = std::move(mp3);
  return Record(std::move(r), std::move(a));
}

// Needs mono, a positive rate and at least one sample; output and input rates are equal, so no
// resampling is asked for.
bool TSimSpeechService::EncodeMp3(const TPcm& aPcm, std::string& aOut, std::string& aErro) {
  aOut.clear();
  if (aPcm.Channels != 1 || aPcm.Rate <= 0 || aPcm.Samples.empty()) {
    aErro = "no mono sound to encode";
    return false;
  }
  lame_global_flags* gf = lame_init();
  if (!gf) {
    aErro = "lame_init failed";
    return false;
  }
  lame_set_num_channels(gf, 1);
  lame_set_in_samplerate(gf, aPcm.Rate);
  lame_set_out_samplerate(gf, aPcm.Rate);
  lame_set_mode(gf, MONO);
  // Variable bit rate: lame then writes its header frame, which tells decoders the exact length.
  lame_set_VBR(gf, vbr_default);
  lame_set_VBR_q(gf, 5);
  lame_set_quality(gf, 5);
  lame_set_bWriteVbrTag(gf, 1);
  if (lame_init_params(gf) < 0) {
    lame_close(gf);
    aErro = "lame_init_params failed";
    return false;
  }
  const int n = static_cast<int>(aPcm.Samples.size());
  // Room for 1.25 × samples + 7200 bytes, e.g. 16000 samples give 27200; the flush reuses the
  // buffer after its first output was copied out.
  std::vector<unsigned char> buf(static_cast<size_t>(n) * 5 / 4 + 7200);
  std::vector<short> pcm(aPcm.Samples.begin(), aPcm.Samples.end());
  // The same samples are passed as both left and right channel pointers.
  int len = lame_encode_buffer(gf, pcm.data(), pcm.data(), n, buf.data(), static_cast<int>(buf.size()));
  if (len >= 0) {
    aOut.assign(reinterpret_cast<char*>(buf.data()), static_cast<size_t>(len));
    len = lame_encode_flush(gf, buf.data(), static_cast<int>(buf.size()));
  }
  if (len < 0) {
    lame_close(gf);
    aErro = "lame encode failed";
    aOut.clear();
    return false;
  }
  aOut.append(reinterpret_cast<char*>(buf.data()), static_cast<size_t>(len));
  // The header frame is written last, over the first frame lame kept free for it.
  unsigned char tag[2880];
  const size_t tagLen = lame_get_lametag_frame(gf, tag, sizeof tag);
  // The tag overwrites the start only if the output is at least as long.
  if (tagLen > 0 && tagLen <= aOut.size()) aOut.replace(0, tagLen, reinterpret_cast<char*>(tag), tagLen);
  lame_close(gf);
  return true;
}

void TSimSpeechService::SetFaults(const TSimSpeechFaults& aFaults) {
  std::lock_guard<std::mutex> lock(FLock);
  FFaults = aFaults;
}

// Builds the fault set from scratch, so keys left out become false or 0 and each call replaces
// every fault; any invalid key returns before SetFaults, leaving the current faults untouched.
bool TSimSpeechService::SetFaults(const ojson& aConfig, std::string& aErro) {
  if (!aConfig.is_object()) {
    aErro = "faults must be a JSON object";
    return false;
  }
  TSimSpeechFaults f;
  for (auto it = aConfig.begin(); it != aConfig.end(); ++it) {
    const std::string& k = it.key();
    const auto& v = it.value();
    if (k == "slow_ms") {
      if (!v.is_number_integer() || v.get<int>() < 0) {
        aErro = "slow_ms must be a whole number of milliseconds";
        return false;
      }
      f.SlowMs = v.get<int>();
      continue;
    }
    // Keys other than slow_ms must be booleans, so an unknown key with a non-boolean value gets
    // this message rather than the one below.
    if (!v.is_boolean()) {
      aErro = "unknown fault or not true/false: " + k;
      return false;
    }
    if (k == "reject_token") {
      f.RejectToken = v.get<bool>();
    } else if (k == "tts_error") {
      f.TtsError = v.get<bool>();
    } else if (k == "not_json") {
      f.NotJson = v.get<bool>();
    } else if (k == "drop") {
      f.Drop = v.get<bool>();
    } else {
      aErro = "unknown fault: " + k;
      return false;
    }
  }
  SetFaults(f);
  return true;
}

TSimSpeechFaults TSimSpeechService::Faults() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FFaults;
}

std::vector<TSimSpeechRequest> TSimSpeechService::Requests() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FRequests;
}

int TSimSpeechService::Count(const std::string& aKind) const {
  std::lock_guard<std::mutex> lock(FLock);
  int n = 0;
  for (const auto& r : FRequests) n += r.Kind == aKind ? 1 : 0;
  return n;
}

// Requests() and Faults() lock separately, so the log and the faults are read at two moments; the
// credential flag is named client_ok for token entries and token_ok otherwise.
ojson TSimSpeechService::RequestsJSON() const {
  ojson list = ojson::array();
  for (const auto& r : Requests()) {
    ojson j;
    j["kind"] = r.Kind;
    j["keys"] = r.Keys;
    j["params"] = r.Params;
    j[r.Kind == "token" ? "client_ok" : "token_ok"] = r.CredentialsOk;
    j["status"] = r.Status;
    j["bytes"] = r.Bytes;
    if (!r.Error.empty()) j["error"] = r.Error;
    list.push_back(std::move(j));
  }
  const TSimSpeechFaults f = Faults();
  return ojson{{"requests", list},
               {"faults",
                {{"reject_token", f.RejectToken},
                 {"tts_error", f.TtsError},
                 {"not_json", f.NotJson},
                 {"drop", f.Drop},
                 {"slow_ms", f.SlowMs}}}};
}

std::string TSimSpeechService::LastAudio() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FLastAudio;
}

// FTokenSeq is kept, so token sequence numbers keep rising across resets, while earlier tokens
// stop being accepted.
void TSimSpeechService::Reset() {
  std::lock_guard<std::mutex> lock(FLock);
  FFaults = TSimSpeechFaults();
  FTokens.clear();
  FRequests.clear();
  FLastAudio.clear();
}

// Handlers capture the service by reference, so it must outlive the server.
void RegisterSimSpeech(httplib::Server& aServer, TSimSpeechService& aService) {
  auto token = [&aService](const httplib::Request& req, httplib::Response& res) {
    Send(res, aService.Token(QueryOf(req)));
  };
  auto tts = [&aService](const httplib::Request& req, httplib::Response& res) {
    Send(res, aService.TextToAudio(QueryOf(req)));
  };
  aServer.Get("/oauth/2.0/token", token);
  aServer.Post("/oauth/2.0/token", token);
  aServer.Get("/text2audio", tts);
  aServer.Post("/text2audio", tts);
  auto reply = [](httplib::Response& res, const ojson& aBody, int aStatus = 200) {
    res.status = aStatus;
    res.set_content(aBody.dump(-1, ' ', false, ojson::error_handler_t::replace), "application/json; charset=utf-8");
  };
  aServer.Get("/sim/speech/requests", [&aService, reply](const httplib::Request&, httplib::Response& res) {
    ojson body = aService.RequestsJSON();
    body["ok"] = true;
    reply(res, body);
  });
  aServer.Post("/sim/speech/faults", [&aService, reply](const httplib::Request& req, httplib::Response& res) {
    // An empty body counts as {}, which clears every fault; bad JSON parses to a discarded value
    // without throwing and gets the fixed message, as err is still empty.
    const ojson cfg = ojson::parse(req.body.empty() ? std::string("{}") : req.body, nullptr, false);
    std::string err;
    if (cfg.is_discarded() || !aService.SetFaults(cfg, err)) {
      reply(res, ojson{{"ok", false}, {"error", err.empty() ? std::string("请求内容必须是JSON对象") : err}}, 400);
      return;
    }
    reply(res, ojson{{"ok", true}});
  });
  aServer.Post("/sim/speech/reset", [&aService, reply](const httplib::Request&, httplib::Response& res) {
    aService.Reset();
    reply(res, ojson{{"ok", true}});
  });
}

std::string SpeechApiHelp() {
  return "Online speech service (stand-in for the cloud text-to-speech service):\n"
         "  GET  /oauth/2.0/token?grant_type=client_credentials&client_id=..&client_secret=..\n"
         "  GET  /text2audio?tex=..&lan=zh&cuid=..&ctp=1&tok=..[&pit&spd&vol&per]   MP3 of the text\n"
         "  GET  /sim/speech/requests      what was asked (no keys, no tokens)\n"
         "  POST /sim/speech/faults        {\"reject_token\",\"tts_error\",\"not_json\",\"drop\":bool,"
         "\"slow_ms\":n}\n"
         "  POST /sim/speech/reset         forget requests, tokens and faults\n";
}

}  // namespace nv::sim
