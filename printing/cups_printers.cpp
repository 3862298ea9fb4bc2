#include "printing/cups_printers.h"

#include <cups/cups.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "foundation/text.h"

namespace nv {

namespace {

std::string Unreachable(const std::string& aWhy) {
  return "无法连接打印服务CUPS（" + TCupsClient::ServerName() + "）：" + aWhy + "，请确认CUPS已启动";
}

std::string LastError() {
  const char* s = cupsLastErrorString();
  return s && *s ? s : "未知错误";
}

// Whether the last request failed because the server could not be reached at all.
bool ServerGone() {
  const ipp_status_t st = cupsLastError();
  return st == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || st == IPP_STATUS_ERROR_INTERNAL;
}

std::string PrinterUri(const std::string& aPrinter) {
  char uri[1024];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                   aPrinter.c_str());
  return uri;
}

std::string AttrText(ipp_attribute_t* aAttr) {
  const char* s = aAttr ? ippGetString(aAttr, 0, nullptr) : nullptr;
  return s ? s : "";
}

}  // namespace

TCupsClient::~TCupsClient() {
  Drop();
}

std::string TCupsClient::ServerName() {
  const char* s = cupsServer();
  return s ? s : "";
}

void TCupsClient::Drop() {
  if (FHttp) httpClose(FHttp);
  FHttp = nullptr;
  FTitles.clear();  // the server may have started anew since, numbering its jobs from scratch
}

// A request that failed: frees the answer and tells what went wrong. "Not found" is no error for
// the callers (no printers, no jobs): aNone is set and aErro stays empty. A server gone drops the
// connection, so the next request connects again.
bool TCupsClient::RequestFailed(ipp_t* aResp, const char* aWhat, bool& aNone, std::string& aErro) {
  if (aResp && cupsLastError() <= IPP_STATUS_OK_CONFLICTING) return false;
  aNone = cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND;
  const bool gone = ServerGone();
  ippDelete(aResp);
  if (aNone) return true;
  if (gone) Drop();
  aErro = gone ? Unreachable(LastError()) : aWhat + LastError();
  return true;
}

http_t* TCupsClient::Conn(std::string& aErro) {
  // The server closes connections that stayed idle; one that waited a while is opened anew, so a
  // request never goes out on a connection the server may have dropped.
  const auto now = std::chrono::steady_clock::now();
  if (FHttp && now - FLastUse > std::chrono::seconds(10)) Drop();
  FLastUse = now;
  if (FHttp) return FHttp;
  FHttp = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr);
  if (!FHttp) aErro = Unreachable("连接失败");
  return FHttp;
}

bool TCupsClient::GetPrinters(std::vector<TSystemPrinter>& aList, std::string& aErro) {
  aList.clear();
  http_t* http = Conn(aErro);
  if (!http) return false;
  std::string def;
  if (!GetDefault(def, aErro)) return false;
  static const char* const kAttrs[] = {"printer-name", "printer-make-and-model", "printer-info", "printer-type"};
  ipp_t* req = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
  ippAddStrings(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4, nullptr, kAttrs);
  ipp_t* resp = cupsDoRequest(http, req, "/");
  // No printers at all is answered with "not found".
  bool none = false;
  if (RequestFailed(resp, "读取系统打印机列表失败：", none, aErro)) return none;
  TSystemPrinter cur;
  auto flush = [&] {
    if (!cur.Name.empty()) {
      cur.IsDefault = cur.Name == def;
      aList.push_back(cur);
    }
    cur = TSystemPrinter();
  };
  for (ipp_attribute_t* a = ippFirstAttribute(resp); a; a = ippNextAttribute(resp)) {
    const char* name = ippGetName(a);
    if (!name) {
      flush();
      continue;
    }
    if (!std::strcmp(name, "printer-name")) cur.Name = AttrText(a);
    if (!std::strcmp(name, "printer-make-and-model")) cur.MakeModel = AttrText(a);
    if (!std::strcmp(name, "printer-info")) cur.Info = AttrText(a);
  }
  flush();
  ippDelete(resp);
  for (auto& p : aList) p.IsRaw = SameText(p.MakeModel, "Local Raw Printer");
  return true;
}

bool TCupsClient::GetDefault(std::string& aName, std::string& aErro) {
  aName.clear();
  for (const char* env : {"LPDEST", "PRINTER"}) {
    const char* v = std::getenv(env);
    if (v && *v && std::strcmp(v, "lp") != 0) {
      // An instance ("queue/instance") names its queue.
      aName = v;
      aName = aName.substr(0, aName.find('/'));
      return true;
    }
  }
  http_t* http = Conn(aErro);
  if (!http) return false;
  ipp_t* req = ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-name");
  ipp_t* resp = cupsDoRequest(http, req, "/");
  bool none = false;
  if (RequestFailed(resp, "读取默认打印机失败：", none, aErro)) return none;
  aName = AttrText(ippFindAttribute(resp, "printer-name", IPP_TAG_NAME));
  ippDelete(resp);
  return true;
}

