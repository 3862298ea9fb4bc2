/*
 * Serves an update folder over HTTP for an updater under test, and lets tests publish versions
 * into it and set faults that spoil the answers. Publish writes the files and an "Updata.xml"
 * manifest, with an optional Ed25519 signature beside it, under a root that Root creates on first
 * use. Serve answers GET and HEAD under /down/, draws this answer's faults from the shared fault
 * set under FLock, then streams the file through an httplib content provider. Every answer is
 * appended to the request log that /sim/update/requests returns. Register wires the file route and
 * the admin routes to these methods.
 */
#include "sim/sim_update.h"

#include <fcntl.h>
#include <httplib.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "foundation/date_time.h"
#include "foundation/text.h"
#include "sim/sim_pages.h"

namespace fs = std::filesystem;

namespace nv::sim {

using json = nlohmann::ordered_json;

namespace {

// Served paths start with this prefix; Serve strips exactly its length from the request path, and
// Publish builds the returned "url" from it.
const char kUrlPrefix[] = "/down/";

// A relative path without "..", absolute parts or empty names; "\" counts as "/".
bool CleanRelPath(const std::string& aPath, std::string& aOut) {
  // Empty and "." parts are dropped, so "./x//y" gives "x/y". Any ".." or a part holding ':'
  // rejects the whole path, so "a\\..\\b" fails. An empty result also fails.
  aOut.clear();
  for (const std::string& part : SplitString(ReplaceAll(aPath, "\\", "/"), "/")) {
    if (part.empty() || part == ".") continue;
    if (part == ".." || part.find(':') != std::string::npos) return false;
    if (!aOut.empty()) aOut += '/';
    aOut += part;
  }
  return !aOut.empty();
}

// Returns the lowercase-free BytesToHex of the MD5, reading 1 MiB at a time so large files are not
// loaded whole. Returns an empty string when the file cannot be opened.
std::string FileMd5(const std::string& aFile) {
  std::ifstream in(aFile, std::ios::binary);
  if (!in) return std::string();
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr);
  std::vector<char> buf(1 << 20);
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    if (in.gcount() > 0) EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<size_t>(in.gcount()));
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx.get(), md, &len);
  return BytesToHex(std::string(reinterpret_cast<char*>(md), len));
}

// Whitespace is stripped first, so line-wrapped base64 is accepted. Any length not a multiple of 4
// is refused before decoding.
bool Base64Decode(const std::string& aText, std::string& aOut) {
  std::string clean;
  for (char c : aText)
    if (!std::isspace(static_cast<unsigned char>(c))) clean += c;
  if (clean.size() % 4 != 0) return false;
  aOut.assign(clean.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(aOut.data()),
                                reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
  // EVP_DecodeBlock counts padding as output bytes. Each trailing '=' therefore removes one byte:
  // four characters ending in "=" report 3 and are cut to 2, and "==" cuts them to 1.
  if (n < 0) return false;
  size_t len = static_cast<size_t>(n);
  if (!clean.empty() && clean.back() == '=') --len;
  if (clean.size() > 1 && clean[clean.size() - 2] == '=') --len;
  aOut.resize(len);
  return true;
}

// Ed25519 has no separate digest, so the null digest and the one-shot EVP_DigestSign are needed.
// The signature is 64 bytes, so the buffer is sized to that before signing.
bool SignEd25519(const std::string& aPem, const std::string& aData, std::string& aSig, std::string& aErro) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(aPem.data(), static_cast<int>(aPem.size())), BIO_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
  if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) {
    aErro = "sign_key 不是Ed25519私钥(PEM)";
    return false;
  }
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  size_t len = 64;
  aSig.assign(len, '\0');
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(aSig.data()), &len,
                     reinterpret_cast<const unsigned char*>(aData.data()), aData.size()) != 1) {
    aErro = "签名失败";
    return false;
  }
  aSig.resize(len);
  return true;
}

