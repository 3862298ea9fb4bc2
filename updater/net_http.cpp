#include "updater/net_http.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "foundation/nv_lib.h"
#include "foundation/text.h"
#include "updater/update_files.h"

namespace fs = std::filesystem;

namespace nv {

namespace {

std::string Fmt(const char* aFormat, const std::string& a1, const std::string& a2 = "", const std::string& a3 = "") {
  std::string out;
  const std::string args[3] = {a1, a2, a3};
  int next = 0;
  for (const char* p = aFormat; *p; ++p) {
    if (p[0] == '%' && (p[1] == 's' || p[1] == 'd') && next < 3) {
      out += args[next++];
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

// A descriptor closed when the scope ends.
struct TFd {
  int Fd = -1;
  ~TFd() { Close(); }
  int Close() {
    int rc = 0;
    if (Fd >= 0) rc = ::close(Fd);
    Fd = -1;
    return rc;
  }
};

bool WriteAll(int aFd, const char* aData, size_t aSize) {
  while (aSize > 0) {
    ssize_t n = ::write(aFd, aData, aSize);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    aData += n;
    aSize -= static_cast<size_t>(n);
  }
  return true;
}

// "bytes <first>-<last>/<total>": the first byte and the total ("*" gives -1).
bool ParseContentRange(const std::string& aValue, int64_t& aFirst, int64_t& aTotal) {
  std::string v = Trim(aValue);
  if (!StartsText("bytes", v)) return false;
  v = Trim(v.substr(5));
  const size_t dash = v.find('-'), slash = v.find('/');
  if (dash == std::string::npos || slash == std::string::npos || slash < dash) return false;
  if (!TryStrToInt64(Trim(v.substr(0, dash)), aFirst)) return false;
  const std::string total = Trim(v.substr(slash + 1));
  if (total == "*") {
    aTotal = -1;
    return true;
  }
  return TryStrToInt64(total, aTotal);
}

}  // namespace

int64_t TickCount() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string EncodeUrlPath(const std::string& aUrl) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(aUrl.size());
  for (unsigned char c : aUrl) {
    if (c <= ' ' || c >= 0x7F || std::strchr("\"<>{}|^`", c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// One request: what the callbacks see and decide.
struct TAcHTTPClient::TRequest {
  enum TOutcome { Running, RangeRefused, BadStatus, Cancelled, WriteFailed, CallbackFailed, TooLarge };
  TAcHTTPClient* Self = nullptr;
  bool Head = false;
  bool Https = false;  // the request started on https: redirects stay on https
  int Fd = -1;
  int64_t ExpectFirst = -1;  // a ranged request: the first byte asked for
  int64_t Base = 0;          // the file's length before this request wrote to it
  int64_t Cap = -1;          // the file never grows beyond this many bytes (-1: no bound)
  int64_t Written = 0;
  bool Decided = false;  // the answer's status was checked at its first body byte
  long Status = 0;
  std::string StatusText;
  bool AcceptRanges = false;
  std::string ContentRange;
  TOutcome Outcome = Running;
  std::string Error;  // the text of a failed callback
  char CurlError[CURL_ERROR_SIZE] = {};
};

TAcHTTPClient::TAcHTTPClient() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL* curl = curl_easy_init();
  if (!curl) throw std::runtime_error("无法创建HTTP客户端");
  curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");  // cookies kept for the life of the client
  FHTTPClient = curl;
}

TAcHTTPClient::~TAcHTTPClient() {
  curl_easy_cleanup(static_cast<CURL*>(FHTTPClient));
}

size_t TAcHTTPClient::HeaderCallback(char* aData, size_t aSize, size_t aCount, void* aUser) {
  auto& req = *static_cast<TRequest*>(aUser);
  const size_t n = aSize * aCount;
  std::string line(aData, n);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  if (StartsWith(line, "HTTP/")) {
    // A new answer (after a redirect or an interim answer) starts over.
    req.AcceptRanges = false;
    req.ContentRange.clear();
    req.StatusText.clear();
    const size_t sp1 = line.find(' ');
    if (sp1 != std::string::npos) {
      const size_t sp2 = line.find(' ', sp1 + 1);
      req.Status = StrToIntDef(line.substr(sp1 + 1, sp2 == std::string::npos ? std::string::npos : sp2 - sp1 - 1), 0);
      if (sp2 != std::string::npos) req.StatusText = Trim(line.substr(sp2 + 1));
    }
    return n;
  }
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return n;
  const std::string name = Trim(line.substr(0, colon)), value = Trim(line.substr(colon + 1));
  if (SameText(name, "Accept-Ranges")) req.AcceptRanges = SameText(value, "bytes");
  if (SameText(name, "Content-Range")) req.ContentRange = value;
  return n;
}

size_t TAcHTTPClient::WriteCallback(char* aData, size_t aSize, size_t aCount, void* aUser) {
  auto& req = *static_cast<TRequest*>(aUser);
  const size_t n = aSize * aCount;
  if (req.Head) return n;
  if (!req.Decided) {
    req.Decided = true;
    long code = 0;
    curl_easy_getinfo(static_cast<CURL*>(req.Self->FHTTPClient), CURLINFO_RESPONSE_CODE, &code);
    req.Status = code;
    if (req.ExpectFirst > 0) {
      // A resumed transfer continues only on a partial answer for exactly the bytes asked for.
      int64_t first = -1, total = -1;
      if (code != 206 || !ParseContentRange(req.ContentRange, first, total) || first != req.ExpectFirst ||
          (total >= 0 && total != req.Self->FEndPosition)) {
        req.Outcome = TRequest::RangeRefused;
        return 0;
      }
    } else if (code < 200 || code > 299) {
      // An error page never ends up in the file.
      req.Outcome = TRequest::BadStatus;
      return 0;
    }
  }
  if (req.Cap >= 0 && req.Base + req.Written + static_cast<int64_t>(n) > req.Cap) {
    req.Outcome = TRequest::TooLarge;
    return 0;
  }
  if (!WriteAll(req.Fd, aData, n)) {
    req.Outcome = TRequest::WriteFailed;
    req.Error = std::strerror(errno);
    return 0;
  }
  req.Written += static_cast<int64_t>(n);
  return n;
}

int TAcHTTPClient::ProgressCallback(void* aUser, int64_t aDlTotal, int64_t aDlNow, int64_t, int64_t) {
  auto& req = *static_cast<TRequest*>(aUser);
  if (req.Head) return 0;
  TAcHTTPClient& self = *req.Self;
  bool abort = self.FCancelDownload;
  if (self.OnProgress) {
    try {
      self.OnProgress(&self, self.FStartPosition, self.FEndPosition, aDlTotal, aDlNow, self.FTimeStart, TickCount(),
                      abort);
    } catch (const std::exception& e) {
      req.Outcome = TRequest::CallbackFailed;
      req.Error = e.what();
      return 1;
    }
  }
  if (abort) {
    req.Outcome = TRequest::Cancelled;
    return 1;
  }
  return 0;
}

void TAcHTTPClient::Prepare(TRequest& aReq, const std::string& aUrl) {
  CURL* curl = static_cast<CURL*>(FHTTPClient);
  aReq.Self = this;
  curl_easy_setopt(curl, CURLOPT_URL, aUrl.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // A few redirects, and never from https down to plain http.
  aReq.Https = StartsText("https://", aUrl);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, aReq.Https ? "https" : "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "NVUpdata");
  if (!CaFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, CaFile.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ConnTimeout > 0 ? ConnTimeout : 60000));
  // No overall limit: a request ends when (almost) nothing arrived for the stall window, which is
  // short whatever the read time-out is, so a stalled server cannot hold the updater for hours.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 0L);
  int window = StallTimeout > 0 ? StallTimeout : 60000;
  if (ReadTimeout > 0 && ReadTimeout < window) window = ReadTimeout;
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytes);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>((window + 999) / 1000));
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 256L * 1024);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, aReq.CurlError);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &TAcHTTPClient::HeaderCallback);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &aReq);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &TAcHTTPClient::WriteCallback);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &aReq);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &TAcHTTPClient::ProgressCallback);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &aReq);
  if (aReq.Head) {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_RANGE, nullptr);
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    const std::string range = aReq.ExpectFirst > 0 ? IntToStr(aReq.ExpectFirst) + "-" : std::string();
    curl_easy_setopt(curl, CURLOPT_RANGE, range.empty() ? nullptr : range.c_str());
  }
}