bool TCupsClient::Submit(const std::string& aPrinter, const std::string& aTitle, const std::string& aFormat,
                         const std::string& aData, const TOptions& aOptions, int& aJobId, std::string& aErro) {
  aJobId = 0;
  http_t* http = Conn(aErro);
  if (!http) return false;
  // The ticket is written once into an in-memory file that libcups sends with the request.
  const int fd = memfd_create("nv-ticket", MFD_CLOEXEC);
  if (fd < 0) {
    aErro = std::string("无法创建打印数据：") + std::strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < aData.size()) {
    const ssize_t w = write(fd, aData.data() + done, aData.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      aErro = std::string("无法创建打印数据：") + std::strerror(errno);
      close(fd);
      return false;
    }
    done += static_cast<size_t>(w);
  }
  lseek(fd, 0, SEEK_SET);
  const std::string uri = PrinterUri(aPrinter);
  const std::string resource = "/printers/" + aPrinter;
  ipp_t* req = ippNewRequest(IPP_OP_PRINT_JOB);
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, aTitle.c_str());
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, aFormat.c_str());
  cups_option_t* opts = nullptr;
  int n = 0;
  for (const auto& [k, v] : aOptions) n = cupsAddOption(k.c_str(), v.c_str(), n, &opts);
  cupsEncodeOptions2(req, n, opts, IPP_TAG_OPERATION);
  cupsEncodeOptions2(req, n, opts, IPP_TAG_JOB);
  cupsFreeOptions(n, opts);
  ipp_t* resp = cupsDoIORequest(http, req, resource.c_str(), fd, -1);  // frees req
  close(fd);
  FLastUse = std::chrono::steady_clock::now();
  if (resp && cupsLastError() <= IPP_STATUS_OK_CONFLICTING) {
    ipp_attribute_t* id = ippFindAttribute(resp, "job-id", IPP_TAG_INTEGER);
    aJobId = id ? ippGetInteger(id, 0) : 0;
    ippDelete(resp);
    return true;
  }
  ippDelete(resp);
  if (!resp || ServerGone()) {
    Drop();
    aErro = Unreachable(LastError());
    return false;
  }
  aErro = "打印机“" + aPrinter + "”拒绝打印任务：" + LastError();
  return false;
}

bool TCupsClient::GetJobs(const std::string& aPrinter, bool aAll, std::vector<TCupsJob>& aJobs, std::string& aErro) {
  aJobs.clear();
  http_t* http = Conn(aErro);
  if (!http) return false;
  // Only what cupsd keeps at hand: an attribute it must read from the jobs' files (such as
  // document-format or job-priority, which cupsGetJobs2 asks for) caps the answer at the oldest
  // 500 jobs, and a replay must see every job of the queue. The title is at hand only while the
  // job is active or just finished; the others' titles are asked for one by one below.
  static const char* const kAttrs[] = {"job-id", "job-name", "job-state", "job-printer-uri"};
  ipp_t* req = ippNewRequest(IPP_OP_GET_JOBS);
  const std::string uri = aPrinter.empty() ? std::string("ipp://localhost/") : PrinterUri(aPrinter);
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, aAll ? "all" : "not-completed");
  ippAddStrings(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4, nullptr, kAttrs);
  ipp_t* resp = cupsDoRequest(http, req, "/");
  bool none = false;
  if (RequestFailed(resp, "读取打印任务失败：", none, aErro)) return none;
  TCupsJob cur;
  auto flush = [&] {
    if (cur.Id > 0) aJobs.push_back(cur);
    cur = TCupsJob();
  };
  for (ipp_attribute_t* a = ippFirstAttribute(resp); a; a = ippNextAttribute(resp)) {
    const char* name = ippGetName(a);
    if (!name) {
      flush();
      continue;
    }
    if (!std::strcmp(name, "job-id")) cur.Id = ippGetInteger(a, 0);
    if (!std::strcmp(name, "job-name")) cur.Title = AttrText(a);
    if (!std::strcmp(name, "job-state")) cur.State = ippGetInteger(a, 0);
    if (!std::strcmp(name, "job-printer-uri")) {
      const std::string u = AttrText(a);
      const size_t slash = u.rfind('/');
      cur.Printer = slash == std::string::npos ? u : u.substr(slash + 1);
    }
  }
  flush();
  ippDelete(resp);
  for (TCupsJob& j : aJobs) {
    if (!j.Title.empty()) {
      FTitles[j.Id] = j.Title;
      continue;
    }
    const auto known = FTitles.find(j.Id);
    if (known != FTitles.end()) {
      j.Title = known->second;
      continue;
    }
    if (!JobTitle(http, j.Id, j.Title, aErro)) return false;
    if (!j.Title.empty()) FTitles[j.Id] = j.Title;
  }
  return true;
}

bool TCupsClient::JobTitle(http_t* aHttp, int aJobId, std::string& aTitle, std::string& aErro) {
  aTitle.clear();
  ipp_t* req = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
  ippAddInteger(req, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", aJobId);
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-name");
  ipp_t* resp = cupsDoRequest(aHttp, req, "/");
  // A job purged from the history since the list was read has no title left to compare.
  bool none = false;
  if (RequestFailed(resp, "读取打印任务失败：", none, aErro)) return none;
  aTitle = AttrText(ippFindAttribute(resp, "job-name", IPP_TAG_NAME));
  ippDelete(resp);
  return true;
}

}  // namespace nv
