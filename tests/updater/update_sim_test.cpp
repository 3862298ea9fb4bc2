// The updater against the o2o-sim's update folder: resumable downloads under each fault, the
// engine's download, MD5 check, installation with backup and rollback, self-replacement, and the
// programs it ends and starts.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "foundation/text.h"
#include "platform/process.h"
#include "platform/user_process.h"
#include "tests/updater/updater_fixture.h"
#include "updater/net_http.h"
#include "updater/nv_update.h"
#include "updater/updata_app.h"

namespace nv::test {
namespace {

// A self-signed certificate for 127.0.0.1 (its own authority) and its key, as PEM files.
bool MakeSelfSignedCert(const std::string& aCert, const std::string& aKey) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* x = X509_new();
  if (!key || !x) return false;
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
  X509_gmtime_adj(X509_getm_notBefore(x), -60);
  X509_gmtime_adj(X509_getm_notAfter(x), 3600);
  X509_set_pubkey(x, key);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(x, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
  for (auto [nid, value] :
       {std::pair{NID_subject_alt_name, "IP:127.0.0.1"}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) return false;
    X509_add_ext(x, ext, -1);
    X509_EXTENSION_free(ext);
  }
  bool ok = X509_sign(x, key, EVP_sha256()) > 0;
  FILE* c = std::fopen(aCert.c_str(), "w");
  FILE* k = std::fopen(aKey.c_str(), "w");
  ok = ok && c && k && PEM_write_X509(c, x) == 1 &&
       PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  if (c) std::fclose(c);
  if (k) std::fclose(k);
  X509_free(x);
  EVP_PKEY_free(key);
  return ok;
}

class DownloadTest : public UpdaterTest {
 protected:
  void SetUp() override {
    UpdaterTest::SetUp();
    StartSim();
    FContent = Bytes(1 << 20, 7);
    Publish(json{{"files", json::array({json{{"path", Stage("big.bin", FContent)}, {"target", ".\\big.bin"}}})}});
    FDest = FApp + "temp/big.bin";
    fs::create_directories(FApp + "temp");
  }
  std::string Url() const { return Host() + "big.bin"; }
  std::string FContent;
  std::string FDest;
};

TEST_F(DownloadTest, ADroppedTransferResumesWithARangeRequest) {
  Faults(json{{"drop", 1}, {"drop_at", 0.5}});
  TNetHTTP http;
  std::string erro;
  EXPECT_FALSE(http.DownFile(Url(), FDest, erro));
  EXPECT_FALSE(erro.empty());
  const int64_t half = static_cast<int64_t>(FContent.size() / 2);
  EXPECT_EQ(static_cast<int64_t>(fs::file_size(FDest + ".parts")), half);
  EXPECT_FALSE(fs::exists(FDest));

  int64_t resumedFrom = -1, end = -1, length = -1;
  http.OnFileDownload = [&](void*, const std::string&, const std::string& aFile, int64_t aStart, int64_t aEnd,
                            int64_t aLength, int64_t, int64_t, int64_t, bool&) {
    EXPECT_EQ(aFile, FDest);
    resumedFrom = aStart;
    end = aEnd;
    if (aLength > 0) length = aLength;
  };
  ASSERT_TRUE(http.DownFile(Url(), FDest, erro)) << erro;
  EXPECT_EQ(resumedFrom, half);
  EXPECT_EQ(end, static_cast<int64_t>(FContent.size()));
  EXPECT_EQ(length, static_cast<int64_t>(FContent.size()) - half);
  EXPECT_EQ(ReadText(FDest), FContent);
  EXPECT_FALSE(fs::exists(FDest + ".parts"));
  const json gets = Requests("/big.bin");
  ASSERT_EQ(gets.size(), 4u);  // HEAD, GET cut, HEAD, ranged GET
  EXPECT_EQ(gets[1]["fault"], "drop");
  EXPECT_EQ(gets[3]["range"], "bytes=" + std::to_string(half) + "-");
  EXPECT_EQ(gets[3]["status"], 206);
}

TEST_F(DownloadTest, PartialFilesThatCannotBeResumedStartOver) {
  struct Case {
    std::string name;
    json faults;
    std::string partial;
  } cases[] = {
      // The server takes no ranges: the partial file is written again from its first byte.
      {"no ranges", json{{"no_range", true}}, std::string(1000, 'x')},
      // Ranges announced, yet the answer to a range request is the whole file: written from the start.
      {"ranges ignored", json{{"ignore_range", true}}, std::string(1000, 'x')},
      // Longer than the file can be: never resumed.
      {"too long", json::object(), std::string(FContent.size() + 10, 'x')},
      // A partial of the right size is not trusted here; the MD5 check of the engine decides.
  };
  for (const auto& c : cases) {
    Faults(c.faults);
    WriteText(FDest + ".parts", c.partial);
    TNetHTTP http;
    std::string erro;
    ASSERT_TRUE(http.DownFile(Url(), FDest, erro)) << c.name << ": " << erro;
    EXPECT_EQ(Md5Of(FDest), Md5Of(SimFile("big.bin"))) << c.name;
    const json gets = Requests("/big.bin");
    EXPECT_EQ(gets.back()["range"], "") << c.name;
    EXPECT_EQ(gets.back()["status"], 200) << c.name;
  }
  EXPECT_TRUE(LogHas("断点续传失败，重新下载：" + Url()));
}

TEST_F(DownloadTest, WithoutALengthOnHeadTheFileComesByGetBoundedByItsExpectedSize) {
  const int64_t size = static_cast<int64_t>(FContent.size());
  struct Case {
    std::string name;
    json faults;
    int64_t expected;  // the size the manifest gives (-1: none)
    bool ok;
  } cases[] = {
      {"no length on HEAD", json{{"no_length", true}}, -1, true},
      {"HEAD refused", json{{"no_head", true}}, -1, true},
      {"no length anywhere", json{{"no_length", true}, {"chunked", true}}, size, true},
      {"HEAD refused, no length on GET", json{{"no_head", true}, {"chunked", true}}, size, true},
      // More bytes than the manifest allows: stopped, and nothing of it stays.
      {"longer than the manifest says", json{{"no_length", true}, {"chunked", true}}, size - 1000, false},
      // Fewer: incomplete, and what arrived cannot be resumed without a length.
      {"shorter than the manifest says", json{{"no_length", true}, {"chunked", true}}, size + 1000, false},
      {"cut without a length", json{{"no_length", true}, {"chunked", true}, {"drop", 1}}, size, false},
  };
  for (const auto& c : cases) {
    Faults(c.faults);
    TNetHTTP http;
    std::string erro;
    EXPECT_EQ(http.DownFile(Url(), FDest, erro, c.expected), c.ok) << c.name << ": " << erro;
    const json last = Requests("/big.bin").back();
    EXPECT_EQ(last["method"], "GET") << c.name;
    if (c.ok) {
      EXPECT_EQ(ReadText(FDest), FContent) << c.name;
    } else {
      EXPECT_FALSE(erro.empty()) << c.name;
      EXPECT_FALSE(fs::exists(FDest)) << c.name;
      EXPECT_FALSE(fs::exists(FDest + ".parts")) << c.name;
    }
    fs::remove(FDest);
  }
}

TEST_F(DownloadTest, RedirectsAreFewAndNeverLeaveHttps) {
  // A redirect loop ends after a few answers.
  Faults(json{{"redirect_to", Url()}});
  TNetHTTP http;
  std::string erro;
  EXPECT_FALSE(http.DownFile(Url(), FDest, erro));
  EXPECT_NE(erro.find("下载失败"), std::string::npos) << erro;
  EXPECT_LE(Requests("/big.bin").size(), static_cast<size_t>(kMaxRedirects + 1));
  Faults(json::object());

  // An https folder (its own certificate trusted here) whose answer moves the file to plain http: the
  // http server is never asked. A move within https is followed.
  const std::string cert = FRoot / "cert.pem", key = FRoot / "key.pem";
  ASSERT_TRUE(MakeSelfSignedCert(cert, key));
  httplib::SSLServer tls(cert.c_str(), key.c_str());
  ASSERT_TRUE(tls.is_valid());
  const std::string plain = Url();
  tls.Get("/down/to-http", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(plain); });
  tls.Get("/down/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/down/file"); });
  tls.Get("/down/file",
          [](const httplib::Request&, httplib::Response& res) { res.set_content("over tls", "text/plain"); });
  const int port = tls.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { tls.listen_after_bind(); });
  for (int i = 0; i < 500 && !tls.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::string base = "https://127.0.0.1:" + std::to_string(port) + "/down/";
  http.CaFile = cert;
  const size_t before = Requests("/big.bin").size();
  EXPECT_FALSE(http.DownFile(base + "to-http", FDest, erro));
  EXPECT_NE(erro.find("https"), std::string::npos) << erro;
  EXPECT_EQ(Requests("/big.bin").size(), before);
  EXPECT_FALSE(fs::exists(FDest));
  EXPECT_TRUE(http.DownFile(base + "moved", FApp + "temp/file", erro)) << erro;
  EXPECT_EQ(ReadText(FApp + "temp/file"), "over tls");
  tls.stop();
  serving.join();
}

