/*
 * Sends HTTP GET and POST requests through one of two engines, libcurl (the Net methods, chosen
 * when HTTPUseContrlType is 1) or cpp-httplib (the HTTP methods, chosen otherwise), and turns each
 * transport failure into one classified error text through ErrorText. Get, Post and PostStream
 * dispatch: on the main thread, with the sync tag and HTTPIsSyncRequest set to 1, the request runs
 * on a detached worker thread while the caller pumps events through the installed hook and waits
 * in 100 ms turns. Both engines keep connections open for reuse, libcurl through a process-wide
 * share and httplib through a pool of idle clients, and neither reuses one idle for more than
 * about two seconds. Time-outs come from GConfig, never below fixed minimums.
 */
#include "cloud/nv_net.h"

#include <curl/curl.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/nv_const.h"
#include "foundation/text.h"

namespace nv {

namespace {

// Floors for the configured time-outs in milliseconds: a configured connect time-out of 5000 is
// used as 15000.
constexpr int kMinConnectTimeout = 15000;
constexpr int kMinReadTimeout = 30000;
constexpr const char* kAcceptHtml = "text/html,application/json;q=0.9,*/*;q=0.8";
constexpr const char* kAcceptForm = "application/x-www-form-urlencoded";
constexpr const char* kFormContentType = "application/x-www-form-urlencoded";

// The engine messages that pick an error class. The libcurl and httplib outcomes are translated
// into these words (see CurlMessage / HttplibMessage), so one classifier serves both engines.
constexpr const char* kSocketError = "Socket Error";
// ErrorText looks for these words, without the final dot, to pick the error class;
// CurlErrorMessage and HttplibErrorMessage put them at the start of their messages.
constexpr const char* kConnectTimedOut = "Connect timed out.";
// ErrorText has no class for this text, so read time-outs keep the general network error class.
constexpr const char* kReadTimedOut = "Read timed out.";
constexpr const char* kClosedGracefully = "Connection Closed Gracefully.";

// Hosts behind the source prefixes of the error texts (matched in the lower-cased URL).
constexpr const char* kLeposHosts[] = {"pay.lepos.cn"};
constexpr const char* kMeituanHosts[] = {"waimaiopen.meituan.com"};
constexpr const char* kBestpayHosts[] = {"bestpay.com.cn"};

// The event hook RunSync calls while it waits; the lock guards replacing the hook against copying
// it.
std::mutex GPumpLock;
std::function<void()> GPumpHook;
// A positive value replaces the computed number of wait turns; 0 means compute it.
std::atomic<int> GWaitTurnsOverride{0};

using Clock = std::chrono::steady_clock;

int64_t ElapsedMs(Clock::time_point aStart) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - aStart).count();
}

// The hook is copied under the lock and run outside it, so a hook may call SetPumpHook without
// deadlocking on the non-recursive mutex, and replacing the hook never waits for a running one.
void PumpEvents() {
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> lock(GPumpLock);
    hook = GPumpHook;
  }
  if (hook) {
    try {
      hook();
    } catch (...) {
      // A failing event handler must not end the wait for the answer.
    }
  }
}

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Expects a character that IsHex accepted; any other character would give a meaningless value.
int HexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// --- URL handling for httplib: "scheme://host[:port]" and the path with its query. ---
struct TUrlParts {
  std::string Origin;
  std::string Path;
};

bool SplitUrl(const std::string& aUrl, TUrlParts& aParts, std::string& aErro) {
  auto p = aUrl.find("://");
  if (p == std::string::npos) {
    aErro = "Invalid URL: no scheme";
    return false;
  }
  std::string scheme = LowerCase(aUrl.substr(0, p));
  if (scheme != "http" && scheme != "https") {
    aErro = "Unsupported protocol: " + scheme;
    return false;
  }
  auto slash = aUrl.find('/', p + 3);
  if (slash == std::string::npos) {
    aParts.Origin = aUrl;
    aParts.Path = "/";
  } else {
    aParts.Origin = aUrl.substr(0, slash);
    aParts.Path = aUrl.substr(slash);
  }
  if (aParts.Origin.size() <= p + 3) {
    aErro = "Invalid URL: no host";
    return false;
  }
  return true;
}

