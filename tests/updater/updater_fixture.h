// A program folder of its own for each updater test, the updater's log and "NVUpdata.ini" in it,
// and (for the tests that need one) the o2o-sim program, whose update folder publishes versions
// through its admin API. (The sim runs as a program of its own: it is built on the client's
// utility library, the updater on its own build of it.)
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "foundation/logger.h"
#include "foundation/nv_lib.h"
#include "platform/app_dir.h"
#include "platform/process.h"
#include "tests/support/temp_dir.h"

namespace nv::test {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using nv::test::ReadText;
using nv::test::WriteText;

inline std::string Md5Of(const std::string& aFile) {
  return TnvLib::GetFileMD5(aFile);
}

inline mode_t ModeOf(const std::string& aFile) {
  struct stat st {};
  return ::stat(aFile.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Deterministic content of a given size (differs with aSeed).
inline std::string Bytes(size_t aSize, unsigned aSeed = 1) {
  std::string out(aSize, '\0');
  uint32_t x = 2463534242u ^ aSeed;
  for (auto& c : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return out;
}

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FApp = FRoot / "app/";
    fs::create_directories(FApp);
    platform::SetAppDirOverride(FApp);
    WriteText(FApp + "NVUpdata.ini", "[Options]\nIsDebug=1\n");
    InitLogging("NVUpdate");
  }
  void TearDown() override {
    DoneLogging();
    if (HasFailure() && fs::is_directory(FApp + "log")) std::cout << "--- updater log ---\n" << LogText();
    StopSim();
    platform::SetAppDirOverride("");
  }

  // Starts o2o-sim on a free port with its update folder in this test's folder.
  void StartSim() {
    const std::string out = FRoot / "sim.out";
    FSimRoot = FRoot / "updates/";
    int pid = 0;
    std::string erro;
    platform::TSpawnOptions o;
    // The sim ends with the test program, however that ends.
    ASSERT_TRUE(platform::StartProcess(
        {"/bin/sh", "-c", "exec setpriv --pdeathsig TERM -- \"$0\" --port 0 --update-dir \"$1\" > \"$2\" 2>&1",
         std::string(NV_TEST_BIN_DIR) + "/o2o-sim", FSimRoot, out},
        o, pid, erro))
        << erro;
    FSimPid = pid;
    for (int i = 0; i < 500 && FSimUrl.empty(); ++i) {
      const std::string text = ReadText(out);
      const size_t at = text.find("listening on ");
      const size_t end = text.find('\n', at);
      if (at != std::string::npos && end != std::string::npos) {
        FSimUrl = text.substr(at + 13, end - at - 13);
        const size_t colon = FSimUrl.rfind(':');
        FSimUrl = "http://127.0.0.1" + FSimUrl.substr(colon);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(FSimUrl.empty()) << ReadText(out);
    FCli = std::make_unique<httplib::Client>(FSimUrl);
  }
  void StopSim() {
    if (FSimPid <= 0) return;
    ::kill(FSimPid, SIGTERM);
    platform::WaitProcess(FSimPid);
    FSimPid = 0;
  }
  std::string Host() const { return FSimUrl + "/down/nvwm_service/"; }
  std::string SimFile(const std::string& aRel) const { return FSimRoot + "nvwm_service/" + aRel; }
  json Admin(const std::string& aPath, const json* aBody) {
    auto res = aBody ? FCli->Post(aPath.c_str(), aBody->dump(), "application/json") : FCli->Get(aPath.c_str());
    EXPECT_TRUE(res) << aPath;
    if (!res) return json();
    EXPECT_EQ(res->status, 200) << aPath << " " << res->body;
    return json::parse(res->body, nullptr, false);
  }
  // Publishes a version; returns what the sim wrote.
  json Publish(const json& aReq) { return Admin("/sim/update/publish", &aReq); }
  void Faults(const json& aFaults) { Admin("/sim/update/faults", &aFaults); }
  // The requests the update folder got for paths ending in aSuffix.
  json Requests(const std::string& aSuffix) {
    json out = json::array();
    const json all = Admin("/sim/update/requests", nullptr);
    for (const auto& r : all["requests"]) {
      const std::string path = r["path"];
      if (path.size() >= aSuffix.size() && path.compare(path.size() - aSuffix.size(), aSuffix.size(), aSuffix) == 0)
        out.push_back(r);
    }
    return out;
  }
  // A file of the sim's staging area to publish from.
  std::string Stage(const std::string& aName, const std::string& aContent) {
    const std::string path = FRoot / ("stage/" + aName);
    fs::create_directories(fs::path(path).parent_path());
    WriteText(path, aContent);
    return path;
  }
  std::string LogText() const {
    std::string all;
    for (const auto& e : fs::directory_iterator(FApp + "log")) all += ReadText(e.path().string());
    return all;
  }
  bool LogHas(const std::string& aText) const { return LogText().find(aText) != std::string::npos; }

  test::TTempDir FRoot;
  test::TScopedEnv FRuntime{"XDG_RUNTIME_DIR", FRoot.Path()};
  std::string FApp;
  std::string FSimRoot;
  std::string FSimUrl;
  int FSimPid = 0;
  std::unique_ptr<httplib::Client> FCli;
};

}  // namespace nv::test
