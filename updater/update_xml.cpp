/*
 * Fetches the update manifest and its optional signature into the updater's temp folder, checks
 * the signature, converts the text to UTF-8 and fills the shared lists of TSyncObj. GetXML drives
 * it: it fixes the target folder and manifest path while holding the FileList lock, then calls
 * DownloadManifest, CheckSignature when a key file is set, and LoadManifest. Both files are
 * reached through OpenOwnPlace, below the updater's folder without following links. LoadManifest
 * refuses the whole file list when any target path leads outside the target folder, and keeps only
 * entries whose local copy is missing or older.
 */
#include "updater/update_xml.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <pugixml.hpp>
#include <stdexcept>
#include <thread>

#include "foundation/nv_lib.h"
#include "foundation/text.h"
#include "platform/atomic_file.h"
#include "updater/net_http.h"
#include "updater/update_files.h"

namespace fs = std::filesystem;

namespace nv {

namespace {

// The value of the encoding pseudo-attribute of an XML declaration at the start of the text.
std::string DeclaredEncoding(const std::string& aBytes) {
  // Without a closing "?>" only the first 200 bytes are searched for the encoding.
  if (aBytes.compare(0, 5, "<?xml") != 0) return std::string();
  const size_t end = aBytes.find("?>");
  const std::string decl = aBytes.substr(0, end == std::string::npos ? 200 : end);
  const size_t at = decl.find("encoding");
  if (at == std::string::npos) return std::string();
  const size_t q = decl.find_first_of("\"'", at);
  if (q == std::string::npos) return std::string();
  // The closing quote must match the opening one, so encoding='gbk' and encoding="gbk" both work
  // and a mixed pair yields nothing.
  const size_t q2 = decl.find(decl[q], q + 1);
  if (q2 == std::string::npos) return std::string();
  return Trim(decl.substr(q + 1, q2 - q - 1));
}

// All four names are read as GB18030, which is a superset of GB2312 and GBK.
bool IsGbkName(const std::string& aName) {
  return SameText(aName, "gbk") || SameText(aName, "gb2312") || SameText(aName, "gb18030") || SameText(aName, "cp936");
}

std::string Attr(const pugi::xml_node& aNode, const char* aName) {
  return aNode.attribute(aName).value();  // a missing attribute reads as ""
}

// The file-name part of a URL or path ("/" or "\" separated).
std::string NamePart(const std::string& aPath) {
  const size_t slash = aPath.find_last_of("/\\");
  return slash == std::string::npos ? aPath : aPath.substr(slash + 1);
}

// An empty or unreadable time gives 0, which LoadManifest treats as no time, so that file is
// always listed for update.
double ParseTime(const std::string& aText) {
  TDateTime t = 0;
  if (!TryStrToDateTime(Trim(aText), t)) return 0;
  return t;
}

std::string Base64Decode(const std::string& aText) {
  std::string clean;
  for (char c : aText)
    if (!std::isspace(static_cast<unsigned char>(c))) clean += c;
  // EVP_DecodeBlock writes three bytes per four characters and counts padding as data, so the
  // buffer has room for one extra group and the length drops by one per trailing '=': "QQ=="
  // reports 3 bytes and keeps 1.
  std::string out((clean.size() / 4 + 1) * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
  if (n < 0) return std::string();
  size_t len = static_cast<size_t>(n);
  if (!clean.empty() && clean.back() == '=') --len;
  if (clean.size() > 1 && clean[clean.size() - 2] == '=') --len;
  out.resize(len);
  return out;
}

}  // namespace

// The UTF-8 mark is just cut off; either UTF-16 mark sends the whole text, mark included, to the
// UTF-16 conversion.
bool ManifestTextToUtf8(const std::string& aBytes, std::string& aText, std::string& aErro) {
  aText.clear();
  if (aBytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    aText = aBytes.substr(3);
    return true;
  }
  if (aBytes.compare(0, 2, "\xFF\xFE") == 0 || aBytes.compare(0, 2, "\xFE\xFF") == 0) {
    if (ConvertEncoding(aBytes, "UTF-16", "UTF-8", aText)) return true;
    aErro = "升级XML不是有效的UTF-16文本";
    return false;
  }
  const std::string declared = DeclaredEncoding(aBytes);
  // A declared GBK name wins even over valid UTF-8 bytes, and undeclared bytes that are not valid
  // UTF-8 are read as GB18030. Any other declared name, such as "ISO-8859-1", leaves the bytes
  // unchanged.
  if (IsGbkName(declared) || (!IsValidUtf8(aBytes) && declared.empty())) {
    if (ConvertEncoding(aBytes, "GB18030", "UTF-8", aText)) return true;
    aErro = "升级XML不是有效的GBK文本";
    return false;
  }
  aText = aBytes;
  return true;
}

bool VerifyManifestSignature(const std::string& aData, const std::string& aSignature, const std::string& aPubKeyFile,
                             std::string& aErro) {
  // Only an Ed25519 key is accepted; Ed25519 signs the message itself, so the verify context gets
  // no digest and the one-shot EVP_DigestVerify checks the whole data.
  std::unique_ptr<FILE, decltype(&std::fclose)> f(std::fopen(aPubKeyFile.c_str(), "rb"), std::fclose);
  if (!f) {
    aErro = "读取升级签名公钥失败：" + aPubKeyFile;
    return false;
  }
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_PUBKEY(f.get(), nullptr, nullptr, nullptr),
                                                          EVP_PKEY_free);
  if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) {
    aErro = "升级签名公钥不是Ed25519公钥：" + aPubKeyFile;
    return false;
  }
  // The 64 raw bytes, maybe followed by blanks or a line end an editor or a tool added; else Base64.
  std::string sig = aSignature;
  while (sig.size() > 64 && std::isspace(static_cast<unsigned char>(sig.back()))) sig.pop_back();
  // Base64 is decoded from the untrimmed text because Base64Decode drops all whitespace itself; 88
  // Base64 characters give the 64 bytes.
  if (sig.size() != 64) sig = Base64Decode(aSignature);
  if (sig.size() != 64) {
    aErro = "升级XML签名格式错误";
    return false;
  }
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                       reinterpret_cast<const unsigned char*>(aData.data()), aData.size()) != 1) {
    aErro = "升级XML签名无效";
    return false;
  }
  return true;
}