// --- libcurl engine ---
void CurlGlobalInit() {
  // curl_global_init is not thread-safe, so every request goes through this once-only call before
  // making its easy handle.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Connections (and name lookups) are shared by every request, so a series of requests to the
// service reuses one connection instead of connecting again each time. Each request still has its
// own easy handle (a request may outlive its caller's wait).
struct TCurlShare {
  CURLSH* Handle = nullptr;
  // One mutex per kind of shared data, indexed by the curl_lock_data value libcurl passes to the
  // lock callbacks.
  std::mutex Locks[CURL_LOCK_DATA_LAST];
};

void CurlShareLock(CURL*, curl_lock_data aData, curl_lock_access, void* aUser) {
  static_cast<TCurlShare*>(aUser)->Locks[aData].lock();
}
void CurlShareUnlock(CURL*, curl_lock_data aData, void* aUser) {
  static_cast<TCurlShare*>(aUser)->Locks[aData].unlock();
}

// Returns null if curl_share_init failed; CurlPerform then runs without sharing.
CURLSH* CurlShare() {
  // Kept for the life of the process: requests that outlive their wait may still use it at exit.
  static TCurlShare* share = [] {
    auto* s = new TCurlShare;
    s->Handle = curl_share_init();
    if (s->Handle) {
      curl_share_setopt(s->Handle, CURLSHOPT_LOCKFUNC, &CurlShareLock);
      curl_share_setopt(s->Handle, CURLSHOPT_UNLOCKFUNC, &CurlShareUnlock);
      curl_share_setopt(s->Handle, CURLSHOPT_USERDATA, s);
      // Only connections and name lookups are shared, not cookies or TLS sessions.
      curl_share_setopt(s->Handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
      curl_share_setopt(s->Handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
    return s;
  }();
  return share->Handle;
}

// An idle connection is reused only this long: servers close idle connections after a few seconds,
// and a request must not race such a close.
constexpr long kReuseIdleSeconds = 2;

// Appends every chunk to the caller's string; returning the full byte count tells libcurl the data
// was taken, and any other count would abort the transfer.
size_t CurlWrite(char* aData, size_t aSize, size_t aCount, void* aUser) {
  static_cast<std::string*>(aUser)->append(aData, aSize * aCount);
  return aSize * aCount;
}

// Prefers libcurl's own error buffer text over the generic text for the code. A connect time above
// zero means the connection was made, which CurlErrorMessage uses to tell a read time-out from a
// connect time-out.
std::string CurlMessage(CURLcode aCode, CURL* aCurl, const char* aErrBuf) {
  std::string detail = (aErrBuf && *aErrBuf) ? aErrBuf : curl_easy_strerror(aCode);
  long osErr = 0;
  curl_easy_getinfo(aCurl, CURLINFO_OS_ERRNO, &osErr);
  curl_off_t connectTime = 0;
  curl_easy_getinfo(aCurl, CURLINFO_CONNECT_TIME_T, &connectTime);
  return TNvNet::CurlErrorMessage(aCode, connectTime > 0, osErr, detail);
}

struct TCurlRequest {
  std::string Url;
  bool IsPost = false;
  std::string Body;
  std::string ContentType;
  std::string KeyFile;
  std::string CertFile;
};

// 1 = answer received (aStatus/aBody set), 0 = transport failure (aErro set).
int CurlPerform(const TCurlRequest& aReq, long& aStatus, std::string& aBody, std::string& aErro) {
  CurlGlobalInit();
  auto start = Clock::now();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) {
    aErro = TNvNet::ErrorText(aReq.Url, "curl_easy_init failed", ElapsedMs(start));
    return 0;
  }
  CURL* c = curl.get();
  char errBuf[CURL_ERROR_SIZE] = {0};
  curl_slist* headers = nullptr;
  curl_easy_setopt(c, CURLOPT_URL, aReq.Url.c_str());
  // Keeps libcurl from using signals for name-lookup time-outs, which matters because requests run
  // on worker threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  if (CURLSH* share = CurlShare()) curl_easy_setopt(c, CURLOPT_SHARE, share);
  curl_easy_setopt(c, CURLOPT_MAXAGE_CONN, kReuseIdleSeconds);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errBuf);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(TNvNet::EffectiveConnectTimeout()));
  // The read time-out is an inactivity limit: fewer than 1 byte per second for that long ends it.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // Rounds the read time-out up to whole seconds: 30000 ms gives 30 and 30500 ms gives 31.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>((TNvNet::EffectiveReadTimeout() + 999) / 1000));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &CurlWrite);
  // The body is appended to aBody, so callers pass an empty string.
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &aBody);
  if (!aReq.CertFile.empty()) {
    curl_easy_setopt(c, CURLOPT_SSLCERT, aReq.CertFile.c_str());
    if (!aReq.KeyFile.empty()) curl_easy_setopt(c, CURLOPT_SSLKEY, aReq.KeyFile.c_str());
  }
  if (aReq.IsPost) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // libcurl does not copy these bytes, so they must stay alive until curl_easy_perform returns,
    // which holds because aReq outlives this function's transfer.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, aReq.Body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(aReq.Body.size()));
    headers = curl_slist_append(headers, ("Content-Type: " + aReq.ContentType).c_str());
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }
  // No "Expect: 100-continue" round trip for larger forms.
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  CURLcode rc = curl_easy_perform(c);
  // The header list is freed only after the transfer, since libcurl reads it during
  // curl_easy_perform.
  curl_slist_free_all(headers);
  if (rc != CURLE_OK) {
    aErro = TNvNet::ErrorText(aReq.Url, CurlMessage(rc, c, errBuf), ElapsedMs(start));
    return 0;
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &aStatus);
  return 1;
}

