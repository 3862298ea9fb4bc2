// The pure parts of the transport and the envelope: form encoding, percent-decoding, error texts,
// time-out minimums, the synchronous wait length, log masking and the local error answer.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>
#include <vector>

#include "cloud/nv3_plat_sdk.h"
#include "cloud/nv_net.h"
#include "cloud/service_config.h"
#include "foundation/nv_const.h"
#include "foundation/text.h"
#include "records/order_records.h"

namespace nv {
namespace {

// Lines split on CRLF or a bare LF, and each line splits at its first '='. Both halves are escaped
// and joined by '&' in input order. Empty lines are dropped, and a line without '=' gets an empty
// value.
TEST(NvNetForm, EncodesLinesAsUrlencodedFieldsInLineOrder) {
  struct Case {
    std::string param;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"json=ab+/c=\r\naction=getsysparameter\r\nmd5=\r\nkey=", "json=ab%2B%2Fc%3D&action=getsysparameter&md5=&key="},
      {"name=张三", "name=%E5%BC%A0%E4%B8%89"},
      {"q=a b&c", "q=a+b%26c"},
      {"b=2\r\na=1", "b=2&a=1"},                // line order, not sorted
      {"a=1\r\n\r\nb=x=y\r\n", "a=1&b=x%3Dy"},  // empty lines skipped; "=" after the first is data
      {"a=1\nb=2", "a=1&b=2"},
      {"flag", "flag="},
      {"safe=AZaz09-_.~", "safe=AZaz09-_.~"},
  };
  // The input is printed on failure so the failing case can be told apart.
  for (const auto& c : cases) EXPECT_EQ(TNvNet::EncodeFormParams(c.param), c.body) << c.param;
}

// Each %XX, in either letter case, becomes one byte. '+' and malformed or truncated escapes stay
// as written. The result is read as UTF-8, with invalid bytes replaced.
TEST(NvNetForm, PercentDecodingKeepsPlusAndLoneSigns) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"%E5%BC%A0%E4%B8%89", "张三"},
      {"a+b", "a+b"},
      {"%7B%22bResult%22%3Atrue%7D", "{\"bResult\":true}"},
      {"100%", "100%"},
      {"%4", "%4"},
      {"%zz%41", "%zzA"},
      {"%e5%bc%a0", "张"},
      {"%FF", "\xEF\xBF\xBD"},  // a broken byte is read as U+FFFD
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TNvNet::PercentDecode(c.in), c.out) << c.in;
}

// ErrorText prefixes a host label for hosts it knows, matching the URL case-insensitively, then
// the class, then "[N毫秒]". With 0 ms both the label and the time are left out. The class comes
// from case-sensitive matching on the message: a refusal, a timed out or time out text, or a
// graceful close; anything else is the generic error.
TEST(NvNetErrors, ClassPrefixAndElapsedTime) {
  struct Case {
    std::string url;
    std::string msg;
    int64_t ms;
    std::string text;
  };
  const std::string refused = "Socket Error # 10061 Connection refused.";
  const std::vector<Case> cases = {
      {"http://waimaiopen.meituan.com/api/v1", refused, 2000, "请求[美团]网络连接失败[2000毫秒]" + refused},
      {"HTTP://WAIMAIOPEN.MEITUAN.COM/x", refused, 5, "请求[美团]网络连接失败[5毫秒]" + refused},
      {"http://waimaiopen.meituan.com/api/v1", refused, 0, "网络连接失败" + refused},
      {"http://127.0.0.1:8080/NvService.ashx", refused, 12, "网络连接失败[12毫秒]" + refused},
      {"https://pay.lepos.cn/gateway", "Connect timed out.", 15000,
       "请求[lepos]网络连接超时[15000毫秒]Connect timed out."},
      {"https://mapi.bestpay.com.cn/pay", "Connect time out", 3, "请求[翼支付]网络连接超时[3毫秒]Connect time out"},
      {"http://h/", "Socket Error then Connection Closed Gracefully.", 1,
       "服务器繁忙连接被中断[1毫秒]Socket Error then Connection Closed Gracefully."},
      {"http://h/", "socket error", 1, "网络错误[1毫秒]socket error"},  // case-sensitive
      {"http://h/", "HTTP/1.1 500 Internal Server Error", 7, "网络错误[7毫秒]HTTP/1.1 500 Internal Server Error"},
  };
  // Each case prints URL and message on failure.
  for (const auto& c : cases) EXPECT_EQ(TNvNet::ErrorText(c.url, c.msg, c.ms), c.text) << c.url << " " << c.msg;
}

