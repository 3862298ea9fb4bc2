// The setup package's formats: record syntax, module-list text, enciphered values, the payload trailer,
// archive names and integrity, command lines and the folders the uninstaller refuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "foundation/text.h"
#include "platform/atomic_file.h"
#include "setup/package_config.h"
#include "setup/payload.h"
#include "setup/setup_archive.h"
#include "setup/setup_sys.h"
#include "setup/value_cipher.h"

namespace fs = std::filesystem;
using namespace nv::setup;

namespace {

// Makes a fresh directory from the template with mkdtemp, which rewrites the XXXXXX in place; that
// is why the template is a writable char array. The destructor removes the directory and
// everything the test put in it.
class TTempDir {
 public:
  TTempDir() {
    char t[] = "/tmp/nvsetup-unit.XXXXXX";
    FDir = ::mkdtemp(t);
  }
  ~TTempDir() {
    std::error_code ec;
    // The error_code overload keeps remove_all from throwing out of a destructor; a failed cleanup
    // is simply left behind.
    fs::remove_all(FDir, ec);
  }
  std::string operator/(const std::string& aName) const { return FDir + "/" + aName; }
  const std::string& Dir() const { return FDir; }

 private:
  std::string FDir;
};

// Loads a whole file as bytes, so tests can cut or flip parts of it and write the damaged copy
// back out.
std::string ReadAll(const std::string& aFile) {
  std::string s;
  nv::platform::ReadWholeFile(aFile, s);
  return s;
}

}  // namespace

// Records are ';'-separated "tag:value" fields. RecField takes the first "tag:" anywhere in the
// text, so in the last case "scan_dir:" matches inside "is_scan_dir:1" and yields "1". A record
// without the tag gives its first field, and a final field without ';' is read to the end.
TEST(SetupRecord, TagsReadAsThePackageWritesThem) {
  struct TCase {
    const char* Record;
    const char* Tag;
    const char* Want;
  } cases[] = {
      {"收银;can_select:0;setup:1;item_group:;", "setup", "1"},
      {"收银;can_select:0;item_group:;", "setup", "收银"},  // missing tag: the first field
      {"group_id:{AB-12};", "group_id", "{AB-12}"},
      {"x;desc:;icon_file:;", "desc", ""},
      {"x;tag:last", "tag", "last"},
      // The first occurrence of "tag:" wins, also inside a longer tag.
      {"is_scan_dir:1;scan_dir:docs;", "scan_dir", "1"},
  };
  for (const auto& c : cases) EXPECT_EQ(RecField(c.Record, c.Tag), c.Want) << c.Record << " / " << c.Tag;
  // RecFieldAtStart matches the tag only at the beginning of a field, so the same record gives
  // "docs" here.
  EXPECT_EQ(RecFieldAtStart("is_scan_dir:1;scan_dir:docs;", "scan_dir"), "docs");
  // RecSetField rewrites an existing value in place and keeps the other fields in their order.
  EXPECT_EQ(RecSetField("a;setup:1;x:2;", "setup", "0"), "a;setup:0;x:2;");
  // A tag that appears only as the tail of a longer tag counts as absent, so the new field is
  // appended after the last ';'.
  EXPECT_EQ(RecSetField("a;is_setup:1;", "setup", "0"), "a;is_setup:1;setup:0;");
  EXPECT_FALSE(RecFlag("t;setup:;", "setup"));
}

// The style string holds one digit per mode, indexed by mode number. "11" enables modes 0 and 1;
// mode 2 lies past its end and counts as off; an empty string disables every mode.
TEST(SetupRecord, SetupStyleCountsMissingPositionsAsOff) {
  EXPECT_TRUE(StyleRunsInMode("11", 0));
  EXPECT_TRUE(StyleRunsInMode("11", 1));
  EXPECT_FALSE(StyleRunsInMode("11", 2));
  EXPECT_FALSE(StyleRunsInMode("11", 3));
  for (int m = 0; m < 4; ++m) EXPECT_FALSE(StyleRunsInMode("", m));
  EXPECT_TRUE(StyleRunsInMode("0001", 3));
  EXPECT_FALSE(StyleRunsInMode("0001", 0));
}