// --- httplib engine ---
struct THttplibRequest {
  std::string Url;
  bool IsPost = false;
  std::string Body;
  std::string ContentType;
  std::string Accept;
  std::string KeyFile;
  std::string CertFile;
  // When true, the client keeps httplib's own time-outs and no read time-out is known for classing
  // a read failure.
  bool DefaultTimeouts = false;
};

// Idle clients by origin, certificate and time-out kind, each keeping its connection open: the next
// request to the same service reuses it. A client is used by one request at a time.
struct THttplibPool {
  struct TIdle {
    std::unique_ptr<httplib::Client> Client;
    // When the client was handed back, for the idle limit.
    Clock::time_point Since;
  };
  std::mutex Lock;
  std::map<std::string, std::vector<TIdle>> Idle;
};

THttplibPool& HttplibPool() {
  static auto* pool = new THttplibPool;  // kept for the life of the process, like the libcurl share
  return *pool;
}

// Takes the most recently returned client for the key; stale clients popped on the way are
// destroyed, closing their connections. A client returned 3 seconds ago is dropped and the next
// tried; with none left the caller builds a new client.
std::unique_ptr<httplib::Client> TakeHttplibClient(const std::string& aKey) {
  THttplibPool& pool = HttplibPool();
  std::lock_guard<std::mutex> lock(pool.Lock);
  auto it = pool.Idle.find(aKey);
  while (it != pool.Idle.end() && !it->second.empty()) {
    THttplibPool::TIdle idle = std::move(it->second.back());
    it->second.pop_back();
    if (Clock::now() - idle.Since < std::chrono::seconds(kReuseIdleSeconds)) return std::move(idle.Client);
  }
  return nullptr;
}

void ReturnHttplibClient(const std::string& aKey, std::unique_ptr<httplib::Client> aClient) {
  THttplibPool& pool = HttplibPool();
  std::lock_guard<std::mutex> lock(pool.Lock);
  auto& list = pool.Idle[aKey];
  // At most four idle clients per key; a fifth is destroyed when this returns.
  if (list.size() < 4) list.push_back({std::move(aClient), Clock::now()});
}