// The engine-specific message builders must yield texts that ErrorText sorts into the right class.
// A timeout with the flag set becomes a read timeout and so the generic error. An httplib read
// error well before the read limit (40 of 30000 ms) counts as cut, and one at the limit counts as
// generic.
TEST(NvNetErrors, EngineOutcomesMapOntoTheClasses) {
  struct Case {
    std::string message;
    std::string cls;
  };
  const std::vector<Case> cases = {
      {TNvNet::CurlErrorMessage(CURLE_COULDNT_CONNECT, false, 111, "refused"), "网络连接失败"},
      {TNvNet::CurlErrorMessage(CURLE_COULDNT_RESOLVE_HOST, false, 0, "no host"), "网络连接失败"},
      {TNvNet::CurlErrorMessage(CURLE_RECV_ERROR, true, 104, "reset"), "网络连接失败"},
      {TNvNet::CurlErrorMessage(CURLE_OPERATION_TIMEDOUT, false, 0, "t"), "网络连接超时"},
      {TNvNet::CurlErrorMessage(CURLE_OPERATION_TIMEDOUT, true, 0, "t"), "网络错误"},
      {TNvNet::CurlErrorMessage(CURLE_PARTIAL_FILE, true, 0, "cut"), "服务器繁忙连接被中断"},
      {TNvNet::CurlErrorMessage(CURLE_GOT_NOTHING, true, 0, "empty"), "服务器繁忙连接被中断"},
      {TNvNet::CurlErrorMessage(CURLE_URL_MALFORMAT, false, 0, "bad url"), "网络错误"},
      {TNvNet::HttplibErrorMessage(static_cast<int>(httplib::Error::Connection), 3, 30000), "网络连接失败"},
      {TNvNet::HttplibErrorMessage(static_cast<int>(httplib::Error::Write), 3, 30000), "网络连接失败"},
      {TNvNet::HttplibErrorMessage(static_cast<int>(httplib::Error::ConnectionTimeout), 15000, 30000), "网络连接超时"},
      {TNvNet::HttplibErrorMessage(static_cast<int>(httplib::Error::Read), 40, 30000), "服务器繁忙连接被中断"},
      {TNvNet::HttplibErrorMessage(static_cast<int>(httplib::Error::Read), 30000, 30000), "网络错误"},
      {TNvNet::HttplibErrorMessage(static_cast<int>(httplib::Error::Canceled), 3, 30000), "网络错误"},
  };
  for (const auto& c : cases) {
    std::string text = TNvNet::ErrorText("http://h/", c.message, 1);
    // Every case uses 1 ms, so the expected start is the class followed by "[1毫秒]".
    EXPECT_EQ(text.rfind(c.cls + "[1毫秒]", 0), 0u) << text;
  }
  // A curl timeout with the flag set is worded as a read timeout.
  EXPECT_NE(TNvNet::CurlErrorMessage(CURLE_OPERATION_TIMEDOUT, true, 0, "t").find("Read timed out"), std::string::npos);
}

class NvNetConfig : public ::testing::Test {
 protected:
  void SetUp() override { ResetGConfig(); }
  void TearDown() override {
    TNvNet::SetSyncWaitTurnsOverride(0);
    ResetGConfig();
  }
};

// Connect and read timeouts have floors of 15000 and 30000 ms. Wait turns are (2 × connect + read)
// / 100 + 1 from the effective values; for example, 0/0 gives (30000 + 30000) / 100 + 1 = 601.
TEST_F(NvNetConfig, TimeoutMinimumsAndSyncWaitTurns) {
  struct Case {
    int connect, read;
    int effConnect, effRead, turns;
  };
  const std::vector<Case> cases = {
      {0, 0, 15000, 30000, 601},         {1000, 1000, 15000, 30000, 601},
      {20000, 1000, 20000, 30000, 701},  {15000, 300000, 15000, 300000, 3301},
      {15001, 30099, 15001, 30099, 602},  // (30002 + 30099) / 100 + 1
  };
  for (const auto& c : cases) {
    GConfig.HTTPConnectTimeout = c.connect;
    GConfig.HTTPReadTimeout = c.read;
    EXPECT_EQ(TNvNet::EffectiveConnectTimeout(), c.effConnect);
    EXPECT_EQ(TNvNet::EffectiveReadTimeout(), c.effRead);
    EXPECT_EQ(TNvNet::SyncWaitTurns(), c.turns) << c.connect << "/" << c.read;
  }
  // A nonzero override replaces the computed count; 0 brings back the value computed from the
  // current config, here the last case's 602.
  TNvNet::SetSyncWaitTurnsOverride(3);
  EXPECT_EQ(TNvNet::SyncWaitTurns(), 3);
  TNvNet::SetSyncWaitTurnsOverride(0);
  EXPECT_EQ(TNvNet::SyncWaitTurns(), 602);
}

