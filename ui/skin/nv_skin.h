// TNVSkin (GSkin): the one colour set every window paints with, chosen by name from the built-in
// sets or read from a skin file (section "[NVSkin]"). Colours are held as 0xRRGGBB; skin files
// write them as toolkit colour names ("clWhite") or numbers read as 0x00BBGGRR ("$000080FF").
// Qt-free: the views turn these values into QColor/QFont.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace nv {

using TRgb = uint32_t;  // 0xRRGGBB

class TNVSkin {
 public:
  explicit TNVSkin(const std::string& aDefSkinName = "");

  // Selects a built-in set (name compared without case) or reads a skin file: a name without a
  // folder part is taken from the program folder. Unknown names and missing files give "meituan".
  // False with aErro when a colour in the file cannot be read; the keys read before it keep their
  // new values, the rest keep the "meituan" values.
  bool LoadSkin(const std::string& aSkinName, std::string& aErro);
  void LoadSkin(const std::string& aSkinName);

  // A skin file colour: a colour name ("clWhite", "clYellow", ...) or "$" + hex / decimal read as
  // 0x00BBGGRR. Empty when it is neither.
  static std::optional<TRgb> ColorFromString(const std::string& aText);
  // "#RRGGBB" for style sheets.
  static std::string Hex(TRgb aColor);

  std::string FDefSkinName;
  std::string FCurSkinName;
  TRgb form_back = 0;
  TRgb form_font = 0;
  int form_font_size = 11;
  std::string form_font_name;
  TRgb form_hint_font = 0;
  TRgb form_spec_font = 0;
  TRgb button_defback = 0;
  TRgb button_deffont = 0;
  TRgb button_moveback = 0;
  TRgb button_movefont = 0;
  TRgb button_exit_defback = 0;
  TRgb button_exit_deffont = 0;
  TRgb button_exit_moveback = 0;
  TRgb button_exit_movefont = 0;

 private:
  void SetBuiltIn(int aIndex);
  bool ReadFile(const std::string& aPath, std::string& aErro);
};

// The skin of the process: created before any window, freed at the end (null outside that span).
extern TNVSkin* GSkin;

}  // namespace nv
