// The online speech engine against the o2o-sim's speech service: the two requests as the service
// expects them, the token kept for a day, the service's refusals reaching the caller, and no key or
// token in any log line or message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bd_ai_helper.h"
#include "sound_measure.h"
#include "speech_fixture.h"

namespace nv::test {
namespace {

using Keys = std::vector<std::string>;

class OnlineSpeech : public SpeechClientTest {
 protected:
  // No key, secret or token of aHelper in aText.
  static void ExpectNoSecret(const TBDAiHelper& aHelper, const std::string& aText, const std::string& aToken) {
    for (const std::string& s : {aHelper.FApiKey, aHelper.FSecrtKey, aToken})
      if (!s.empty()) {
        EXPECT_EQ(aText.find(s), std::string::npos) << aText;
      }
  }
};

TEST_F(OnlineSpeech, TheTokenIsReusedForADayThenRenewed) {
  StartSpeechClient();
  TBDAiHelper h;
  TDateTime now = Now();
  h.SetClock([&now] { return now; });
  std::string err;
  ASSERT_TRUE(h.DoTextVoice("您有新的美团订单，请及时处理", err, 5, 10, 5, 0)) << err;
  const std::string firstToken = h.FToken;
  now = IncSecond(now, 86399);
  ASSERT_TRUE(h.DoTextVoice("第二句", err, 0, 0, 0, 3)) << err;
  EXPECT_EQ(Speech().Count("token"), 1);
  now = IncSecond(now, 2);
  ASSERT_TRUE(h.DoTextVoice("第三句", err, 0, 0, 0, 0)) << err;
  EXPECT_EQ(Speech().Count("token"), 2);
  EXPECT_NE(h.FToken, firstToken);
  ASSERT_TRUE(AudioWaitIdle(20000));

  // The requests as the service reads them: keys in order, the values of the settings.
  const auto reqs = Speech().Requests();
  ASSERT_EQ(reqs.size(), 5u);
  EXPECT_EQ(reqs[0].Kind, "token");
  EXPECT_EQ(reqs[0].Keys, (Keys{"grant_type", "client_id", "client_secret"}));
  EXPECT_TRUE(reqs[0].CredentialsOk);
  EXPECT_EQ(reqs[1].Keys, (Keys{"tex", "lan", "cuid", "ctp", "tok", "pit", "spd", "vol"}));
  EXPECT_EQ(reqs[1].Params["tex"], "您有新的美团订单，请及时处理");
  EXPECT_EQ(reqs[1].Params["lan"], "zh");
  EXPECT_EQ(reqs[1].Params["ctp"], "1");
  EXPECT_EQ(reqs[1].Params["pit"], "5");
  EXPECT_EQ(reqs[1].Params["spd"], "5");
  EXPECT_EQ(reqs[1].Params["vol"], "10");
  EXPECT_TRUE(reqs[1].CredentialsOk);
  EXPECT_EQ(reqs[2].Keys, (Keys{"tex", "lan", "cuid", "ctp", "tok", "per"}));
  EXPECT_EQ(reqs[2].Params["per"], "3");
  EXPECT_EQ(reqs[4].Keys, (Keys{"tex", "lan", "cuid", "ctp", "tok"}));
  const std::string cuid = reqs[1].Params["cuid"];
  EXPECT_EQ(cuid, TBDAiHelper::MachineId());
  if (!cuid.empty()) {
    EXPECT_TRUE(cuid.size() == 12 && cuid.find_first_not_of("0123456789ABCDEF") == std::string::npos);
  }

  // The debug line shows the request without its token; no line carries a key or a token.
  EXPECT_EQ(FLog.Count("请求百度AI语音："), 3);
  EXPECT_EQ(FLog.Count("tok=***"), 3);
  for (const std::string& line : FLog.Lines()) {
    ExpectNoSecret(h, line, firstToken);
    ExpectNoSecret(h, line, h.FToken);
  }
  // The admin view of the sim keeps them out too.
  const std::string admin = Speech().RequestsJSON().dump();
  ExpectNoSecret(h, admin, firstToken);
}

TEST_F(OnlineSpeech, RefusalsOfTheServiceReachTheCaller) {
  StartSpeechClient();
  struct Case {
    const char* Name;
    json Faults;
    std::string Secret;  // empty: the right one
    std::string Text;
    std::string Message;  // the start of the message
    int Tokens, Syntheses;
  };
  const std::string text = "您有新的美团订单，请及时处理";
  std::string tooLong;
  for (int i = 0; i < 1024; ++i) tooLong += "单";
  const std::vector<Case> cases = {
      {"rejected token", {{"reject_token", true}}, "", text, "获取百度AI授权失败，unknown client id", 1, 0},
      {"wrong secret", json::object(), "wrong-secret", text, "获取百度AI授权失败，Client authentication failed", 1, 0},
      {"error answer", {{"tts_error", true}}, "", text, "文字转语音失败，internal error[500]", 1, 1},
      {"not json", {{"not_json", true}}, "", text, "文字转语音失败，数据解析失败：", 1, 1},
      {"dropped", {{"drop", true}}, "", text, "文字转语音请求失败，", 1, 1},
      // Refused before any request at all.
      {"1024 characters", json::object(), "", tooLong, "语音文字不能超过1024个字", 0, 0},
  };
  for (const Case& c : cases) {
    Speech().Reset();
    std::string ferr;
    ASSERT_TRUE(Speech().SetFaults(c.Faults, ferr)) << ferr;
    TBDAiHelper h;
    if (!c.Secret.empty()) h.FSecrtKey = c.Secret;
    std::string err;
    EXPECT_FALSE(h.DoTextVoice(c.Text, err, 5, 10, 5, 0)) << c.Name;
    EXPECT_EQ(err.rfind(c.Message, 0), 0u) << c.Name << ": " << err;
    EXPECT_EQ(Speech().Count("token"), c.Tokens) << c.Name;
    EXPECT_EQ(Speech().Count("tts"), c.Syntheses) << c.Name;
    ExpectNoSecret(h, err, h.FToken);
  }
  for (const std::string& line : FLog.Lines()) ExpectNoSecret(TBDAiHelper(), line, "");
}

TEST_F(OnlineSpeech, ATokenTheServiceNoLongerKnowsIsRenewedAtTheNextSentence) {
  StartSpeechClient();
  TBDAiHelper h;
  h.FToken = "24.forgotten-by-the-service";
  h.FTokenLastGetTime = Now();
  std::string err;
  EXPECT_FALSE(h.DoTextVoice("好", err, 0, 0, 0, 0));
  EXPECT_EQ(err, "文字转语音失败，access token invalid or no longer valid[502]");
  EXPECT_EQ(Speech().Count("token"), 0);
  ASSERT_TRUE(h.DoTextVoice("好", err, 0, 0, 0, 0)) << err;
  EXPECT_EQ(Speech().Count("token"), 1);
}

TEST_F(OnlineSpeech, PlayTextSpeaksWithTheEngineOfTheSettings) {
  StartSpeechClient();
  struct Case {
    std::string Engine, Voice;
    bool Ok;
    int Syntheses;  // requests at the online service
    std::string Error;
  };
  for (const Case& c : {Case{"0", "0", true, 1, ""}, Case{"1", "0", true, 0, ""}, Case{"2", "cmn", true, 0, ""},
                        Case{"1", "no-such-voice", false, 0, "TTS语音播放失败，请检查操作系统语音引擎"}}) {
    SetParam("BT001_2", c.Engine);
    SetParam("BT001_3", c.Engine == "0" ? "10" : "100");
    SetParam("BT001_6", c.Voice);
    Speech().Reset();
    const int before = AudioFilesWritten();
    std::string err;
    EXPECT_EQ(PlayText("您有新的美团订单，请及时处理", &err), c.Ok) << c.Engine << " " << err;
    EXPECT_EQ(err, c.Error);
    EXPECT_EQ(Speech().Count("tts"), c.Syntheses) << c.Engine;
    ASSERT_TRUE(AudioWaitIdle(20000));
    EXPECT_EQ(AudioFilesWritten(), before + (c.Ok ? 1 : 0)) << c.Engine;
    if (!c.Ok) continue;
    TPcm wav;
    ASSERT_TRUE(ReadWavFile(AudioLastFile(), wav));
    const TSoundStats st = Measure(wav);
    EXPECT_TRUE(IsSpeechLike(st)) << c.Engine << " rms " << st.Rms << " peak " << st.Peak;
    EXPECT_GT(st.Seconds, 1.5) << c.Engine;
  }
}

}  // namespace
}  // namespace nv::test
