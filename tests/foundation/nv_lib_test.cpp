// The client build of TnvLib.
#include "foundation/nv_lib.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <regex>
#include <set>

#include "foundation/text.h"
#include "platform/named_mutex.h"
#include "platform/registry.h"
#include "tests/foundation/foundation_fixture.h"

namespace nv {
namespace {

using nv::test::FoundationTest;
using nv::test::ReadText;
using nv::test::WaitForFile;
using nv::test::WriteText;

// Digest and cipher vectors below were computed outside this code: digests with Python's hashlib and
// hmac modules, AES with `openssl enc -aes-128-ecb -nopad -K <key>` on zero-filled input, single DES
// with `openssl enc -des-cbc -provider legacy -provider default -K <key> -iv <iv>` and triple DES
// with `openssl enc -des-ede3-cbc`, Base64 with Python's base64 module. HMAC-MD5 cases are those of
// RFC 2104; Base64 cases those of RFC 4648.

TEST(NvLibDigest, KnownVectors) {
  // One input is checked against three digests at once. Results are lower-case hexadecimal of 32,
  // 40 and 64 characters.
  struct Case {
    std::string src, md5, sha1, sha256;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TnvLib::GetMd5(c.src), c.md5) << c.src;
    EXPECT_EQ(TnvLib::StrSha1(c.src), c.sha1) << c.src;
    EXPECT_EQ(TnvLib::StrSha2(c.src), c.sha256) << c.src;
  }
  // UTF-8 bytes of the text.
  EXPECT_EQ(TnvLib::GetMd5("松岭"), "c9930c78724088efd4a16e247d1f0c8b");
  EXPECT_EQ(TnvLib::StrSha2("松岭"), "907f279b2dc895f71a7fe952d6d1b85ec76723508855d7d384c469041405c452");
}

TEST(NvLibDigest, HmacMd5) {
  struct Case {
    std::string key, data, want;
  } cases[] = {
      {std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
      {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
      {std::string(16, '\xAA'), std::string(50, '\xDD'), "56be34521d144c88dbb8c733f0e8b3f6"},
      {"中", "松岭", "a8fc6e66c0f3dea8369b83152bf3ec37"},
  };
  // GetHMd5 takes the data first and the key second, the reverse of the table's field order. The
  // expected digest is printed to identify a failing row.
  for (const auto& c : cases) EXPECT_EQ(TnvLib::GetHMd5(c.data, c.key), c.want) << c.want;
}

TEST(NvLibCipher, AesVectorsAndLengths) {
  struct Case {
    std::string data, key, want;
  } cases[] = {
      {"hello", "testkey", "2689B092A15A98566699B0FC16D1EC89"},
      {"0123456789abcdef", "testkey", "7AABE9F954B45850E71087250068A707"},    // no block added
      {"松岭", "Sixteen byte key+more", "987880C15AF7409006B1F77C782F3F22"},  // GBK text, key cut
      {"松岭", "Sixteen byte key", "987880C15AF7409006B1F77C782F3F22"},
      {"a\r\nb", "k", "FCB9E5A127234BDFB5E62DF11740E6D1"},  // "\r\n" -> "\n"
      {"a\rb", "k", "FCB9E5A127234BDFB5E62DF11740E6D1"},
      {"a\n\rb", "k", "FCB9E5A127234BDFB5E62DF11740E6D1"},
      {"hello", "键abc", "1F700748475FDF1C5885200B65BA753F"},  // non-ASCII key characters are '?'
      {"", "testkey", ""},
  };
  // AESEncrypt returns upper-case hex of ECB blocks. CRLF, a lone CR and LFCR all collapse to one
  // LF before encrypting, and empty input gives empty output with no block at all.
  for (const auto& c : cases) EXPECT_EQ(TnvLib::AESEncrypt(c.data, c.key), c.want) << c.data;
  // 16 bytes fill one block, giving 32 hex digits; one more byte needs a second zero-filled block,
  // so 64 digits.
  EXPECT_EQ(TnvLib::AESEncrypt(std::string(16, 'x'), "k").size(), 32u);
  EXPECT_EQ(TnvLib::AESEncrypt(std::string(17, 'x'), "k").size(), 64u);
}

TEST(NvLibCipher, AesRoundTrip) {
  struct Case {
    std::string data, want;
  } cases[] = {
      {"Vb3 password", "Vb3 password"},
      {"line1\r\nline2\rline3\n\rline4", "line1\nline2\nline3\nline4"},
      {"  padded both sides \t ", "padded both sides"},
      {"青禾外卖平台助手 exactly16", "青禾外卖平台助手 exactly16"},
      {"", ""},
  };
  // The round trip is not exact. Decryption drops the zero fill and any surrounding blanks and
  // tabs, and every line break comes back as a lone LF.
  for (const auto& c : cases) {
    std::string enc = TnvLib::AESEncrypt(c.data, "Vb3$kQ8&Rt1%Yh6=");
    EXPECT_EQ(TnvLib::AESDecrypt(enc, "Vb3$kQ8&Rt1%Yh6="), c.want) << c.data;
  }
  EXPECT_EQ(TnvLib::AESDecrypt("2689b092a15a98566699b0fc16d1ec89", "testkey"), "hello");  // lower-case hex
}

TEST(NvLibCipher, DesVectorsAndKeyRule) {
  struct Case {
    std::string data, key, want;
  } cases[] = {
      {"abcdefgh", "12345678", "UUNQKpO/V5PqIT6UtCEilA=="},  // 8 bytes: a full padding block
      {"hello", "abc", "+4kov6T/cOs="},                      // short key zero-filled
      {"hello", "01234567", "qWuit2s3cGA="},
      {"hello", "0123456789", "qWuit2s3cGA="},                      // under 24 bytes: first 8, single DES
      {"hello", "0123456789abcdefghijklmn", "18LjMQDHLyA="},        // 24 bytes: triple DES
      {"hello", "0123456789abcdefghijklmnopqrst", "18LjMQDHLyA="},  // longer: first 24
      {"  中文\n行 \t", "12345678", "4ZqjMoMvBDxHqms/xh1I1g=="},    // trimmed, "\n" -> "\r\n", UTF-8
      {"", "12345678", "RDHMAmeVSGY="},
  };
  // DESEncrypt returns Base64 of CBC output, and padding is always added. Unlike AES, an empty
  // text still yields one whole padding block.
  for (const auto& c : cases) EXPECT_EQ(TnvLib::DESEncrypt(c.data, c.key), c.want) << c.data << " / " << c.key;
  // 8 input bytes pad to 16 cipher bytes, which is 24 Base64 characters; 7 bytes fit in one 8-byte
  // block, which is 12 characters.
  EXPECT_EQ(TnvLib::DESEncrypt("12345678", "k").size(), 24u);
  EXPECT_EQ(TnvLib::DESEncrypt("1234567", "k").size(), 12u);
}

TEST(NvLibCipher, DesDecrypt) {
  struct Case {
    std::string data, key, want;
  } cases[] = {
      {"UUNQKpO/V5PqIT6UtCEilA==", "12345678", "abcdefgh"},
      {"18LjMQDHLyA=", "0123456789abcdefghijklmn", "hello"},
      {"4ZqjMoMvBDxHqms/xh1I1g==", "12345678", "中文\r\n行"},
      // Encrypted without padding: the last byte 'H' (72) is above 8, so nothing is removed.
      {"9+mTEVj8JYY=", "12345678", "ABCDEFGH"},
      // The last byte 0: nothing is removed either.
      {"TVsOEpbM34w=", "12345678", std::string("ABCDEFG\0", 8)},
      {"", "12345678", ""},
  };
  // Decryption removes trailing padding only when the last byte is between 1 and 8. It does not
  // trim whitespace, and empty input gives empty output.
  for (const auto& c : cases) EXPECT_EQ(TnvLib::DESDecrypt(c.data, c.key), c.want) << c.data;
  // Encryption turns each lone CR or LF into CRLF and decryption keeps the result, so the text
  // read back differs from the input.
  EXPECT_EQ(TnvLib::DESDecrypt(TnvLib::DESEncrypt("a\rb\nc", "key"), "key"), "a\r\nb\r\nc");
}

class NvLibLogged : public FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    // Lines written without the always flag reach the log only while GConfig.IsDebug is on, so it
    // is switched on before the log starts.
    GConfig.IsDebug = true;
    StartLog();
  }
};

TEST_F(NvLibLogged, CipherErrorsGiveEmptyResultsAndLogLines) {
  struct Case {
    // Both decrypt functions have this signature, so a plain function pointer lets one table drive
    // both.
    std::string (*fn)(const std::string&, const std::string&);
    std::string data, logText;
  } cases[] = {
      {&TnvLib::AESDecrypt, "XYZ", "AESDecrypt出错："},                 // not hexadecimal
      {&TnvLib::AESDecrypt, "2689B092", "AESDecrypt出错："},            // not whole blocks
      {&TnvLib::DESDecrypt, "@@@@", "NVEncryptHelper.DESDecry出错："},  // not Base64
      {&TnvLib::DESDecrypt, "QUJD", "NVEncryptHelper.DESDecry出错："},  // 3 bytes
  };
  for (const auto& c : cases) {
    // A bad input does not throw. The result is empty, and a line with the function's error prefix
    // goes to the log.
    EXPECT_EQ(c.fn(c.data, "secret-key-1234"), "") << c.data;
    EXPECT_TRUE(LogHas(c.logText)) << c.logText;
  }
  EXPECT_FALSE(LogHas("secret-key-1234"));  // keys never reach the log
}

TEST(NvLibText, Base64) {
  struct Case {
    std::string text, b64;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"},
               {"青禾", "6Z2S56a+"}};
  // Each case is checked in both directions, so the encoder must add '=' padding exactly as shown
  // and the decoder must accept it.
  for (const auto& c : cases) {
    EXPECT_EQ(TnvLib::ToBase64(c.text), c.b64);
    EXPECT_EQ(TnvLib::FoBase64(c.b64), c.text);
  }
  std::string longText(200, 'z');
  EXPECT_EQ(TnvLib::ToBase64(longText).find('\n'), std::string::npos);  // no line breaks
  // The decoder skips CR and LF inside its input.
  EXPECT_EQ(TnvLib::FoBase64("Zm9v\r\nYmFy"), "foobar");
}

TEST(NvLibText, UnicodeEscapes) {
  struct Case {
    std::string text, escaped;
  } cases[] = {
      {"ab", "\\u0061\\u0062"},
      {"松", "\\u677e"},
      {"😀", "\\ud83d\\ude00"},  // outside the BMP: two UTF-16 units
      {"", ""},
  };
  // AnsiToUnicode writes each UTF-16 unit as a backslash, a u and four lower-case hex digits.
  // UnicodeToAnsi must turn that exact text back into the original.
  for (const auto& c : cases) {
    EXPECT_EQ(TnvLib::AnsiToUnicode(c.text), c.escaped);
    EXPECT_EQ(TnvLib::UnicodeToAnsi(c.escaped), c.text);
  }
  struct Back {
    std::string escaped, want;
  } back[] = {
      {"x\\u0041y", "xAy"},        // other characters are copied
      {"\\u677E\\u5cad", "松岭"},  // either letter case
      {"a\\u12G4z", "az"},         // a malformed escape is dropped
      {"ab\\u12", "ab"},           // cut short at the end
      {"松\\u5cadPOS", "松岭POS"},
  };
  for (const auto& b : back) EXPECT_EQ(TnvLib::UnicodeToAnsi(b.escaped), b.want) << b.escaped;
}

TEST_F(FoundationTest, TimestampsUseTheFixedUtc8Offset) {
  SetNowProvider([] { return EncodeDateTime(1970, 1, 1, 8, 0, 0); });
  // The argument "10" gives true Unix seconds with the eight-hour offset removed, so this local
  // time reads as 0. "1" gives milliseconds of the local wall time counted as if it were UTC: 8 ×
  // 3600 × 1000 = 28800000.
  EXPECT_EQ(TnvLib::GetTimestamp("10"), "0");
  EXPECT_EQ(TnvLib::GetTimestamp("1"), "28800000");
  // 2024-01-31 12:00:00.250 local; 1706702400 = calendar.timegm((2024, 1, 31, 12, 0, 0)).
  SetNowProvider([] { return EncodeDateTime(2024, 1, 31, 12, 0, 0, 250); });
  // "2" and an empty argument behave like "1": milliseconds with the offset kept and the 250 ms
  // included. "10" subtracts 28800 seconds and drops the fraction.
  EXPECT_EQ(TnvLib::GetTimestampValue("10"), 1706702400 - 28800);
  EXPECT_EQ(TnvLib::GetTimestampValue("2"), 1706702400250LL);
  EXPECT_EQ(TnvLib::GetTimestampValue(""), 1706702400250LL);

  // GetDatetime goes the other way and adds the eight hours back to Unix seconds.
  EXPECT_EQ(DateTimeToStr(TnvLib::GetDatetime(0)), "1970-01-01 08:00:00");
  EXPECT_EQ(DateTimeToStr(TnvLib::GetDatetime(1706702400 - 28800)), "2024-01-31 12:00:00");
}

TEST(NvLibText, PaddingTagsAndQuotes) {
  struct Pad {
    bool left;
    std::string s;
    int width;
    std::string fill, want;
  } pads[] = {
      {true, "123", 5, "0", "00123"}, {true, "123456", 5, "0", "23456"}, {false, "123456", 5, "0", "12345"},
      {false, "12", 4, " ", "12  "},  {true, "松岭", 4, "*", "**松岭"},  {false, "松岭POS", 3, " ", "松岭P"},
      {true, "abc", 0, "0", ""},      {true, "abc", 3, "0", "abc"},
  };
  // FormatLeft pads on the left and, when the text is too long, keeps the rightmost characters;
  // FormatRight pads on the right and keeps the leftmost. Width counts characters, not bytes, as
  // the Chinese rows show, and a width of 0 gives empty text.
  for (const auto& p : pads)
    EXPECT_EQ(p.left ? TnvLib::FormatLeft(p.s, p.width, p.fill) : TnvLib::FormatRight(p.s, p.width, p.fill), p.want)
        << p.s << " " << p.width;

  struct Tag {
    std::string src, t1, t2, want;
  } tags[] = {
      {"a[b]c", "[", "]", "b"},  {"a]b[c", "[", "]", ""}, {"abc", "[", "]", ""},      {"a[b]c", "", "]", "a[b"},
      {"a[b]c", "[", "", "b]c"}, {"a[b]c", "", "", ""},   {"x<1><2>", "<", ">", "1"}, {"<d>v</d>", "<d>", "</d>", "v"},
  };
  // GetTagStr returns the text between the first t1 and the first t2 after it. An empty t1 means
  // from the start and an empty t2 means to the end; both empty, or a delimiter not found, gives
  // empty text.
  for (const auto& t : tags) EXPECT_EQ(TnvLib::GetTagStr(t.src, t.t1, t.t2), t.want) << t.src;

  // Each single quote is doubled and the whole value is wrapped in quotes, so even empty text
  // becomes a quoted literal.
  EXPECT_EQ(TnvLib::SqlStr("O'Brien's"), "'O''Brien''s'");
  EXPECT_EQ(TnvLib::SqlStr(""), "''");
  EXPECT_EQ(TnvLib::Iif(true, 1, 2), 1);
  EXPECT_EQ(TnvLib::Iif<std::string>(false, "a", "b"), "b");
}

TEST(NvLibText, RandomAndGuid) {
  std::set<int> seen;
  for (int i = 0; i < 400; ++i) {
    // GetRandom(aRange, aMin) stays within aMin to aRange inclusive.
    int v = TnvLib::GetRandom(10, 7);
    ASSERT_GE(v, 7);
    ASSERT_LE(v, 10);
    seen.insert(v);
    int w = TnvLib::GetRandom(5, 9);  // aMin not below aRange: 1..aRange
    ASSERT_GE(w, 1);
    ASSERT_LE(w, 5);
  }
  // 400 draws over four values are expected to reach every value from 7 to 10.
  EXPECT_EQ(seen.size(), 4u);

  const std::regex alnum("[A-Za-z0-9]{24}");
  // The one-argument overload returns that many letters and digits.
  std::string a = TnvLib::GetRandom(24), b = TnvLib::GetRandom(24);
  EXPECT_TRUE(std::regex_match(a, alnum)) << a;
  EXPECT_NE(a, b);  // back-to-back calls do not repeat
  EXPECT_EQ(TnvLib::GetRandom(0), "");

  // Upper-case hex in the version-4 layout: the third group starts with 4 and the fourth with 8,
  // 9, A or B.
  const std::regex guid("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
  std::set<std::string> guids;
  for (int i = 0; i < 50; ++i) {
    std::string g = TnvLib::GetGUID();
    EXPECT_TRUE(std::regex_match(g, guid)) << g;
    guids.insert(g);
  }
  EXPECT_EQ(guids.size(), 50u);
}

TEST_F(FoundationTest, PictureBytes) {
  // The length is given explicitly because the content holds a NUL byte, which would otherwise end
  // the string early.
  const std::string bin("\x00\x01\xFE\xFFNV file\n", 12);
  WriteText(FDir / "p.bin", bin);
  // Each byte is listed as an unsigned decimal, joined by commas. An empty path gives empty text.
  EXPECT_EQ(TnvLib::GetImgBytes(FDir / "p.bin"), "0,1,254,255,78,86,32,102,105,108,101,10");
  EXPECT_EQ(TnvLib::GetImgBytes(""), "");
  EXPECT_EQ(TnvLib::GetImgBase64(FDir / "p.bin"), "AAH+/05WIGZpbGUK");

  // Listing the bytes and writing them back must reproduce the file exactly.
  ASSERT_TRUE(TnvLib::GetImgFromBytes(TnvLib::GetImgBytes(FDir / "p.bin"), FDir / "copy.bin"));
  EXPECT_EQ(ReadText(FDir / "copy.bin"), bin);
  // Parsing is lenient: spaces and line breaks around numbers are ignored. 300 keeps only its low
  // eight bits, and 300 − 256 = 44.
  ASSERT_TRUE(TnvLib::GetImgFromBytes("  1, x ,300 ,65 \r\n", FDir / "odd.bin"));
  EXPECT_EQ(ReadText(FDir / "odd.bin"), std::string("\x01\x00\x2C\x41", 4));  // non-number 0, 300 as a byte
  // A missing folder is not created, and the call reports false.
  EXPECT_FALSE(TnvLib::GetImgFromBytes("1,2", FDir / "no/such/dir/x.bin"));
}

TEST_F(FoundationTest, SquareJpegReencoding) {
  // The picture is twice as wide as it is tall and has two coloured halves, so the square output
  // shows how the width was squeezed.
  QImage wide(40, 20, QImage::Format_ARGB32);
  wide.fill(Qt::red);
  {
    QPainter p(&wide);
    p.fillRect(20, 0, 20, 20, Qt::blue);
  }
  ASSERT_TRUE(wide.save(QString::fromStdString(FDir / "wide.png"), "PNG"));

  struct Case {
    int minSize, side;
  } cases[] = {{0, 20}, {10, 20}, {64, 64}};
  for (const auto& c : cases) {
    // The result is Base64 of JPEG data even though the source is PNG.
    std::string b64 = TnvLib::GetImgBase64(FDir / "wide.png", c.minSize, 1);
    QByteArray jpeg = QByteArray::fromBase64(QByteArray::fromStdString(b64));
    ASSERT_GE(jpeg.size(), 3);
    EXPECT_EQ(static_cast<unsigned char>(jpeg[0]), 0xFF);  // JPEG start-of-image marker
    EXPECT_EQ(static_cast<unsigned char>(jpeg[1]), 0xD8);
    QImage back;
    ASSERT_TRUE(back.loadFromData(jpeg, "JPG"));
    EXPECT_EQ(back.width(), c.side);
    EXPECT_EQ(back.height(), c.side);
    // Stretched, not cropped: the left quarter is red, the right quarter blue.
    QColor left = back.pixelColor(c.side / 8, c.side / 2), right = back.pixelColor(c.side * 7 / 8, c.side / 2);
    EXPECT_GT(left.red(), 200);
    EXPECT_LT(left.blue(), 60);
    EXPECT_GT(right.blue(), 200);
    EXPECT_LT(right.red(), 60);
  }
  // A missing file throws std::runtime_error with a fixed message prefix instead of returning
  // empty text.
  try {
    TnvLib::GetImgBase64(FDir / "missing.png", 10, 0);
    ADD_FAILURE() << "no error raised";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("压缩出错，", 0), 0u) << e.what();
  }
}

TEST(NvLibSystem, VersionAndHost) {
  EXPECT_EQ(TnvLib::GetVersion(), "1.0.0.0");  // the project version
  EXPECT_EQ(TnvLib::GetAppVersion(), TnvLib::GetVersion());
  // The host name is expected to be non-empty and at most 15 bytes, so a longer name must come
  // back shortened.
  EXPECT_LE(TnvLib::GetHostName().size(), 15u);
  EXPECT_FALSE(TnvLib::GetHostName().empty());
}

TEST_F(FoundationTest, CheckUpgradeStartsTheUpdaterWithFiveArguments) {
  std::string erro;
  // With no updater file, CheckUpgrade returns false and puts the reason in erro rather than
  // throwing.
  EXPECT_FALSE(TnvLib::CheckUpgrade(erro));
  EXPECT_EQ(erro, "未找到升级程序");

  // A stand-in updater that writes its arguments and working folder.
  const std::string out = FDir / "argv.txt";
  // The script writes its list to a .part file and then renames it, so WaitForFile never reads a
  // half-written list.
  WriteText(FDir / "NVUpdata",
            "#!/bin/sh\n{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; pwd; } > \"" + out + ".part\"; mv \"" + out +
                ".part\" \"" + out + "\"\n",
            true);
  ASSERT_TRUE(TnvLib::CheckUpgrade(erro)) << erro;
  EXPECT_EQ(erro, "");
  // CheckUpgrade returns once the updater is started, so the test polls for the output file.
  ASSERT_TRUE(WaitForFile(out));
  const std::string folder = std::filesystem::canonical(FDir.Path()).string();
  // Each of the five arguments arrives with a leading dash. The working folder must be the program
  // folder, compared after canonical resolves links.
  EXPECT_EQ(ReadText(out),
            "-http://127.0.0.1:8080/down/nvwm_service/\n-0\n-0\n-青禾外卖平台助手\n-1.0.0.0\n" + folder + "\n");

  // The update folder is a configuration value.
  std::filesystem::remove(out);
  // An UpdateUrl in the Option section of the main ini replaces the built-in first argument.
  WriteText(FDir / "NVWMConfig.ini", "[Option]\nUpdateUrl=http://updates.example:8080/down/nvwm_service/\n");
  ASSERT_TRUE(TnvLib::CheckUpgrade(erro));
  ASSERT_TRUE(WaitForFile(out));
  EXPECT_EQ(ReadText(out).substr(0, ReadText(out).find('\n')), "-http://updates.example:8080/down/nvwm_service/");

  // Present but not startable.
  std::filesystem::permissions(FDir / "NVUpdata", std::filesystem::perms::owner_read);
  // With only the owner read bit set, the start fails; the message begins with a fixed prefix
  // followed by details.
  EXPECT_FALSE(TnvLib::CheckUpgrade(erro));
  EXPECT_EQ(erro.rfind("运行升级程序出错：", 0), 0u) << erro;
}

TEST_F(FoundationTest, SingleInstance) {
  // The result means another holder exists. The first call creates and keeps the named mutex, so
  // the second call sees it.
  EXPECT_FALSE(TnvLib::CheckOnlyRunn("NVWMClient-test"));  // created: no other instance
  EXPECT_TRUE(TnvLib::CheckOnlyRunn("NVWMClient-test"));   // exists now
  // Releasing the name lets a later run of this test start clean.
  platform::TNamedMutex::Release("NVWMClient-test");
}

TEST_F(FoundationTest, LogFollowsTheSwitch) {
  TnvLib::Log("before any logger", true);  // nothing to write to, no failure
  StartLog();
  GConfig.IsDebug = false;
  TnvLib::Log("debug line hidden");
  TnvLib::Log("always line", true);
  GConfig.IsDebug = true;
  TnvLib::Log("debug line shown");
  // The leading blank line is written by InitLogging itself, and the hidden debug line leaves
  // nothing behind.
  EXPECT_EQ(LogText(), "\r\n10:00:00.000 [消息] always line\r\n10:00:00.000 [消息] debug line shown\r\n");
}

TEST_F(FoundationTest, IniFileRules) {
  WriteText(FDir / "NVWMConfig.ini", "[Option]\nSoftVer=main file\n");
  WriteText(FDir / "other.ini", "[Option]\nSoftVer=bare name\n");
  WriteText(FSys / "abs.ini", "[Option]\nSoftVer=full path\n");
  // By default IniOptRead reads the Option section of NVWMConfig.ini in the program folder. A bare
  // file name also resolves there, a full path is used as given, and key names match without
  // regard to case.
  EXPECT_EQ(TnvLib::IniOptRead("SoftVer", "d"), "main file");
  EXPECT_EQ(TnvLib::IniRead("Option", "SoftVer", "other.ini", "d"), "bare name");
  EXPECT_EQ(TnvLib::IniOptRead("softver", "d", "other.ini"), "bare name");
  EXPECT_EQ(TnvLib::IniRead("Option", "SoftVer", FSys / "abs.ini", "d"), "full path");
  EXPECT_EQ(TnvLib::IniRead("Option", "Missing", "", "dflt"), "dflt");
  EXPECT_EQ(TnvLib::ResolveIniFile(""), FDir / "NVWMConfig.ini");
  // Backslashes become forward slashes, and a path with a folder part is not joined to the program
  // folder.
  EXPECT_EQ(TnvLib::ResolveIniFile("sub\\x.ini"), "sub/x.ini");

  EXPECT_TRUE(TnvLib::IniOptWrite("login_saveaccount", "1"));
  // A new key is appended at the end of its section, keeping the existing lines and their order.
  EXPECT_EQ(ReadText(FDir / "NVWMConfig.ini"), "[Option]\nSoftVer=main file\nlogin_saveaccount=1\n");
  EXPECT_TRUE(TnvLib::IniWrite("A", "b", FDir / "no/such/dir/x.ini", "c"));  // the client build swallows failures
}

TEST_F(FoundationTest, ReadConfigFillsGConfigAndWritesMissingKeys) {
  WriteText(FDir / "NVWMConfig.ini",
            "[Main]\nIsDebug=2\nSoftVer=db_pinepos_nvwaimai\n[NetConfig]\nHTTPReadTimeout=1000\nHTTPUseContrlType=2\n"
            "[HostApp]\nRevMSGHandle=4660\n");
  TnvLib::ReadConfig();
  EXPECT_FALSE(GConfig.IsDebug);  // only 1 switches it on
  EXPECT_EQ(GConfig.softver, "db_pinepos_nvwaimai");
  EXPECT_EQ(GConfig.HTTPUseContrlType, 2);
  EXPECT_EQ(GConfig.HTTPIsSyncRequest, 1);
  EXPECT_EQ(GConfig.HTTPConnectTimeout, 15000);
  EXPECT_EQ(GConfig.HTTPReadTimeout, 1000);
  EXPECT_EQ(GConfig.HostAppRevMSGHandle, 4660u);
  // Only some missing keys are written back: here IsSDKDebug, HTTPIsSyncRequest and
  // HTTPConnectTimeout, each appended at the end of its own section. IsDebug, SoftVer,
  // HTTPUseContrlType and RevMSGHandle fall back to defaults without being stored.
  EXPECT_EQ(ReadText(FDir / "NVWMConfig.ini"),
            "[Main]\nIsDebug=2\nSoftVer=db_pinepos_nvwaimai\nIsSDKDebug=1\n[NetConfig]\nHTTPReadTimeout=1000\n"
            "HTTPUseContrlType=2\nHTTPIsSyncRequest=1\nHTTPConnectTimeout=15000\n[HostApp]\nRevMSGHandle=4660\n");

  std::filesystem::remove(FDir / "NVWMConfig.ini");
  ResetGConfig();
  TnvLib::ReadConfig();
  EXPECT_TRUE(GConfig.IsDebug);  // default 1
  EXPECT_EQ(GConfig.softver, "");
  EXPECT_EQ(GConfig.HTTPUseContrlType, 1);
  EXPECT_EQ(GConfig.HTTPReadTimeout, 300000);
  EXPECT_EQ(GConfig.HostAppRevMSGHandle, 0u);
  // A new file gets only the written-back keys, so no HostApp section appears, and a blank line
  // separates the sections.
  EXPECT_EQ(
      ReadText(FDir / "NVWMConfig.ini"),
      "[Main]\nIsSDKDebug=1\n\n[NetConfig]\nHTTPIsSyncRequest=1\nHTTPConnectTimeout=15000\nHTTPReadTimeout=300000\n");
}

TEST_F(FoundationTest, RegistryReadAndWrite) {
  GConfig.IsDebug = true;
  StartLog();
  EXPECT_FALSE(TnvLib::RegWrite("SOFTWARE\\NV", "Dir", 2, "/opt/nv"));  // creates nothing
  // The failure line names the key, the value name and the data written.
  EXPECT_TRUE(LogHas("写入注册表[SOFTWARE\\NV]字段“Dir”字符串“/opt/nv”失败：系统找不到指定的文件。"));

  platform::TRegistry reg(platform::THive::LocalMachine);
  // The key must already exist, so the test creates it through TRegistry before RegWrite can
  // succeed.
  ASSERT_TRUE(reg.OpenKey("SOFTWARE\\NV", true));
  ASSERT_TRUE(reg.WriteInteger("Count", 3));
  EXPECT_TRUE(TnvLib::RegWrite("SOFTWARE\\NV", "Dir", 2, "/opt/nv"));
  // Key paths and value names match regardless of letter case.
  EXPECT_EQ(TnvLib::RegRead("software\\nv", "dir", 2, "d"), "/opt/nv");
  EXPECT_EQ(TnvLib::RegRead("SOFTWARE\\NV", "Dir", 99, "d"), "/opt/nv");  // other indexes: HKLM
  EXPECT_EQ(TnvLib::RegRead("SOFTWARE\\NV", "Dir", 1, "d"), "d");         // HKCU is another hive
  EXPECT_EQ(TnvLib::RegRead("SOFTWARE\\Missing", "Dir", 2, "d"), "d");
  EXPECT_EQ(TnvLib::RegRead("SOFTWARE\\NV", "Missing", 2, "d"), "d");
  EXPECT_EQ(TnvLib::RegRead("SOFTWARE\\NV", "Count", 2, "d"), "d");  // not a string value
  EXPECT_TRUE(LogHas("读取注册表[SOFTWARE\\NV]字段“Count”值失败："));

  struct Root {
    int index;
    platform::THive hive;
  } roots[] = {{0, platform::THive::ClassesRoot},
               {1, platform::THive::CurrentUser},
               {3, platform::THive::Users},
               {4, platform::THive::CurrentConfig}};
  // Each root index must map to its own hive. The value written through TnvLib is read back
  // directly through TRegistry on that hive to confirm the mapping.
  for (const auto& r : roots) {
    platform::TRegistry h(r.hive);
    ASSERT_TRUE(h.OpenKey("K", true));
    EXPECT_TRUE(TnvLib::RegWrite("K", "v", r.index, std::to_string(r.index)));
    std::string value;
    ASSERT_TRUE(h.ReadString("v", value));
    EXPECT_EQ(value, std::to_string(r.index));
  }
}

}  // namespace
}  // namespace nv
