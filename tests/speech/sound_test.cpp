// The audio library's calls on libmpg123 + libao and the speech library's calls on espeak-ng, heard
// through WAV files: what is written has the decoded length, is speech-loud and not clipped, and
// volume and speed change it the way the settings say.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/speech.h"
#include "sim/sim_speech.h"
#include "sound_measure.h"
#include "tests/support/temp_dir.h"

namespace nv::test {
namespace {

// Converts UTF-8 text to GBK with iconv, so the text passed to NVTTS_Speek below is in GBK. The
// output buffer is twice the input plus 4 bytes, which is ample because a Chinese character takes
// 3 bytes in UTF-8 and 2 in GBK.
std::string Gbk(const std::string& aUtf8) {
  iconv_t cd = iconv_open("GBK", "UTF-8");
  std::string out(aUtf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(aUtf8.data());
  size_t inLeft = aUtf8.size(), outLeft = out.size();
  char* o = out.data();
  iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  // Keeps only the bytes iconv wrote. For example, two Chinese characters are 6 UTF-8 bytes, which
  // gives a 16-byte buffer; iconv writes 4 bytes and leaves outLeft at 12, so the result has 4
  // bytes.
  out.resize(out.size() - outLeft);
  return out;
}

// Each test writes what the player plays as WAV files into a fresh temporary folder, and teardown
// releases playback and the device so the next test starts clean.
class Sound : public ::testing::Test {
 protected:
  void SetUp() override {
    // Removes NV_AUDIO_OUT from the environment before the WAV folder is set, so each test starts
    // without it.
    unsetenv("NV_AUDIO_OUT");
    SetAudioOutFolder(FDir.Path() + "wav");
  }
  void TearDown() override {
    // Stops playback first, then frees the BASS device, then clears the output folder.
    AudioStop();
    BASS_Free();
    SetAudioOutFolder("");
  }
  // The WAV file of the next playback, once the player is done with it.
  TPcm NextWav(int aFilesBefore) {
    // Waits up to 20 s for the player to go idle and checks that exactly one file was added since
    // aFilesBefore. EXPECT is used rather than ASSERT, so on failure the test goes on with
    // whatever was read, possibly an empty TPcm.
    EXPECT_TRUE(AudioWaitIdle(20000));
    EXPECT_EQ(AudioFilesWritten(), aFilesBefore + 1);
    TPcm wav;
    EXPECT_TRUE(ReadWavFile(AudioLastFile(), wav)) << AudioLastFile();
    return wav;
  }
  // On failure the synthesiser's err text goes into the test output and an empty pcm is returned.
  static TPcm Speech(const std::string& aText, TSpeechParams aParams = {}) {
    TPcm pcm;
    std::string err;
    EXPECT_TRUE(SpeechSynthesize(aText, aParams, pcm, err)) << err;
    return pcm;
  }

  // The WAV output folder is "wav" inside this temporary folder.
  nv::test::TTempDir FDir;
};

// Round trip: synthesised speech is encoded to MP3 by the sim service and decoded back, then
// played through BASS so the player writes a WAV. Rate, frame count and loudness must survive each
// stage.
TEST_F(Sound, AnMp3PlaysIntoAWavOfItsDecodedLength) {
  const TPcm source = Speech("您有新的美团订单，请及时处理");
  ASSERT_TRUE(IsSpeechLike(Measure(source)));
  std::string mp3, err;
  ASSERT_TRUE(sim::TSimSpeechService::EncodeMp3(source, mp3, err)) << err;
  TPcm decoded;
  ASSERT_TRUE(DecodeMp3(mp3.data(), mp3.size(), decoded, err)) << err;
  // The encoder's header tells the decoder the exact length: no padding frames at either end.
  EXPECT_EQ(decoded.Rate, source.Rate);
  EXPECT_EQ(decoded.Channels, 1);
  EXPECT_EQ(decoded.Frames(), source.Frames());

  const int before = AudioFilesWritten();
  // -1 selects the default output device, at 44100 Hz; TearDown frees it.
  ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr)) << BASS_ErrorGetCode();
  // true makes a stream from the MP3 bytes in memory. BASS_STREAM_AUTOFREE frees the stream when
  // playback ends, and the last two checks rely on that.
  const HSTREAM s = BASS_StreamCreateFile(true, mp3.data(), 0, mp3.size(), BASS_STREAM_AUTOFREE);
  ASSERT_NE(s, 0u) << BASS_ErrorGetCode();
  ASSERT_TRUE(BASS_ChannelPlay(s, false)) << BASS_ErrorGetCode();
  const TPcm wav = NextWav(before);
  EXPECT_EQ(wav.Rate, decoded.Rate);
  EXPECT_EQ(wav.Frames(), decoded.Frames());
  const TSoundStats st = Measure(wav);
  EXPECT_TRUE(IsSpeechLike(st)) << "rms " << st.Rms << " peak " << st.Peak << " clipped " << st.Clipped;
  // The played loudness must lie within 30% of the source's: a source Rms of 0.1 accepts 0.07 to
  // 0.13.
  EXPECT_NEAR(st.Rms, Measure(source).Rms, 0.3 * Measure(source).Rms);
  // An auto-free stream ended with its playback.
  EXPECT_FALSE(BASS_ChannelPlay(s, false));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

// The library codes in order: creating a stream before init gives BASS_ERROR_INIT, a second init
// fails, non-audio bytes give BASS_ERROR_FILEFORM, and an unknown handle gives BASS_ERROR_HANDLE.
TEST_F(Sound, TheAudioCallsFailWithTheLibraryCodes) {
  const std::string junk = "<html>not audio</html>";
  // Frees any device first, so the next stream creation runs without an initialised device.
  BASS_Free();
  EXPECT_EQ(BASS_StreamCreateFile(true, junk.data(), 0, junk.size(), 0), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
  ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
  EXPECT_FALSE(BASS_Init(-1, 44100, 0, nullptr, nullptr));  // already
  EXPECT_EQ(BASS_StreamCreateFile(true, junk.data(), 0, junk.size(), 0), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
  // 12345 was never returned by stream creation.
  EXPECT_FALSE(BASS_ChannelPlay(12345, false));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
  // A WAV folder that cannot be written: the playback itself fails, at once.
  SetAudioOutFolder("/proc/no-such-folder");
  TPcm pcm = Speech("好");
  std::string mp3, err;
  ASSERT_TRUE(sim::TSimSpeechService::EncodeMp3(pcm, mp3, err));
  const HSTREAM s = BASS_StreamCreateFile(true, mp3.data(), 0, mp3.size(), 0);
  ASSERT_NE(s, 0u);
  EXPECT_FALSE(BASS_ChannelPlay(s, false));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
}

TEST_F(Sound, TheSystemVoicesAreListedAndSpeak) {
  ASSERT_EQ(NVTTS_Init(), 1);
  std::vector<char> buf(kNVTTSVoicesBufferSize, 'x');
  ASSERT_EQ(NVTTS_GetSysVoices(buf.data()), 1);
  const std::string list(buf.data());
  ASSERT_LT(list.size(), kNVTTSVoicesBufferSize);
  std::vector<std::string> names;
  // Splits the list at each "\r\n". For "a\r\nb", at goes 0 → 3 → 6 and yields "a" and "b".
  // Because the test is at <= size, a trailing separator adds one empty name.
  for (size_t at = 0; at <= list.size();) {
    size_t end = list.find("\r\n", at);
    if (end == std::string::npos) end = list.size();
    names.push_back(list.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_GT(names.size(), 10u);
  std::string mandarin;
  for (const auto& n : names)
    if (n.find("Mandarin") != std::string::npos && mandarin.empty()) mandarin = n;
  ASSERT_FALSE(mandarin.empty()) << list;

  // A listed name, the default ("0") and a language all speak; an unknown voice does not.
  for (const std::string& voice : {mandarin, std::string("0"), std::string("cmn")}) {
    const int before = AudioFilesWritten();
    // A return of 1 means the voice spoke. Each voice must then add one WAV that lasts over 1.5 s
    // and passes IsSpeechLike.
    ASSERT_EQ(NVTTS_Speek(Gbk("已接到新的饿了么订单，请及时处理").c_str(), voice.c_str(), 0, 100, 2), 1) << voice;
    const TSoundStats st = Measure(NextWav(before));
    EXPECT_TRUE(IsSpeechLike(st)) << voice << " rms " << st.Rms << " peak " << st.Peak;
    EXPECT_GT(st.Seconds, 1.5) << voice;
  }
  // A voice name that is not known returns 0 and nothing is awaited.
  EXPECT_EQ(NVTTS_Speek(Gbk("你好").c_str(), "no-such-voice-xyz", 0, 100, 2), 0);
}

// The same sentence is synthesised four times: normal, at volume 25, at speed 10 and at speed -10.
// Each setting goes through the mapping functions into espeak-ng parameters.
TEST_F(Sound, VolumeAndSpeedMapOntoTheSynthesiser) {
  struct Case {
    int Speed, Volume;
  };
  // Measured side by side: the quieter one has about a quarter of the loudness, the faster one
  // takes well under the normal time.
  std::vector<TSoundStats> st;
  for (const Case c : {Case{0, 100}, Case{0, 25}, Case{10, 100}, Case{-10, 100}}) {
    TSpeechParams p;
    p.RateWpm = SpeechRateFromSpeed(c.Speed);
    p.Amplitude = SpeechAmplitudeFromVolume(c.Volume);
    st.push_back(Measure(Speech("您有新的美团订单，请及时处理", p)));
  }
  // Volume 25 of 100 must give an Rms ratio of 0.25 ± 0.08, that is 0.17 to 0.33.
  EXPECT_NEAR(st[1].Rms / st[0].Rms, 0.25, 0.08);
  // If normal speech lasts 3 s, speed 10 must take under 1.8 s and speed -10 over 4.2 s.
  EXPECT_LT(st[2].Seconds, 0.6 * st[0].Seconds);
  EXPECT_GT(st[3].Seconds, 1.4 * st[0].Seconds);
  for (const auto& s : st) EXPECT_TRUE(IsSpeechLike(s)) << s.Rms << " " << s.Peak;
  // The ends of the ranges stay inside the synthesiser's.
  EXPECT_EQ(SpeechRateFromSpeed(0), 175);
  EXPECT_EQ(SpeechRateFromSpeed(-50), 80);
  EXPECT_EQ(SpeechRateFromSpeed(50), 450);
  EXPECT_EQ(SpeechAmplitudeFromVolume(500), 100);
  EXPECT_EQ(SpeechAmplitudeFromVolume(-1), 0);
}

// The token endpoint checks grant type and client credentials. The text-to-audio endpoint checks
// the token, language, speed and text length. Every request lands in a log that must not show
// credentials.
TEST_F(Sound, TheSimSpeechServiceChecksWhatItIsAsked) {
  using nlohmann::ordered_json;
  sim::TSimSpeechService svc("KEY-1234", "SECRET-5678");
  // Parses with exceptions off (no callback, allow_exceptions false), so a malformed body does not
  // throw at parse time.
  auto body = [](const sim::TSimSpeechAnswer& a) { return ordered_json::parse(a.Body, nullptr, false); };
  struct TokenCase {
    std::string Query;
    int Status;
    std::string Error;
  };
  for (const TokenCase& c : {
           // A wrong grant type gives 400 with unsupported_grant_type; a wrong secret or a wrong
           // client id gives 401 with invalid_client.
           TokenCase{"grant_type=password&client_id=KEY-1234&client_secret=SECRET-5678", 400, "unsupported_grant_type"},
           TokenCase{"grant_type=client_credentials&client_id=KEY-1234&client_secret=nope", 401, "invalid_client"},
           TokenCase{"grant_type=client_credentials&client_id=nope&client_secret=SECRET-5678", 401, "invalid_client"},
       }) {
    const auto a = svc.Token(c.Query);
    EXPECT_EQ(a.Status, c.Status) << c.Query;
    EXPECT_EQ(body(a).value("error", ""), c.Error) << c.Query;
  }
  const auto ok = svc.Token("grant_type=client_credentials&client_id=KEY-1234&client_secret=SECRET-5678");
  ASSERT_EQ(ok.Status, 200);
  const std::string token = body(ok).value("access_token", "");
  ASSERT_FALSE(token.empty());

  std::string tooLong;
  // 1024 copies of a 9-character escape make a 9216-character query value that decodes to 3072
  // bytes of text.
  for (int i = 0; i < 1024; ++i) tooLong += "%E5%8D%95";  // 单
  struct TtsCase {
    std::string Query;
    // Zero means the case expects audio instead of an error.
    int ErrNo;  // 0: audio
  };
  const std::string tok = "&tok=" + token;
  for (const TtsCase& c : {
           // Expected results: a token never issued gives 502; lan=en and spd=16 each give 501;
           // text that is too long gives 513; the last query succeeds.
           TtsCase{"tex=%E4%BD%A0%E5%A5%BD&lan=zh&cuid=AB&ctp=1&tok=24.not-issued", 502},
           TtsCase{"tex=%E4%BD%A0%E5%A5%BD&lan=en&cuid=AB&ctp=1" + tok, 501},
           TtsCase{"tex=%E4%BD%A0%E5%A5%BD&lan=zh&cuid=AB&ctp=1" + tok + "&spd=16", 501},
           TtsCase{"tex=" + tooLong + "&lan=zh&cuid=AB&ctp=1" + tok, 513},
           TtsCase{"tex=%E6%82%A8%E6%9C%89%E6%96%B0%E8%AE%A2%E5%8D%95&lan=zh&cuid=AB&ctp=1" + tok + "&spd=5&vol=9", 0},
       }) {
    const auto a = svc.TextToAudio(c.Query);
    if (c.ErrNo) {
      // Every error answer is HTTP 400 with err_no in its JSON body. The query is cut to 60
      // characters so the long case stays readable in messages.
      EXPECT_EQ(a.Status, 400) << c.Query.substr(0, 60);
      EXPECT_EQ(body(a).value("err_no", 0), c.ErrNo) << c.Query.substr(0, 60);
      continue;
    }
    ASSERT_EQ(a.Status, 200);
    EXPECT_EQ(a.ContentType, "audio/mp3");
    TPcm pcm;
    std::string err;
    // A successful body is MP3 that must decode to speech lasting over 1 s.
    ASSERT_TRUE(DecodeMp3(a.Body.data(), a.Body.size(), pcm, err)) << err;
    const TSoundStats st = Measure(pcm);
    EXPECT_TRUE(IsSpeechLike(st)) << st.Rms << " " << st.Peak;
    EXPECT_GT(st.Seconds, 1.0);
  }
  // What the admin view shows: the requests in order, without a key, secret or token.
  const std::string admin = svc.RequestsJSON().dump();
  // Neither credential nor the issued token may appear anywhere in the dumped request log.
  for (const std::string& secret : {std::string("KEY-1234"), std::string("SECRET-5678"), token})
    EXPECT_EQ(admin.find(secret), std::string::npos) << secret;
  // Failed requests are counted too: three rejected plus one granted token request make 4, and all
  // five TTS requests count.
  EXPECT_EQ(svc.Count("token"), 4);
  EXPECT_EQ(svc.Count("tts"), 5);
}

}  // namespace
}  // namespace nv::test
