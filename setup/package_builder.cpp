/*
 * Builds an installer from a package configuration. The config is loaded as GBK when its bytes are
 * not valid UTF-8, and scan groups are expanded into file entries. Each file entry then gets its
 * size, MD5 and time written into its record and is packed into a scratch inst.zip. Next the
 * uninstaller is built: the program with a payload whose config says "uninstall", an empty pack
 * and the uninstall app files. That uninstaller goes into the pack, and the final payload (config,
 * pack, pack index, install app files, resources) is appended to the program at aOptions.Out.
 * Everything in the scratch folder is removed on every return.
 */
#include "setup/package_builder.h"

#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>

#include "foundation/date_time.h"
#include "foundation/text.h"
#include "platform/atomic_file.h"
#include "setup/package_config.h"
#include "setup/payload.h"
#include "setup/setup_archive.h"

namespace fs = std::filesystem;

namespace nv::setup {

namespace {

// md is sized for any digest, and len tells how many of its bytes MD5 filled (16).
std::string Md5Hex(const std::string& aData) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(aData.data(), aData.size(), md, &len, EVP_md5(), nullptr);
  return BytesToHex(std::string(reinterpret_cast<char*>(md), len), false);
}

// Records and index lines both use this format, so their lastwritetime values agree for one file.
std::string FileTimeText(int64_t aTime) {
  return FormatDateTime("yyyy-MM-dd hh:nn:ss", FromTimeT(aTime));
}

// Mode 0644 holds unless ReadSource or the caller sets it; the uninstaller is given 0755.
struct TSourceInfo {
  std::string Data;
  uint32_t Mode = 0644;
  int64_t MTime = 0;
};

bool ReadSource(const std::string& aFile, TSourceInfo& aInfo, std::string& aErro) {
  struct stat st {};
  // Folders and other non-regular paths are refused just like missing files.
  if (::stat(aFile.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    aErro = "no such file: " + aFile;
    return false;
  }
  if (!platform::ReadWholeFile(aFile, aInfo.Data)) {
    aErro = "cannot read " + aFile;
    return false;
  }
  // Only the permission bits are kept; for example, st_mode 0100755 becomes 0755.
  aInfo.Mode = st.st_mode & 0777;
  aInfo.MTime = static_cast<int64_t>(st.st_mtime);
  return true;
}

// One archive with its index lines, built in a scratch folder.
class TArchiveOut {
 public:
  // Call Begin, then Add for each file, then Finish; Index is valid at any point and lists what
  // has been added so far.
  TArchiveOut(std::string aFile, std::string aFolder) : FFile(std::move(aFile)), FFolder(std::move(aFolder)) {}
  bool Begin(std::string& aErro) { return FZip.Create(FFile, aErro); }
  bool Add(const std::string& aSource, const TSourceInfo& aInfo, std::string& aErro) {
    // A source already added, compared without regard to case, is skipped and reports success. So
    // "Bin\a.dll" and "bin\A.DLL" are packed and indexed once.
    if (!FDone.insert(LowerCase(aSource)).second) return true;
    const std::string flat = FlattenSourcePath(aSource);
    // Two sources of one archive name would install one file's content under the other's name.
    auto [it, fresh] = FFlat.emplace(LowerCase(flat), aSource);
    if (!fresh) {
      aErro = "two sources have the same archive name " + flat + ": " + it->second + " and " + aSource +
              " (rename one of them)";
      return false;
    }
    if (!FZip.Add(FFolder + "/" + flat, aInfo.Data, aInfo.Mode, aInfo.MTime, aErro)) return false;
    // One index line per file: the source, then its place as zipfile:nvpack\<folder>\<archive
    // name>, its MD5 and its time, ending in CRLF.
    FIndex += aSource + "=zipfile:nvpack\\" + FFolder + "\\" + flat + ";filemd5:" + Md5Hex(aInfo.Data) +
              ";lastwritetime:" + FileTimeText(aInfo.MTime) + ";\r\n";
    return true;
  }
  bool Finish(std::string& aZip, std::string& aErro) {
    if (!FZip.Finish(aErro)) return false;
    // The finished archive is read back from disk, so the caller gets its bytes.
    return platform::ReadWholeFile(FFile, aZip);
  }
  // The index is built in UTF-8 and converted only when it is read out.
  std::string Index() const { return Utf8ToAnsi(FIndex); }

 private:
  std::string FFile;
  std::string FFolder;
  TZipBuilder FZip;
  std::string FIndex;
  std::set<std::string> FDone;
  std::map<std::string, std::string> FFlat;  // archive name (lower case) -> its source
};

std::vector<std::string> AppFileSources(const TSetupConfig& aConfig) {
  std::vector<std::string> list;
  // Blank entries are skipped and values are trimmed. The .NET setup file is packed only when the
  // setup style is not "down" (compared without regard to case).
  for (const char* key : {"AppAgreementFile", "AppMsyhfontFile", "AppMsyhfontBdFile"}) {
    std::string v = Trim(aConfig.Read("Main", key));
    if (!v.empty()) list.push_back(v);
  }
  if (!SameText(aConfig.Read("Main", "AppDotNetSetupStyle"), "down")) {
    std::string v = Trim(aConfig.Read("Main", "AppDotNetSetupFile"));
    if (!v.empty()) list.push_back(v);
  }
  for (const char* section : {"slider_imgs", "uninst_slider_imgs"}) {
    for (const auto& [k, v] : aConfig.Section(section)) {
      if (!Trim(v).empty()) list.push_back(Trim(v));
    }
  }
  return list;
}

// A group with "is_scan_dir:1" and "scan_dir:" gets one file entry per file below that folder.
bool ExpandScanGroups(TSetupConfig& aConfig, const std::string& aRoot, std::string& aErro) {
  // TLines(...) copies the section. Writes below can add sections and move the vector that holds
  // them, which would leave a reference into it dangling.
  for (const auto& [group, rec] : TSetupConfig::TLines(aConfig.Section("file_group"))) {
    if (RecFieldAtStart(rec, "is_scan_dir") != "1") continue;
    const std::string scan = Trim(RecFieldAtStart(rec, "scan_dir"));
    std::string dir;
    // The scan folder goes through SourceFile too, so ".." or a link out of the root stops the
    // build.
    if (!SourceFile(aRoot, scan, dir, aErro)) return false;
    if (!fs::is_directory(dir)) {
      aErro = "scan_dir is not a folder: " + dir;
      return false;
    }
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
      if (e.is_regular_file()) files.push_back(fs::relative(e.path(), dir).string());
    }
    // Sorting keeps the order of the generated entries the same from run to run.
    std::sort(files.begin(), files.end());
    std::string base = RecField(rec, "group_path");
    // For example, group_path "app" becomes "app\", and "" becomes "\".
    if (base.empty() || (base.back() != '\\' && base.back() != '/')) base += "\\";
    // RecField returns the first field when a tag is missing, so presence is tested first and "1"
    // is used for an absent tag.
    const std::string replace = RecHasField(rec, "tag_replace") ? RecField(rec, "tag_replace") : "1";
    const std::string uninstall = RecHasField(rec, "tag_uninstall") ? RecField(rec, "tag_uninstall") : "1";
    for (const std::string& rel : files) {
      const fs::path p(rel);
      std::string sub = ReplaceAll(p.parent_path().string(), "/", "\\");
      const std::string src = ReplaceAll(scan, "/", "\\") + "\\" + ReplaceAll(rel, "/", "\\");
      // For example, scan "res" and file "img/a.png" give sub "img", src "res\img\a.png", key
      // "res\img\a.png;subfolder_id:img;" and dst_path <base>img\.
      const std::string key = src + ";subfolder_id:" + sub + ";";
      std::string value = "app_id:" + RecField(rec, "app_id") + ";group_id:" + group + ";subfolder_id:" + sub +
                          ";src_file:" + src + ";dst_filename:" + p.filename().string() + ";dst_path:" + base +
                          (sub.empty() ? "" : sub + "\\") +
                          ";updata_path:;tag_updata:" + RecField(rec, "group_updata") + ";tag_replace:" + replace +
                          ";tag_register:;tag_service:;tag_uninstall:" + uninstall +
                          ";src_file_size:;src_file_modfiy:;add_date:;filesize:;filemd5:;lastwritetime:;";
      // An entry already in the section under this key is kept as written.
      if (!aConfig.HasKey(group + "_files", key)) aConfig.Write(group + "_files", key, value);
    }
  }
  return true;
}

}  // namespace