// Parent directories are created first and their errors are ignored. A directory that could not be
// made surfaces as a failed write, reported through good().
bool WriteFile(const std::string& aPath, const std::string& aData) {
  std::error_code ec;
  fs::create_directories(fs::path(aPath).parent_path(), ec);
  std::ofstream out(aPath, std::ios::binary | std::ios::trunc);
  out.write(aData.data(), static_cast<std::streamsize>(aData.size()));
  return out.good();
}

// Missing or null members give aDef. Non-string values give their JSON text, so a size of 1234
// yields "1234" and an object yields its dump.
std::string Str(const json& j, const char* k, const std::string& aDef = "") {
  auto it = j.find(k);
  if (it == j.end() || it->is_null()) return aDef;
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// "bytes=N-" or "bytes=N-M" (one range). False for anything else.
bool ParseRange(const std::string& aHeader, int64_t aSize, int64_t& aFirst, int64_t& aLast) {
  std::string v = Trim(aHeader);
  if (!StartsText("bytes=", v)) return false;
  v = v.substr(6);
  if (v.find(',') != std::string::npos) return false;
  const size_t dash = v.find('-');
  if (dash == std::string::npos || dash == 0) return false;
  if (!TryStrToInt64(Trim(v.substr(0, dash)), aFirst)) return false;
  const std::string last = Trim(v.substr(dash + 1));
  if (last.empty()) {
    aLast = aSize - 1;
  } else if (!TryStrToInt64(last, aLast)) {
    return false;
  }
  if (aLast >= aSize) aLast = aSize - 1;
  return aFirst >= 0 && aFirst <= aLast;
}

}  // namespace

TSimUpdateFolder::TSimUpdateFolder(std::string aRoot) : FRoot(std::move(aRoot)) {
  // Root appends file paths directly, so the trailing slash must be there.
  if (!FRoot.empty() && FRoot.back() != '/') FRoot += '/';
}

// Only a temporary root made by Root is deleted; a root the caller gave is left as it is.
TSimUpdateFolder::~TSimUpdateFolder() {
  if (FOwnRoot) {
    std::error_code ec;
    fs::remove_all(FRoot, ec);
  }
}

// The folder is created lazily under FLock. If mkdtemp fails, FRoot stays empty and the next call
// tries again; create_directories then re-creates a folder that was removed from outside.
std::string TSimUpdateFolder::Root() {
  std::lock_guard<std::mutex> lock(FLock);
  if (FRoot.empty()) {
    std::string tmpl = (fs::temp_directory_path() / "o2o-sim-update-XXXXXX").string();
    if (::mkdtemp(tmpl.data())) {
      FRoot = tmpl + "/";
      FOwnRoot = true;
    }
  }
  std::error_code ec;
  fs::create_directories(FRoot, ec);
  return FRoot;
}

