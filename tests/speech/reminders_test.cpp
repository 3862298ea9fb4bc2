// The reminder thread on a logged-in client: the channels of each tips_flag, rows already done or
// cancelled, speech failures that leave the balloon alone, the counting sentence of a busy hour,
// the stop when an order is handled, and one order from the sim to a WAV file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/tips_thread.h"
#include "sound_measure.h"
#include "speech_fixture.h"

namespace nv::test {
namespace {

using Texts = std::vector<std::string>;

// No waiting: a pass plays everything at once.
const TTipsTimings kNoWait{0, 0, 0, 0, 0};

class Reminders : public SpeechClientTest {
 protected:
  // A reminder row of the demo shop as the pull writes it.
  void AddReminder(const std::string& aId, int aType, int aFlag, int aTimes, const std::string& aInfo = "") {
    TMsgInfo m;
    m.wmid = kWmId;
    m.platId = "1";
    m.softId = "1";
    m.branch_no = "0001";
    m.msg_type = aType;
    m.msg_id = aId;
    m.msg_title = aType == 3 ? "申请退单" : "新订单";
    m.msg_info = aInfo.empty() ? "提醒" + aId : aInfo;
    m.tips_flag = aFlag;
    m.tips_times = aTimes;
    m.tips_time = Now();
    std::string err;
    ASSERT_TRUE(DM().AddMsgInfo(&m, err)) << err;
  }
  // "state/count" of an order's reminder of a type.
  std::string Row(const std::string& aId, int aType = 1) {
    const std::string from = " from o2o_t_msg_info where msg_id='" + aId + "' and msg_type=" + std::to_string(aType);
    return Value("select msg_state" + from) + "/" + Value("select tips_count" + from);
  }
  Texts Voice() {
    std::lock_guard<std::mutex> l(FShown.Lock);
    return FShown.Voice;
  }
  Texts Tips() {
    std::lock_guard<std::mutex> l(FShown.Lock);
    return FShown.Tips;
  }
  Texts Ball() {
    std::lock_guard<std::mutex> l(FShown.Lock);
    return FShown.Ball;
  }
  void ClearShown() {
    std::lock_guard<std::mutex> l(FShown.Lock);
    FShown.Tips.clear();
    FShown.Voice.clear();
    FShown.Ball.clear();
  }
};

TEST_F(Reminders, TheFlagDecidesTipsLineSpeechAndBalloon) {
  StartSpeechClient();
  struct Case {
    int Flag;
    size_t Tips, Voice, Ball;
  };
  for (const Case c : {Case{0, 2, 2, 2}, Case{1, 2, 0, 0}, Case{2, 0, 2, 0}, Case{3, 0, 0, 2}}) {
    const std::string id = "F" + std::to_string(c.Flag);
    AddReminder(id, 1, c.Flag, 2);
    ClearShown();
    TTipsThread t(kNoWait);
    t.RunPass();
    EXPECT_EQ(Tips().size(), c.Tips) << "flag " << c.Flag;
    EXPECT_EQ(Voice().size(), c.Voice) << "flag " << c.Flag;
    EXPECT_EQ(Ball().size(), c.Ball) << "flag " << c.Flag;
    if (c.Tips) {
      EXPECT_EQ(Tips(), (Texts{"提醒" + id + "[0]", "提醒" + id + "[1]"}));
    }
    if (c.Ball) {
      EXPECT_EQ(Ball()[0], "新订单|提醒" + id);
    }
    EXPECT_EQ(Row(id), "2/2") << "flag " << c.Flag;
  }
}

TEST_F(Reminders, RowsDoneOrCancelledAreWrittenBackUnplayed) {
  StartSpeechClient();
  AddReminder("D2", 1, 0, 3);
  AddReminder("D3", 1, 0, 3);
  TMsgInfoList list;
  std::string err;
  ASSERT_TRUE(DM().GetMsgInfoList(kWmId, "0", "1", "0001", "", list, err)) << err;
  ASSERT_EQ(list.size(), 2u);
  list[0]->msg_state = 2;
  list[0]->tips_count = 1;
  list[1]->msg_state = 3;
  TTipsThread t(kNoWait);
  t.PlayList(list);
  EXPECT_TRUE(Tips().empty());
  EXPECT_TRUE(Voice().empty());
  EXPECT_TRUE(Ball().empty());
  EXPECT_EQ(Row("D2"), "2/1");
  EXPECT_EQ(Row("D3"), "3/0");
}

TEST_F(Reminders, ARejectedTokenStillLetsTheNextBalloonShow) {
  StartSpeechClient({}, /*aSpeak=*/true);
  const int wavs = AudioFilesWritten();
  std::string ferr;
  ASSERT_TRUE(Speech().SetFaults(json{{"reject_token", true}}, ferr));
  AddReminder("R1", 1, 0, 1);
  AddReminder("R2", 1, 0, 1);
  TTipsThread t(kNoWait);
  t.SetCountSentence(false);  // one after the other, each on its own
  t.RunPass();
  EXPECT_EQ(Voice(), (Texts{"提醒R1", "提醒R2"}));
  EXPECT_EQ(FLog.Count("获取百度AI授权失败，unknown client id"), 2);
  EXPECT_EQ(Ball(), (Texts{"新订单|提醒R1", "新订单|提醒R2"}));
  EXPECT_EQ(Row("R1"), "2/1");
  EXPECT_EQ(Row("R2"), "2/1");
  EXPECT_EQ(AudioFilesWritten(), wavs);
}

TEST_F(Reminders, ManyWaitingAreCountedInOneSentence) {
  StartSpeechClient();
  struct Case {
    bool Count;
    Texts Voice;
  };
  const std::string all = "您有3个新订单，1个退单";
  const std::vector<Case> cases = {
      {true, {all, all}},
      // The strictly serial order, each text on its own: what a busy hour used to wait through.
      {false, {"提醒A", "提醒A", "提醒B", "提醒B", "提醒C", "提醒C", "提醒R", "提醒R"}},
  };
  for (const Case& c : cases) {
    const std::string k = c.Count ? "1" : "0";
    AddReminder(k + "A", 1, 0, 2, "提醒A");
    AddReminder(k + "B", 2, 0, 2, "提醒B");
    AddReminder(k + "C", 1, 0, 2, "提醒C");
    AddReminder(k + "R", 3, 0, 2, "提醒R");
    ClearShown();
    TTipsThread t(kNoWait);
    t.SetCountSentence(c.Count);
    t.RunPass();
    Texts voice = Voice();
    if (!c.Count) {
      // Rows written in the same second have no set order; each plays its repetitions in a row.
      for (size_t i = 0; i + 1 < voice.size(); i += 2) EXPECT_EQ(voice[i], voice[i + 1]) << i;
      std::sort(voice.begin(), voice.end());
    }
    EXPECT_EQ(voice, c.Voice) << "count " << c.Count;
    if (c.Count) {
      EXPECT_EQ(Tips(), (Texts{all, all}));
      EXPECT_EQ(Ball(), (Texts{"订单提醒|" + all, "订单提醒|" + all}));
    }
    for (const char* id : {"A", "C"}) EXPECT_EQ(Row(k + id, 1), "2/2") << id;
    EXPECT_EQ(Row(k + "B", 2), "2/2");
    EXPECT_EQ(Row(k + "R", 3), "2/2");
  }
  // A reminder that only asks for the tips line is counted there but never spoken.
  AddReminder("Q1", 1, 1, 1, "只显示");
  AddReminder("Q2", 1, 0, 1, "全部");
  ClearShown();
  TTipsThread t(kNoWait);
  t.RunPass();
  EXPECT_EQ(Tips(), (Texts{"您有2个新订单"}));
  EXPECT_EQ(Voice(), (Texts{"全部"}));
  EXPECT_EQ(Ball(), (Texts{"新订单|全部"}));
}

TEST_F(Reminders, AHandledOrderStopsAtItsNextRepetition) {
  StartSpeechClient(TClientSetup::Params("BO001_1=0"));  // the operator accepts
  const TTipsTimings slow{0, 20, 20, 1500, 10};
  TTipsThread t(slow);
  t.Resume();

  // Accepted by the operator after the first announcement.
  const std::string a = NewOrder(1);
  PullOk();
  ASSERT_TRUE(WaitFor([&] { return Voice().size() == 1; }));
  std::string result;
  ASSERT_TRUE(GO2OLib->Intf_orderconfirm(1, a, result)) << result;
  EXPECT_EQ(Row(a), "3/0");
  Pump(2500);
  EXPECT_EQ(Voice(), (Texts{"您有新的美团订单，请及时处理"}));
  EXPECT_EQ(Row(a), "3/0");
  // The platform's accepted state comes back with the next pull: nothing new to announce.
  PullOk();
  EXPECT_EQ(Count("from o2o_t_msg_info where msg_id='" + a + "'"), 1);

  // Cancelled by the customer: the pulled change stops it.
  const std::string b = NewOrder(1);
  PullOk();
  ASSERT_TRUE(WaitFor([&] { return Voice().size() == 2; }));
  Event(b, "cancel");
  PullOk();
  EXPECT_EQ(Row(b), "3/0");
  Pump(2500);
  EXPECT_EQ(Voice().size(), 2u);

  // Not handled: all three repetitions.
  const std::string c = NewOrder(1);
  PullOk();
  ASSERT_TRUE(WaitFor([&] { return Row(c) == "2/3"; }));
  EXPECT_EQ(Voice().size(), 5u);
  StopTips(t);
}

TEST_F(Reminders, ASimOrderIsHeardAsSpeechOfTheServedLength) {
  StartSpeechClient({}, /*aSpeak=*/true);
  const std::string id = NewOrder(2);
  PullOk();  // accepted automatically: the reminder of an accepted order
  const int before = AudioFilesWritten();
  TTipsThread t({0, 20, 50, 2000, 10});
  t.Resume();
  ASSERT_TRUE(WaitFor([&] { return AudioFilesWritten() > before; }));
  StopTips(t);
  ASSERT_TRUE(AudioWaitIdle(20000));

  const auto reqs = Speech().Requests();
  ASSERT_GE(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].Kind, "token");
  EXPECT_TRUE(reqs[0].CredentialsOk);
  EXPECT_EQ(reqs[1].Kind, "tts");
  EXPECT_TRUE(reqs[1].CredentialsOk);
  EXPECT_EQ(reqs[1].Params["tex"], "已接到新的饿了么订单，请及时处理");

  TPcm wav, served;
  ASSERT_TRUE(ReadWavFile(AudioLastFile(), wav)) << AudioLastFile();
  const std::string mp3 = Speech().LastAudio();
  std::string err;
  ASSERT_TRUE(DecodeMp3(mp3.data(), mp3.size(), served, err)) << err;
  EXPECT_EQ(wav.Rate, served.Rate);
  EXPECT_EQ(wav.Frames(), served.Frames());
  const TSoundStats st = Measure(wav);
  EXPECT_GT(st.Seconds, 2.0);
  EXPECT_TRUE(IsSpeechLike(st)) << "rms " << st.Rms << " peak " << st.Peak << " clipped " << st.Clipped;
  EXPECT_TRUE(FLog.Has("[提醒消息][0] 已接到新的饿了么订单，请及时处理[id：" + id));
}

}  // namespace
}  // namespace nv::test
