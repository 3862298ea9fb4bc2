// The updater without a server: manifest paths confined to the program folder, safe file
// replacement, the manifest's update rule and lists, GBK manifests, signatures, start arguments and
// progress texts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/text.h"
#include "tests/updater/updater_fixture.h"
#include "updater/updata_app.h"
#include "updater/update_files.h"
#include "updater/update_progress.h"
#include "updater/update_xml.h"

namespace nv::test {
namespace {

// Sets both the access and the modification time to the same whole second. The ASSERT only ends
// this helper, so the calling test goes on even if utimensat fails.
void SetMTime(const std::string& aFile, TDateTime aTime) {
  const struct timespec t[2] = {{static_cast<time_t>(ToTimeT(aTime)), 0}, {static_cast<time_t>(ToTimeT(aTime)), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, aFile.c_str(), t, 0), 0) << aFile;
}

// Every case either yields a relative path, with backslashes turned into slashes and "." parts
// dropped (e.g. "plugins\\.\\b.dll" gives "plugins/b.dll"), or is refused with rel left empty.
// Refusal covers "..", absolute, drive and UNC paths, empty paths and paths holding control
// characters.
TEST(UpdaterPaths, ManifestPathsStayRelative) {
  struct Case {
    std::string path, rel;  // rel empty: refused
  } cases[] = {
      {".\\NVWMClient", "NVWMClient"},
      {".\\plugins\\a.dll", "plugins/a.dll"},
      {"./lib/x.so", "lib/x.so"},
      {"plugins\\.\\b.dll", "plugins/b.dll"},
      {"..\\evil", ""},
      {".\\a\\..\\..\\evil", ""},
      {".\\a\\..\\b", ""},  // no ".." at all, even when it would stay inside
      {"/etc/passwd", ""},
      {"C:\\Windows\\x.dll", ""},
      {"\\\\host\\share\\x", ""},
      {".\\", ""},
      {"", ""},
      // A line break or another control character would forge log lines.
      {".\\a.dll\n12:00:00.000 [消息] 升级成功", ""},
      {".\\a\rb.dll", ""},
      {".\\a\tb.dll", ""},
      {".\\a\x7f.dll", ""},
  };
  // rel and erro are fresh for each case, so an empty rel on refusal is really what
  // ManifestRelPath left there.
  for (const auto& c : cases) {
    std::string rel, erro;
    EXPECT_EQ(ManifestRelPath(c.path, rel, erro), !c.rel.empty()) << c.path << " " << erro;
    EXPECT_EQ(rel, c.rel) << c.path;
    // This holds even for the case whose path itself carries a line break: the reason text must
    // not copy it through.
    EXPECT_EQ(erro.find_first_of("\r\n"), std::string::npos) << erro;  // the reason is logged
  }
}

// There are three links. "escape" is a directory link out of the program folder, "alias" points at
// a folder inside it, and "file-link" is a dangling link to a path outside. ResolveInside refuses
// any path that goes through a link leading out, even when the later parts do not exist yet. A
// link that stays inside is accepted, and the returned path keeps the link's own name
// ("alias/x.dll", not "real/x.dll").
TEST_F(UpdaterTest, LinksOutOfTheProgramFolderAreRefused) {
  fs::create_directories(FRoot / "outside");
  fs::create_directories(FApp + "real");
  fs::create_directory_symlink(FRoot / "outside", FApp + "escape");
  fs::create_directory_symlink(FApp + "real", FApp + "alias");
  fs::create_symlink(FRoot / "outside/passwd", FApp + "file-link");
  std::string out, erro;
  EXPECT_FALSE(ResolveInside(FApp, ".\\escape\\x.dll", out, erro));
  EXPECT_FALSE(ResolveInside(FApp, ".\\file-link", out, erro));
  EXPECT_FALSE(ResolveInside(FApp, ".\\escape\\new\\deeper.dll", out, erro));  // missing parts too
  ASSERT_TRUE(ResolveInside(FApp, ".\\alias\\x.dll", out, erro)) << erro;
  EXPECT_EQ(out, FApp + "alias/x.dll");
}

// The target is opened before the copy so the test can read from that descriptor afterwards.
TEST_F(UpdaterTest, FilesAreReplacedThroughARenameKeepingRunBitsAndTime) {
  const std::string target = FApp + "tool", src = FRoot / "new-tool";
  WriteText(target, "#!/bin/sh\necho old\n");
  ::chmod(target.c_str(), 0750);
  WriteText(src, "#!/bin/sh\necho new\n");
  SetMTime(src, EncodeDateTime(2023, 3, 4, 5, 6, 8));
  // A running program keeps reading its old file: the new one is a new file renamed over it.
  const int running = ::open(target.c_str(), O_RDONLY);
  ASSERT_GE(running, 0);
  struct stat before {};
  ::fstat(running, &before);

  std::string erro;
  // MetaForTarget decides what the new file gets: the expectations below show the existing
  // target's mode (0750) kept and the source's modification time copied.
  ASSERT_TRUE(CopyFileAtomic(src, target, MetaForTarget(target, src), erro)) << erro;
  EXPECT_EQ(ReadText(target), "#!/bin/sh\necho new\n");
  EXPECT_EQ(ModeOf(target), 0750u);
  struct stat after {};
  ASSERT_EQ(::stat(target.c_str(), &after), 0);
  // A different inode shows a new file was renamed into place rather than the old one rewritten.
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtime, ToTimeT(EncodeDateTime(2023, 3, 4, 5, 6, 8)));
  char old[32] = {};
  // 19 is the length of "#!/bin/sh\necho old\n" (10 + 9 bytes). The zeroed 32-byte buffer ends the
  // string after them.
  EXPECT_EQ(::pread(running, old, sizeof old, 0), 19);
  EXPECT_EQ(std::string(old), "#!/bin/sh\necho old\n");
  ::close(running);