TEST_F(DownloadTest, EdgesOfTheTransfer) {
  TNetHTTP http;
  std::string erro;
  // An empty file is a complete file.
  Publish(json{{"files", json::array({json{{"content", ""}, {"target", ".\\empty.txt"}}})}});
  ASSERT_TRUE(http.DownFile(Host() + "empty.txt", FApp + "temp/empty.txt", erro)) << erro;
  EXPECT_EQ(fs::file_size(FApp + "temp/empty.txt"), 0u);

  // A missing file is an error status, and the error page never lands in the file.
  EXPECT_FALSE(http.DownFile(Host() + "missing.bin", FApp + "temp/missing.bin", erro));
  EXPECT_EQ(erro, "请求服务器失败 404: Not Found");

  // Cancelled from the progress callback: an error, and what arrived stays for a resume.
  Faults(json{{"slow_bps", 2 * 1024 * 1024}});
  http.OnFileDownload = [](void*, const std::string&, const std::string&, int64_t, int64_t, int64_t, int64_t aRead,
                           int64_t, int64_t, bool& aAbort) { aAbort = aRead > 100000; };
  EXPECT_FALSE(http.DownFile(Url(), FDest, erro));
  EXPECT_EQ(erro, "下载已取消");
  EXPECT_GT(fs::file_size(FDest + ".parts"), 100000u);
  http.OnFileDownload = nullptr;
  Faults(json::object());
  ASSERT_TRUE(http.DownFile(Url(), FDest, erro)) << erro;
  EXPECT_EQ(ReadText(FDest), FContent);
}