// 1 = success with aBody; 0 = failure with aErro. Answers with a status of 400 or more are
// failures, with the status line as the message.
int HttplibPerform(const THttplibRequest& aReq, std::string& aBody, std::string& aErro) {
  auto start = Clock::now();
  // Stays 0 with DefaultTimeouts, so HttplibErrorMessage then never reports a read time-out.
  int readTimeout = 0;
  try {
    TUrlParts parts;
    std::string urlErr;
    if (!SplitUrl(aReq.Url, parts, urlErr)) {
      aErro = TNvNet::ErrorText(aReq.Url, urlErr, ElapsedMs(start));
      return 0;
    }
    // Clients are kept apart by origin, certificate files and time-out kind, so a pooled client
    // never carries another request's certificate.
    const std::string poolKey =
        parts.Origin + '\n' + aReq.CertFile + '\n' + aReq.KeyFile + '\n' + (aReq.DefaultTimeouts ? "d" : "o");
    std::unique_ptr<httplib::Client> cli = TakeHttplibClient(poolKey);
    if (!cli) {
      if (!aReq.CertFile.empty())
        cli = std::make_unique<httplib::Client>(parts.Origin, aReq.CertFile, aReq.KeyFile);
      else
        cli = std::make_unique<httplib::Client>(parts.Origin);
      if (!cli->is_valid()) {
        aErro = TNvNet::ErrorText(aReq.Url, "Invalid URL or client certificate", ElapsedMs(start));
        return 0;
      }
      // These settings are made only for a new client; a pooled client already has them.
      cli->set_keep_alive(true);
      // Headers and body go out as separate writes: without this a kept connection waits for the
      // peer's delayed acknowledgement (tens of milliseconds) on every request.
      cli->set_tcp_nodelay(true);
      cli->set_follow_location(true);
    }
    // Time-outs are set on every request, pooled or new, so a change in GConfig takes effect on
    // the next request.
    if (!aReq.DefaultTimeouts) {
      readTimeout = TNvNet::EffectiveReadTimeout();
      cli->set_connection_timeout(std::chrono::milliseconds(TNvNet::EffectiveConnectTimeout()));
      cli->set_read_timeout(std::chrono::milliseconds(readTimeout));
      cli->set_write_timeout(std::chrono::milliseconds(readTimeout));
    }
    httplib::Headers headers;
    if (!aReq.Accept.empty()) headers.emplace("Accept", aReq.Accept);
    httplib::Result res =
        aReq.IsPost ? cli->Post(parts.Path, headers, aReq.Body, aReq.ContentType) : cli->Get(parts.Path, headers);
    if (!res) {
      int64_t t = ElapsedMs(start);
      aErro =
          TNvNet::ErrorText(aReq.Url, TNvNet::HttplibErrorMessage(static_cast<int>(res.error()), t, readTimeout), t);
      return 0;
    }
    // Only answers below 400 return the client to the pool; on every failure the client is
    // destroyed with its connection.
    if (res->status >= 400) {
      aErro =
          TNvNet::ErrorText(aReq.Url, "HTTP/1.1 " + std::to_string(res->status) + " " + res->reason, ElapsedMs(start));
      return 0;
    }
    aBody = std::move(res->body);
    ReturnHttplibClient(poolKey, std::move(cli));
    return 1;
  } catch (const std::exception& e) {
    aErro = TNvNet::ErrorText(aReq.Url, e.what(), ElapsedMs(start));
  } catch (...) {
    aErro = TNvNet::ErrorText(aReq.Url, "Unknown error", ElapsedMs(start));
  }
  return 0;
}

// --- the synchronous wrapper ---
// Every call has its own hand-over state: a worker that outlives its wait writes into the state
// of its own call only, never into the answer of a later request.
struct TSyncCall {
  // Slot stays -1 until the worker stores its return code; Text is written under Lock before Slot
  // is set, so a waiter that sees the code finds the text.
  std::mutex Lock;
  std::condition_variable Done;
  std::atomic<int64_t> Slot{-1};
  std::string Text;
};