  // A new program file gets run bits, a new data file does not; no temp file is left behind.
  ASSERT_TRUE(CopyFileAtomic(src, FApp + "new-tool", MetaForTarget(FApp + "new-tool", src), erro));
  // The same script source gives 0755 for a target that did not exist before, while the plain data
  // file below gets 0644.
  EXPECT_EQ(ModeOf(FApp + "new-tool"), 0755u);
  WriteText(FRoot / "data.ini", "[a]\n");
  ASSERT_TRUE(CopyFileAtomic(FRoot / "data.ini", FApp + "data.ini",
                             MetaForTarget(FApp + "data.ini", FRoot / "data.ini"), erro));
  EXPECT_EQ(ModeOf(FApp + "data.ini"), 0644u);
  // A directory entry whose name contains ".nvup-" counts as a leftover temporary file of
  // CopyFileAtomic.
  for (const auto& e : fs::directory_iterator(FApp))
    EXPECT_EQ(e.path().filename().string().find(".nvup-"), std::string::npos) << e.path();

  // A failed copy leaves the target as it was.
  EXPECT_FALSE(CopyFileAtomic(FRoot / "missing", target, MetaForTarget(target, src), erro));
  EXPECT_EQ(ReadText(target), "#!/bin/sh\necho new\n");
}

// A manifest in the updater's temp folder, read as the check reads it.
class ManifestTest : public UpdaterTest {
 protected:
  // Writes the text as temp/Updata.xml under the program folder and loads it with TargetDir set to
  // that folder. Local files are therefore compared against FApp. The results land in the
  // fixture's FSync, which persists between calls.
  bool Load(const std::string& aXml, std::string& aErro) {
    const std::string file = FApp + "temp/Updata.xml";
    fs::create_directories(FApp + "temp");
    WriteText(file, aXml);
    TNVUpdateXML xml(FSync);
    xml.TargetDir = FApp;
    xml.SetXMLFile(file);
    aErro.clear();
    return xml.LoadManifest(aErro);
  }
  // The target paths of the listed files, in the order LoadManifest listed them.
  std::vector<std::string> Targets() {
    std::vector<std::string> out;
    for (const auto& f : FSync.FileList) out.push_back(f->TargetFile);
    return out;
  }
  // One File element. MD5 and FileSize are fixed so a test can check that they are copied into
  // TFileInfo.
  static std::string Entry(const std::string& aTarget, const std::string& aTime, const std::string& aName = "x") {
    return "<File FileName=\"" + aName + "\" SourceFile=\"" + aName + "\" TargetFile=\"" + aTarget +
           "\" LastWriteTime=\"" + aTime + "\" MD5=\"0123456789ABCDEF0123456789ABCDEF\" FileSize=\"12\"/>";
  }
  // Shared by every Load call of a test, so one test can load twice and inspect only the second
  // result.
  TSyncObj FSync;
};

// Each local file gets the server time plus its offset. The expected list keeps manifest order, so
// "older" is the first entry, since the three before it are skipped.
TEST_F(ManifestTest, LocalFilesOlderThanTheManifestAreListed) {
  const TDateTime server = EncodeDateTime(2024, 5, 1, 12, 0, 0);
  struct Case {
    std::string name;
    double localOffsetSeconds;  // NaN: no local file
    std::string serverTime;
    bool listed;
  } cases[] = {
      {"same", 0, "2024-05-01 12:00:00", false},
      {"newer", 60, "2024-05-01 12:00:00", false},           // never replaced by an older server copy
      {"slightly-older", -8, "2024-05-01 12:00:00", false},  // within the 9.9 s tolerance
      {"older", -12, "2024-05-01 12:00:00", true},
      {"missing", std::nan(""), "2024-05-01 12:00:00", true},
      {"no-time", 0, "", true},  // no server time: always updated
      {"bad-time", 0, "01/05/2024 noon", true},
  };
  std::string list;
  for (const auto& c : cases) {
    // The NaN case creates no file. The check also keeps NaN from reaching the integer cast, which
    // would be undefined.
    if (!std::isnan(c.localOffsetSeconds)) {
      WriteText(FApp + c.name, "local");
      SetMTime(FApp + c.name, IncSecond(server, static_cast<int64_t>(c.localOffsetSeconds)));
    }
    list += Entry(".\\" + c.name, c.serverTime, c.name);
  }
  std::string erro;
  ASSERT_TRUE(Load("<NVXML><FileList>" + list + "</FileList></NVXML>", erro)) << erro;
  std::vector<std::string> want;
  for (const auto& c : cases)
    if (c.listed) want.push_back(".\\" + c.name);
  EXPECT_EQ(Targets(), want);
  const TFileInfo& first = *FSync.FileList[0];
  EXPECT_EQ(first.FileName, "older");
  EXPECT_EQ(first.MD5, "0123456789ABCDEF0123456789ABCDEF");
  EXPECT_EQ(first.FileSize, 12);
  // Both fields carry the manifest's LastWriteTime text exactly as written.
  EXPECT_EQ(first.CreateDateTime, "2024-05-01 12:00:00");
  EXPECT_EQ(first.Update, "2024-05-01 12:00:00");
  EXPECT_TRUE(LogHas("[升级检测]需要升级：.\\older [文件存在]"));
}

// The manifest mixes several cases. "Thumbs.DB" is never listed, an entry without TargetFile is
// dropped and stray text between elements is ignored. The DataTransServer entries appear only once
// that folder exists locally, matched without regard to case. Child elements of OnAfterUpdataRun
// are read whatever their tag name ("a", "b").
TEST_F(ManifestTest, SkipRulesAndTheOtherLists) {
  const std::string xml =
      "<?xml version=\"1.0\"?>\n<NVXML>\n  <OnAfterUpdataRun><a FileName=\"NVWMClient\"/><b FileName=\"  \"/>"
      "</OnAfterUpdataRun>\n  <FileList>\n    " +
      Entry(".\\Thumbs.db", "", "Thumbs.DB") + "\n    " + Entry(".\\DataTransServer\\svc", "", "svc") + "\n    " +
      Entry(".\\dataTRANSserver\\b", "", "b") + "\n    " + Entry("", "", "no-target") + "\n    " +
      Entry(".\\kept", "", "kept") +
      "\n    plain text is no entry\n  </FileList>\n"
      "  <SliderImgList><Img SourceFile=\"img/a.png\"/><Img SourceFile=\"http://cdn/b.jpg\" TargetFile=\" .\\b.jpg \"/>"
      "<Img SourceFile=\"\"/></SliderImgList>\n"
      "  <OnBeforeUpdaaClose><File FileName=\"NVWMClient\"/><File FileName=\"helper\"/></OnBeforeUpdaaClose>\n"
      "</NVXML>\n";
  std::string erro;
  ASSERT_TRUE(Load(xml, erro)) << erro;
  // The same FSync is loaded again below, and only the second load's entries are expected, so a
  // load replaces the earlier list.
  EXPECT_EQ(Targets(), std::vector<std::string>{".\\kept"});  // the optional component is not installed here
  fs::create_directories(FApp + "DataTransServer");
  ASSERT_TRUE(Load(xml, erro)) << erro;
  EXPECT_EQ(Targets(), (std::vector<std::string>{".\\DataTransServer\\svc", ".\\dataTRANSserver\\b", ".\\kept"}));
  ASSERT_EQ(FSync.ImgList.size(), 2u);
  // With no TargetFile, the image's target is ".\\" plus the source's file name. A given
  // TargetFile is trimmed of blanks, and an image with an empty SourceFile is left out.
  EXPECT_EQ(FSync.ImgList[0]->TargetFile, ".\\a.png");
  EXPECT_EQ(FSync.ImgList[1]->TargetFile, ".\\b.jpg");
  EXPECT_EQ(FSync.ImgList[1]->Md5, "");
  EXPECT_EQ(FSync.FBeforeCloseList, (std::vector<std::string>{"NVWMClient", "helper"}));
  // The blank FileName "  " is dropped from the after-run list.
  EXPECT_EQ(FSync.FAfterRunList, std::vector<std::string>{"NVWMClient"});
}

// Every broken manifest must fail with an error beginning with the expected text, and leave no
// file listed. The three other lists count as read only when the failure is the missing FileList.
// An unsafe path refuses the whole manifest, even with a valid entry after it.
TEST_F(ManifestTest, BrokenManifests) {
  const std::string lists =
      "<SliderImgList><Img SourceFile=\"a.png\"/></SliderImgList>"
      "<OnBeforeUpdaaClose><File FileName=\"p\"/></OnBeforeUpdaaClose>"
      "<OnAfterUpdataRun><File FileName=\"q\"/></OnAfterUpdataRun>";
  struct Case {
    std::string xml, erro;
    bool listsRead;
  } cases[] = {
      {"<nvxml><FileList/></nvxml>", "解析升级XML时读取NVXML失败", false},
      {"<NVXML>" + lists + "</NVXML>", "解析升级XML时读取FileList失败", true},
      {"<NVXML><filelist/>" + lists + "</NVXML>", "解析升级XML时读取FileList失败", true},  // names keep their case
      {"<NVXML><FileList>", "加载升级XML失败，", false},
      {"<NVXML><FileList>" + Entry(".\\..\\..\\etc\\cron.d\\x", "") + Entry(".\\ok", "") + "</FileList>" + lists +
           "</NVXML>",
       "升级文件路径不安全，拒绝升级：不允许“..”路径", false},
      {"<NVXML><FileList>" + Entry("/etc/passwd", "") + "</FileList></NVXML>",
       "升级文件路径不安全，拒绝升级：不允许绝对路径", false},
  };
  for (const auto& c : cases) {
    // Cleared by hand before each case, so a count left over from the previous case cannot pass
    // for this one.
    FSync.FBeforeCloseList.clear();
    std::string erro;
    EXPECT_FALSE(Load(c.xml, erro)) << c.xml;
    // rfind(x, 0) == 0 is a starts-with test, since the error texts may go on with details.
    EXPECT_EQ(erro.rfind(c.erro, 0), 0u) << c.xml << " -> " << erro;
    EXPECT_TRUE(FSync.FileList.empty()) << c.xml;
    EXPECT_EQ(FSync.FBeforeCloseList.size(), c.listsRead ? 1u : 0u) << c.xml;
  }
}

// The same manifest in three forms must give the same UTF-8 names. These are GBK bytes with a GBK
// declaration, UTF-8 with a BOM and a UTF-8 declaration, and UTF-8 with no declaration. The utf8
// text itself declares GBK, so it is only used after conversion or replacement.
TEST_F(ManifestTest, GbkAndUtf8Manifests) {
  const std::string utf8 = "<?xml version=\"1.0\" encoding=\"GBK\"?><NVXML><FileList>" +
                           Entry(".\\报表\\销售单.fr3", "", "销售单.fr3") + "</FileList></NVXML>";
  std::string gbk;
  ASSERT_TRUE(ConvertEncoding(utf8, "UTF-8", "GBK", gbk));
  // Ensures the conversion really changed the bytes; otherwise the GBK case would just repeat the
  // UTF-8 one.
  ASSERT_NE(gbk, utf8);
  for (const std::string& bytes : {gbk, std::string("\xEF\xBB\xBF") + ReplaceAll(utf8, "GBK", "UTF-8"),
                                   ReplaceAll(utf8, " encoding=\"GBK\"", "")}) {
    std::string erro;
    ASSERT_TRUE(Load(bytes, erro)) << erro;
    ASSERT_EQ(FSync.FileList.size(), 1u);
    EXPECT_EQ(FSync.FileList[0]->TargetFile, ".\\报表\\销售单.fr3");
    EXPECT_EQ(FSync.FileList[0]->FileName, "销售单.fr3");
  }
  // GBK bytes without a declaration are recognised by not being UTF-8.
  std::string bare;
  // GBK bytes with the declaration removed.
  ASSERT_TRUE(ConvertEncoding(ReplaceAll(utf8, " encoding=\"GBK\"", ""), "UTF-8", "GBK", bare));
  std::string erro;
  ASSERT_TRUE(Load(bare, erro)) << erro;
  EXPECT_EQ(FSync.FileList[0]->FileName, "销售单.fr3");
}

// An Ed25519 key pair in PEM files of the folder.
void MakeKeys(const std::string& aDir, std::string& aPrivatePem, std::string& aPublicFile) {
  // A fresh key pair on each call. Only the public key is written, as aDir/update-key.pem; the
  // private key stays in memory as PEM text. Two calls with different folders give two independent
  // keys.
  EVP_PKEY* key = nullptr;
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                  EVP_PKEY_CTX_free);
  ASSERT_EQ(EVP_PKEY_keygen_init(ctx.get()), 1);
  ASSERT_EQ(EVP_PKEY_keygen(ctx.get(), &key), 1);
  std::unique_ptr<BIO, decltype(&BIO_free)> priv(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_PrivateKey(priv.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  // The data points into the BIO's own buffer, so it is copied into aPrivatePem before priv is
  // freed.
  long n = BIO_get_mem_data(priv.get(), &data);
  aPrivatePem.assign(data, static_cast<size_t>(n));
  aPublicFile = aDir + "update-key.pem";
  FILE* f = std::fopen(aPublicFile.c_str(), "wb");
  PEM_write_PUBKEY(f, key);
  std::fclose(f);
  EVP_PKEY_free(key);
}

// Ed25519 signs the message itself, so no digest is given to EVP_DigestSignInit and the one-shot
// EVP_DigestSign is used. The signature is always 64 bytes, which is why the buffer is sized up
// front.
std::string Sign(const std::string& aPrivatePem, const std::string& aData) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(aPrivatePem.data(), static_cast<int>(aPrivatePem.size())), BIO_free);
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::string sig(64, '\0');
  size_t len = sig.size();
  EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
  EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                 reinterpret_cast<const unsigned char*>(aData.data()), aData.size());
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(key);
  return sig;
}