TNVUpdateXML::TNVUpdateXML(TSyncObj& aSync) : FSync(aSync) {}

// The FileList lock is held through download, signature check and parse, so the list is filled
// only under that lock; LoadManifest relies on it.
bool TNVUpdateXML::GetXML(const std::string& aHost, std::string& aErro) {
  aErro.clear();
  FTargetDir = TargetDir.empty() ? TnvLib::GetCurrPath() : TargetDir;
  // ResolveInside needs a root ending in "/".
  if (FTargetDir.back() != '/') FTargetDir += '/';

  std::lock_guard<std::mutex> files(FSync.FileListMutex());
  FSync.FileList.clear();
  if (aHost.empty()) {
    aErro = "获取升级XML时HOST不能为空";
    return false;
  }
  FXMLUrl = aHost + (aHost.back() == '/' ? "" : "/") + "Updata.xml";
  // Not GetTempPath(): that would create the folder through a link planted in its place.
  FXMLFile = TnvLib::GetCurrPath() + "temp/Updata.xml";
  if (!DownloadManifest(aErro)) return false;
  // A failed signature check is logged and the downloaded list is not read at all.
  if (!PubKeyFile.empty() && !CheckSignature(aErro)) {
    TnvLib::Log(aErro, true);
    return false;
  }
  return LoadManifest(aErro);
}

// Removing an old copy first keeps an earlier manifest from passing as the new one when a download
// reports success without writing.
bool TNVUpdateXML::DownloadManifest(std::string& aErro) {
  TPlace local;
  std::string erro;
  if (!OpenOwnPlace(TnvLib::GetCurrPath(), FXMLFile, true, local, erro)) {
    aErro = "下载升级XML失败：" + erro;
    return false;
  }
  if (local.Exists() && !local.Remove()) {
    aErro = "下载升级XML时删除旧文件失败";
    return false;
  }
  TNetHTTP http;
  http.ConnTimeout = ReadTimeout;
  http.ReadTimeout = ReadTimeout;
  http.StallTimeout = StallTimeout;
  http.SafeRoot = TnvLib::GetCurrPath();
  // Progress goes on to OnChecking without the two name arguments, and the abort flag the handler
  // sets reaches the download.
  http.OnFileDownload = [this](void*, const std::string&, const std::string&, int64_t aStart, int64_t aEnd,
                               int64_t aLength, int64_t aRead, int64_t aTimeStart, int64_t aNow, bool& aAbort) {
    if (OnChecking) OnChecking(aStart, aEnd, aLength, aRead, aTimeStart, aNow, aAbort);
  };
  // Up to three tries: two at once, then one after 300 ms; only the first two also require the
  // file to exist afterwards.
  auto attempt = [&] { return http.DownFile(FXMLUrl, FXMLFile, aErro) && local.Exists(); };
  if (attempt() || attempt()) return true;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  if (http.DownFile(FXMLUrl, FXMLFile, aErro)) return true;
  // After the last failure no partial manifest is left for LoadManifest to read.
  local.Remove();
  return false;
}