TEST_F(DownloadTest, AStalledTransferEndsWithinTheStallWindowWhateverTheReadTimeOut) {
  // The default read time-out is an hour; the stall window alone ends the transfer.
  TNetHTTP http;
  http.StallTimeout = 1000;
  ASSERT_EQ(http.ReadTimeout, 3600000);
  std::string erro;
  Faults(json{{"stall", 1}, {"stall_ms", 6000}});
  const int64_t started = TickCount();
  EXPECT_FALSE(http.DownFile(Url(), FDest, erro));
  EXPECT_LT(TickCount() - started, 4500);
  EXPECT_NE(erro.find("下载失败"), std::string::npos) << erro;
  // What arrived before the stall stays for a resume.
  EXPECT_GT(fs::file_size(FDest + ".parts"), 0u);
}

TEST_F(DownloadTest, AStalledTransferEndsButASlowOneMayTakeLongerThanTheReadTimeOut) {
  TNetHTTP http;
  http.ReadTimeout = 1000;
  std::string erro;
  Faults(json{{"stall", 1}, {"stall_ms", 4000}});
  EXPECT_FALSE(http.DownFile(Url(), FDest, erro));
  EXPECT_NE(erro.find("下载失败"), std::string::npos) << erro;
  // 1 MiB at 400 KiB/s takes about 2.5 s, more than the read time-out, and data keeps flowing.
  Faults(json{{"slow_bps", 400 * 1024}});
  fs::remove(FDest + ".parts");
  ASSERT_TRUE(http.DownFile(Url(), FDest, erro)) << erro;
  EXPECT_EQ(ReadText(FDest), FContent);
}