bool SourceFile(const std::string& aRoot, const std::string& aSource, std::string& aFile, std::string& aErro) {
  std::string s = Trim(aSource);
  // Only the second character is checked: "C:\x" loses "C:" and then its leading slash, leaving
  // "x".
  if (s.size() >= 2 && s[1] == ':') s.erase(0, 2);
  s = ReplaceAll(s, "\\", "/");
  while (!s.empty() && s[0] == '/') s.erase(0, 1);
  // Any ".." segment is refused before the path is joined, even one that would land back inside
  // the root.
  for (const std::string& part : SplitString(s, "/")) {
    if (part == "..") {
      aErro = "source path leaves the root: " + aSource;
      return false;
    }
  }
  aFile = (fs::path(aRoot) / s).string();
  // A link that leads out of the root is refused like "..": it would pack a file from anywhere
  // (a private key) into the installer.
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(aRoot, ec);
  const fs::path real = fs::weakly_canonical(aFile, ec);
  const fs::path rel = real.lexically_relative(root);
  // weakly_canonical resolves the links of the part that exists. A relative path that is empty
  // (nothing in common) or that starts with ".." lies outside the root; the root itself gives ".",
  // which is allowed.
  if (ec || rel.empty() || *rel.begin() == "..") {
    aErro = "source path leaves the root through a link: " + aSource;
    return false;
  }
  return true;
}

