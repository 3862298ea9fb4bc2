// The text layer of our PDF tickets: what copying, searching and pdftotext read.
//
// Qt's PDF writer gives each embedded font a ToUnicode map that it builds backwards from the font's
// character map: for each glyph, the lowest code point below U+10000 that the font maps to it. A
// font that draws two characters with one glyph then reads back as the lower one: Noto Sans CJK
// draws 小 (U+5C0F) and the Kangxi radical ⼩ (U+2F29) alike, so "农家小炒肉" reads "农家⼩炒⾁"; a
// space reads as a tab. A glyph that only a code point above U+FFFF reaches (emoji) reads as nothing.
//
// FixPdfTextLayer rewrites those maps from what the pages drew: each glyph maps to the character
// that was drawn with it. It appends the new maps as an update of the document (the bytes Qt wrote
// stay as they are), so a reader that knows no better still has Qt's.
#pragma once

#include <string>
#include <vector>

#include "printing/engine/report_page.h"

namespace nv {

// aPdf is the document Qt's PDF writer made of aPages. False with a message when the document is
// not of the form that writer makes; it is then unchanged (it still prints: only its text layer is
// Qt's). Glyphs that only emoji reach are numbered by replaying the order Qt met the glyphs in; a
// font where that order does not agree with the document keeps those as Qt left them.
bool FixPdfTextLayer(const std::vector<TReportPage>& aPages, std::string& aPdf, std::string& aErro);

}  // namespace nv