// The engine of one run against the sim, with its events recorded.
class EngineTest : public UpdaterTest {
 protected:
  void SetUp() override {
    UpdaterTest::SetUp();
    StartSim();
  }
  void TearDown() override {
    for (int pid : FStarted) ::kill(pid, SIGKILL);
    for (const auto& p : FKillAtEnd)
      for (int pid : platform::ProcFindAll(p)) ::kill(pid, SIGKILL);
    UpdaterTest::TearDown();
  }
  // Runs check and update; returns the outcome reported by OnAfterUpdate (false also when the check
  // found nothing).
  bool Run(TNvUpdate& aEngine, std::string* aCheckErro = nullptr) {
    aEngine.FHost = Host();
    aEngine.FDownloadSlides = false;
    FInstalled.clear();
    std::atomic<int> outcome{-1};
    aEngine.OnAfterUpdate = [&](bool aOk) { outcome = aOk ? 1 : 0; };
    aEngine.OnTmpFileUpdate = [&](const std::string&, const std::string& aFile, int, bool aOk,
                                  const std::string& aInfo) {
      FInstalled.push_back(fs::path(aFile).filename().string() + (aOk ? " ok" : " failed: " + aInfo));
    };
    std::string erro;
    const bool found = aEngine.Check(erro);
    if (aCheckErro) *aCheckErro = erro;
    if (!found) return false;
    aEngine.Update(erro);
    EXPECT_EQ(erro, "");
    aEngine.WaitUpdate();
    EXPECT_NE(outcome, -1);
    return outcome == 1;
  }
  json File(const std::string& aTarget, const std::string& aContent, const std::string& aTime = "") {
    json f{{"path", Stage("f" + std::to_string(FStaged++), aContent)},
           {"target", aTarget},
           {"source", ReplaceAll(aTarget.substr(2), "\\", "/")}};
    // Each file published is later than the one before, and than files written by the test.
    f["time"] =
        aTime.empty() ? FormatDateTime("yyyy-mm-dd hh:nn:ss", IncSecond(EncodeDate(2031, 1, 1), 60 * FStaged)) : aTime;
    return f;
  }
  // A copy of /bin/sleep in the program folder, running with its arguments. Under root the program
  // folder and the program belong to another user, as on a shop's machine: programs started again
  // run as their user, never as root.
  std::string StartSleeper(const std::string& aName, const std::string& aSeconds) {
    const std::string exe = FApp + aName;
    if (!fs::exists(exe)) fs::copy_file("/bin/sleep", exe);
    FKillAtEnd.push_back(exe);
    platform::TRunUser user{::geteuid(), ::getegid()};
    if (::geteuid() == 0) {
      user = platform::TRunUser{65534, 65534};
      ::chmod(FRoot.Path().c_str(), 0711);
      EXPECT_EQ(::chown(FApp.c_str(), user.Uid, user.Gid), 0);
      EXPECT_EQ(::chown(exe.c_str(), user.Uid, user.Gid), 0);
    }
    int pid = 0;
    std::string erro;
    platform::TSpawnOptions o;
    o.Detached = true;
    EXPECT_TRUE(platform::StartProcessAs({exe, aSeconds}, o, user, pid, erro)) << erro;
    FStarted.push_back(pid);
    for (int i = 0; i < 200 && platform::ProcFind(exe) == 0; ++i) usleep(10000);
    return exe;
  }
  // A file of the program folder (its folder created).
  void Put(const std::string& aRel, const std::string& aContent) {
    fs::create_directories(fs::path(FApp + aRel).parent_path());
    WriteText(FApp + aRel, aContent);
  }
  std::vector<std::string> ArgsOf(const std::string& aExe) {
    for (int i = 0; i < 300; ++i) {
      auto snaps = platform::ProcSnapshots(aExe);
      if (!snaps.empty()) return snaps[0].Argv;
      usleep(10000);
    }
    return {};
  }

  std::vector<std::string> FInstalled;
  std::vector<int> FStarted;
  std::vector<std::string> FKillAtEnd;
  int FStaged = 0;
};

