/*
 * Tests TNVSkin: the built-in colour sets picked by name regardless of case, the parsing of
 * colours from names and from decimal or $-prefixed BGR numbers, and the reading of skin files.
 * SkinDir points the program folder at a temporary folder for each process and removes it
 * afterwards, so that files made by Write are found by their bare name. A file is read over the
 * "meituan" values, and a bad colour ends the read but keeps the keys read before it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/app_dir.h"
#include "ui/skin/nv_skin.h"

namespace nv {
namespace {

namespace fs = std::filesystem;

class SkinDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time from sharing a folder.
    FDir = fs::temp_directory_path() / ("nv_skin_" + std::to_string(::getpid()));
    fs::create_directories(FDir);
    platform::SetAppDirOverride(FDir.string());
  }
  void TearDown() override {
    platform::SetAppDirOverride("");
    std::error_code ec;
    fs::remove_all(FDir, ec);
  }
  std::string Write(const std::string& aName, const std::string& aText) {
    std::ofstream(FDir / aName) << aText;
    // Only the bare name is returned, so LoadSkin has to look the file up in the program folder.
    return aName;
  }
  fs::path FDir;
};

struct BuiltInCase {
  const char* Name;
  TRgb ButtonDefBack;
  TRgb ExitMoveFont;
  TRgb FormBack;
};

TEST_F(SkinDir, BuiltInSetsByNameWithoutCase) {
  const BuiltInCase cases[] = {
      {"meituan", 0x36BAAA, 0xFFFFFF, 0xFFFFFF},          {"YELLOWGREEN", 0x8CB94F, 0xFFFFFF, 0xFFFFFF},
      {"SkyBlue", 0x3F8FFE, 0xFFFF00, 0xFFFFFF},          {"tarnblueskin", 0x188FDE, 0xFFFF00, 0xFFFFFF},
      {"blackwhite", 0x000000, 0xFF8000, 0x000000},       {"", 0x36BAAA, 0xFFFFFF, 0xFFFFFF},
      {"no-such-skin.ini", 0x36BAAA, 0xFFFFFF, 0xFFFFFF},
  };
  for (const auto& c : cases) {
    // Starting from "skyblue" shows that LoadSkin replaces the colours; an empty name and an
    // unknown name both succeed with the "meituan" colours, and FCurSkinName keeps the name
    // exactly as given.
    TNVSkin skin("skyblue");
    std::string err;
    EXPECT_TRUE(skin.LoadSkin(c.Name, err)) << c.Name;
    EXPECT_EQ(skin.FCurSkinName, c.Name);
    EXPECT_EQ(skin.button_defback, c.ButtonDefBack) << c.Name;
    EXPECT_EQ(skin.button_exit_movefont, c.ExitMoveFont) << c.Name;
    EXPECT_EQ(skin.form_back, c.FormBack) << c.Name;
    EXPECT_EQ(skin.form_font_size, 11);
    EXPECT_EQ(skin.form_font_name, "微软雅黑");
  }
}

TEST(SkinColor, NamesAndBgrNumbers) {
  const struct {
    const char* Text;
    std::optional<TRgb> Rgb;
  } cases[] = {
      {"$000080FF", 0xFF8000},     {"$00B6C63D", 0x3DC6B6}, {"clWhite", 0xFFFFFF}, {"CLYELLOW", 0xFFFF00},
      {"clRed", 0xFF0000},         {"255", 0xFF0000},       {"$FF", 0xFF0000},     {"red", std::nullopt},
      {"$", std::nullopt},         {"12ab", std::nullopt},  {"", std::nullopt},    {"$1FF000000", std::nullopt},
      {"$01000000", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(TNVSkin::ColorFromString(c.Text), c.Rgb) << c.Text;
  EXPECT_EQ(TNVSkin::Hex(0x3DC6B6), "#3DC6B6");
}

TEST_F(SkinDir, FileWithEmptySectionGivesMeituanButYellowExitText) {
  TNVSkin skin;
  std::string err;
  ASSERT_TRUE(skin.LoadSkin(Write("empty.skin", "[NVSkin]\n"), err)) << err;
  TNVSkin meituan("meituan");
  // A file that sets nothing matches "meituan" in every colour except the exit button's hover
  // text, which is yellow.
  EXPECT_EQ(skin.button_exit_movefont, 0xFFFF00u);
  EXPECT_EQ(meituan.button_exit_movefont, 0xFFFFFFu);
  for (auto field :
       {&TNVSkin::form_back, &TNVSkin::form_font, &TNVSkin::form_hint_font, &TNVSkin::form_spec_font,
        &TNVSkin::button_defback, &TNVSkin::button_deffont, &TNVSkin::button_moveback, &TNVSkin::button_movefont,
        &TNVSkin::button_exit_defback, &TNVSkin::button_exit_deffont, &TNVSkin::button_exit_moveback}) {
    EXPECT_EQ(skin.*field, meituan.*field);
  }
}

TEST_F(SkinDir, FileValuesAndFontSize) {
  const struct {
    const char* Size;
    int Points;
  } sizes[] = {{"14", 14}, {"11.5", 11}, {"big", 11}, {"", 11}};
  for (const auto& s : sizes) {
    const std::string name = Write("a.skin", std::string("[nvskin]\nFORM_BACK=$000080FF\nform_font_size=") + s.Size +
                                                 "\nform_font_name=Noto Sans CJK SC\nbutton_defback=clNavy\n");
    TNVSkin skin;
    std::string err;
    ASSERT_TRUE(skin.LoadSkin(name, err)) << err;
    EXPECT_EQ(skin.form_back, 0xFF8000u);
    EXPECT_EQ(skin.form_font_size, s.Points) << s.Size;
    EXPECT_EQ(skin.form_font_name, "Noto Sans CJK SC");
    EXPECT_EQ(skin.button_defback, 0x000080u);
  }
  // A path with a folder is used as given, not looked up in the program folder.
  TNVSkin skin;
  std::string err;
  ASSERT_TRUE(skin.LoadSkin((FDir / "a.skin").string(), err));
  EXPECT_EQ(skin.form_back, 0xFF8000u);
}

TEST_F(SkinDir, BadColourStopsTheReadAndKeepsWhatWasRead) {
  TNVSkin skin;
  std::string err;
  // LoadSkin fails at the colour "teal" and names the key in err; form_back, read before it, is
  // already set, while the keys from there on keep their "meituan" values.
  EXPECT_FALSE(skin.LoadSkin(Write("bad.skin", "[NVSkin]\nform_back=$00000000\nform_hint_font=teal\n"), err));
  EXPECT_NE(err.find("form_hint_font"), std::string::npos);
  EXPECT_EQ(skin.form_back, 0x000000u);       // read before the bad key
  EXPECT_EQ(skin.form_hint_font, 0x3DC6B6u);  // "meituan" value stays
  EXPECT_EQ(skin.button_defback, 0x36BAAAu);
}

}  // namespace
}  // namespace nv