TEST_F(UpdaterTest, ManifestSignatures) {
  std::string pem, pub, otherPem, otherPub;
  MakeKeys(FApp, pem, pub);
  MakeKeys(FRoot.Path(), otherPem, otherPub);
  const std::string data = "<NVXML><FileList/></NVXML>";
  const std::string sig = Sign(pem, data);
  unsigned char b64[128] = {};
  // 64 bytes encode to 88 Base64 characters (22 groups of 4) plus a terminating NUL, which fits
  // the 128-byte buffer.
  EVP_EncodeBlock(b64, reinterpret_cast<const unsigned char*>(sig.data()), 64);
  std::string erro;
  // The signature is accepted both as the 64 raw bytes and as Base64 text followed by a line end.
  EXPECT_TRUE(VerifyManifestSignature(data, sig, pub, erro)) << erro;
  EXPECT_TRUE(VerifyManifestSignature(data, std::string(reinterpret_cast<char*>(b64)) + "\n", pub, erro)) << erro;
  // Raw bytes with the blanks or line end a tool or an editor added after them.
  for (const std::string tail : {"\n", "\r\n", " \n", "\n\n"})
    EXPECT_TRUE(VerifyManifestSignature(data, sig + tail, pub, erro)) << erro;
  // These cases are, in order, changed data, another key, a signature one byte short, a missing
  // key file, and the fixture's NVUpdata.ini given as the key.
  struct Case {
    std::string data, sig, key, erro;
  } bad[] = {
      {data + " ", sig, pub, "升级XML签名无效"},
      {data, Sign(otherPem, data), pub, "升级XML签名无效"},
      {data, sig.substr(0, 63), pub, "升级XML签名格式错误"},
      {data, sig, FApp + "missing.pem", "读取升级签名公钥失败："},
      {data, sig, FApp + "NVUpdata.ini", "升级签名公钥不是Ed25519公钥："},
  };
  for (const auto& c : bad) {
    EXPECT_FALSE(VerifyManifestSignature(c.data, c.sig, c.key, erro)) << c.erro;
    EXPECT_EQ(erro.rfind(c.erro, 0), 0u) << erro;
  }
}