bool BuildPackage(const TPackageOptions& aOptions, TPackageStats& aStats, std::string& aErro) {
  std::string raw;
  if (!platform::ReadWholeFile(aOptions.ConfigFile, raw)) {
    aErro = "cannot read " + aOptions.ConfigFile;
    return false;
  }
  TSetupConfig config;
  // Text that is not valid UTF-8 is loaded as GBK.
  if (!config.LoadFile(aOptions.ConfigFile, !IsValidUtf8(raw), aErro)) return false;
  if (!ExpandScanGroups(config, aOptions.Root, aErro)) return false;
  if (Trim(config.Read("Main", "AppUninstExeFile")).empty())
    config.Write("Main", "AppUninstExeFile", "setup\\Uninstall");
  config.Write("Main", "ComplerDate", FormatDateTime("yyyy-MM-dd hh:nn:ss", Now()));
  // Cleared so the installer's own config is never marked as an uninstaller, whatever the source
  // file says.
  config.Write("Main", "AppInstallType", "");

  // mkdtemp replaces the X's in place, so the array then holds the created folder's name.
  char scratchTemplate[] = "/tmp/nvpack.XXXXXX";
  if (!::mkdtemp(scratchTemplate)) {
    aErro = "cannot make a scratch folder";
    return false;
  }
  const std::string scratch = std::string(scratchTemplate) + "/";
  // Its destructor runs on every return below, success or failure, and removes the scratch folder
  // with everything in it.
  struct TCleanup {
    std::string Dir;
    ~TCleanup() {
      std::error_code ec;
      fs::remove_all(Dir, ec);
    }
  } cleanup{scratch};

  // File entries: complete their records and pack them.
  TArchiveOut pack(scratch + "inst.zip", "inst_files");
  if (!pack.Begin(aErro)) return false;
  // Both sections are copied into TLines, so config.Write inside the loop does not disturb the
  // iteration.
  for (const auto& [group, grec] : TSetupConfig::TLines(config.Section("file_group"))) {
    for (const auto& [key, rec] : TSetupConfig::TLines(config.Section(group + "_files"))) {
      // The key's first field is the source path; for generated keys that is src, as written by
      // ExpandScanGroups.
      const std::string src = RecFirstField(key);
      std::string file;
      TSourceInfo info;
      if (!SourceFile(aOptions.Root, src, file, aErro) || !ReadSource(file, info, aErro)) return false;
      std::string r = rec;
      // src_file is filled in only when it is missing or blank; a value already set stays.
      if (Trim(RecField(r, "src_file")).empty() || !RecHasField(r, "src_file")) r = RecSetField(r, "src_file", src);
      r = RecSetField(r, "filesize", std::to_string(info.Data.size()));
      r = RecSetField(r, "filemd5", Md5Hex(info.Data));
      r = RecSetField(r, "lastwritetime", FileTimeText(info.MTime));
      // Written back before either payload is built, so both configs carry the new size, MD5 and
      // time. Files and Bytes are added to whatever the caller passed in.
      config.Write(group + "_files", key, r);
      if (!pack.Add(src, info, aErro)) return false;
      ++aStats.Files;
      aStats.Bytes += info.Data.size();
    }
  }

  // Used twice: once for the uninstaller (app_uninst_files) and once for the installer
  // (app_inst_files); each builds its own zip in the scratch folder.
  auto appArchive = [&](const std::string& aFolder, std::string& aZip, std::string& aIndex) {
    TArchiveOut app(scratch + aFolder + ".zip", aFolder);
    if (!app.Begin(aErro)) return false;
    for (const std::string& src : AppFileSources(config)) {
      std::string file;
      TSourceInfo info;
      if (!SourceFile(aOptions.Root, src, file, aErro) || !ReadSource(file, info, aErro)) return false;
      if (!app.Add(src, info, aErro)) return false;
    }
    if (!app.Finish(aZip, aErro)) return false;
    aIndex = app.Index();
    return true;
  };
  auto commonResources = [&](TPayloadWriter& aWriter) {
    // Sources in app_res go through the root check, while aOptions.Resources are read from their
    // given paths as they are.
    for (const auto& [name, src] : config.Section("app_res")) {
      std::string file;
      TSourceInfo info;
      if (!SourceFile(aOptions.Root, src, file, aErro) || !ReadSource(file, info, aErro)) return false;
      aWriter.Add(name, info.Data);
    }
    for (const auto& [name, file] : aOptions.Resources) {
      std::string data;
      if (!platform::ReadWholeFile(file, data)) {
        aErro = "cannot read " + file;
        return false;
      }
      aWriter.Add(name, data);
    }
    return true;
  };

  // The uninstaller: the same program, the same configuration marked "uninstall", no files to pack.
  std::string uninstaller;
  {
    // The copy is taken after the records were completed, so the uninstaller's config lists the
    // same sizes and MD5s.
    TSetupConfig un = config;
    un.Write("Main", "AppInstallType", "uninstall");
    TPayloadWriter w;
    w.Add("SOFT_CONFIG", Utf8ToAnsi(un.ToText()));
    // The uninstaller carries an empty pack archive, so it has no files to install.
    TZipBuilder empty;
    std::string emptyZip;
    if (!empty.Create(scratch + "empty.zip", aErro) || !empty.Finish(aErro) ||
        !platform::ReadWholeFile(scratch + "empty.zip", emptyZip))
      return false;
    w.Add("SOFT_PACK_FILES", emptyZip);
    std::string appZip;
    std::string appIndex;
    if (!appArchive("app_uninst_files", appZip, appIndex)) return false;
    w.Add("SOFT_APP_FILES", appZip);
    w.Add("SOFT_APP_FILES_CFG", appIndex);
    if (!commonResources(w)) return false;
    if (!w.Write(aOptions.Program, scratch + "Uninstall", aErro)) return false;
    if (!platform::ReadWholeFile(scratch + "Uninstall", uninstaller)) {
      aErro = "cannot read the uninstaller";
      return false;
    }
  }
  TSourceInfo unInfo;
  unInfo.Data = uninstaller;
  unInfo.Mode = 0755;
  unInfo.MTime = static_cast<int64_t>(std::time(nullptr));
  // Added before pack.Finish, so the pack and its index both include the uninstaller at
  // AppUninstExeFile. It is not counted in aStats.
  if (!pack.Add(Trim(config.Read("Main", "AppUninstExeFile")), unInfo, aErro)) return false;
  std::string packZip;
  if (!pack.Finish(packZip, aErro)) return false;

  TPayloadWriter w;
  w.Add("SOFT_CONFIG", Utf8ToAnsi(config.ToText()));
  w.Add("SOFT_PACK_FILES", packZip);
  w.Add("SOFT_PACK_FILES_CFG", pack.Index());
  std::string appZip;
  std::string appIndex;
  if (!appArchive("app_inst_files", appZip, appIndex)) return false;
  w.Add("SOFT_APP_FILES", appZip);
  w.Add("SOFT_APP_FILES_CFG", appIndex);
  if (!commonResources(w)) return false;
  if (!w.Write(aOptions.Program, aOptions.Out, aErro)) return false;
  struct stat st {};
  // If stat fails, InstallerSize keeps the caller's value, yet the build still reports success.
  if (::stat(aOptions.Out.c_str(), &st) == 0) aStats.InstallerSize = static_cast<uint64_t>(st.st_size);
  return true;
}

}  // namespace nv::setup