bool TSimUpdateFolder::Publish(const json& aReq, json& aOut, std::string& aErro) {
  const std::string root = Root();
  std::string folder;
  // "folder" defaults to "nvwm_service" and must pass CleanRelPath, so a version cannot be written
  // outside the root.
  if (!CleanRelPath(Str(aReq, "folder", "nvwm_service"), folder)) {
    aErro = "folder 无效";
    return false;
  }
  const std::string dir = root + folder + "/";
  // Only "gbk", in any case, switches the manifest's encoding; every other value keeps UTF-8.
  const bool gbk = SameText(Str(aReq, "encoding", "utf-8"), "gbk");
  std::string list;
  json files = json::array();
  const json noFiles = json::array();
  // A missing or non-array "files" publishes a manifest with an empty file list, not an error.
  const json& entries = aReq.contains("files") && aReq["files"].is_array() ? aReq["files"] : noFiles;
  for (const json& f : entries) {
    if (!f.is_object()) {
      aErro = "files 的每一项必须是对象";
      return false;
    }
    const std::string target = Str(f, "target");
    std::string source;
    // The source defaults to the target's file name, with backslashes read as separators: target
    // "bin\\app.dll" gives source "app.dll".
    const std::string sourceText = Str(f, "source", fs::path(ReplaceAll(target, "\\", "/")).filename().string());
    if (target.empty() || !CleanRelPath(sourceText, source)) {
      aErro = "文件需要 target，source 必须是相对路径：" + target;
      return false;
    }
    const std::string dest = dir + source;
    std::error_code ec;
    fs::create_directories(fs::path(dest).parent_path(), ec);
    // "path" copies a local file. Otherwise "content" is written, and "content_base64", when
    // present, replaces it. With neither member the file is written empty.
    if (f.contains("path")) {
      fs::copy_file(Str(f, "path"), dest, fs::copy_options::overwrite_existing, ec);
      if (ec) {
        aErro = "无法复制 " + Str(f, "path") + "：" + ec.message();
        return false;
      }
    } else {
      std::string data = Str(f, "content");
      if (f.contains("content_base64") && !Base64Decode(Str(f, "content_base64"), data)) {
        aErro = "content_base64 无效";
        return false;
      }
      if (!WriteFile(dest, data)) {
        aErro = "无法写入 " + dest;
        return false;
      }
    }
    // Given md5, size, time or name go into the manifest as they stand, without checking them
    // against the written file; only missing ones are computed from it.
    const std::string md5 = Str(f, "md5", FileMd5(dest));
    const std::string size = Str(f, "size", std::to_string(fs::file_size(dest, ec)));
    const std::string time = Str(f, "time", FormatDateTime("yyyy-MM-dd HH:mm:ss", Now()));
    const std::string name = Str(f, "name", fs::path(source).filename().string());
    // The manifest uses backslashes in SourceFile, so "sub/a.dll" is written as "sub\\a.dll",
    // while the URL path keeps forward slashes.
    list += "    <File FileName=\"" + HtmlEscape(name) + "\" SourceFile=\"" +
            HtmlEscape(ReplaceAll(source, "/", "\\")) + "\" TargetFile=\"" + HtmlEscape(target) +
            "\" LastWriteTime=\"" + HtmlEscape(time) + "\" MD5=\"" + HtmlEscape(md5) + "\" FileSize=\"" +
            HtmlEscape(size) + "\"/>\n";
    files.push_back(json{{"target", target}, {"source", source}, {"md5", md5}, {"size", size}, {"time", time}});
  }
  // Builds the entries of the "close" and "run" lists; non-string items are written as their JSON
  // text.
  auto names = [&](const char* aKey) {
    std::string out;
    if (aReq.contains(aKey) && aReq[aKey].is_array())
      for (const json& n : aReq[aKey])
        out += "    <File FileName=\"" + HtmlEscape(n.is_string() ? n.get<std::string>() : n.dump()) + "\"/>\n";
    return out;
  };
  std::string slides;
  if (aReq.contains("slides") && aReq["slides"].is_array())
    for (const json& s : aReq["slides"])
      slides += "    <Img SourceFile=\"" + HtmlEscape(Str(s, "source")) + "\" TargetFile=\"" +
                HtmlEscape(Str(s, "target")) + "\"/>\n";

  std::string manifest;
  // A raw "manifest" replaces the generated text entirely, but the files above have already been
  // written.
  if (aReq.contains("manifest")) {
    manifest = Str(aReq, "manifest");
  } else {
    manifest = std::string("<?xml version=\"1.0\" encoding=\"") + (gbk ? "GBK" : "UTF-8") + "\"?>\n<NVXML>\n" +
               "  <FileList>\n" + list + "  </FileList>\n  <SliderImgList>\n" + slides +
               "  </SliderImgList>\n  <OnBeforeUpdaaClose>\n" + names("close") +
               "  </OnBeforeUpdaaClose>\n  <OnAfterUpdataRun>\n" + names("run") + "  </OnAfterUpdataRun>\n</NVXML>\n";
  }
  std::string bytes = manifest;
  // "gbk" is converted as GB18030, and the converted bytes are what gets written and signed.
  if (gbk && !ConvertEncoding(manifest, "UTF-8", "GB18030", bytes)) {
    aErro = "无法转换为GBK";
    return false;
  }
  if (!WriteFile(dir + "Updata.xml", bytes)) {
    aErro = "无法写入 Updata.xml";
    return false;
  }
  std::error_code ec;
  // The old signature is removed before anything else, so a signature from an earlier version
  // never stays beside a new manifest when no "sign_key" is given.
  fs::remove(dir + "Updata.xml.sig", ec);
  if (aReq.contains("sign_key")) {
    std::string sig;
    // The signature covers the bytes exactly as written to Updata.xml, after any encoding
    // conversion.
    if (!SignEd25519(Str(aReq, "sign_key"), bytes, sig, aErro)) return false;
    if (!WriteFile(dir + "Updata.xml.sig", sig)) {
      aErro = "无法写入 Updata.xml.sig";
      return false;
    }
  }
  aOut = json{{"url", std::string(kUrlPrefix) + folder + "/"}, {"manifest", manifest}, {"files", files}};
  return true;
}