// IsMainThread compares the caller against GConfig.MainThreadId; after a reset that id matches no
// running thread.
TEST_F(NvNetConfig, OnlyTheUiThreadCountsAsMainThread) {
  EXPECT_FALSE(TNvNet::IsMainThread());  // no UI thread registered
  GConfig.MainThreadId = std::this_thread::get_id();
  EXPECT_TRUE(TNvNet::IsMainThread());
  bool other = true;
  std::thread([&] { other = TNvNet::IsMainThread(); }).join();
  EXPECT_FALSE(other);
}

TEST(ServiceLogMasking, VerificationFormLosesItsJsonField) {
  std::string form = "json=eyJ3bWlkIjoiMSIsInJlZ2lzdGVyX3B3IjoiYWJjIn0=\r\naction=verification\r\nmd5=\r\nkey=";
  // For the listed actions, the json value is replaced by its length, here 44 characters, and the
  // action name matches regardless of case.
  std::string masked = MaskFormForLog(form, "verification");
  EXPECT_EQ(masked, "json=[已隐藏,44字符]\r\naction=verification\r\nmd5=\r\nkey=");
  EXPECT_EQ(MaskFormForLog(form, "VERIFICATION"), masked);
  // Other actions leave the form untouched.
  EXPECT_EQ(MaskFormForLog(form, "orderconfirm"), form);
  // A dispatch carries the courier's name and phone.
  EXPECT_EQ(MaskFormForLog(form, "orderdelivering"), "json=[已隐藏,44字符]\r\naction=verification\r\nmd5=\r\nkey=");
}

// Order answers (and the order JSON in a failed statement) reach the log without the customers'
// phones, names and addresses; the last four digits of a phone are enough to find an order.
TEST(ServiceLogMasking, PersonalDataInAnswersIsReplaced) {
  // Phone-like keys keep only their last four digits, with separators dropped and numbers quoted;
  // a shorter value becomes "***". Name, address and coordinate values are fully hidden. Keys
  // match regardless of case, null stays null, and a key name appearing as a value is left alone.
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {R"({"orderId":"123","recipientPhone":"13800001111","recipientName":"张三","recipientAddress":"幸福路1号"})",
       R"({"orderId":"123","recipientPhone":"***1111","recipientName":"***","recipientAddress":"***"})"},
      {R"({"logisticsDispatcherMobile":"139-0000-2222","logisticsDispatcherName":"李师傅","poiName":"店"})",
       R"({"logisticsDispatcherMobile":"***2222","logisticsDispatcherName":"***","poiName":"店"})"},
      {R"({"recipientPhone":13800003333,"latitude":31.2304,"longitude":-121.47,"daySeq":5})",
       R"({"recipientPhone":"***3333","latitude":"***","longitude":"***","daySeq":5})"},
      {R"({"RecipientPhone" : "110", "poiAddress":"x\"y", "recipientPhone":null})",
       R"({"RecipientPhone" : "***", "poiAddress":"***", "recipientPhone":null})"},
      {R"({"caution":"recipientPhone","total":1})", R"({"caution":"recipientPhone","total":1})"},  // a value, no name
      // The flat JSON inside a failed statement of the store.
      {R"(exec pr_o2o_set_pull_order_json '1','1','0','0001','9','{"recipientPhone":"13800004444","remark":"a''b"}')",
       R"(exec pr_o2o_set_pull_order_json '1','1','0','0001','9','{"recipientPhone":"***4444","remark":"a''b"}')"},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskAnswerForLog(c.in), c.out) << c.in;
}