TEST(SetupRecord, ModuleListSurvivesCommaText) {
  std::vector<std::pair<std::string, std::string>> lines = {
      {"core", "核心 程序;can_select:0;setup:1;"}, {"docs", "a,b;setup:0;"}, {"q", "say \"hi\";setup:1;"}};
  // The pairs hold blanks, commas, quotes and non-ASCII text, and all of these must survive the
  // encode and decode round trip unchanged.
  const std::string text = CommaTextEncode(lines);
  EXPECT_EQ(CommaTextDecode(text), lines);
  // Unquoted blanks separate items as commas do.
  auto split = CommaTextDecode("a=1 b=2,c=3");
  ASSERT_EQ(split.size(), 3u);
  EXPECT_EQ(split[1].first, "b");
  EXPECT_TRUE(CommaTextDecode("").empty());
}

// Each vector is checked both ways: encryption must give exactly this uppercase hex text, and
// decryption must give back the plain text, the empty one included.
TEST(SetupCipher, ValuesMatchTheStoredForm) {
  // Vectors computed with the openssl command line (aes-128-ecb, zero-filled key and blocks).
  struct TCase {
    const char* Plain;
    const char* Key;
    const char* Hex;
  } cases[] = {
      {"abc", "k1", "0300000068DE8CC3C144DF378F21E1052C548396"},
      {"0123456789ABCDEF", "nvwaimai-key-0123456789", "1000000055C76A0B3FEB60A479FCE7A6CB8A7C2C"},
      {"秘密", "k1", "04000000E1101E3168A5B6C23757E6CF62B19DB3"},
      {"http://127.0.0.1:80/", "密钥", "140000005330DA62FA8F0147FE18211A88DC33682B3C53E517B02CA8AB83908081908E5C"},
      {"", "k1", "00000000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncryptSetupValue(c.Plain, c.Key), c.Hex) << c.Plain;
    std::string plain;
    ASSERT_TRUE(DecryptSetupValue(c.Hex, c.Key, plain)) << c.Hex;
    EXPECT_EQ(plain, c.Plain);
  }
  std::string plain;
  // A hex text that stops short of a whole block is refused rather than half decoded, and so is
  // one with non-hex digits.
  EXPECT_FALSE(DecryptSetupValue("0300000068DE8C", "k1", plain));  // not whole blocks
  EXPECT_FALSE(DecryptSetupValue("zz", "k1", plain));
}

TEST(SetupPayload, ReadsBackAndRefusesDamage) {
  TTempDir tmp;
  const std::string program = tmp / "prog";
  { std::ofstream(program) << "#!/bin/sh\nexit 0\n"; }
  TPayloadWriter w;
  w.Add("SOFT_CONFIG", "[Main]\r\nAppTitle=x\r\n");
  w.Add("SOFT_PACK_FILES", std::string(5000, 'z'));
  std::string erro;
  ASSERT_TRUE(w.Write(program, tmp / "setup", erro)) << erro;
  TPayloadReader r;
  ASSERT_TRUE(r.Open(tmp / "setup", erro)) << erro;
  std::string data;
  ASSERT_TRUE(r.Read("soft_config", data, erro));  // names without regard to case
  EXPECT_EQ(data, "[Main]\r\nAppTitle=x\r\n");
  EXPECT_FALSE(r.Read("APP_SKIN", data, erro));
  // A missing resource fails with a message that names it.
  EXPECT_NE(erro.find("未找到资源APP_SKIN"), std::string::npos);

  // Packing an installer again replaces its payload instead of stacking a second one.
  TPayloadWriter w2;
  w2.Add("ONLY", "1");
  ASSERT_TRUE(w2.Write(tmp / "setup", tmp / "setup2", erro));
  TPayloadReader r2;
  ASSERT_TRUE(r2.Open(tmp / "setup2", erro));
  EXPECT_EQ(r2.Entries().size(), 1u);
  EXPECT_EQ(r2.ProgramSize(), fs::file_size(program));

  const std::string whole = ReadAll(tmp / "setup");
  // Cutting 1 byte, 40 bytes or half the file must all make Open report the file as incomplete
  // instead of handing out partial entries.
  for (size_t cut : {size_t{1}, size_t{40}, whole.size() / 2}) {
    const std::string file = tmp / ("cut" + std::to_string(cut));
    std::ofstream(file, std::ios::binary) << whole.substr(0, whole.size() - cut);
    TPayloadReader bad;
    EXPECT_FALSE(bad.Open(file, erro)) << cut;
    EXPECT_NE(erro.find("不完整"), std::string::npos) << erro;
  }
  // A changed byte inside a resource fails its check when read.
  std::string flipped = whole;
  // A byte 100 past the end of the program part is changed. Open still accepts the file, and the
  // damage shows only when SOFT_PACK_FILES is read and fails its check.
  flipped[fs::file_size(program) + 100] ^= 0x5A;
  std::ofstream(tmp / "flip", std::ios::binary) << flipped;
  TPayloadReader fr;
  ASSERT_TRUE(fr.Open(tmp / "flip", erro));
  EXPECT_FALSE(fr.Read("SOFT_PACK_FILES", data, erro));
  EXPECT_NE(erro.find("校验"), std::string::npos);
}

TEST(SetupArchive, NamesInGbkOrUtf8AndIndexFolders) {
  TTempDir tmp;
  TZipBuilder z;
  std::string erro;
  ASSERT_TRUE(z.Create(tmp / "a.zip", erro));
  // Mode and modification time are stored per entry. The second Add passes an extra true, and both
  // entries must read back under their UTF-8 names.
  ASSERT_TRUE(z.Add("inst_files/报表_销售.fr3", "gbk", 0644, 1700000000, erro));
  ASSERT_TRUE(z.Add("uninst_files/说明.txt", "utf8", 0755, 1700000000, erro, true));
  ASSERT_TRUE(z.Finish(erro));
  TSetupArchive a;
  ASSERT_TRUE(a.Open(tmp / "a.zip", erro)) << erro;
  std::string data;
  ASSERT_TRUE(a.ReadEntry("inst_files/报表_销售.fr3", data, erro)) << erro;
  EXPECT_EQ(data, "gbk");
  // Lookup accepts '\' as the separator and finds the entry stored with '/'.
  ASSERT_TRUE(a.ReadEntry("uninst_files\\说明.txt", data, erro)) << erro;
  EXPECT_EQ(data, "utf8");
  EXPECT_EQ(a.Entry("uninst_files/说明.txt")->Mode, 0755u);

  // The index is first converted to the ANSI code page. Each CRLF line maps a source path to the
  // archive path it was stored under.
  a.SetIndexText(
      nv::Utf8ToAnsi("D:\\src\\报表\\销售.fr3=zipfile:C:\\b\\inst_files\\报表_销售.fr3;filemd5:;\r\n"
                     "x\\说明.txt=zipfile:C:\\b\\uninst_files\\说明.txt;\r\n"
                     "y.txt=zipfile:C:\\b\\myinst_files\\y.txt;\r\n"));
  // EntryNameFor matches the source path without regard to case and answers with the given folder
  // plus the stored file name. The third line's zipfile lies in myinst_files, which is neither
  // folder, so y.txt gets an empty name.
  EXPECT_EQ(a.EntryNameFor("d:\\SRC\\报表\\销售.fr3", "inst_files", "uninst_files"), "inst_files/报表_销售.fr3");
  EXPECT_EQ(a.EntryNameFor("x\\说明.txt", "inst_files", "uninst_files"), "uninst_files/说明.txt");
  EXPECT_EQ(a.EntryNameFor("y.txt", "inst_files", "uninst_files"), "");
  // Flattening drops the drive and joins the folders and the file with '_'; this is how
  // "报表_销售.fr3" above relates to its source path.
  EXPECT_EQ(FlattenSourcePath("D:\\a\\b\\c.dat"), "a_b_c.dat");
}

TEST(SetupArchive, RefusesEntriesThatLeaveTheirFolder) {
  TTempDir tmp;
  // Each name climbs out with '..', is absolute, carries a drive letter or climbs with '\';
  // "a/..//b" is refused as well.
  const char* bad[] = {"inst_files/../../x", "../x", "/etc/passwd", "C:\\x", "inst_files\\..\\..\\x", "a/..//b"};
  for (const char* name : bad) {
    const std::string file = tmp / "bad.zip";
    std::remove(file.c_str());
    TZipBuilder z;
    std::string erro;
    ASSERT_TRUE(z.Create(file, erro));
    ASSERT_TRUE(z.Add("inst_files/ok.txt", "ok", 0644, 1700000000, erro));
    ASSERT_TRUE(z.Add(name, "evil", 0644, 1700000000, erro));
    ASSERT_TRUE(z.Finish(erro));
    TSetupArchive a;
    // One bad name fails the whole archive at Open, even though a valid entry comes before it.
    EXPECT_FALSE(a.Open(file, erro)) << name;
    EXPECT_NE(erro.find("拒绝"), std::string::npos) << erro;
  }
  TZipBuilder z;
  std::string erro;
  ASSERT_TRUE(z.Create(tmp / "link.zip", erro));
  ASSERT_TRUE(z.AddLink("inst_files/passwd", "/etc/passwd", erro));
  ASSERT_TRUE(z.Finish(erro));
  TSetupArchive a;
  EXPECT_FALSE(a.Open(tmp / "link.zip", erro));
  EXPECT_NE(erro.find("链接"), std::string::npos);
}

TEST(SetupArchive, CorruptDataFailsItsCheck) {
  TTempDir tmp;
  TZipBuilder z;
  std::string erro;
  ASSERT_TRUE(z.Create(tmp / "c.zip", erro));
  std::string body;
  // About 4000 comma-separated numbers make a deflated stream long enough that byte 200 falls
  // inside the compressed data.
  for (int i = 0; i < 4000; ++i) body += std::to_string(i * 7919 % 10007) + ",";
  ASSERT_TRUE(z.Add("inst_files/big.txt", body, 0644, 1700000000, erro));
  ASSERT_TRUE(z.Finish(erro));
  std::string bytes = ReadAll(tmp / "c.zip");
  bytes[200] ^= 0x01;  // inside the deflated data
  std::ofstream(tmp / "c2.zip", std::ios::binary) << bytes;
  TSetupArchive a;
  // Open still succeeds on the damaged copy; the error surfaces only when the entry is inflated.
  ASSERT_TRUE(a.Open(tmp / "c2.zip", erro)) << erro;
  std::string data;
  EXPECT_FALSE(a.ReadEntry("inst_files/big.txt", data, erro));
  EXPECT_NE(erro.find("解压出错"), std::string::npos) << erro;
}

// Blanks separate arguments and double quotes group them; inside quotes a doubled quote gives one
// literal quote, so """quoted""" becomes "quoted" with its quotes. Shell characters such as ';'
// stay plain words, "" alone is one empty argument, and an empty line gives none.
TEST(SetupSys, CommandLinesBecomeArgumentLists) {
  struct TCase {
    const char* Line;
    std::vector<std::string> Want;
  } cases[] = {
      {"a b  c", {"a", "b", "c"}},
      {"\"/opt/my app/run\" --x \"two words\"", {"/opt/my app/run", "--x", "two words"}},
      {"say \"\"\"quoted\"\"\" ; rm -rf /", {"say", "\"quoted\"", ";", "rm", "-rf", "/"}},
      {"\"\"", {""}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.Line), c.Want) << c.Line;
}

TEST(SetupSys, ProtectedAndInsideFolders) {
  TSetupPlaces p;
  p.SysRoot = "/srv/root/";
  p.Home = "/srv/root/home/shop/";
  p.DesktopPath = p.Home + "Desktop/";
  p.StartMenuPath = p.Home + ".local/share/applications/";
  // The protected folders are the root and system folders, SysRoot itself and system folders under
  // it, the home and desktop folders, and any relative or empty path.
  for (const char* dir : {"/", "/usr", "/usr/lib", "/etc/", "/srv/root", "/srv/root/usr/local", "/srv/root/home/shop",
                          "/srv/root/home/shop/Desktop", "/var/lib", "/opt", "relative/dir", ""})
    EXPECT_TRUE(IsProtectedFolder(dir, p)) << dir;
  // Application folders are allowed, both under SysRoot and outside it.
  for (const char* dir : {"/opt/nvwm", "/srv/root/home/shop/禾川软件/外卖", "/srv/root/opt/demo"})
    EXPECT_FALSE(IsProtectedFolder(dir, p)) << dir;
  // IsInsideFolder demands a strict descendant. A trailing '/' on the folder is fine, but a path
  // with '..', the folder itself and a sibling that only shares a prefix ("/a/bc") all count as
  // outside.
  EXPECT_TRUE(IsInsideFolder("/a/b/c", "/a/b/"));
  EXPECT_FALSE(IsInsideFolder("/a/b/../c", "/a/b"));
  EXPECT_FALSE(IsInsideFolder("/a/b", "/a/b"));
  EXPECT_FALSE(IsInsideFolder("/a/bc", "/a/b"));
}