bool TSimUpdateFolder::SetFaults(const json& aConfig, std::string& aErro) {
  if (!aConfig.is_object()) {
    aErro = "故障设置必须是JSON对象";
    return false;
  }
  TSimUpdateFaults f;
  try {
    // value() throws when a member has the wrong type, such as "drop":"x". The catch turns this
    // into an error, and FFaults is left as it was.
    f.Drop = aConfig.value("drop", 0);
    f.DropAt = aConfig.value("drop_at", 0.5);
    f.Corrupt = aConfig.value("corrupt", 0);
    f.NoRange = aConfig.value("no_range", false);
    f.IgnoreRange = aConfig.value("ignore_range", false);
    f.NoLength = aConfig.value("no_length", false);
    f.NoHead = aConfig.value("no_head", false);
    f.Chunked = aConfig.value("chunked", false);
    f.RedirectTo = aConfig.value("redirect_to", std::string());
    f.SlowBps = aConfig.value("slow_bps", static_cast<int64_t>(0));
    f.Stall = aConfig.value("stall", 0);
    f.StallMs = aConfig.value("stall_ms", 0);
    f.Only = aConfig.value("only", std::string());
  } catch (const std::exception& e) {
    aErro = std::string("故障设置无效：") + e.what();
    return false;
  }
  // The checks run before FFaults is replaced, so a refused setting changes nothing. The counts
  // given here are later counted down by Serve, one for each spoilt answer.
  if (f.DropAt < 0 || f.DropAt > 1 || f.Drop < 0 || f.Corrupt < 0 || f.SlowBps < 0 || f.Stall < 0 || f.StallMs < 0) {
    aErro = "故障设置超出范围";
    return false;
  }
  std::lock_guard<std::mutex> lock(FLock);
  FFaults = f;
  return true;
}

json TSimUpdateFolder::Faults() const {
  std::lock_guard<std::mutex> lock(FLock);
  const TSimUpdateFaults& f = FFaults;
  return json{{"drop", f.Drop},
              {"drop_at", f.DropAt},
              {"corrupt", f.Corrupt},
              {"no_range", f.NoRange},
              {"ignore_range", f.IgnoreRange},
              {"no_length", f.NoLength},
              {"no_head", f.NoHead},
              {"chunked", f.Chunked},
              {"redirect_to", f.RedirectTo},
              {"slow_bps", f.SlowBps},
              {"stall", f.Stall},
              {"stall_ms", f.StallMs},
              {"only", f.Only}};
}

void TSimUpdateFolder::ClearFaults() {
  std::lock_guard<std::mutex> lock(FLock);
  FFaults = TSimUpdateFaults();
}

json TSimUpdateFolder::Requests() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FRequests;
}

void TSimUpdateFolder::Reset() {
  // Root takes FLock itself, and std::mutex is not recursive, so it must be called before the lock
  // is taken here. Serve does the same.
  const std::string root = Root();
  std::lock_guard<std::mutex> lock(FLock);
  FFaults = TSimUpdateFaults();
  FRequests = json::array();
  std::error_code ec;
  // Only the root's contents are removed; the root itself stays, because it is served and may be
  // owned.
  for (const auto& e : fs::directory_iterator(root, ec)) fs::remove_all(e.path(), ec);
}