// Returns the worker's code when its text arrives in time, 0 when no thread could start or the
// text came back empty, and -1 when the turns run out. aRespond starts as the time-out text and is
// replaced only by a non-empty worker text; the shared_ptr keeps the call state alive for a worker
// that ends after this returns.
int RunSync(const char* aTimeoutText, std::function<int(std::string&)> aWork, std::string& aRespond) {
  aRespond = aTimeoutText;
  auto call = std::make_shared<TSyncCall>();
  try {
    std::thread([call, work = std::move(aWork)] {
      std::string text;
      int rc = 0;
      try {
        // A throwing request counts as failure code 0.
        rc = work(text);
      } catch (...) {
        rc = 0;
      }
      {
        std::lock_guard<std::mutex> lock(call->Lock);
        call->Text = std::move(text);
      }
      call->Slot.store(rc);
      call->Done.notify_all();
    }).detach();
  } catch (const std::exception&) {
    return 0;  // no worker could be started; aRespond keeps the time-out text
  }
  const int turns = TNvNet::SyncWaitTurns();
  int64_t last = -1;
  // Each turn runs the event hook, then waits up to 100 ms for the worker; the default 601 turns
  // allow about 60 seconds plus the time the hook takes.
  for (int i = 0; i < turns; ++i) {
    PumpEvents();
    last = call->Slot.load();
    if (last != -1) {
      std::lock_guard<std::mutex> lock(call->Lock);
      if (!call->Text.empty()) {
        aRespond = call->Text;
        return static_cast<int>(last);
      }
    }
    // After an empty answer the wait has no condition to end early, so each remaining turn passes
    // a full 100 ms while events keep being pumped.
    std::unique_lock<std::mutex> lock(call->Lock);
    if (last == -1)
      call->Done.wait_for(lock, std::chrono::milliseconds(100), [&] { return call->Slot.load() != -1; });
    else
      call->Done.wait_for(lock, std::chrono::milliseconds(100), [] { return false; });
  }
  // The answer came but was empty: the wait ends with the time-out text, reported as a failure
  // (it never carries a usable body).
  if (last != -1) return 0;
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

int TNvNet::EffectiveConnectTimeout() {
  // A configured 20000 stays 20000; 5000 becomes 15000.
  return std::max(GConfig.HTTPConnectTimeout, kMinConnectTimeout);
}
int TNvNet::EffectiveReadTimeout() {
  return std::max(GConfig.HTTPReadTimeout, kMinReadTimeout);
}

// With the minimum time-outs, 2 × 15000 + 30000 = 60000 ms gives 60000 / 100 + 1 = 601 turns.
int TNvNet::SyncWaitTurns() {
  int o = GWaitTurnsOverride.load();
  if (o > 0) return o;
  int64_t total = 2LL * EffectiveConnectTimeout() + EffectiveReadTimeout();
  return static_cast<int>(total / 100 + 1);
}

void TNvNet::SetSyncWaitTurnsOverride(int aTurns) {
  // Negative values are stored as 0, which restores the computed count.
  GWaitTurnsOverride.store(std::max(aTurns, 0));
}

void TNvNet::SetPumpHook(std::function<void()> aHook) {
  std::lock_guard<std::mutex> lock(GPumpLock);
  GPumpHook = std::move(aHook);
}

// Prefixes the libcurl outcome with one of the engine words so ErrorText can class it: a time-out
// after the connection was made reads "Read timed out.", one before it "Connect timed out.";
// connect, lookup, send, receive and TLS handshake failures carry the OS error number after
// "Socket Error # ".
std::string TNvNet::CurlErrorMessage(int aCurlCode, bool aConnected, long aOsErrno, const std::string& aDetail) {
  switch (static_cast<CURLcode>(aCurlCode)) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_SSL_CONNECT_ERROR:
      return std::string(kSocketError) + " # " + std::to_string(aOsErrno) + " " + aDetail;
    case CURLE_OPERATION_TIMEDOUT:
      return std::string(aConnected ? kReadTimedOut : kConnectTimedOut) + " " + aDetail;
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
      return std::string(kClosedGracefully) + " " + aDetail;
    default:
      return aDetail;
  }
}

