// Both transport engines against a local httplib server: form bodies, answers, error texts,
// file downloads, the dispatch and the synchronous wrapper.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "cloud/nv_net.h"
#include "foundation/nv_const.h"

namespace nv {
namespace {

namespace fs = std::filesystem;

// A local server with a few fixed answers; remembers the last request it got.
class LocalServer {
 public:
  // Registers fixed routes, binds a free loopback port, then listens on a background thread. The
  // constructor returns only after is_running() reports true, so no test can connect before the
  // listener is up.
  LocalServer() {
    // Sends the request body back unchanged, so a test sees exactly the bytes each engine put on
    // the wire after its own encoding.
    FSvr.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      Remember(req);
      res.set_content(req.body, "text/plain");
    });
    FSvr.Get("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      Remember(req);
      res.set_content("get-ok", "text/plain");
    });
    // Percent escapes, a '+' and a lone trailing '%', which tell a decoding engine apart from one
    // that passes bytes through.
    FSvr.Get("/pct",
             [](const httplib::Request&, httplib::Response& res) { res.set_content("%E5%BC%A0+%41%", "text/plain"); });
    FSvr.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/plain"); });
    FSvr.Post("/empty", [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/plain"); });
    // The explicit length of 8 keeps the bytes after the embedded NUL, which the plain C-string
    // constructor would cut off.
    FSvr.Get("/file", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string("PNG\0DATA", 8), "image/png");
    });
    FSvr.Get("/fail", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content("oops %41", "text/plain");
    });
    // Redirects to "/echo", whose GET answer is "get-ok", so either engine that follows the
    // redirect gets that text.
    FSvr.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/echo"); });
    // The provider announces 100 bytes but writes only 10 and then returns false. The connection
    // ends short of the declared length, which gives the cut-connection error class.
    FSvr.Get("/cut", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(100, "text/plain", [](size_t aOffset, size_t, httplib::DataSink& aSink) {
        if (aOffset == 0) aSink.write("0123456789", 10);
        return false;
      });
    });
    // Takes 350 ms, longer than three 100 ms waiting turns of the synchronous wrapper.
    FSvr.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::milliseconds(350));
      res.set_content("slow-ok", "text/plain");
    });
    // bind_to_any_port lets the system pick the port, so parallel runs do not clash. Because
    // binding happens before the thread starts, Url() is usable as soon as the constructor
    // returns.
    FPort = FSvr.bind_to_any_port("127.0.0.1");
    FThread = std::thread([this] { FSvr.listen_after_bind(); });
    while (!FSvr.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // stop() makes listen_after_bind return, which lets join() finish.
  ~LocalServer() {
    FSvr.stop();
    FThread.join();
  }
  std::string Url(const std::string& aPath) const { return "http://127.0.0.1:" + std::to_string(FPort) + aPath; }
  std::string Body() {
    std::lock_guard<std::mutex> l(FLock);
    return FBody;
  }
  std::string Header(const std::string& aName) {
    std::lock_guard<std::mutex> l(FLock);
    auto it = FHeaders.find(aName);
    return it == FHeaders.end() ? "<none>" : it->second;
  }

 private:
  // Runs on server threads; the lock pairs it with Body and Header on the test thread. Clearing
  // first keeps only the latest request's headers, and a repeated header name keeps its last
  // value.
  void Remember(const httplib::Request& req) {
    std::lock_guard<std::mutex> l(FLock);
    FBody = req.body;
    FHeaders.clear();
    for (const auto& [k, v] : req.headers) FHeaders[k] = v;
  }
  httplib::Server FSvr;
  int FPort = 0;
  std::thread FThread;
  std::mutex FLock;
  std::string FBody;
  std::map<std::string, std::string> FHeaders;
};

// A port nobody listens on: bound once to get a free number, then closed.
int ClosedPort() {
  // Binds to port 0 so the kernel assigns a free loopback port, reads the number back with
  // getsockname, then closes without listening, so a connection to it is refused.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  socklen_t len = sizeof(addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  // sin_port is in network byte order; ntohs gives the plain number.
  return ntohs(addr.sin_port);
}

class NvNetTransport : public ::testing::Test {
 protected:
  // Each test starts with default config, engine 1 and synchronous requests allowed. TearDown
  // clears the pump hook and the wait-turn override because they live in TNvNet beyond one test.
  void SetUp() override {
    ResetGConfig();
    GConfig.HTTPUseContrlType = 1;
    GConfig.HTTPIsSyncRequest = 1;
  }
  void TearDown() override {
    TNvNet::SetPumpHook(nullptr);
    TNvNet::SetSyncWaitTurnsOverride(0);
    ResetGConfig();
  }
  // As a fixture member, srv is built before SetUp and destroyed after TearDown, so every test
  // gets its own server on its own port.
  LocalServer srv;
};