int TAcHTTPClient::Perform(TRequest& aReq) {
  CURL* curl = static_cast<CURL*>(FHTTPClient);
  const CURLcode rc = curl_easy_perform(curl);
  if (aReq.Head || rc != CURLE_OK) {
    long code = 0;
    if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK && code != 0) aReq.Status = code;
  }
  // Nothing of the request may point into aReq once it is gone.
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(curl, CURLOPT_RANGE, nullptr);
  return static_cast<int>(rc);
}

bool TAcHTTPClient::Download(const std::string& aSrcUrl, const std::string& aDestFile, int64_t aExpectedSize) {
  FStartPosition = FEndPosition = FContentLength = -1;
  std::string erro;
  // The destination and its partial file, reached without following links.
  TPlace dest;
  const std::string root = SafeRoot.empty() ? fs::path(aDestFile).parent_path().string() : SafeRoot;
  if (!OpenPlace(root, aDestFile, TLinks::Refuse, true, dest, erro)) throw std::runtime_error(erro);
  if (dest.Exists()) {
    if (!dest.Remove()) throw std::runtime_error(Fmt("文件 %s 已下载，重新下载时删除失败", aDestFile));
    if (dest.Exists()) throw std::runtime_error(Fmt("文件 %s 已存在", aDestFile));
  }
  FCancelDownload = false;
  FTimeStart = TickCount();
  const TPlace parts = dest.Sibling(dest.Name() + ".parts");
  const std::string partsName = aDestFile + ".parts";
  CURL* curl = static_cast<CURL*>(FHTTPClient);

  auto transferError = [](const TRequest& aReq, int aRc) {
    if (aRc == CURLE_UNSUPPORTED_PROTOCOL && aReq.Https)
      return std::runtime_error("下载失败：https地址被重定向到非https地址，已拒绝");
    std::string detail = aReq.CurlError[0] ? aReq.CurlError : curl_easy_strerror(static_cast<CURLcode>(aRc));
    return std::runtime_error("下载失败：" + detail);
  };
  auto statusError = [](const TRequest& aReq) {
    return std::runtime_error(Fmt("请求服务器失败 %d: %s", IntToStr(aReq.Status), aReq.StatusText));
  };

  // HEAD: the size, and whether the server takes ranges. A server that does not answer HEAD (405,
  // 501) or gives no length there is asked with a plain GET.
  TRequest head;
  head.Head = true;
  Prepare(head, aSrcUrl);
  const int headRc = Perform(head);
  if (headRc != CURLE_OK) throw transferError(head, headRc);
  const bool headRefused = head.Status == 405 || head.Status == 501;
  if (!headRefused && (head.Status < 200 || head.Status > 299)) throw statusError(head);
  curl_off_t length = -1;
  if (headRefused || curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
  const bool known = length >= 0;
  const bool ranges = known && head.AcceptRanges;
  FContentLength = length;
  // Without an announced length the file is bounded by the size the manifest gives, and what arrived
  // cannot be resumed: the partial file goes when the transfer fails.
  const int64_t cap = known ? FContentLength : aExpectedSize > 0 ? aExpectedSize : kMaxUnknownLength;

  TFd fd;
  fd.Fd = parts.OpenWrite(0644, erro);
  if (fd.Fd < 0) throw std::runtime_error(Fmt("文件 %s 无法写入: %s", partsName, erro));
  struct TDropPartial {
    const TPlace& Parts;
    bool Armed;
    ~TDropPartial() {
      if (Armed) Parts.Remove();
    }
  } dropPartial{parts, !known};
  struct stat pst {};
  int64_t position = ::fstat(fd.Fd, &pst) == 0 ? static_cast<int64_t>(pst.st_size) : 0;
  // A partial file is resumed only where the server takes ranges, and never when it is longer
  // than the file can be.
  if (!ranges || position > FContentLength) {
    if (::ftruncate(fd.Fd, 0) != 0)
      throw std::runtime_error(Fmt("文件 %s 无法写入: %s", partsName, std::strerror(errno)));
    position = 0;
  }
  ::lseek(fd.Fd, static_cast<off_t>(position), SEEK_SET);
  FStartPosition = position;
  FEndPosition = FContentLength;

  int64_t getLength = -1;  // the length the (last) GET announced
  auto get = [&](int64_t aFirst) {
    TRequest req;
    req.Fd = fd.Fd;
    req.ExpectFirst = aFirst;
    req.Base = aFirst > 0 ? aFirst : 0;
    req.Cap = cap;
    Prepare(req, aSrcUrl);
    const int rc = Perform(req);
    curl_off_t l = -1;
    getLength = curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &l) == CURLE_OK ? l : -1;
    return std::make_pair(rc, std::move(req));
  };
  auto raiseFor = [&](const TRequest& aReq, int aRc) {
    switch (aReq.Outcome) {
      case TRequest::BadStatus:
        throw statusError(aReq);
      case TRequest::Cancelled:
        throw std::runtime_error("下载已取消");
      case TRequest::WriteFailed:
        throw std::runtime_error(Fmt("文件 %s 无法写入: %s", partsName, aReq.Error));
      case TRequest::CallbackFailed:
        throw std::runtime_error(aReq.Error);
      case TRequest::TooLarge:
        throw std::runtime_error(Fmt("文件 %s 超过应有的大小 %d 字节，已停止下载", aDestFile, IntToStr(cap)));
      default:
        if (aRc != CURLE_OK) throw transferError(aReq, aRc);
        if (aReq.Status < 200 || aReq.Status > 299) throw statusError(aReq);
    }
  };

  if (!known) {
    auto [rc, req] = get(0);
    raiseFor(req, rc);
  } else if (FEndPosition > 0 && FStartPosition < FEndPosition) {
    bool whole = FStartPosition == 0;
    if (!whole) {
      auto [rc, req] = get(FStartPosition);
      // Refused (no partial answer for these bytes): start again from the first byte. A transfer
      // that broke after the right answer keeps what arrived for the next resume.
      if (req.Outcome == TRequest::RangeRefused) {
        TnvLib::Log("断点续传失败，重新下载：" + aSrcUrl, true);
        if (::ftruncate(fd.Fd, 0) != 0)
          throw std::runtime_error(Fmt("文件 %s 无法写入: %s", partsName, std::strerror(errno)));
        ::lseek(fd.Fd, 0, SEEK_SET);
        FStartPosition = 0;
        whole = true;
      } else {
        raiseFor(req, rc);
      }
    }
    if (whole) {
      auto [rc, req] = get(0);
      raiseFor(req, rc);
    }
  }

  const int64_t size = ::fstat(fd.Fd, &pst) == 0 ? static_cast<int64_t>(pst.st_size) : -1;
  if (fd.Close() != 0) throw std::runtime_error(Fmt("文件 %s 无法写入: %s", partsName, std::strerror(errno)));
  if (!known) {
    // Complete when the GET's own length (or, without one, the manifest's size) was received.
    const int64_t want = getLength >= 0 ? getLength : aExpectedSize > 0 ? aExpectedSize : size;
    if (size >= 0 && size == want) {
      FContentLength = FEndPosition = size;
      FStartPosition = 0;
    }
  }
  if ((size > 0 && size == FContentLength) || (size == 0 && FContentLength == 0)) {
    if (!parts.RenameTo(dest))
      throw std::runtime_error(Fmt("文件重命名 %s 为 %s: %s", partsName, aDestFile, std::strerror(errno)));
    dropPartial.Armed = false;
    return true;
  }
  return false;
}