// A read failure counts as a read time-out only when a read time-out is known and the elapsed time
// reached it: with 30000 ms, a failure after 31000 ms is a time-out and one after 500 ms is a
// closed connection.
std::string TNvNet::HttplibErrorMessage(int aError, int64_t aElapsedMs, int aReadTimeoutMs) {
  auto err = static_cast<httplib::Error>(aError);
  std::string detail = httplib::to_string(err);
  switch (err) {
    case httplib::Error::Connection:
    case httplib::Error::BindIPAddress:
    case httplib::Error::Write:
    case httplib::Error::SSLConnection:
      return std::string(kSocketError) + " " + detail;
    case httplib::Error::ConnectionTimeout:
      return std::string(kConnectTimedOut) + " " + detail;
    case httplib::Error::Read:
      if (aReadTimeoutMs > 0 && aElapsedMs >= aReadTimeoutMs) return std::string(kReadTimedOut) + " " + detail;
      return std::string(kClosedGracefully) + " " + detail;
    default:
      return detail;
  }
}

bool TNvNet::IsMainThread() {
  return std::this_thread::get_id() == GConfig.MainThreadId;
}

// Keeps letters, digits and "-_.~", writes a space as '+' and every other byte as %XX in upper
// case, byte by byte, so UTF-8 "é" becomes "%C3%A9" and "a b/" becomes "a+b%2F".
std::string TNvNet::UrlEncode(const std::string& aText) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(aText.size() * 3);
  for (unsigned char c : aText) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Turns "name=value" lines into one URL-encoded form body: "json=ab==\r\naction=x\r\nmd5=" gives
// "json=ab%3D%3D&action=x&md5=". Each line splits at its first '=', a line without '=' becomes
// "name=", and blank lines are skipped; the loop runs while pos <= size so a last line without a
// line break is read too.
std::string TNvNet::EncodeFormParams(const std::string& aParam) {
  std::string out;
  size_t pos = 0;
  while (pos <= aParam.size()) {
    size_t end = aParam.find('\n', pos);
    if (end == std::string::npos) end = aParam.size();
    std::string line = aParam.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    pos = end + 1;
    if (line.empty()) continue;
    auto eq = line.find('=');
    std::string name = eq == std::string::npos ? line : line.substr(0, eq);
    std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    if (!out.empty()) out += '&';
    out += UrlEncode(name) + "=" + UrlEncode(value);
  }
  return out;
}

// Decodes only complete %XX triples: "a%41" gives "aA", while '+' stays '+', and "%4G" or a '%'
// too close to the end is copied as it is.
std::string TNvNet::PercentDecode(const std::string& aText) {
  std::string out;
  out.reserve(aText.size());
  for (size_t i = 0; i < aText.size(); ++i) {
    if (aText[i] == '%' && i + 2 < aText.size() && IsHex(aText[i + 1]) && IsHex(aText[i + 2])) {
      out += static_cast<char>(HexVal(aText[i + 1]) * 16 + HexVal(aText[i + 2]));
      i += 2;
    } else {
      out += aText[i];
    }
  }
  // The decoded bytes are read again as UTF-8; broken sequences become U+FFFD.
  return FixUtf8(out);
}

// Picks the class from words in the message, later matches winning; any other text keeps the
// general class. With no elapsed time the result is the class followed by the message; otherwise a
// source prefix chosen by host substring of the lower-cased URL comes first and the milliseconds
// in brackets go between class and message.
std::string TNvNet::ErrorText(const std::string& aUrl, const std::string& aMessage, int64_t aElapsedMs) {
  std::string cls = "网络错误";
  if (aMessage.find("Socket Error") != std::string::npos) cls = "网络连接失败";
  if (aMessage.find("Connect time out") != std::string::npos) cls = "网络连接超时";
  if (aMessage.find("Connect timed out") != std::string::npos) cls = "网络连接超时";
  if (aMessage.find("Connection Closed Gracefully") != std::string::npos) cls = "服务器繁忙连接被中断";
  if (aElapsedMs <= 0) return cls + aMessage;
  std::string url = LowerCase(aUrl);
  std::string prefix;
  for (const char* h : kLeposHosts)
    if (url.find(h) != std::string::npos) prefix = "请求[lepos]";
  for (const char* h : kMeituanHosts)
    if (url.find(h) != std::string::npos) prefix = "请求[美团]";
  for (const char* h : kBestpayHosts)
    if (url.find(h) != std::string::npos) prefix = "请求[翼支付]";
  return prefix + cls + "[" + std::to_string(aElapsedMs) + "毫秒]" + aMessage;
}