TEST(ServiceLogMasking, SecretValuesInAnswersAreReplaced) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Values of secret-named keys are replaced even with escaped quotes, inside nested arrays, or in
  // text that is not JSON. A key that merely contains the word inside its value, such as errMsg,
  // is untouched.
  const std::vector<Case> cases = {
      {R"({"appAuthToken":"tk123","poiName":"店"})", R"({"appAuthToken":"***","poiName":"店"})"},
      {R"({"access_token" : "a\"b","x":1})", R"({"access_token" : "***","x":1})"},
      {R"({"register_pw":"d41d8cd9"})", R"({"register_pw":"***"})"},
      {R"({"errMsg":"token已过期","sErrCode":""})", R"({"errMsg":"token已过期","sErrCode":""})"},
      {R"({"signKey":"k","n":[{"token":"t"}]})", R"({"signKey":"***","n":[{"token":"***"}]})"},
      {R"({"token":5})", R"({"token":5})"},  // only text values carry secrets
      {"not json \"token\": \"x", "not json \"token\": \"***\""},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskAnswerForLog(c.in), c.out) << c.in;
}

TEST(ServiceEnvelope, LocalErrorAnswerKeepsKeyOrderAndMessage) {
  // Keys come in a fixed order, with oResult and sErrCode written as null.
  EXPECT_EQ(TNV3PlatSDK::LocalErrorAnswer("机构编号不能为空"),
            "{\"oResult\":null,\"bResult\":false,\"errMsg\":\"机构编号不能为空\",\"sErrCode\":null}");
  // Round trip through JSONToRespond: quotes, backslashes, control characters and an empty message
  // survive the escaping, and a null sErrCode reads back as empty.
  for (std::string msg : {std::string("a \"quoted\" \\ back"), std::string("line\r\nbreak\ttab"), std::string("")}) {
    TSDKRespond r = TSDKRespondHelper::JSONToRespond(TNV3PlatSDK::LocalErrorAnswer(msg));
    EXPECT_FALSE(r.bResult);
    EXPECT_EQ(r.errMsg, msg);
    EXPECT_EQ(r.sErrCode, "");
  }
}

TEST(ServiceEnvelope, FormCarriesFourFieldsWithBase64Json) {
  // The JSON goes in base64 of its UTF-8 bytes, followed by the action and the empty md5 and key
  // fields, joined by CRLF.
  EXPECT_EQ(TNV3PlatSDK::BuildForm("orderconfirm", "{\"a\":\"张\"}"),
            "json=eyJhIjoi5bygIn0=\r\naction=orderconfirm\r\nmd5=\r\nkey=");
}

TEST(ServiceDishes, PictureNamesInPinyinInitials) {
  struct Case {
    std::string name;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"宫保鸡丁.jpg", "GBJD.jpg"},
      {"a1_菜品 2.PNG", "a1_CP 2.PNG"},
      {"啊", "A"},                             // 0xB0A1, the first level-1 character
      {"座", "Z"},                             // 0xD7F9, the last one
      {AnsiToUtf8("\xB2\xCE"), "S"},           // the one exception
      {AnsiToUtf8("\xB2\xCD\xB2\xCF"), "CC"},  // its neighbours
      // Level 2: the first (亍 chù) and last (齄 zhā) characters and some between.
      {"亍丌x", "CJx"},
      {"齄", "Z"},
      {"鳜鱼嘞妍.jpg", "GYLY.jpg"},  // level 2 and level 1 mixed
      {"（图）★①", "T"},             // symbols dropped
      {"", ""},
  };
  // Chinese characters become uppercase initials, ASCII stays as it is, and other symbols are
  // dropped.
  for (const auto& c : cases) EXPECT_EQ(TNV3PlatSDK::PinyinInitials(c.name), c.out) << c.name;
}

TEST(ServiceConfigDefaults, PointAtTheLocalSim) {
  // The defaults all point at the loopback simulator, and the signing key must be 16 characters
  // long.
  TServiceConfig c = TServiceConfig::Defaults();
  EXPECT_EQ(c.ServiceUrl, "http://127.0.0.1:8080/NvService.ashx");
  EXPECT_EQ(c.PwdDigestPrefix, "qh");
  EXPECT_EQ(c.PwdDigestSuffix, "2018");
  EXPECT_EQ(c.DeveloperSignKey.size(), 16u);
  EXPECT_EQ(c.BindPageHost, "http://127.0.0.1:8080");
}

}  // namespace
}  // namespace nv