TEST_F(EngineTest, DownloadFaultsAreSurvivedAndNothingIsInstalledUnlessEveryFileIsRight) {
  WriteText(FApp + "a.dll", "old a");
  WriteText(FApp + "b.dll", "old b");
  const std::string newA = Bytes(300000, 1), newB = Bytes(200000, 2);
  Publish(json{{"files", json::array({File(".\\a.dll", newA), File(".\\b.dll", newB)})}});

  // One answer cut at half the file and one with a wrong byte: the retries and the resume mend both.
  Faults(json{{"drop", 1}, {"drop_at", 0.5}, {"corrupt", 1}});
  {
    TNvUpdate engine;
    ASSERT_TRUE(Run(engine));
  }
  EXPECT_EQ(ReadText(FApp + "a.dll"), newA);
  EXPECT_EQ(ReadText(FApp + "b.dll"), newB);
  EXPECT_TRUE(LogHas("文件效验失败，重下一次："));
  EXPECT_TRUE(LogHas("文件下载失败，重下一次："));
  EXPECT_EQ(ReadText(FApp + "Backup/a.dll"), "old a");

  // A file whose MD5 never matches: nothing at all is installed, what was there stays.
  const std::string newerA = Bytes(1000, 3);
  Publish(json{{"files", json::array({File(".\\a.dll", newerA), File(".\\b.dll", Bytes(1000, 4))})}});
  Faults(json{{"corrupt", 100}, {"only", "b.dll"}});
  TNvUpdate engine;
  EXPECT_FALSE(Run(engine));
  EXPECT_EQ(ReadText(FApp + "a.dll"), newA);
  EXPECT_EQ(ReadText(FApp + "b.dll"), newB);
  EXPECT_TRUE(FInstalled.empty());
  EXPECT_TRUE(LogHas("文件效验失败后重新下载文件失败："));
  std::string erro;
  EXPECT_TRUE(engine.Finish(erro));  // after a failed run it starts nothing
}

TEST_F(EngineTest, AFailingFileRollsBackEveryFileInstalledBeforeIt) {
  // Two files with run bits and content of their own, a new one, and a third target that cannot be
  // replaced (a folder of that name holds files).
  Put("bin/tool", "#!/bin/sh\necho old\n");
  ::chmod((FApp + "bin/tool").c_str(), 0750);
  Put("lib/data.bin", Bytes(5000, 9));
  fs::create_directories(FApp + "blocked/inside");
  Put("blocked/inside/f", "keep");
  const std::string oldTool = ReadText(FApp + "bin/tool"), oldData = ReadText(FApp + "lib/data.bin");
  struct stat oldToolStat {};
  ::stat((FApp + "bin/tool").c_str(), &oldToolStat);

  Publish(json{{"files", json::array({File(".\\bin\\tool", "#!/bin/sh\necho new\n"), File(".\\lib\\data.bin", "new"),
                                      File(".\\lib\\added.so", "added"), File(".\\blocked", "never")})}});
  TNvUpdate engine;
  EXPECT_FALSE(Run(engine));
  ASSERT_EQ(FInstalled.size(), 4u);
  EXPECT_EQ(FInstalled[0], "tool ok");
  EXPECT_EQ(FInstalled[3].rfind("blocked failed: ", 0), 0u) << FInstalled[3];
  EXPECT_EQ(ReadText(FApp + "bin/tool"), oldTool);
  EXPECT_EQ(ModeOf(FApp + "bin/tool"), 0750u);
  struct stat back {};
  ::stat((FApp + "bin/tool").c_str(), &back);
  EXPECT_EQ(back.st_mtime, oldToolStat.st_mtime);
  EXPECT_EQ(ReadText(FApp + "lib/data.bin"), oldData);
  EXPECT_FALSE(fs::exists(FApp + "lib/added.so"));  // what the update added goes again
  EXPECT_EQ(ReadText(FApp + "blocked/inside/f"), "keep");
  EXPECT_FALSE(engine.Sync().UpdateSucessed());
  EXPECT_TRUE(LogHas("更新失败，回滚已更新的文件[3]..."));

  // Without the blocker the same version installs; the backups keep the relative paths.
  fs::remove_all(FApp + "blocked");
  Put("other/data.bin", "other");
  Publish(json{{"files", json::array({File(".\\bin\\tool", "#!/bin/sh\necho new\n"), File(".\\lib\\data.bin", "new"),
                                      File(".\\other\\data.bin", "new other")})}});
  TNvUpdate second;
  ASSERT_TRUE(Run(second));
  EXPECT_EQ(ReadText(FApp + "bin/tool"), "#!/bin/sh\necho new\n");
  EXPECT_EQ(ModeOf(FApp + "bin/tool"), 0750u);
  EXPECT_EQ(ReadText(FApp + "Backup/lib/data.bin"), oldData);
  EXPECT_EQ(ReadText(FApp + "Backup/other/data.bin"), "other");
  EXPECT_EQ(ModeOf(FApp + "Backup/bin/tool"), 0750u);
  EXPECT_FALSE(fs::exists(FApp + "temp/lib/data.bin"));  // temp files go once all is in place

  // Stamped with the server's time, the installed files count as current at the next check.
  TNvUpdate third;
  std::string erro;
  EXPECT_FALSE(Run(third, &erro));
  EXPECT_EQ(erro, "");
}

