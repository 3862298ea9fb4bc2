/*
 * Holds a skin's colours, font name and size. LoadSkin takes a built-in skin by name, compared
 * case-insensitively. For any other name it starts from the first built-in and, when the name
 * leads to an existing file, overlays it from that INI file's NVSkin section. Colours in the file
 * are toolkit colour names or numbers in BGR order and are stored as RGB, so Hex can print them
 * directly.
 */
#include "ui/skin/nv_skin.h"

#include <array>
#include <cstdio>
#include <filesystem>

#include "foundation/text.h"
#include "platform/app_dir.h"
#include "platform/ini_file.h"

namespace nv {

// Starts null.
TNVSkin* GSkin = nullptr;

namespace {

// A built-in skin: its name and twelve colours in the field order listed.
struct TBuiltIn {
  const char* Name;
  // form_back, form_font, hint, spec, defback, deffont, moveback, movefont, exit_defback,
  // exit_deffont, exit_moveback, exit_movefont
  std::array<TRgb, 12> C;
};

// The first entry is also the base for unknown names and for skin files.
const TBuiltIn kBuiltIn[] = {
    {"meituan",
     {0xFFFFFF, 0x000000, 0x3DC6B6, 0xFF8000, 0x36BAAA, 0xFFFFFF, 0x3DC6B6, 0xFFFFFF, 0xFF8000, 0xFFFFFF, 0xFF6000,
      0xFFFFFF}},
    {"yellowgreen",
     {0xFFFFFF, 0x000000, 0x65B6A7, 0x71097C, 0x8CB94F, 0xFFFFFF, 0x9BC267, 0xFFFFFF, 0xFE3C03, 0xFFFF00, 0xFE6030,
      0xFFFFFF}},
    {"skyblue",
     {0xFFFFFF, 0x000000, 0x3DC6B6, 0xEB6D07, 0x3F8FFE, 0xFFFFFF, 0x336799, 0xFFFFFF, 0xEE222B, 0xFFFF00, 0xFE4C6E,
      0xFFFF00}},
    {"blackwhite",
     {0x000000, 0xFFFFFF, 0xD6E2ED, 0xFF8000, 0x000000, 0xFFFFFF, 0xD6E2ED, 0x000000, 0x000000, 0xFF8000, 0xD6E2ED,
      0xFF8000}},
    {"TarnBlueSkin",
     {0xFFFFFF, 0x000000, 0x3DC6B6, 0xEB6D07, 0x188FDE, 0xFFFFFF, 0x38A3E9, 0xFFFFFF, 0xF46F15, 0xFFFFFF, 0xF78C48,
      0xFFFF00}},
};

// Used by every built-in skin and as the file's default font.
constexpr const char* kDefFontName = "微软雅黑";
constexpr int kDefFontSize = 11;

// The toolkit's standard colour names, as RGB.
struct TNamedColor {
  const char* Name;
  TRgb Rgb;
};
// Matched case-insensitively by ColorFromString before any number is parsed.
const TNamedColor kNames[] = {
    {"clBlack", 0x000000},  {"clMaroon", 0x800000},  {"clGreen", 0x008000},      {"clOlive", 0x808000},
    {"clNavy", 0x000080},   {"clPurple", 0x800080},  {"clTeal", 0x008080},       {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0}, {"clRed", 0xFF0000},     {"clLime", 0x00FF00},       {"clYellow", 0xFFFF00},
    {"clBlue", 0x0000FF},   {"clFuchsia", 0xFF00FF}, {"clAqua", 0x00FFFF},       {"clWhite", 0xFFFFFF},
    {"clLtGray", 0xC0C0C0}, {"clDkGray", 0x808080},  {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xA6CAF0},
    {"clCream", 0xFFFBF0},  {"clMedGray", 0xA4A0A0},
};

// Swaps the low and high bytes and keeps the middle one: 0x0000FF, red in BGR order, becomes
// 0xFF0000.
TRgb FromBgr(uint32_t aValue) {
  return ((aValue & 0xFF) << 16) | (aValue & 0xFF00) | ((aValue >> 16) & 0xFF);
}

}  // namespace

// Loads the default skin at once, so every field is set from the start; an error in its file is
// ignored here.
TNVSkin::TNVSkin(const std::string& aDefSkinName) : FDefSkinName(aDefSkinName) {
  LoadSkin(aDefSkinName);
}

std::optional<TRgb> TNVSkin::ColorFromString(const std::string& aText) {
  const std::string t = Trim(aText);
  if (t.empty()) return std::nullopt;
  for (const auto& n : kNames) {
    if (SameText(t, n.Name)) return n.Rgb;
  }
  // "$" marks hex, otherwise the digits are decimal; "$FF" and "255" both give 0x0000FF in BGR
  // order and return 0xFF0000.
  const bool hex = t[0] == '$';
  const std::string digits = hex ? t.substr(1) : t;
  // At most 8 hex or 10 decimal digits keep v inside 64 bits while parsing; a sign or any other
  // character is refused below.
  if (digits.empty() || digits.size() > (hex ? 8u : 10u)) return std::nullopt;
  uint64_t v = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (hex && c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (hex && c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    v = v * (hex ? 16 : 10) + d;
  }
  // The high byte names system colours and palette entries, which a skin has no use for.
  if (v > 0xFFFFFF) return std::nullopt;
  return FromBgr(static_cast<uint32_t>(v));
}

// Uppercase #RRGGBB, ignoring any bits above 24; 0x12AB00 gives "#12AB00", and the buffer fits its
// seven characters plus the terminator.
std::string TNVSkin::Hex(TRgb aColor) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%06X", aColor & 0xFFFFFF);
  return buf;
}

// No bounds check: aIndex must index kBuiltIn. Font size and name are reset too, so a built-in
// never keeps a file's font.
void TNVSkin::SetBuiltIn(int aIndex) {
  const auto& c = kBuiltIn[aIndex].C;
  form_back = c[0];
  form_font = c[1];
  form_hint_font = c[2];
  form_spec_font = c[3];
  button_defback = c[4];
  button_deffont = c[5];
  button_moveback = c[6];
  button_movefont = c[7];
  button_exit_defback = c[8];
  button_exit_deffont = c[9];
  button_exit_moveback = c[10];
  button_exit_movefont = c[11];
  form_font_size = kDefFontSize;
  form_font_name = kDefFontName;
}

void TNVSkin::LoadSkin(const std::string& aSkinName) {
  std::string ignored;
  LoadSkin(aSkinName, ignored);
}

bool TNVSkin::LoadSkin(const std::string& aSkinName, std::string& aErro) {
  // The name is recorded even when the skin falls back or its file fails.
  FCurSkinName = aSkinName;
  for (int i = 0; i < static_cast<int>(std::size(kBuiltIn)); ++i) {
    if (SameText(aSkinName, kBuiltIn[i].Name)) {
      SetBuiltIn(i);
      return true;
    }
  }
  // If ReadFile stops at a bad colour, the fields it has not reached keep these values.
  SetBuiltIn(0);
  if (aSkinName.empty()) return true;
  std::filesystem::path p(aSkinName);
  // A bare file name is looked up in the application directory; a path with a directory part is
  // used as given.
  if (!p.has_parent_path()) p = std::filesystem::path(platform::AppDir()) / p;
  std::error_code ec;
  // A missing file, or one whose status cannot be read, is not an error: the first built-in stays
  // and true is returned.
  if (!std::filesystem::is_regular_file(p, ec)) return true;
  return ReadFile(p.string(), aErro);
}

bool TNVSkin::ReadFile(const std::string& aPath, std::string& aErro) {
  platform::TIniFile ini(aPath);
  const char* kSect = "NVSkin";
  // Each colour comes from its key or the default text; a value ColorFromString refuses sets aErro
  // naming the key and its text.
  auto color = [&](const char* aKey, const char* aDefault, TRgb& aField) {
    const std::string text = ini.ReadString(kSect, aKey, aDefault);
    const auto c = ColorFromString(text);
    if (!c) {
      aErro = "皮肤文件颜色值无效：" + std::string(aKey) + "=" + text;
      return false;
    }
    aField = *c;
    return true;
  };
  if (!color("form_back", "clWhite", form_back)) return false;
  if (!color("form_font", "clBlack", form_font)) return false;
  const std::string size = Trim(ini.ReadString(kSect, "form_font_size", ""));
  // A blank or non-numeric size falls back to kDefFontSize through StrToIntDef.
  form_font_size = StrToIntDef(size, kDefFontSize);
  form_font_name = ini.ReadString(kSect, "form_font_name", kDefFontName);
  // && stops at the first invalid colour, so later colours keep their built-in values and aErro
  // names only that key.
  return color("form_hint_font", "$00B6C63D", form_hint_font) && color("form_spec_font", "$000080FF", form_spec_font) &&
         color("button_defback", "$00AABA36", button_defback) && color("button_deffont", "clWhite", button_deffont) &&
         color("button_moveback", "$00B6C63D", button_moveback) &&
         color("button_movefont", "clWhite", button_movefont) &&
         color("button_exit_defback", "$000080FF", button_exit_defback) &&
         color("button_exit_deffont", "clWhite", button_exit_deffont) &&
         color("button_exit_moveback", "$000060FF", button_exit_moveback) &&
         color("button_exit_movefont", "clYellow", button_exit_movefont);
}

}  // namespace nv