bool TNVUpdateXML::CheckSignature(std::string& aErro) {
  // The signature is fetched before it is checked: it lands in temp/ like the manifest, never
  // through a link.
  const std::string sigFile = FXMLFile + ".sig";
  std::string erro;
  TPlace sigPlace, xmlPlace;
  if (!OpenOwnPlace(TnvLib::GetCurrPath(), sigFile, true, sigPlace, erro) ||
      !OpenOwnPlace(TnvLib::GetCurrPath(), FXMLFile, false, xmlPlace, erro)) {
    aErro = "升级XML签名验证失败：" + erro;
    return false;
  }
  // A leftover signature is removed so that an old one is not checked against a new manifest.
  sigPlace.Remove();
  TNetHTTP http;
  http.ConnTimeout = ReadTimeout;
  http.ReadTimeout = ReadTimeout;
  http.StallTimeout = StallTimeout;
  http.SafeRoot = TnvLib::GetCurrPath();
  // A signature is a few dozen bytes.
  if (!http.DownFile(FXMLUrl + ".sig", sigFile, erro, 4096) && !http.DownFile(FXMLUrl + ".sig", sigFile, erro, 4096)) {
    aErro = "升级XML签名验证失败：无法获取签名文件，" + erro;
    return false;
  }
  std::string data, sig;
  // Both files are read through the places opened above, not by path again.
  if (!ReadPlace(xmlPlace, data) || !ReadPlace(sigPlace, sig)) {
    aErro = "升级XML签名验证失败：无法读取文件";
    return false;
  }
  if (!VerifyManifestSignature(data, sig, PubKeyFile, erro)) {
    aErro = "升级XML签名验证失败：" + erro;
    return false;
  }
  TnvLib::Log("升级XML签名验证通过.");
  return true;
}

