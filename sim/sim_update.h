// The o2o-sim's update folder: files served from a directory under /down/ (GET and HEAD, single
// byte ranges), a manifest "Updata.xml" written by the admin API when a version is published, and
// faults for the updater to survive.
//
//   GET|HEAD /down/<folder>/<path>      a file of the update folder ("Accept-Ranges: bytes";
//                                       "Range: bytes=N-" or "N-M" gets 206 with Content-Range)
//   POST /sim/update/publish            {"folder":"nvwm_service","encoding":"utf-8"|"gbk",
//                                        "files":[{"path"|"content"|"content_base64","target",
//                                                  "source","name","time","md5","size"}],
//                                        "close":[...],"run":[...],"slides":[{"source","target"}],
//                                        "sign_key":"<PEM Ed25519 private key>","manifest":"<raw text>"}
//                                       -> {"url","manifest","files":[{"target","source","md5","size","time"}]}
//   GET|POST /sim/update/faults         {"drop","drop_at","corrupt","no_range","ignore_range","no_length","slow_bps",
//                                        "stall","stall_ms","only","no_head","chunked","redirect_to"}
//   GET  /sim/update/requests           {"requests":[{"method","path","range","status","length","fault"}]}
//   POST /sim/update/reset              clears faults and requests and removes what was published
//
// Faults (counts are answers still to spoil; each spoilt answer counts one down):
//   drop N, drop_at F   the next N file answers that pass F of the file (0..1) are cut there
//   corrupt N           the next N file answers carry their first byte changed (a wrong MD5)
//   no_range            "Accept-Ranges: none"; a Range request gets the whole file with 200
//   ignore_range        "Accept-Ranges: bytes", yet a Range request gets the whole file with 200
//   no_length           HEAD answers carry no Content-Length
//   no_head             HEAD is answered with 405 Method Not Allowed
//   chunked             GET answers carry no Content-Length (chunked transfer)
//   redirect_to URL     file answers are a 302 to URL (the same URL again makes a loop)
//   slow_bps B          every file answer is sent at B bytes a second
//   stall N, stall_ms M the next N file answers that pass drop_at pause M ms there
//   only TEXT           faults apply to paths ending in TEXT; without it to every file except the
//                       manifest and its signature
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace nv::sim {

struct TSimUpdateFaults {
  int Drop = 0;
  double DropAt = 0.5;
  int Corrupt = 0;
  bool NoRange = false;
  bool IgnoreRange = false;
  bool NoLength = false;
  bool NoHead = false;
  bool Chunked = false;
  std::string RedirectTo;
  int64_t SlowBps = 0;
  int Stall = 0;
  int StallMs = 0;
  std::string Only;
};

class TSimUpdateFolder {
 public:
  // aRoot: the directory served under /down/; empty: a private temporary one (removed at the end).
  explicit TSimUpdateFolder(std::string aRoot = "");
  ~TSimUpdateFolder();
  TSimUpdateFolder(const TSimUpdateFolder&) = delete;
  TSimUpdateFolder& operator=(const TSimUpdateFolder&) = delete;

  // The directory served (created on first use), with a trailing "/".
  std::string Root();
  // Writes the files and the manifest of a version; aOut describes what was published.
  bool Publish(const nlohmann::ordered_json& aReq, nlohmann::ordered_json& aOut, std::string& aErro);
  bool SetFaults(const nlohmann::ordered_json& aConfig, std::string& aErro);
  nlohmann::ordered_json Faults() const;
  void ClearFaults();
  nlohmann::ordered_json Requests() const;
  // Clears faults and requests and removes every published file.
  void Reset();

  // Registers /down/ and /sim/update/ on the server.
  void Register(httplib::Server& aServer);

 private:
  void Serve(const httplib::Request& aReq, httplib::Response& aRes);
  void Record(const nlohmann::ordered_json& aEntry);

  mutable std::mutex FLock;
  std::string FRoot;
  bool FOwnRoot = false;
  TSimUpdateFaults FFaults;
  nlohmann::ordered_json FRequests = nlohmann::ordered_json::array();
};

// The update folder's part of "o2o-sim --help".
std::string UpdateApiHelp();

}  // namespace nv::sim
