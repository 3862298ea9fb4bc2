// The o2o-sim's update folder over HTTP: what a version publishes, byte ranges, paths that leave the
// folder, the faults and their counts.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>

#include "foundation/text.h"
#include "sim/sim_server.h"

namespace nv::sim {
namespace {

// Each test gets its own sim server and an HTTP client aimed at it, so published files and faults
// never carry over between tests.
class SimUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    TSimOptions o;
    // With port 0 the port is left to the server; the client is built only after Start, from
    // BaseUrl, so it reaches whichever port was taken.
    o.Port = 0;
    FSim = std::make_unique<TSimServer>(o);
    std::string erro;
    ASSERT_TRUE(FSim->Start(erro)) << erro;
    FCli = std::make_unique<httplib::Client>(FSim->BaseUrl());
  }
  void TearDown() override { FSim->Stop(); }
  // Sends aBody as JSON, checks the status against aStatus (200 unless given), and returns the
  // parsed answer; with no response at all it returns an empty json after the failed expectation.
  json Post(const std::string& aPath, const json& aBody, int aStatus = 200) {
    auto res = FCli->Post(aPath.c_str(), aBody.dump(), "application/json");
    EXPECT_TRUE(res);
    if (!res) return json();
    EXPECT_EQ(res->status, aStatus) << res->body;
    return json::parse(res->body);
  }
  // An empty aRange sends no Range header, which asks for the whole file.
  httplib::Result Get(const std::string& aPath, const std::string& aRange = "") {
    httplib::Headers h;
    if (!aRange.empty()) h.emplace("Range", aRange);
    return FCli->Get(aPath.c_str(), h);
  }
  std::unique_ptr<TSimServer> FSim;
  std::unique_ptr<httplib::Client> FCli;
};

TEST_F(SimUpdate, PublishedVersionsAndRanges) {
  json out = Post("/sim/update/publish", json{{"encoding", "gbk"},
                                              {"files", json::array({json{{"content", "0123456789"},
                                                                          {"target", ".\\报表\\a.txt"},
                                                                          {"source", "报表/a.txt"},
                                                                          {"time", "2024-05-01 12:00:00"}}})},
                                              {"close", json::array({"NVWMClient"})}});
  // The publish answer reports each file's md5 and its size, with the size as a string.
  EXPECT_EQ(out["files"][0]["md5"], "781e5e245d69b566979b86e28d23f2c7");
  EXPECT_EQ(out["files"][0]["size"], "10");
  auto manifest = Get("/down/nvwm_service/Updata.xml");
  ASSERT_TRUE(manifest);
  std::string text;
  // The manifest was published with encoding gbk, so it is read as GB18030, which covers GBK,
  // before the UTF-8 searches below.
  ASSERT_TRUE(ConvertEncoding(manifest->body, "GB18030", "UTF-8", text));
  EXPECT_NE(text.find("encoding=\"GBK\""), std::string::npos);
  EXPECT_NE(text.find("TargetFile=\".\\报表\\a.txt\" LastWriteTime=\"2024-05-01 12:00:00\""), std::string::npos)
      << text;
  EXPECT_NE(text.find("<OnBeforeUpdaaClose>\n    <File FileName=\"NVWMClient\"/>"), std::string::npos);

  struct Case {
    std::string range;
    int status;
    std::string body, contentRange;
  } cases[] = {
      {"", 200, "0123456789", ""},
      {"bytes=4-", 206, "456789", "bytes 4-9/10"},
      {"bytes=2-3", 206, "23", "bytes 2-3/10"},
      {"bytes=2-99", 206, "23456789", "bytes 2-9/10"},
      {"bytes=10-", 416, "", "bytes */10"},
  };
  for (const auto& c : cases) {
    // The file is served under its "source" path, percent-encoded in the URL, not under its
    // Windows-style "target".
    auto res = Get("/down/nvwm_service/%E6%8A%A5%E8%A1%A8/a.txt", c.range);
    ASSERT_TRUE(res) << c.range;
    EXPECT_EQ(res->status, c.status) << c.range;
    EXPECT_EQ(res->body, c.body) << c.range;
    EXPECT_EQ(res->get_header_value("Content-Range"), c.contentRange) << c.range;
  }
  // A path that climbs out of the folder, a file never published, and the bare prefix all answer
  // 404.
  for (const char* path : {"/down/nvwm_service/../../etc/passwd", "/down/nvwm_service/missing", "/down/"})
    EXPECT_EQ(Get(path)->status, 404) << path;
  // Publishing is refused with 400 and ok false when the folder or a file's source leaves the
  // update folder.
  EXPECT_EQ(Post("/sim/update/publish", json{{"folder", "../x"}}, 400)["ok"], false);
  EXPECT_EQ(Post("/sim/update/publish", json{{"files", json::array({json{{"target", ".\\a"}, {"source", "../a"}}})}},
                 400)["ok"],
            false);
}

TEST_F(SimUpdate, FaultsCountDown) {
  const std::string body(1000, 'x');
  Post("/sim/update/publish", json{{"files", json::array({json{{"content", body}, {"target", ".\\f.bin"}}})}});
  // With drop_at 0.25 the 1000-byte file is cut at 250 bytes, and only requests for f.bin are
  // affected.
  Post("/sim/update/faults", json{{"drop", 1}, {"drop_at", 0.25}, {"corrupt", 1}, {"only", "f.bin"}});
  // A range past the cut point is not cut, and does not use up the drop.
  auto late = Get("/down/nvwm_service/f.bin", "bytes=500-");
  ASSERT_TRUE(late);
  EXPECT_EQ(late->body.size(), 500u);
  // The corrupt fault, counted once, is spent on this first request.
  EXPECT_NE(late->body[0], 'x');  // the corrupt answer
  auto cut = Get("/down/nvwm_service/f.bin");
  // A cut answer may come back as a failed result or as a short body; either one passes.
  EXPECT_FALSE(cut && cut->body == body);  // cut at 250 bytes
  // Both counts are now used up, so the third download is whole.
  auto whole = Get("/down/nvwm_service/f.bin");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->body, body);
  json faults = Post("/sim/update/faults", json{{"no_range", true}});
  EXPECT_EQ(faults["drop"], 0);
  // With no_range the Range header is ignored: the answer is 200 with all 1000 bytes.
  auto noRange = Get("/down/nvwm_service/f.bin", "bytes=10-");
  ASSERT_TRUE(noRange);
  EXPECT_EQ(noRange->status, 200);
  EXPECT_EQ(noRange->body, body);
  EXPECT_EQ(FCli->Head("/down/nvwm_service/f.bin")->get_header_value("Accept-Ranges"), "none");
  auto res = FCli->Get("/sim/update/requests");
  json requests = json::parse(res->body)["requests"];
  ASSERT_GE(requests.size(), 4u);
  // The request log keeps the order of arrival, so the first entry shows corrupt and the second
  // shows drop.
  EXPECT_EQ(requests[0]["fault"], "corrupt");
  EXPECT_EQ(requests[1]["fault"], "drop");
  // Reset also clears no_range.
  Post("/sim/reset", json::object());
  EXPECT_EQ(json::parse(FCli->Get("/sim/update/faults")->body)["no_range"], false);
}

TEST_F(SimUpdate, SignatureOfTheManifest) {
  // A sign_key that is not a key is refused, and no signature file is then served for the
  // manifest.
  EXPECT_EQ(Post("/sim/update/publish", json{{"sign_key", "not a key"}}, 400)["ok"], false);
  EXPECT_EQ(Get("/down/nvwm_service/Updata.xml.sig")->status, 404);
}

}  // namespace
}  // namespace nv::sim