// --- dispatch ---

int TNvNet::Get(const std::string& aUrl, std::string& aRespond, bool aSyncTag) {
  // The synchronous path needs the tag, the main thread and HTTPIsSyncRequest of 1 together;
  // otherwise the call runs on the calling thread, through libcurl when HTTPUseContrlType is 1 and
  // through httplib for any other value.
  if (aSyncTag && IsMainThread() && GConfig.HTTPIsSyncRequest == 1) return SyncGet(aUrl, aRespond);
  if (GConfig.HTTPUseContrlType == 1) return NetGet(aUrl, aRespond);
  return HTTPGet(aUrl, aRespond);
}

int TNvNet::Post(const std::string& aUrl, const std::string& aParam, bool aSyncTag, std::string& aRespond,
                 const std::string& aKeyFile, const std::string& aCertFile) {
  if (aSyncTag && IsMainThread() && GConfig.HTTPIsSyncRequest == 1)
    return SyncPost(aUrl, aParam, aRespond, aKeyFile, aCertFile);
  if (GConfig.HTTPUseContrlType == 1) return NetPost(aUrl, aParam, aRespond, aKeyFile, aCertFile);
  return HTTPPost(aUrl, aParam, "", aRespond, aKeyFile, aCertFile);
}

// Has no libcurl branch: the stream form always goes through httplib.
int TNvNet::PostStream(const std::string& aUrl, const std::string& aParam, bool aSyncTag, std::string& aRespond,
                       const std::string& aKeyFile, const std::string& aCertFile) {
  if (aSyncTag && IsMainThread() && GConfig.HTTPIsSyncRequest == 1)
    return SyncPostStream(aUrl, aParam, aRespond, aKeyFile, aCertFile);
  return HTTPPostStream(aUrl, aParam, "", aRespond, aKeyFile, aCertFile);
}

// --- engine 2 ---

int TNvNet::HTTPGet(const std::string& aUrl, std::string& aRespond) {
  THttplibRequest req;
  req.Url = aUrl;
  req.Accept = kAcceptHtml;
  std::string body, erro;
  int rc = HttplibPerform(req, body, erro);
  // aRespond gets the body on success and the error text on failure, so only the return code tells
  // them apart.
  aRespond = rc == 1 ? body : erro;
  return rc;
}

// Runs with httplib's default time-outs. An empty body counts as a missing file and the target is
// not touched; otherwise the file is truncated and written, and the stream is checked after close
// so a failed flush is reported too.
int TNvNet::HTTPGetFile(const std::string& aUrl, const std::string& aFile, std::string& aErro) {
  THttplibRequest req;
  req.Url = aUrl;
  req.Accept = kAcceptHtml;
  req.DefaultTimeouts = true;
  std::string body;
  aErro.clear();
  if (HttplibPerform(req, body, aErro) != 1) return 0;
  if (body.empty()) {
    aErro = "网络文件不存在";
    return 0;
  }
  std::ofstream f(aFile, std::ios::binary | std::ios::trunc);
  if (!f) {
    aErro = "保存文件失败：" + aFile;
    return 0;
  }
  f.write(body.data(), static_cast<std::streamsize>(body.size()));
  f.close();
  if (!f) {
    aErro = "保存文件失败：" + aFile;
    return 0;
  }
  return 1;
}

int TNvNet::HTTPPost(const std::string& aUrl, const std::string& aParam, const std::string& aContentType,
                     std::string& aRespond, const std::string& aKeyFile, const std::string& aCertFile) {
  THttplibRequest req;
  req.Url = aUrl;
  req.IsPost = true;
  req.Body = EncodeFormParams(aParam);
  req.ContentType = aContentType.empty() ? kFormContentType : aContentType;
  req.Accept = kAcceptHtml;
  req.KeyFile = aKeyFile;
  req.CertFile = aCertFile;
  std::string body, erro;
  int rc = HttplibPerform(req, body, erro);
  aRespond = rc == 1 ? body : erro;
  return rc;
}