TEST_F(EngineTest, AfterAFailedFileTheRestIsReportedAndTheRollbackAnnounced) {
  Put("a.dat", "old a");
  fs::create_directories(FApp + "blocked/inside");
  Put("blocked/inside/f", "keep");
  Publish(json{{"files", json::array({File(".\\a.dat", "new a"), File(".\\blocked", "never"), File(".\\c.dat", "new c"),
                                      File(".\\d.dat", "new d")})}});
  TNvUpdate engine;
  std::vector<std::string> restored;
  int rollbacks = 0;
  bool all = false;
  engine.OnRollback = [&](const std::vector<std::string>& aFiles, bool aAll) {
    restored = aFiles;
    all = aAll;
    ++rollbacks;
  };
  EXPECT_FALSE(Run(engine));
  // One event per file, so a bar reaches its end; the files after the failure were not installed.
  ASSERT_EQ(FInstalled.size(), 4u);
  EXPECT_EQ(FInstalled[0], "a.dat ok");
  EXPECT_EQ(FInstalled[1].rfind("blocked failed: ", 0), 0u) << FInstalled[1];
  EXPECT_EQ(FInstalled[2], "c.dat failed: 未更新：升级失败，已回滚");
  EXPECT_EQ(FInstalled[3], "d.dat failed: 未更新：升级失败，已回滚");
  EXPECT_EQ(rollbacks, 1);
  EXPECT_TRUE(all);
  EXPECT_EQ(restored, std::vector<std::string>{FApp + "a.dat"});
  EXPECT_EQ(ReadText(FApp + "a.dat"), "old a");
  EXPECT_FALSE(fs::exists(FApp + "c.dat"));
  EXPECT_FALSE(fs::exists(FApp + "d.dat"));
}

TEST_F(EngineTest, AnEntryWithoutATimeIsInstalledAndDoesNotBlockTheRun) {
  Put("a.dat", "old a");
  Put("b.dat", "old b");
  json noTime = File(".\\a.dat", "new a");
  noTime["time"] = "";
  Publish(json{{"files", json::array({noTime, File(".\\b.dat", "new b")})}});
  TNvUpdate engine;
  ASSERT_TRUE(Run(engine));
  EXPECT_EQ(ReadText(FApp + "a.dat"), "new a");
  EXPECT_EQ(ReadText(FApp + "b.dat"), "new b");
  EXPECT_EQ(FInstalled,
            (std::vector<std::string>{"a.dat failed: 服务器时间参数为空,无法设置文件修改时间", "b.dat ok"}));
  EXPECT_FALSE(fs::exists(FApp + "temp/a.dat"));
  // Such an entry is listed at every check; it never holds back a later version of the others.
  Publish(json{{"files", json::array({noTime, File(".\\b.dat", "newer b")})}});
  TNvUpdate second;
  ASSERT_TRUE(Run(second));
  EXPECT_EQ(ReadText(FApp + "b.dat"), "newer b");
  EXPECT_EQ(ReadText(FApp + "a.dat"), "new a");
}

TEST_F(EngineTest, ATraversalTargetIsRefused) {
  Publish(json{{"manifest",
                "<NVXML><FileList><File FileName=\"x\" SourceFile=\"x\" TargetFile=\".\\..\\outside.txt\" "
                "LastWriteTime=\"\" MD5=\"d41d8cd98f00b204e9800998ecf8427e\" FileSize=\"0\"/>"
                "</FileList></NVXML>"}});
  TNvUpdate engine;
  std::string erro;
  EXPECT_FALSE(Run(engine, &erro));
  EXPECT_EQ(erro.rfind("升级文件路径不安全", 0), 0u) << erro;
  EXPECT_FALSE(fs::exists(FRoot / "outside.txt"));
  EXPECT_TRUE(Requests("/x").empty());
}

