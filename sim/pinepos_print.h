// The pine POS kitchen-print service of o2o-sim:
//   POST /Printer/<length>&<md5>&<key>   body: the DES-enciphered request (Base64 text)
// The service checks the body length and its MD5 digest, deciphers it with the shared key, reads the
// request (softid, userID, upInfo, updata = the sheet text) and records what it was asked to print.
//   GET  /sim/printer/requests           the recorded requests, oldest first
//   POST /sim/printer/reset              forgets them
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace httplib {
class Server;
}

namespace nv::sim {

struct TPinePosPrintRequest {
  std::string softid;
  std::string userID;
  std::string upInfo;
  std::string sheet_no;          // from the sheet's master
  nlohmann::ordered_json sheet;  // the parsed "updata" array
};

class TPinePosPrintService {
 public:
  // aKey: the key shared with the client ([<SoftVer>] "DBPineposPrintKey" there).
  explicit TPinePosPrintService(std::string aKey = "PinePos8");

  // One print request. Returns the HTTP status (200 accepted, 400 refused) and the answer text.
  int Handle(const std::string& aLength, const std::string& aMd5, const std::string& aKey, const std::string& aBody,
             std::string& aAnswer);

  std::vector<TPinePosPrintRequest> Requests() const;
  size_t Count() const;  // requests recorded
  // {"requests":[{"softid":..,"userID":..,"upInfo":..,"sheet_no":..,"sheet":[..]},...]}
  std::string RequestsJSON() const;
  void Reset();

 private:
  std::string FKey;
  mutable std::mutex FLock;
  std::vector<TPinePosPrintRequest> FRequests;
};

// Adds the routes above to the sim's server.
void RegisterPinePosPrint(httplib::Server& aServer, TPinePosPrintService& aService);

}  // namespace nv::sim
