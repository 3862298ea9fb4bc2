/*
 * Serves a print endpoint for tests and records what it receives. RegisterPinePosPrint routes
 * POSTs whose path carries the body length, its MD5 and a key to TPinePosPrintService::Handle.
 * Handle checks those three in order, deciphers the body with the service key, parses it and
 * stores the request. Two /sim routes let a test read the stored requests back as JSON and clear
 * them. FRequests is shared between the server's handler threads and those readers, so every
 * access takes FLock.
 */
#include "sim/pinepos_print.h"

#include <httplib.h>

#include "foundation/nv_lib.h"
#include "foundation/text.h"

namespace nv::sim {

namespace {

// An ordered JSON object, so "code" precedes "msg"; 0 means accepted, and 1 to 4 name the check
// that failed.
std::string Answer(int aCode, const std::string& aMsg) {
  nlohmann::ordered_json j;
  j["code"] = aCode;
  j["msg"] = aMsg;
  return j.dump();
}

}  // namespace

TPinePosPrintService::TPinePosPrintService(std::string aKey) : FKey(std::move(aKey)) {}

int TPinePosPrintService::Handle(const std::string& aLength, const std::string& aMd5, const std::string& aKey,
                                 const std::string& aBody, std::string& aAnswer) {
  int64_t len = -1;
  // For example, "12" with a 12-byte body passes, while "13" or text that is not a number fails
  // with code 1.
  if (!TryStrToInt64(aLength, len) || len != static_cast<int64_t>(aBody.size())) {
    aAnswer = Answer(1, "请求长度不符");
    return 400;
  }
  // The digest is compared ignoring letter case, since the route accepts hex digits of either
  // case.
  if (!SameText(TnvLib::GetMd5(aBody), aMd5)) {
    aAnswer = Answer(2, "请求校验失败");
    return 400;
  }
  if (aKey != FKey) {
    aAnswer = Answer(3, "请求密钥不符");
    return 400;
  }
  // The path's key has to equal the service key, which is also the cipher key, and a body that
  // fails any check is never deciphered.
  const std::string text = TnvLib::DESDecrypt(aBody, FKey);
  TPinePosPrintRequest req;
  try {
    const auto j = nlohmann::ordered_json::parse(text);
    req.softid = j.at("softid").get<std::string>();
    req.userID = j.at("userID").get<std::string>();
    req.upInfo = j.at("upInfo").get<std::string>();
    // "updata" holds the sheet as JSON text inside a string, so it is parsed a second time.
    req.sheet = nlohmann::ordered_json::parse(j.at("updata").get<std::string>());
    // Only the first element's "master" is required; sheet_no stays empty when it is absent or not
    // a string.
    if (!req.sheet.is_array() || req.sheet.empty() || !req.sheet[0].contains("master")) {
      aAnswer = Answer(4, "厨打单据格式错误");
      return 400;
    }
    const auto& master = req.sheet[0]["master"];
    if (master.contains("sheet_no") && master["sheet_no"].is_string()) req.sheet_no = master["sheet_no"];
  } catch (const std::exception&) {
    aAnswer = Answer(4, "厨打请求格式错误");
    return 400;
  }
  {
    std::lock_guard<std::mutex> lock(FLock);
    FRequests.push_back(std::move(req));
  }
  aAnswer = Answer(0, "ok");
  return 200;
}

// A copy made under the lock, so callers can walk it without holding FLock.
std::vector<TPinePosPrintRequest> TPinePosPrintService::Requests() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FRequests;
}

std::string TPinePosPrintService::RequestsJSON() const {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& r : Requests()) {
    nlohmann::ordered_json j;
    j["softid"] = r.softid;
    j["userID"] = r.userID;
    j["upInfo"] = r.upInfo;
    j["sheet_no"] = r.sheet_no;
    j["sheet"] = r.sheet;
    list.push_back(std::move(j));
  }
  nlohmann::ordered_json out;
  out["requests"] = std::move(list);
  return out.dump();
}

size_t TPinePosPrintService::Count() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FRequests.size();
}

void TPinePosPrintService::Reset() {
  std::lock_guard<std::mutex> lock(FLock);
  FRequests.clear();
}

void RegisterPinePosPrint(httplib::Server& aServer, TPinePosPrintService& aService) {
  // The groups are digits for the length, exactly 32 hex digits for the MD5, then a key without
  // "/". The handler's return value becomes the status, 200 or 400.
  aServer.Post(R"(/Printer/([0-9]+)&([0-9A-Fa-f]{32})&([^/]*))",
               [&aService](const httplib::Request& aReq, httplib::Response& aRes) {
                 std::string answer;
                 aRes.status = aService.Handle(aReq.matches[1], aReq.matches[2], aReq.matches[3], aReq.body, answer);
                 aRes.set_content(answer, "application/json; charset=utf-8");
               });
  // aService is captured by reference in all three routes, so it must outlive the server's use of
  // them.
  aServer.Get("/sim/printer/requests", [&aService](const httplib::Request&, httplib::Response& aRes) {
    aRes.set_content(aService.RequestsJSON(), "application/json; charset=utf-8");
  });
  aServer.Post("/sim/printer/reset", [&aService](const httplib::Request&, httplib::Response& aRes) {
    aService.Reset();
    aRes.set_content("{\"bResult\":true}", "application/json; charset=utf-8");
  });
}

}  // namespace nv::sim