// The host argument is taken without its leading "-" and trimmed of blanks, has backslashes turned
// into slashes, and gets a closing slash. Only http and https hosts pass. "-CHECK" and "-Auto" set
// their flags. A numeric second argument becomes AppWinHandle, while a non-numeric one leaves 0.
// The fourth argument is the title, and six arguments are refused.
TEST(UpdataArgs, StartArguments) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    std::string host;
    bool check, allAuto;
    int64_t handle;
    std::string title;
  } cases[] = {
      {{"-http://h:8080/down/nvwm_service/", "-0", "-0", "-青禾外卖平台助手", "-1.0.0.0"},
       true,
       "http://h:8080/down/nvwm_service/",
       false,
       false,
       0,
       "青禾外卖平台助手"},
      {{" -http:\\\\h\\down\\x ", "-CHECK"}, true, "http://h/down/x/", true, false, 0, ""},
      {{"-https://h/d", "-Auto", "-1125"}, true, "https://h/d/", false, true, 0, ""},
      {{"-http://h/d/", "-264582", "-1125", "-"}, true, "http://h/d/", false, false, 264582, ""},
      {{"-http://h/d/", "-abc"}, true, "http://h/d/", false, false, 0, ""},
      {{}, false, "", false, false, 0, ""},
      {{"-"}, false, "", false, false, 0, ""},
      {{"-ftp://h/d/"}, false, "", false, false, 0, ""},
      {{"-/etc/"}, false, "", false, false, 0, ""},
      {{"-http://h/", "-0", "-0", "-t", "-v", "-extra"}, false, "", false, false, 0, ""},
  };
  for (const auto& c : cases) {
    TUpdataArgs a;
    std::string erro;
    ASSERT_EQ(ParseUpdataArgs(c.args, a, erro), c.ok) << (c.args.empty() ? "" : c.args[0]) << " " << erro;
    if (!c.ok) continue;
    EXPECT_EQ(a.Host, c.host);
    EXPECT_EQ(a.OnlyCheck, c.check);
    EXPECT_EQ(a.AllAuto, c.allAuto);
    EXPECT_EQ(a.AppWinHandle, c.handle);
    EXPECT_EQ(a.AppTitle, c.title);
  }
  // Each "/" of the program path becomes "&&&".
  EXPECT_EQ(UpdataMutexName("/opt/nv/NVUpdata"), "&&&opt&&&nv&&&NVUpdata");
}

