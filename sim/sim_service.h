// The service endpoint of the o2o-sim: POST /NvService.ashx with the form fields "json" (Base64
// of the JSON parameter), "action", "md5", "key"; answers {"bResult","errMsg","oResult","sErrCode"}.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace httplib {
class Server;
}

namespace nv::sim {

struct TSimContext;

struct TSimServiceAnswer {
  int Status = 200;
  std::string Body;
  std::string ContentType = "application/json; charset=utf-8";
  bool Cut = false;  // send only part of the body, then close the connection
  int SlowMs = 0;    // wait this long before answering
};

// The envelope of an answer, keys in their fixed order.
std::string ServiceAnswer(bool aOk, const std::string& aErrMsg, const nlohmann::ordered_json& aResult,
                          const std::string& aErrCode);

// One request as the endpoint handles it (takes the state lock); no HTTP involved.
TSimServiceAnswer HandleServiceRequest(TSimContext& aCtx, const std::string& aJsonBase64, const std::string& aAction);

void RegisterServiceRoutes(httplib::Server& aServer, TSimContext& aCtx);

// Helpers the sim shares (independent of the client's code on purpose).
bool SimBase64Decode(const std::string& aText, std::string& aOut);
std::string SimBase64Encode(const std::string& aBytes);
std::string SimMd5Hex(const std::string& aText);

}  // namespace nv::sim
