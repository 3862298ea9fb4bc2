// TNvNet: the client's only HTTP transport. Two interchangeable engines: libcurl behind the
// NetGet/NetPost family and cpp-httplib's client behind the HTTPGet/HTTPPost family; both write
// form bodies the same way. A synchronous wrapper runs a request on a one-shot worker while the
// calling UI thread keeps pumping its events.
//
// Result codes: 1 = success (aRespond holds the body), 0 = failure (aRespond holds a ready-to-show
// Chinese error text), -1 = the synchronous wait ended without an answer. Nothing raises.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace nv {

class TNvNet {
 public:
  // --- Dispatch on GConfig ---
  static int Get(const std::string& aUrl, std::string& aRespond, bool aSyncTag);
  // aParam: form fields one per line "name=value", lines separated by "\r\n".
  static int Post(const std::string& aUrl, const std::string& aParam, bool aSyncTag, std::string& aRespond,
                  const std::string& aKeyFile = "", const std::string& aCertFile = "");
  // aParam is the raw request body; always the httplib engine (or its synchronous wrapper).
  static int PostStream(const std::string& aUrl, const std::string& aParam, bool aSyncTag, std::string& aRespond,
                        const std::string& aKeyFile = "", const std::string& aCertFile = "");

  // --- Engine 2 (cpp-httplib) ---
  static int HTTPGet(const std::string& aUrl, std::string& aRespond);
  // GET with the library's own default time-outs; a non-empty body is saved to aFile (1), an empty
  // one gives 0 with "网络文件不存在" and no file.
  static int HTTPGetFile(const std::string& aUrl, const std::string& aFile, std::string& aErro);
  // Form POST; a non-empty aContentType replaces application/x-www-form-urlencoded.
  static int HTTPPost(const std::string& aUrl, const std::string& aParam, const std::string& aContentType,
                      std::string& aRespond, const std::string& aKeyFile = "", const std::string& aCertFile = "");
  // POST of aParam as the body in the ANSI code page (GBK); a content type only when given.
  static int HTTPPostStream(const std::string& aUrl, const std::string& aParam, const std::string& aContentType,
                            std::string& aRespond, const std::string& aKeyFile = "", const std::string& aCertFile = "");

  // --- Engine 1 (libcurl) --- answers are percent-decoded (PercentDecode).
  static int NetGet(const std::string& aUrl, std::string& aRespond);
  // Stream form: 1 on HTTP 200 with the raw body in aStreamRespond; 2 for another status with the
  // decoded body in aErro; 0 on a transport error with the error text in aErro.
  static int NetGet(const std::string& aUrl, std::string& aStreamRespond, std::string& aErro);
  static int NetPost(const std::string& aUrl, const std::string& aParam, std::string& aRespond,
                     const std::string& aKeyFile = "", const std::string& aCertFile = "");

  // --- Synchronous wrappers (meant for the UI thread) ---
  static int SyncGet(const std::string& aUrl, std::string& aRespond);
  static int SyncPost(const std::string& aUrl, const std::string& aParam, std::string& aRespond,
                      const std::string& aKeyFile = "", const std::string& aCertFile = "");
  static int SyncPostStream(const std::string& aUrl, const std::string& aParam, std::string& aRespond,
                            const std::string& aKeyFile = "", const std::string& aCertFile = "");

  // Called on every turn of a synchronous wait so the UI keeps processing its events. No-op by
  // default (headless). An empty function restores the default.
  static void SetPumpHook(std::function<void()> aHook);

  // --- Pure parts, public for the callers that share them and for tests ---
  static int EffectiveConnectTimeout();  // GConfig.HTTPConnectTimeout, at least 15000 ms
  static int EffectiveReadTimeout();     // GConfig.HTTPReadTimeout, at least 30000 ms
  // Turns of the synchronous wait: (2 x connect + read) / 100 + 1, one turn per 100 ms.
  static int SyncWaitTurns();
  // Replaces the computed number of turns (0 = computed); lets tests run a whole wait quickly.
  static void SetSyncWaitTurnsOverride(int aTurns);
  // "name=value" lines -> urlencoded fields joined by "&" in line order.
  static std::string EncodeFormParams(const std::string& aParam);
  // Form encoding of one text: unreserved characters kept, blank as "+", the rest as %XX.
  static std::string UrlEncode(const std::string& aText);
  // "%" + two hexadecimal digits becomes that byte; everything else, "+" included, is kept.
  static std::string PercentDecode(const std::string& aText);
  // The readable error text from the URL, the engine's message and the elapsed milliseconds.
  static std::string ErrorText(const std::string& aUrl, const std::string& aMessage, int64_t aElapsedMs);
  // The engine outcomes translated into the messages the error classes are read from:
  //   libcurl: could not connect/resolve, send or receive failure, TLS handshake -> "Socket Error # n ...";
  //            time-out before the connection stood -> "Connect timed out."; after it -> "Read timed out.";
  //            answer cut short or no answer at all -> "Connection Closed Gracefully."
  //   httplib: Connection, BindIPAddress, Write, SSLConnection -> "Socket Error"; ConnectionTimeout ->
  //            "Connect timed out."; Read after the read time-out -> "Read timed out.", earlier (the peer
  //            closed the connection) -> "Connection Closed Gracefully."
  // aCurlCode is a CURLcode, aError an httplib::Error.
  static std::string CurlErrorMessage(int aCurlCode, bool aConnected, long aOsErrno, const std::string& aDetail);
  static std::string HttplibErrorMessage(int aError, int64_t aElapsedMs, int aReadTimeoutMs);
  // Whether the calling thread is the UI thread (GConfig.MainThreadId).
  static bool IsMainThread();
};

}  // namespace nv