// Can run without GetXML (after SetXMLFile), so the target folder is fixed here too.
bool TNVUpdateXML::LoadManifest(std::string& aErro) {
  if (FTargetDir.empty()) FTargetDir = TargetDir.empty() ? TnvLib::GetCurrPath() : TargetDir;
  if (FTargetDir.back() != '/') FTargetDir += '/';
  std::error_code dirErr;
  // Entries under DataTransServer are skipped later when the target folder has no such subfolder.
  FIsExistsDataTransServer = fs::is_directory(FTargetDir + "DataTransServer", dirErr);
  std::string bytes, text, placeErr;
  TPlace xmlPlace;
  if (!OpenOwnPlace(TnvLib::GetCurrPath(), FXMLFile, false, xmlPlace, placeErr) || !ReadPlace(xmlPlace, bytes)) {
    aErro = "加载升级XML失败，无法读取文件" + FXMLFile;
    TnvLib::Log(aErro, true);
    return false;
  }
  pugi::xml_document doc;
  std::string convErr;
  if (!ManifestTextToUtf8(bytes, text, convErr)) {
    aErro = "加载升级XML失败，" + convErr;
    TnvLib::Log(aErro, true);
    return false;
  }
  // Whitespace between entries is not kept, so every child of a list is an entry.
  const pugi::xml_parse_result parsed =
      doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) {
    aErro = std::string("加载升级XML失败，") + parsed.description() + " (offset " + IntToStr(parsed.offset) + ")";
    TnvLib::Log(aErro, true);
    return false;
  }
  pugi::xml_node root;
  // The first top-level element named NVXML is the root; a declaration or comment before it is
  // passed over.
  for (pugi::xml_node n : doc.children())
    if (n.type() == pugi::node_element && std::string(n.name()) == "NVXML") {
      root = n;
      break;
    }
  if (!root) {
    aErro = "解析升级XML时读取NVXML失败";
    TnvLib::Log(aErro, true);
    return false;
  }
  // Returns the first direct child element of that name, or a null node that tests false.
  auto child = [&](const char* aName) {
    for (pugi::xml_node n : root.children())
      if (n.type() == pugi::node_element && std::string(n.name()) == aName) return n;
    return pugi::xml_node();
  };

  bool result = false;
  if (pugi::xml_node list = child("FileList")) {
    FSync.FileList.clear();
    try {
      for (pugi::xml_node entry : list.children()) {
        if (entry.type() != pugi::node_element) continue;
        const std::string t = Attr(entry, "TargetFile");
        if (t.empty()) continue;
        std::string p, why;
        // One unsafe path throws, which empties the list built so far and fails the whole load, so
        // no partial list is used.
        if (!ResolveInside(FTargetDir, t, p, why)) throw std::runtime_error("升级文件路径不安全，拒绝升级：" + why);
        const double s = ParseTime(Attr(entry, "LastWriteTime"));
        std::error_code ec;
        // symlink_status counts a link as existing without following it.
        const bool exists = fs::exists(fs::symlink_status(p, ec));
        const double l = exists ? ParseTime(TnvLib::GetFileTime(p, 2)) : 0;
        const int64_t msL = TnvLib::DateTimeToMilliseconds(l), msS = TnvLib::DateTimeToMilliseconds(s);
        // Up to date needs both times nonzero and the local time not older than the server's in
        // ms. The 0.000115-day margin (about 9.9 s) also passes a slightly older copy: server
        // 12:00:05 against local 12:00:00 is up to date.
        const bool upToDate =
            exists && std::fabs(s) >= 0.1 && std::fabs(l) >= 0.1 && (msL >= msS || std::fabs(s - l) <= 0.000115);
        TnvLib::Log(std::string("[升级检测]") + (upToDate ? "无需" : "需要") + "升级：" + t + " [" +
                    (exists ? "文件存在" : "文件不存在") + "] 文件最后修改时间，[本地：" +
                    FormatDateTime("yyyy-mm-dd hh:nn:ss", l) + "," + IntToStr(msL) + "]-[服务器：" +
                    FormatDateTime("yyyy-mm-dd hh:nn:ss", s) + "," + IntToStr(msS) + "]");
        if (upToDate) continue;
        // Thumbs.db entries are skipped in any letter case.
        if (("-" + LowerCase(Attr(entry, "FileName"))).find("thumbs.db") != std::string::npos) continue;
        const std::string lowT = "-" + LowerCase(t);
        if (!FIsExistsDataTransServer && (lowT.find(".\\datatransserver") != std::string::npos ||
                                          lowT.find("./datatransserver") != std::string::npos))
          continue;
        auto info = std::make_unique<TFileInfo>();
        info->FileName = Attr(entry, "FileName");
        info->SourceFile = Attr(entry, "SourceFile");
        info->TargetFile = t;
        info->MD5 = Attr(entry, "MD5");
        int64_t size = 0;
        info->FileSize = TryStrToInt64(Trim(Attr(entry, "FileSize")), size) ? size : 0;
        info->CreateDateTime = Attr(entry, "LastWriteTime");
        info->Update = Attr(entry, "LastWriteTime");
        FSync.FileList.push_back(std::move(info));
      }
      // True only when FileList was found and every path was valid; the other lists are read
      // either way, and their failures are only logged.
      result = true;
    } catch (const std::exception& e) {
      FSync.FileList.clear();
      aErro = e.what();
      TnvLib::Log(aErro, true);
      return false;
    }
  } else {
    aErro = "解析升级XML时读取FileList失败";
  }

  if (pugi::xml_node list = child("SliderImgList")) {
    try {
      std::lock_guard<std::mutex> lock(FSync.ImgListMutex());
      FSync.ImgList.clear();
      for (pugi::xml_node entry : list.children()) {
        if (entry.type() != pugi::node_element) continue;
        const std::string u = Attr(entry, "SourceFile");
        if (u.empty()) continue;
        std::string t = Trim(Attr(entry, "TargetFile"));
        if (t.empty()) t = ".\\" + NamePart(u);
        auto img = std::make_unique<TImgInfo>();
        img->SourceFile = u;
        img->TargetFile = t;
        FSync.ImgList.push_back(std::move(img));
      }
    } catch (const std::exception& e) {
      TnvLib::Log(std::string("加载展示图列表失败：") + e.what(), true);
    }
  } else {
    TnvLib::Log("解析升级XML时读取SliderImgList失败");
  }

  // Each name list is replaced under its own lock, and entries with blank names are dropped.
  auto readNames = [&](const char* aList, std::mutex& aLock, std::vector<std::string>& aOut, const char* aMissing,
                       const char* aFailed) {
    pugi::xml_node list = child(aList);
    if (!list) {
      TnvLib::Log(aMissing);
      return;
    }
    try {
      std::lock_guard<std::mutex> lock(aLock);
      aOut.clear();
      for (pugi::xml_node entry : list.children()) {
        if (entry.type() != pugi::node_element) continue;
        const std::string name = Trim(Attr(entry, "FileName"));
        if (!name.empty()) aOut.push_back(name);
      }
    } catch (const std::exception& e) {
      TnvLib::Log(std::string(aFailed) + e.what(), true);
    }
  };
  readNames("OnBeforeUpdaaClose", FSync.BeforeCloseMutex(), FSync.FBeforeCloseList,
            "解析升级XML时读取OnBeforeUpdaaClose失败", "加载[升级前]关闭列表失败：");
  readNames("OnAfterUpdataRun", FSync.AfterRunMutex(), FSync.FAfterRunList, "解析升级XML时读取OnAfterUpdataRun失败",
            "加载[升级后]启动列表失败：");
  return result;
}

}  // namespace nv