int TNvNet::HTTPPostStream(const std::string& aUrl, const std::string& aParam, const std::string& aContentType,
                           std::string& aRespond, const std::string& aKeyFile, const std::string& aCertFile) {
  THttplibRequest req;
  req.Url = aUrl;
  req.IsPost = true;
  // The body is the parameter converted to the ANSI code page and sent without form encoding; the
  // Accept header asks for a form answer.
  req.Body = Utf8ToAnsi(aParam);
  req.ContentType = aContentType;
  req.Accept = kAcceptForm;
  req.KeyFile = aKeyFile;
  req.CertFile = aCertFile;
  std::string body, erro;
  int rc = HttplibPerform(req, body, erro);
  aRespond = rc == 1 ? body : erro;
  return rc;
}

// --- engine 1 ---

int TNvNet::NetGet(const std::string& aUrl, std::string& aRespond) {
  TCurlRequest req;
  req.Url = aUrl;
  long status = 0;
  std::string body, erro;
  if (CurlPerform(req, status, body, erro) != 1) {
    aRespond = erro;
    return 0;
  }
  aRespond = PercentDecode(body);
  return 1;
}

// Returns 1 with the raw, undecoded body for status 200, 2 with the decoded body as the error text
// for any other status, and 0 for transport failures.
int TNvNet::NetGet(const std::string& aUrl, std::string& aStreamRespond, std::string& aErro) {
  TCurlRequest req;
  req.Url = aUrl;
  long status = 0;
  std::string body;
  aErro.clear();
  if (CurlPerform(req, status, body, aErro) != 1) return 0;
  if (status == 200) {
    aStreamRespond = std::move(body);
    return 1;
  }
  aErro = PercentDecode(body);
  return 2;
}

// The body is built by EncodeFormParams, and as in NetGet any HTTP status returns 1 with the
// decoded body.
int TNvNet::NetPost(const std::string& aUrl, const std::string& aParam, std::string& aRespond,
                    const std::string& aKeyFile, const std::string& aCertFile) {
  TCurlRequest req;
  req.Url = aUrl;
  req.IsPost = true;
  req.Body = EncodeFormParams(aParam);
  req.ContentType = kFormContentType;
  req.KeyFile = aKeyFile;
  req.CertFile = aCertFile;
  long status = 0;
  std::string body, erro;
  if (CurlPerform(req, status, body, erro) != 1) {
    aRespond = erro;
    return 0;
  }
  aRespond = PercentDecode(body);
  return 1;
}

// --- synchronous wrappers ---

int TNvNet::SyncGet(const std::string& aUrl, std::string& aRespond) {
  // The lambda captures by value because the worker may still run after this call returns; the
  // engine is chosen when the worker runs, not when the call starts.
  return RunSync(
      "请求服务器超时",
      [aUrl](std::string& aOut) {
        return GConfig.HTTPUseContrlType == 1 ? TNvNet::NetGet(aUrl, aOut) : TNvNet::HTTPGet(aUrl, aOut);
      },
      aRespond);
}

int TNvNet::SyncPost(const std::string& aUrl, const std::string& aParam, std::string& aRespond,
                     const std::string& aKeyFile, const std::string& aCertFile) {
  return RunSync(
      "提交服务器超时",
      [aUrl, aParam, aKeyFile, aCertFile](std::string& aOut) {
        return GConfig.HTTPUseContrlType == 1 ? TNvNet::NetPost(aUrl, aParam, aOut, aKeyFile, aCertFile)
                                              : TNvNet::HTTPPost(aUrl, aParam, "", aOut, aKeyFile, aCertFile);
      },
      aRespond);
}

int TNvNet::SyncPostStream(const std::string& aUrl, const std::string& aParam, std::string& aRespond,
                           const std::string& aKeyFile, const std::string& aCertFile) {
  return RunSync(
      "提交服务器超时",
      [aUrl, aParam, aKeyFile, aCertFile](std::string& aOut) {
        // Like PostStream, this always uses the httplib engine.
        return TNvNet::HTTPPostStream(aUrl, aParam, "", aOut, aKeyFile, aCertFile);
      },
      aRespond);
}

}  // namespace nv