void TSimUpdateFolder::Record(const json& aEntry) {
  std::lock_guard<std::mutex> lock(FLock);
  // The log keeps the newest 1000 entries, dropping the oldest first.
  if (FRequests.size() >= 1000) FRequests.erase(FRequests.begin());
  FRequests.push_back(aEntry);
}

void TSimUpdateFolder::Serve(const httplib::Request& aReq, httplib::Response& aRes) {
  const std::string root = Root();
  std::string rel;
  const std::string urlPath = aReq.path.substr(std::string(kUrlPrefix).size());
  json entry{{"method", aReq.method}, {"path", "/" + urlPath}, {"range", aReq.get_header_value("Range")}};
  // The answer is ours, ranges included: httplib must not cut it again.
  const_cast<httplib::Request&>(aReq).ranges.clear();
  struct stat st {};
  // Requests whose paths fail CleanRelPath, are missing, or are not regular files all get the same
  // 404.
  if (!CleanRelPath(urlPath, rel) || ::stat((root + rel).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    aRes.status = 404;
    aRes.set_content("not found", "text/plain");
    entry["status"] = 404;
    Record(entry);
    return;
  }
  const std::string path = root + rel;
  const int64_t size = static_cast<int64_t>(st.st_size);
  const bool head = aReq.method == "HEAD";

  // The faults of this answer, drawn under the lock.
  TSimUpdateFaults f;
  bool drop = false, corrupt = false, stall = false;
  int64_t first = 0, last = size - 1;
  bool ranged = false;
  {
    std::lock_guard<std::mutex> lock(FLock);
    // A leading "/" is added so that "Updata.xml" at the root also matches, while a name such as
    // "xUpdata.xml" does not.
    const bool manifest = EndsText("/Updata.xml", "/" + rel) || EndsText("/Updata.xml.sig", "/" + rel);
    // With no "only", every file except the manifest and its signature is affected. f keeps the
    // defaults for a file that is not affected, so settings like no_range or slow_bps do not touch
    // it.
    const bool applies = FFaults.Only.empty() ? !manifest : EndsText(FFaults.Only, rel);
    if (applies) f = FFaults;
    if (!f.NoRange && !f.IgnoreRange && aReq.has_header("Range")) {
      if (!ParseRange(aReq.get_header_value("Range"), size, first, last)) {
        aRes.status = 416;
        aRes.set_header("Content-Range", "bytes */" + std::to_string(size));
        entry["status"] = 416;
        FRequests.push_back(entry);
        return;
      }
      ranged = true;
    }
    // For example, size 1000 and drop_at 0.5 give a cut at byte 500. A range of 600-999 does not
    // contain it, so that answer neither drops nor stalls, and no count is spent.
    const int64_t cut = static_cast<int64_t>(f.DropAt * static_cast<double>(size));
    const bool passesCut = !head && first <= cut && cut < last + 1;
    if (applies && passesCut && FFaults.Drop > 0) {
      drop = true;
      --FFaults.Drop;
    }
    if (applies && passesCut && FFaults.Stall > 0) {
      stall = true;
      --FFaults.Stall;
    }
    // Corruption needs no cut: any affected GET of a non-empty file spends one count.
    if (applies && !head && FFaults.Corrupt > 0 && size > 0) {
      corrupt = true;
      --FFaults.Corrupt;
    }
  }
  // A redirect wins over every other fault, and a range already parsed is ignored.
  if (!f.RedirectTo.empty()) {
    aRes.status = 302;
    aRes.set_header("Location", f.RedirectTo);
    entry["status"] = 302;
    Record(entry);
    return;
  }
  if (head && f.NoHead) {
    aRes.status = 405;
    entry["status"] = 405;
    Record(entry);
    return;
  }
  // An empty file has last = -1, so it is given length 0 here.
  const int64_t length = size == 0 ? 0 : last - first + 1;
  aRes.status = ranged ? 206 : 200;
  // httplib would announce ranges on a HEAD answer by itself.
  aRes.set_header("Accept-Ranges", f.NoRange ? "none" : "bytes");
  if (ranged)
    aRes.set_header("Content-Range",
                    "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size));
  entry["status"] = aRes.status;
  entry["length"] = length;
  entry["fault"] = drop ? "drop" : corrupt ? "corrupt" : stall ? "stall" : "";
  Record(entry);

  // A provider that finishes at once makes httplib answer with no Content-Length.
  if (head && f.NoLength) {
    aRes.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& aSink) {
      aSink.done();
      return true;
    });
    return;
  }
  if (length == 0) {
    aRes.set_content("", "application/octet-stream");  // a provider of no bytes would send no length
    return;
  }
  const int64_t cut = static_cast<int64_t>(f.DropAt * static_cast<double>(size));
  // The descriptor is shared by every copy of the provider and closed once by release. A failed
  // open leaves -1, and the provider then aborts the answer.
  auto fd = std::make_shared<int>(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  const auto started = std::chrono::steady_clock::now();
  const int64_t bps = f.SlowBps;
  const int stallMs = f.StallMs;
  auto stalled = std::make_shared<bool>(false);
  const bool chunked = f.Chunked;
  auto provider = [fd, first, last, cut, drop, corrupt, stall, stalled, stallMs, bps, started, chunked](
                      size_t aOffset, size_t aLength, httplib::DataSink& aSink) {
    if (*fd < 0) return false;
    // aOffset counts from the start of the answer, so a range answer maps it onto the file by
    // adding first.
    int64_t pos = first + static_cast<int64_t>(aOffset);
    int64_t want = std::min<int64_t>(static_cast<int64_t>(aLength), 256 * 1024);
    // With slow_bps, each call sends at most a tenth of the rate, at least 1 byte, so pacing
    // happens in small steps.
    if (bps > 0) want = std::min<int64_t>(want, std::max<int64_t>(1, bps / 10));
    bool cutHere = false;
    // A stall happens once per answer. A read that would pass the cut is shortened to end there,
    // and the following call starts at the cut and sleeps.
    if (stall && !*stalled) {
      if (pos == cut) {
        *stalled = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(stallMs));
      } else if (pos < cut && cut < pos + want) {
        want = cut - pos;  // up to the stall point; the next call waits there
      }
    }
    // When pos equals cut, want becomes 0, nothing is written and the call fails; the client then
    // sees the bytes up to the cut and a closed connection.
    if (drop && pos <= cut && cut < pos + want) {
      want = cut - pos;
      cutHere = true;
    }
    std::vector<char> buf(static_cast<size_t>(std::max<int64_t>(want, 0)));
    ssize_t n = want > 0 ? ::pread(*fd, buf.data(), buf.size(), static_cast<off_t>(pos)) : 0;
    if (n < 0) return false;
    // Only the first byte of the answer is changed, which is the range's first byte for a 206
    // answer.
    if (corrupt && aOffset == 0 && n > 0) buf[0] = static_cast<char>(buf[0] ^ 0x5A);
    if (n > 0 && !aSink.write(buf.data(), static_cast<size_t>(n))) return false;
    if (cutHere) return false;  // the connection is closed mid-file
    if (bps > 0) {
      const int64_t sent = static_cast<int64_t>(aOffset) + n;
      // The answer is paced from its start: at 1000 bytes a second, 300 bytes sent are due 300 ms
      // after started.
      const auto due = started + std::chrono::milliseconds(sent * 1000 / bps);
      std::this_thread::sleep_until(due);
    }
    // In chunked mode httplib has no length, so the provider ends the stream itself once the last
    // byte of the range is out.
    if (chunked && pos + n > last) aSink.done();  // the end of a chunked answer
    return true;
  };
  auto release = [fd](bool) {
    if (*fd >= 0) ::close(*fd);
  };
  if (f.Chunked) {
    // No length: the provider is asked for more until the file's last byte went out.
    auto offset = std::make_shared<size_t>(0);
    aRes.set_chunked_content_provider(
        "application/octet-stream",
        [provider, offset, length](size_t, httplib::DataSink& aSink) {
          const size_t before = *offset;
          httplib::DataSink counting;
          // The wrapper sink adds up what is written so the next call knows where to continue;
          // done and is_writable pass straight through.
          counting.write = [&](const char* aData, size_t aSize) {
            *offset += aSize;
            return aSink.write(aData, aSize);
          };
          counting.done = [&] { aSink.done(); };
          counting.is_writable = [&] { return aSink.is_writable(); };
          return provider(before, static_cast<size_t>(length) - before, counting);
        },
        release);
    return;
  }
  aRes.set_content_provider(static_cast<size_t>(length), "application/octet-stream", provider, release);
}