// The guard holds only when the last upgrade is at most the given seconds before now: 10 s before
// is inside, 11 s is outside. A zero time, or a flag saying the value could not be read, gives no
// guard.
TEST(UpdataArgs, RestartGuard) {
  const TDateTime now = EncodeDateTime(2024, 5, 1, 12, 0, 0);
  EXPECT_TRUE(WithinRestartGuard(IncSecond(now, -10), true, 10, now));
  EXPECT_FALSE(WithinRestartGuard(IncSecond(now, -11), true, 10, now));
  EXPECT_FALSE(WithinRestartGuard(0, true, 10, now));
  EXPECT_FALSE(WithinRestartGuard(now, false, 10, now));  // "LastUpgrade" unreadable: no guard
}

// The speed uses only the 524288 bytes read in this run over the 3000 ms between the two times:
// 524288 / 3 = 174762.67 B/s, shown as 170.67 KB/s. The bytes done are 1048576 + 524288 = 1.5 MB.
// The 2621440 bytes left need 15 s at that rate.
TEST(UpdateProgress, Texts) {
  // 1.5 MB of 4 MB read in 3 s, resumed from 1 MB.
  EXPECT_EQ(FileProgressText(1048576, 4194304, 3145728, 524288, 1000, 4000),
            "1.5 MB/4 MB (需占用磁盘 4 MB) (170.67 KB/s) 已用时 00:03 剩余 00:15 ");
  // Nothing was read in this run, so no speed or remaining time can be given and the text is
  // empty.
  EXPECT_EQ(FileProgressText(0, 100, 100, 0, 1000, 1200), "");
  // 100 of 200 is shown as 50%; with 0 the text is empty.
  EXPECT_EQ(CheckingText(0, 200, 100), "正在检测版本是否有升级，请稍候50%...");
  EXPECT_EQ(CheckingText(0, 200, 0), "");
  // The width is filled in proportion: 1 of 4 on a width of 8 gives 2 '#'. A count above the total
  // fills the bar, and a zero total gives an empty bar.
  EXPECT_EQ(TextBar(1, 4, 8), "[##      ]");
  EXPECT_EQ(TextBar(9, 4, 4), "[####]");
  EXPECT_EQ(TextBar(1, 0, 2), "[  ]");
}

}  // namespace
}  // namespace nv::test
