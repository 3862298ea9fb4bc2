/*
 * Turns text into speech through an HTTP token service and a synthesis service, then plays the
 * returned MP3 with the BASS library. DoTextVoice is the entry point: it checks the text length,
 * reuses or fetches an access token through CheckAndGetToken and GetToken, builds the synthesis
 * URL with VoiceUrl, and hands the body to PlayMp3. Masked replaces the key pair and the token
 * with "***" in every error text that may echo them.
 */
#include "core/bd_ai_helper.h"

#include <uuid/uuid.h>

#include <cstring>

#include <nlohmann/json.hpp>

#include "cloud/nv_net.h"
#include "core/speech_settings.h"
#include "foundation/nv_lib.h"
#include "foundation/text.h"
#include "platform/audio.h"

namespace nv {

namespace {

using ojson = nlohmann::ordered_json;

// Advances past each inserted replacement, so a replacement that contains aWhat is not expanded
// again; an empty aWhat would never advance, so the text is returned unchanged.
std::string ReplaceAll(std::string aText, const std::string& aWhat, const std::string& aWith) {
  if (aWhat.empty()) return aText;
  size_t pos = 0;
  while ((pos = aText.find(aWhat, pos)) != std::string::npos) {
    aText.replace(pos, aWhat.size(), aWith);
    pos += aWith.size();
  }
  return aText;
}

// Strings come back without quotes, and numbers and other values as their JSON text, so an err_no
// of 502 reads "502".
std::string JsonText(const ojson& aValue) {
  return aValue.is_string() ? aValue.get<std::string>() : aValue.dump();
}

}  // namespace

TBDAiHelper::TBDAiHelper()
    : FApiKey(SpeechSetting(kTTSApiKey)),
      FSecrtKey(SpeechSetting(kTTSSecretKey)),
      FTokenUrl(SpeechSetting(kTTSTokenUrl)),
      FVoiceUrl(SpeechSetting(kTTSUrl)) {}

std::string TBDAiHelper::TokenUrl() const {
  return FTokenUrl + "?grant_type=client_credentials&client_id=" + TNvNet::UrlEncode(FApiKey) +
         "&client_secret=" + TNvNet::UrlEncode(FSecrtKey);
}

std::string TBDAiHelper::VoiceUrl(const std::string& aText, int aRate, int aVolumn, int aSpeed, int aSpeaker) const {
  std::string url = FVoiceUrl + "?tex=" + TNvNet::UrlEncode(aText) + "&lan=zh&cuid=" + MachineId() +
                    "&ctp=1&tok=" + TNvNet::UrlEncode(FToken);
  // Only positive values are added; zero or less leaves the parameter out, and the service's own
  // default applies.
  if (aRate > 0) url += "&pit=" + IntToStr(aRate);
  if (aSpeed > 0) url += "&spd=" + IntToStr(aSpeed);
  if (aVolumn > 0) url += "&vol=" + IntToStr(aVolumn);
  if (aSpeaker > 0) url += "&per=" + IntToStr(aSpeaker);
  return url;
}

std::string TBDAiHelper::Masked(const std::string& aText) const {
  std::string out = aText;
  // Longest first, and in their URL-encoded form too.
  for (const std::string& s : {FSecrtKey, FApiKey, FToken}) {
    // Short values are skipped so they do not blank out ordinary text; this also keeps an unset
    // key from matching.
    if (s.size() < 4) continue;
    out = ReplaceAll(out, s, "***");
    out = ReplaceAll(out, TNvNet::UrlEncode(s), "***");
  }
  return out;
}

std::string TBDAiHelper::MachineId() {
  uuid_t a, b;
  uuid_generate_time(a);
  uuid_generate_time(b);
  // The node field is the last six bytes; a random node (no adapter address) has the multicast bit.
  if (std::memcmp(a + 10, b + 10, 6) != 0 || (a[10] & 0x01) != 0) return {};
  return BytesToHex(std::string_view(reinterpret_cast<const char*>(a + 10), 6), true);
}

bool TBDAiHelper::GetToken(std::string& aErro) {
  std::string resp;
  if (TNvNet::Get(TokenUrl(), resp, false) != 1) {
    aErro = "获取百度AI授权失败，" + Masked(resp);
    return false;
  }
  ojson j;
  try {
    j = ojson::parse(resp);
  } catch (const std::exception& e) {
    aErro = std::string("获取百度AI授权返回数据解析失败：") + e.what();
    return false;
  }
  if (!j.is_object() || !j.contains("access_token") || JsonText(j["access_token"]).empty()) {
    // The service refused the request (wrong key pair, grant type): say what it said.
    if (j.is_object() && j.contains("error")) {
      const std::string why = j.contains("error_description") ? JsonText(j["error_description"]) : JsonText(j["error"]);
      aErro = "获取百度AI授权失败，" + Masked(why);
    } else {
      aErro = "获取百度AI授权返回数据解析失败";
    }
    return false;
  }
  FToken = JsonText(j["access_token"]);
  FTokenLastGetTime = Clock();
  return true;
}

bool TBDAiHelper::CheckAndGetToken(std::string& aErro) {
  if (!FToken.empty()) {
    // The Clock difference is scaled by 86400: a difference of 0.01 gives an age of 864, which is
    // compared with FTokenExpires. A negative age, as when the clock is set back, forces a new
    // token.
    const double age = (Clock() - FTokenLastGetTime) * 86400.0;
    if (age >= 0 && age < FTokenExpires) return true;
  }
  return GetToken(aErro);
}

bool TBDAiHelper::DoTextVoice(const std::string& aText, std::string& aErro, int aRate, int aVolumn, int aSpeed,
                              int aSpeaker) {
  // Refused before any request: a token is of no use for a text the service will not take.
  if (Utf16Length(aText) >= 1024) {
    aErro = "语音文字不能超过1024个字";
    return false;
  }
  if (!CheckAndGetToken(aErro)) return false;
  const std::string url = VoiceUrl(aText, aRate, aVolumn, aSpeed, aSpeaker);
  TnvLib::Log("请求百度AI语音：" + ReplaceAll(url, "tok=" + TNvNet::UrlEncode(FToken), "tok=***"));
  std::string audio, erro;
  // 1 is HTTP 200 with audio, 0 is a transport failure, and any other value is a non-200 status
  // whose body in erro is the service's JSON.
  const int rc = TNvNet::NetGet(url, audio, erro);
  if (rc == 0) {
    aErro = "文字转语音请求失败，" + Masked(erro);
    return false;
  }
  if (rc != 1) {
    TnvLib::Log("请求百度AI语音合成失败，返回JSON：" + Masked(erro));
    ojson j;
    try {
      j = ojson::parse(erro);
    } catch (const std::exception& e) {
      aErro = std::string("文字转语音失败，数据解析失败：") + e.what();
      return false;
    }
    if (j.is_object() && j.contains("err_no") && j.contains("err_msg")) {
      const std::string no = JsonText(j["err_no"]);
      aErro = "文字转语音失败，" + JsonText(j["err_msg"]) + "[" + no + "]";
      // The service no longer knows the token: the next sentence asks for a new one.
      if (no == "502") FToken.clear();
    } else {
      aErro = "文字转语音失败，数据解析失败";
    }
    return false;
  }
  return PlayMp3(audio, aErro);
}

bool TBDAiHelper::PlayMp3(const std::string& aMp3, std::string& aErro) {
  const uint32_t v = BASS_GetVersion();
  if ((v >> 16) != 0x0204) {
    aErro = "语音播放库\"Bass.dll\" 文件版本不对";
    return false;
  }
  // Any earlier BASS session is freed first, so each sentence reinitialises the default device at
  // 44100 Hz.
  BASS_Free();
  if (!BASS_Init(-1, 44100, 0, nullptr, nullptr)) {
    aErro = "初始化语音失败BASS[" + IntToStr(BASS_ErrorGetCode()) + "]";
    return false;
  }
  // The stream reads the MP3 from memory (first argument true) and frees itself when playback
  // ends; PlayMp3 returns as soon as playback starts.
  const HSTREAM s = BASS_StreamCreateFile(true, aMp3.data(), 0, aMp3.size(), BASS_STREAM_AUTOFREE);
  if (s == 0) {
    aErro = "加载语音流失败BASS[" + IntToStr(BASS_ErrorGetCode()) + "]";
    return false;
  }
  if (!BASS_ChannelPlay(s, false)) {
    aErro = "播放语音失败BASS[" + IntToStr(BASS_ErrorGetCode()) + "]";
    return false;
  }
  return true;
}

}  // namespace nv