void TSimUpdateFolder::Register(httplib::Server& aServer) {
  aServer.Get(R"(/down/.*)", [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); });
  // Body members are copied after "ok", so the answer starts with "ok": true for statuses below
  // 400. The replace handler keeps invalid UTF-8 from throwing while the answer is written.
  auto reply = [](httplib::Response& res, json aBody, int aStatus = 200) {
    json body{{"ok", aStatus < 400}};
    for (auto it = aBody.begin(); it != aBody.end(); ++it) body[it.key()] = it.value();
    res.status = aStatus;
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json; charset=utf-8");
  };
  auto parse = [](const httplib::Request& req, json& aOut) {
    // An empty body counts as an empty object. Text that is not JSON, or JSON that is not an
    // object, gets a 400.
    aOut = req.body.empty() ? json::object() : json::parse(req.body, nullptr, false);
    return !aOut.is_discarded() && aOut.is_object();
  };
  aServer.Post("/sim/update/publish", [this, reply, parse](const httplib::Request& req, httplib::Response& res) {
    json body, out;
    std::string erro;
    if (!parse(req, body)) return reply(res, json{{"error", "请求内容必须是JSON对象"}}, 400);
    if (!Publish(body, out, erro)) return reply(res, json{{"error", erro}}, 400);
    reply(res, out);
  });
  aServer.Get("/sim/update/faults",
              [this, reply](const httplib::Request&, httplib::Response& res) { reply(res, Faults()); });
  aServer.Post("/sim/update/faults", [this, reply, parse](const httplib::Request& req, httplib::Response& res) {
    json body;
    std::string erro;
    if (!parse(req, body)) return reply(res, json{{"error", "请求内容必须是JSON对象"}}, 400);
    if (!SetFaults(body, erro)) return reply(res, json{{"error", erro}}, 400);
    reply(res, Faults());
  });
  aServer.Get("/sim/update/requests", [this, reply](const httplib::Request&, httplib::Response& res) {
    reply(res, json{{"requests", Requests()}});
  });
  aServer.Post("/sim/update/reset", [this, reply](const httplib::Request&, httplib::Response& res) {
    Reset();
    reply(res, json::object());
  });
}

// Text of the update folder's routes for the help output; it does not show the "manifest",
// "no_head", "chunked" and "redirect_to" members.
std::string UpdateApiHelp() {
  return R"(Update folder (files of --update-dir under /down/, GET and HEAD with byte ranges):
  POST /sim/update/publish               {"folder":"nvwm_service","encoding":"utf-8|gbk","files":[{"path"|
                                          "content"|"content_base64","target",".\\NVWMClient","source",
                                          "name","time","md5","size"}],"close":[...],"run":[...],
                                          "slides":[{"source","target"}],"sign_key":"<PEM>"}
  GET|POST /sim/update/faults            {"drop","drop_at","corrupt","no_range","no_length","slow_bps",
                                          "stall","stall_ms","only","ignore_range"}
  GET  /sim/update/requests              what the update folder was asked for
  POST /sim/update/reset                 clear faults and requests, remove what was published
)";
}

}  // namespace nv::sim