TNetHTTP::TNetHTTP() {
  FAcHTTP.OnProgress = [this](void*, int64_t aStart, int64_t aEnd, int64_t aLength, int64_t aRead, int64_t aTimeStart,
                              int64_t aNow, bool& aAbort) {
    if (OnFileDownload) OnFileDownload(this, FUrl, FFile, aStart, aEnd, aLength, aRead, aTimeStart, aNow, aAbort);
  };
}

bool TNetHTTP::DownFile(const std::string& aUrl, const std::string& aFile, std::string& aErro) {
  return DownFile(aUrl, aFile, aErro, -1);
}

bool TNetHTTP::DownFile(const std::string& aUrl, const std::string& aFile, std::string& aErro, int64_t aExpectedSize) {
  aErro.clear();
  FUrl = aUrl;
  FFile = aFile;
  FAcHTTP.ConnTimeout = ConnTimeout;
  FAcHTTP.ReadTimeout = ReadTimeout;
  FAcHTTP.StallTimeout = StallTimeout;
  FAcHTTP.SafeRoot = SafeRoot;
  FAcHTTP.CaFile = CaFile;
  try {
    if (FAcHTTP.Download(EncodeUrlPath(aUrl), aFile, aExpectedSize)) return true;
    aErro = "文件 " + aFile + " 下载不完整";
    return false;
  } catch (const std::exception& e) {
    aErro = e.what();
    return false;
  }
}

}  // namespace nv