TEST_F(EngineTest, AReusedTempFileIsCheckedFirst) {
  const std::string content = Bytes(4096, 5);
  Publish(json{{"files", json::array({File(".\\r.bin", content)})}});
  // Right size, wrong bytes: fetched again instead of installed.
  Put("temp/r.bin", std::string(content.size(), 'z'));
  {
    TNvUpdate engine;
    ASSERT_TRUE(Run(engine));
  }
  EXPECT_EQ(ReadText(FApp + "r.bin"), content);
  EXPECT_EQ(Requests("/r.bin").size(), 2u);
  EXPECT_TRUE(LogHas("效验文件失败[网络MD5值："));
  // The right file is taken as it is.
  fs::remove(FApp + "r.bin");
  Put("temp/r.bin", content);
  TNvUpdate engine;
  ASSERT_TRUE(Run(engine));
  EXPECT_EQ(ReadText(FApp + "r.bin"), content);
  EXPECT_EQ(Requests("/r.bin").size(), 2u);
}

TEST_F(EngineTest, SelfReplacement) {
  const std::string own = FApp + "NVUpdata";
  WriteText(own, "#!/bin/sh\necho old updater\n");
  ::chmod(own.c_str(), 0755);
  const std::string fresh = "#!/bin/sh\necho new updater\n";
  Publish(json{{"files", json::array({File(".\\NVUpdata", fresh)})}});
  {
    TNvUpdate engine;
    engine.FOwnFile = own;
    ASSERT_TRUE(Run(engine));
  }
  EXPECT_EQ(ReadText(own), fresh);
  EXPECT_EQ(ModeOf(own), 0755u);
  EXPECT_EQ(ReadText(own + "_New"), fresh);
  EXPECT_EQ(ReadText(own + "_old"), "#!/bin/sh\necho old updater\n");
  EXPECT_EQ(ReadText(FApp + "Backup/NVUpdata"), "#!/bin/sh\necho old updater\n");
  // The program's exit completes the swap.
  FinishSelfReplace(own);
  EXPECT_EQ(ReadText(own), fresh);
  EXPECT_EQ(ModeOf(own), 0755u);

  // A run that fails after replacing the updater puts the old one back, and nothing is swapped in.
  fs::remove(own + "_New");
  fs::remove(own + "_old");
  WriteText(own, "#!/bin/sh\necho old updater\n");
  fs::create_directories(FApp + "blocked/x");
  Publish(json{{"files", json::array({File(".\\NVUpdata", fresh), File(".\\blocked", "x")})}});
  TNvUpdate engine;
  engine.FOwnFile = own;
  EXPECT_FALSE(Run(engine));
  EXPECT_EQ(ReadText(own), "#!/bin/sh\necho old updater\n");
  EXPECT_FALSE(fs::exists(own + "_New"));
  FinishSelfReplace(own);
  EXPECT_EQ(ReadText(own), "#!/bin/sh\necho old updater\n");
}

TEST_F(EngineTest, ProgramsAreEndedAndStartedAgainTheWayTheyRan) {
  // A program of the close list, and a running program that the update replaces.
  const std::string client = StartSleeper("client", "301");
  const std::string helper = StartSleeper("helper", "302");
  ASSERT_NE(platform::ProcFind(client), 0);
  const std::string newHelper = ReadText("/bin/sleep") + std::string(16, '\0');  // another build that still runs
  Publish(json{{"files", json::array({File(".\\helper", newHelper), File(".\\blocked", "x")})},
               {"close", json::array({"client", "../../bin/sh"})},
               {"run", json::array({"client"})}});
  fs::create_directories(FApp + "blocked/x");  // the run fails
  {
    TNvUpdate engine;
    EXPECT_FALSE(Run(engine));
  }
  // Both were ended, and a failed run starts them again with their arguments.
  EXPECT_EQ(ArgsOf(client), (std::vector<std::string>{client, "301"}));
  EXPECT_EQ(ArgsOf(helper), (std::vector<std::string>{helper, "302"}));
  EXPECT_EQ(ReadText(helper), ReadText("/bin/sleep"));
  EXPECT_TRUE(LogHas("[升级前关闭]文件路径不安全，已跳过："));
  EXPECT_TRUE(LogHas("[升级失败]重新启动已关闭的程序：" + client + " -> 成功"));

  // Successful: the start list starts the client the way it ran; the replaced helper stays ended.
  fs::remove_all(FApp + "blocked");
  const int oldClient = platform::ProcFind(client);
  Publish(json{{"files", json::array({File(".\\helper", newHelper)})},
               {"close", json::array({"client"})},
               {"run", json::array({"client"})}});
  TNvUpdate engine;
  ASSERT_TRUE(Run(engine));
  EXPECT_EQ(ReadText(helper), newHelper);
  EXPECT_EQ(platform::ProcFind(helper), 0);
  std::string erro;
  ASSERT_TRUE(engine.Finish(erro)) << erro;
  EXPECT_EQ(ArgsOf(client), (std::vector<std::string>{client, "301"}));
  EXPECT_NE(platform::ProcFind(client), oldClient);
}