// NetPost is engine 1 and HTTPPost is engine 2; with an empty content type HTTPPost sends a form
// body. Both bodies are checked against each other and against EncodeFormParams itself.
TEST_F(NvNetTransport, BothEnginesWriteTheSameFormBody) {
  // The lines are joined by CRLF. The values hold '+', '/', '=', a space, '&' and non-ASCII text,
  // and two fields are empty, so every escape rule of the form encoder is used at once.
  const std::string param = "json=eyJh+Ijoi/5bygIn0=\r\naction=订单 确认&x\r\nmd5=\r\nkey=";
  std::string r1, r2;
  ASSERT_EQ(TNvNet::NetPost(srv.Url("/echo"), param, r1), 1) << r1;
  std::string body1 = srv.Body();
  EXPECT_EQ(srv.Header("Content-Type"), "application/x-www-form-urlencoded");
  ASSERT_EQ(TNvNet::HTTPPost(srv.Url("/echo"), param, "", r2), 1) << r2;
  std::string body2 = srv.Body();
  EXPECT_EQ(srv.Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(srv.Header("Accept"), "text/html,application/json;q=0.9,*/*;q=0.8");
  EXPECT_EQ(body1, body2);
  EXPECT_EQ(body1, TNvNet::EncodeFormParams(param));
  // Traced: '+' becomes %2B, '/' becomes %2F, '=' inside a value becomes %3D, a space becomes '+',
  // '&' becomes %26, and each UTF-8 byte becomes %XX. The CRLF line breaks turn into '&'
  // separators.
  EXPECT_EQ(body1, "json=eyJh%2BIjoi%2F5bygIn0%3D&action=%E8%AE%A2%E5%8D%95+%E7%A1%AE%E8%AE%A4%26x&md5=&key=");

  // A non-empty content type reaches the server unchanged, and the body then goes out as given
  // rather than form-encoded.
  ASSERT_EQ(TNvNet::HTTPPost(srv.Url("/echo"), "a=1", "text/plain; charset=utf-8", r2), 1);
  EXPECT_EQ(srv.Header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(srv.Body(), "a=1");
}

// Engine 1 turns "%41" into "A", keeps '+' and keeps the lone '%'. Engine 2 returns the bytes as
// received.
TEST_F(NvNetTransport, OnlyEngineOnePercentDecodesAnswers) {
  std::string r;
  ASSERT_EQ(TNvNet::NetGet(srv.Url("/pct"), r), 1);
  EXPECT_EQ(r, "张+A%");
  ASSERT_EQ(TNvNet::HTTPGet(srv.Url("/pct"), r), 1);
  EXPECT_EQ(r, "%E5%BC%A0+%41%");
  ASSERT_EQ(TNvNet::NetPost(srv.Url("/echo"), "v=%41", r), 1);
  EXPECT_EQ(r, "v=%41");  // the echoed body "v=%2541" decodes once
}

TEST_F(NvNetTransport, ErrorStatusAndRedirects) {
  std::string r;
  // Engine 2 treats an error status as a failure; engine 1 hands the body over.
  EXPECT_EQ(TNvNet::HTTPGet(srv.Url("/fail"), r), 0);
  // Engine 2's failure text carries the status line and begins with the generic error class.
  EXPECT_NE(r.find("HTTP/1.1 500"), std::string::npos) << r;
  EXPECT_EQ(r.rfind("网络错误", 0), 0u) << r;
  // Engine 1 still returns 1 for a 500 and hands over the decoded body.
  EXPECT_EQ(TNvNet::NetGet(srv.Url("/fail"), r), 1);
  EXPECT_EQ(r, "oops A");

  std::string stream, erro;
  // The three-argument form reports an error status as 2 and puts the decoded body into erro; a
  // success leaves the body raw in stream.
  EXPECT_EQ(TNvNet::NetGet(srv.Url("/fail"), stream, erro), 2);
  EXPECT_EQ(erro, "oops A");
  EXPECT_EQ(TNvNet::NetGet(srv.Url("/pct"), stream, erro), 1);
  EXPECT_EQ(stream, "%E5%BC%A0+%41%");  // the stream form keeps the bytes

  EXPECT_EQ(TNvNet::NetGet(srv.Url("/moved"), r), 1);
  EXPECT_EQ(r, "get-ok");
  EXPECT_EQ(TNvNet::HTTPGet(srv.Url("/moved"), r), 1);
  EXPECT_EQ(r, "get-ok");
}

TEST_F(NvNetTransport, RefusedAndCutConnectionsGiveTheirClasses) {
  // A fresh closed port makes the connection be refused at once instead of timing out.
  const std::string refused = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x";
  struct Case {
    const char* name;
    std::function<int(std::string&)> call;
    const char* cls;
  };
  const std::vector<Case> cases = {
      {"NetGet refused", [&](std::string& r) { return TNvNet::NetGet(refused, r); }, "网络连接失败"},
      {"NetPost refused", [&](std::string& r) { return TNvNet::NetPost(refused, "a=1", r); }, "网络连接失败"},
      {"HTTPGet refused", [&](std::string& r) { return TNvNet::HTTPGet(refused, r); }, "网络连接失败"},
      {"HTTPPost refused", [&](std::string& r) { return TNvNet::HTTPPost(refused, "a=1", "", r); }, "网络连接失败"},
      {"NetGet cut", [&](std::string& r) { return TNvNet::NetGet(srv.Url("/cut"), r); }, "服务器繁忙连接被中断"},
      {"HTTPGet cut", [&](std::string& r) { return TNvNet::HTTPGet(srv.Url("/cut"), r); }, "服务器繁忙连接被中断"},
  };
  for (const auto& c : cases) {
    std::string r;
    EXPECT_EQ(c.call(r), 0) << c.name;
    // rfind(prefix, 0) == 0 is a starts-with check on the error class.
    EXPECT_EQ(r.rfind(c.cls, 0), 0u) << c.name << ": " << r;
  }
  std::string r;
  TNvNet::NetGet(refused, r);
  // Engine 1's refusal text also carries the underlying message containing "Socket Error".
  EXPECT_NE(r.find("Socket Error"), std::string::npos) << r;
}

TEST_F(NvNetTransport, GetFileSavesOnlyANonEmptyBody) {
  // The process id in the directory name keeps concurrent runs from sharing files.
  fs::path dir = fs::temp_directory_path() / ("nvnet_file_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string erro;

  fs::path empty = dir / "empty.bin";
  // An empty body counts as a missing file: the call returns 0 and writes nothing.
  EXPECT_EQ(TNvNet::HTTPGetFile(srv.Url("/empty"), empty.string(), erro), 0);
  EXPECT_EQ(erro, "网络文件不存在");
  EXPECT_FALSE(fs::exists(empty));

  fs::path failed = dir / "failed.bin";
  // An error status puts the status number into erro and also writes nothing.
  EXPECT_EQ(TNvNet::HTTPGetFile(srv.Url("/fail"), failed.string(), erro), 0);
  EXPECT_NE(erro.find("500"), std::string::npos);
  EXPECT_FALSE(fs::exists(failed));

  fs::path good = dir / "good.png";
  ASSERT_EQ(TNvNet::HTTPGetFile(srv.Url("/file"), good.string(), erro), 1) << erro;
  std::ifstream f(good, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // Compared with an explicit length so the NUL byte and the bytes after it must be present.
  EXPECT_EQ(content, std::string("PNG\0DATA", 8));
  fs::remove_all(dir);
}

TEST_F(NvNetTransport, RawPostSendsAnsiBodyWithTheFormAccept) {
  std::string r;
  // The raw post sends the text unencoded but converted to the ANSI bytes checked below, not
  // UTF-8, and it sends the form type as Accept.
  ASSERT_EQ(TNvNet::HTTPPostStream(srv.Url("/echo"), "中文{}", "", r), 1) << r;
  EXPECT_EQ(srv.Body(), "\xD6\xD0\xCE\xC4{}");
  EXPECT_EQ(srv.Header("Accept"), "application/x-www-form-urlencoded");
  ASSERT_EQ(TNvNet::HTTPPostStream(srv.Url("/echo"), "x", "application/json", r), 1);
  EXPECT_EQ(srv.Header("Content-Type"), "application/json");
}

TEST_F(NvNetTransport, DispatchFollowsTheEngineSetting) {
  std::string r;
  // The dispatch picks the engine from HTTPUseContrlType; the decoded or raw answer shows which
  // one ran.
  GConfig.HTTPUseContrlType = 1;
  ASSERT_EQ(TNvNet::Get(srv.Url("/pct"), r, false), 1);
  EXPECT_EQ(r, "张+A%");
  GConfig.HTTPUseContrlType = 2;
  ASSERT_EQ(TNvNet::Get(srv.Url("/pct"), r, false), 1);
  EXPECT_EQ(r, "%E5%BC%A0+%41%");
  // The raw POST always goes through engine 2, whatever the setting.
  GConfig.HTTPUseContrlType = 1;
  // Only engine 2 sends the form type as Accept, which proves the engine used here.
  ASSERT_EQ(TNvNet::PostStream(srv.Url("/echo"), "abc", false, r), 1);
  EXPECT_EQ(srv.Header("Accept"), "application/x-www-form-urlencoded");
}

TEST_F(NvNetTransport, SyncWrapperPumpsTheUiThreadUntilTheAnswerComes) {
  // Registers this thread as the UI thread, which the synchronous wrapper needs before it will
  // pump.
  GConfig.MainThreadId = std::this_thread::get_id();
  std::atomic<int> pumps{0};
  std::atomic<bool> offThread{false};
  auto ui = std::this_thread::get_id();
  // Counts pumps and notes whether any ran on a thread other than the caller's.
  TNvNet::SetPumpHook([&] {
    ++pumps;
    if (std::this_thread::get_id() != ui) offThread = true;
  });
  std::string r;
  // Passing true asks for the synchronous wrapper: it waits in turns and calls the pump hook
  // between them on this thread.
  ASSERT_EQ(TNvNet::Get(srv.Url("/slow"), r, true), 1) << r;
  EXPECT_EQ(r, "slow-ok");
  // The server needs at least 350 ms and a turn waits at most 100 ms.
  EXPECT_GE(pumps.load(), 3);
  EXPECT_FALSE(offThread.load());

  // A failure arrives as its text with result 0.
  pumps = 0;
  const std::string refused = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x";
  // Even a quick refusal passes through at least one pump before the failure text comes back.
  EXPECT_EQ(TNvNet::Post(refused, "a=1", true, r), 0);
  EXPECT_EQ(r.rfind("网络连接失败", 0), 0u) << r;
  EXPECT_GE(pumps.load(), 1);
}

TEST_F(NvNetTransport, SyncWrapperEndsWithTheTimeoutTextOnAnEmptyBody) {
  GConfig.MainThreadId = std::this_thread::get_id();
  std::atomic<int> pumps{0};
  TNvNet::SetPumpHook([&] { ++pumps; });
  // Limits the wait to 4 turns. "/empty" answers with an empty body, which the wrapper does not
  // count as an answer, so it uses every turn and then returns the request or submit timeout text.
  TNvNet::SetSyncWaitTurnsOverride(4);
  struct Case {
    std::function<int(std::string&)> call;
    const char* text;
  };
  const std::vector<Case> cases = {
      {[&](std::string& r) { return TNvNet::Get(srv.Url("/empty"), r, true); }, "请求服务器超时"},
      {[&](std::string& r) { return TNvNet::Post(srv.Url("/empty"), "a=1", true, r); }, "提交服务器超时"},
      {[&](std::string& r) { return TNvNet::PostStream(srv.Url("/empty"), "a", true, r); }, "提交服务器超时"},
  };
  for (const auto& c : cases) {
    pumps = 0;
    std::string r;
    EXPECT_EQ(c.call(r), 0);
    EXPECT_EQ(r, c.text);
    EXPECT_EQ(pumps.load(), 4);  // the whole wait, one pump per turn
  }
}

TEST_F(NvNetTransport, SyncTagIsIgnoredOffTheUiThreadAndWhenSwitchedOff) {
  GConfig.MainThreadId = std::this_thread::get_id();
  std::atomic<int> pumps{0};
  TNvNet::SetPumpHook([&] { ++pumps; });
  std::string r;
  int rc = 0;
  // Called from another thread, the call does not count as main, so it runs plainly with no
  // pumping.
  std::thread([&] { rc = TNvNet::Get(srv.Url("/echo"), r, true); }).join();
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(r, "get-ok");
  EXPECT_EQ(pumps.load(), 0);

  // With synchronous requests switched off, a true flag is ignored.
  GConfig.HTTPIsSyncRequest = 0;
  EXPECT_EQ(TNvNet::Get(srv.Url("/echo"), r, true), 1);
  EXPECT_EQ(pumps.load(), 0);

  GConfig.HTTPIsSyncRequest = 1;
  // A false flag skips the wrapper even when the setting allows it.
  EXPECT_EQ(TNvNet::Get(srv.Url("/echo"), r, false), 1);
  EXPECT_EQ(pumps.load(), 0);
}

}  // namespace
}  // namespace nv
