// Resumable file download on libcurl. TAcHTTPClient downloads one URL into one file through a
// partial file (destination + ".parts"), resuming an interrupted transfer with a range request when
// the server offers ranges; TNetHTTP wraps it with its own time-outs and turns errors into a text.
// The body streams straight into the partial file: the file is never held in memory. Both files
// are reached below a root folder without following links (see TPlace).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace nv {

// Milliseconds of a monotonic clock (the tick count of the progress values).
int64_t TickCount();

// A transfer below this many bytes a second for the stall time-out is given up.
inline constexpr long kLowSpeedBytes = 64;
// Redirects followed at most; an https address is never sent on to plain http.
inline constexpr long kMaxRedirects = 5;
// The most bytes taken from a server that announces no length when nothing else bounds the file.
inline constexpr int64_t kMaxUnknownLength = 32LL * 1024 * 1024;

// Progress of a running request; setting Abort cancels it.
using TAcHTTPProgress =
    std::function<void(void* Sender, int64_t AStartPosition, int64_t AEndPosition, int64_t AContentLength,
                       int64_t AReadCount, int64_t ATimeStart, int64_t ACurrTime, bool& Abort)>;

class TAcHTTPClient {
 public:
  TAcHTTPClient();
  ~TAcHTTPClient();
  TAcHTTPClient(const TAcHTTPClient&) = delete;
  TAcHTTPClient& operator=(const TAcHTTPClient&) = delete;

  // True when the complete file is in place; false when the received length does not match the
  // announced one (the partial file stays for a later resume). Raises std::runtime_error on
  // transfer, status, file and cancel errors. aExpectedSize (> 0: the size the manifest gives)
  // bounds a transfer whose length the server does not announce.
  bool Download(const std::string& aSrcUrl, const std::string& aDestFile, int64_t aExpectedSize = -1);

  TAcHTTPProgress OnProgress;
  // Cancels a running Download at its next progress notification (any thread may set it).
  void SetCancelDownload(bool aCancel) { FCancelDownload = aCancel; }
  bool CancelDownload() const { return FCancelDownload; }
  int ConnTimeout = 60000;  // ms
  // ms without a single byte received before a request is given up (there is no overall limit:
  // a large file may take as long as it needs while data flows).
  int ReadTimeout = 60000;
  // ms of a stalled transfer (less than kLowSpeedBytes a second) before it is given up and left
  // for a resume; the read time-out applies when it is shorter.
  int StallTimeout = 60000;
  // The folder below which the destination's folders are reached without following links; empty:
  // the destination's own folder (only the file itself is then protected).
  std::string SafeRoot;
  // A PEM file of further certificate authorities to trust for https (a private update server);
  // empty: the system's.
  std::string CaFile;

  int64_t StartPosition() const { return FStartPosition; }
  int64_t EndPosition() const { return FEndPosition; }
  int64_t ContentLength() const { return FContentLength; }

 private:
  struct TRequest;
  static size_t HeaderCallback(char* aData, size_t aSize, size_t aCount, void* aUser);
  static size_t WriteCallback(char* aData, size_t aSize, size_t aCount, void* aUser);
  static int ProgressCallback(void* aUser, int64_t aDlTotal, int64_t aDlNow, int64_t, int64_t);
  void Prepare(TRequest& aReq, const std::string& aUrl);
  // Performs aReq; returns the libcurl result.
  int Perform(TRequest& aReq);

  void* FHTTPClient = nullptr;  // the libcurl easy handle, kept for connection reuse
  int64_t FTimeStart = 0;
  std::atomic<bool> FCancelDownload{false};
  int64_t FStartPosition = -1;
  int64_t FEndPosition = -1;
  int64_t FContentLength = -1;
};

using TOnFileDownload =
    std::function<void(void* Sender, const std::string& AUrl, const std::string& AFile, int64_t AStart, int64_t AEnd,
                       int64_t AContentLength, int64_t AReadCount, int64_t ATimeStart, int64_t ATime, bool& Abort)>;

class TNetHTTP {
 public:
  TNetHTTP();
  // True only when the whole file arrived; otherwise false with the reason in aErro.
  bool DownFile(const std::string& aUrl, const std::string& aFile, std::string& aErro);
  void Cancel() { FAcHTTP.SetCancelDownload(true); }

  // aExpectedSize: see TAcHTTPClient::Download.
  bool DownFile(const std::string& aUrl, const std::string& aFile, std::string& aErro, int64_t aExpectedSize);

  TOnFileDownload OnFileDownload;
  int ConnTimeout = 60000;    // ms
  int ReadTimeout = 3600000;  // ms
  int StallTimeout = 60000;   // ms
  std::string SafeRoot;       // see TAcHTTPClient::SafeRoot
  std::string CaFile;         // see TAcHTTPClient::CaFile

 private:
  std::string FUrl;
  std::string FFile;
  TAcHTTPClient FAcHTTP;
};

// The URL with the bytes a URL cannot carry as they stand (blanks, non-ASCII bytes, '"', '<', '>',
// '{', '}', '|', '^', '`') percent-encoded; '%' and every other character are kept.
std::string EncodeUrlPath(const std::string& aUrl);

}  // namespace nv