TEST_F(EngineTest, SlidePicturesForTheWindow) {
  Publish(json{
      {"files", json::array({File(".\\a.txt", "a"), File(".\\img\\1.png", "png bytes")})},
      {"slides", json::array({json{{"source", "img/1.png"}}, json{{"source", "img/1.png"}, {"target", ".\\x/../y.JPG"}},
                              json{{"source", "img/missing.png"}}})}});
  {
    TNvUpdate engine;
    engine.FHost = Host();
    std::string erro;
    ASSERT_TRUE(engine.Check(erro)) << erro;
    engine.WaitSlides();
  }
  EXPECT_EQ(ReadText(FApp + "temp/Slider/usimg1.png"), "png bytes");
  EXPECT_EQ(ReadText(FApp + "temp/Slider/usimg2.JPG"), "png bytes");
  EXPECT_FALSE(fs::exists(FApp + "temp/Slider/usimg3.png"));
  // Pictures already there are not fetched again.
  const size_t before = Requests("/1.png").size();
  TNvUpdate engine;
  engine.FHost = Host();
  std::string erro;
  ASSERT_TRUE(engine.Check(erro));
  engine.WaitSlides();
  EXPECT_EQ(Requests("/1.png").size(), before);
  EXPECT_EQ(engine.Sync().ImgList[0]->TargetFile, FApp + "temp/Slider/usimg1.png");
}

TEST_F(EngineTest, SignedManifests) {
  std::string pem;
  {
    EVP_PKEY* key = nullptr;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    ASSERT_EQ(EVP_PKEY_keygen_init(ctx), 1);
    ASSERT_EQ(EVP_PKEY_keygen(ctx, &key), 1);
    EVP_PKEY_CTX_free(ctx);
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    pem.assign(data, static_cast<size_t>(n));
    BIO_free(bio);
    FILE* f = std::fopen((FApp + "key.pem").c_str(), "wb");
    PEM_write_PUBKEY(f, key);
    std::fclose(f);
    EVP_PKEY_free(key);
  }
  json version{{"encoding", "gbk"}, {"files", json::array({File(".\\说明.txt", "新版本")})}};
  struct Case {
    std::string name;
    bool sign;
    bool ok;
  } cases[] = {{"unsigned", false, false}, {"signed", true, true}};
  for (const auto& c : cases) {
    json v = version;
    if (c.sign) v["sign_key"] = pem;
    Publish(v);
    TNvUpdate engine;
    engine.FPubKeyFile = FApp + "key.pem";
    std::string erro;
    EXPECT_EQ(Run(engine, &erro), c.ok) << c.name << " " << erro;
    EXPECT_EQ(fs::exists(FApp + "说明.txt"), c.ok) << c.name;
    if (!c.ok) {
      EXPECT_EQ(erro.rfind("升级XML签名验证失败：", 0), 0u) << erro;
    }
  }
  // A manifest changed after signing is refused.
  json v = version;
  v["sign_key"] = pem;
  Publish(v);
  const std::string manifest = SimFile("Updata.xml");
  WriteText(manifest, ReadText(manifest) + " ");
  TNvUpdate engine;
  engine.FPubKeyFile = FApp + "key.pem";
  std::string erro;
  EXPECT_FALSE(Run(engine, &erro));
  EXPECT_EQ(erro, "升级XML签名验证失败：升级XML签名无效");
}

}  // namespace
}  // namespace nv::test
