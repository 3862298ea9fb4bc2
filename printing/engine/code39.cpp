/*
 * Turns text into Code 39 bar positions. libzint encodes the capitalised text into a vector
 * picture with no human-readable text, border or whitespace. The dark rectangles of that picture
 * become start/width pairs, and the picture's width is the total.
 */
#include "printing/engine/code39.h"

#include <zint.h>

#include <memory>

#include "foundation/text.h"

namespace nv {

bool Code39Bars(const std::string& aData, std::vector<std::pair<double, double>>& aBars, double& aTotal,
                std::string& aErro) {
  aBars.clear();
  aTotal = 0;
  if (aData.empty()) {
    aErro = "条码内容为空";
    return false;
  }
  std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> sym(ZBarcode_Create(), ZBarcode_Delete);
  if (!sym) {
    aErro = "无法创建条码";
    return false;
  }
  sym->symbology = BARCODE_CODE39;
  sym->show_hrt = 0;
  sym->whitespace_width = 0;
  sym->border_width = 0;
  sym->scale = 1.0f;
  const std::string data = UpperCase(aData);
  const int rc = ZBarcode_Encode_and_Buffer_Vector(sym.get(), reinterpret_cast<const unsigned char*>(data.data()),
                                                   static_cast<int>(data.size()), 0);
  // Return codes below ZINT_ERROR are warnings and still give a usable picture; a missing vector
  // also counts as failure.
  if (rc >= ZINT_ERROR || !sym->vector) {
    aErro = std::string("条码“") + aData + "”无法编码：" + sym->errtxt;
    return false;
  }
  // The vector's x positions are in units of half a module at scale 1; normalise to the total.
  const double total = sym->vector->width;
  for (const zint_vector_rect* r = sym->vector->rectangles; r; r = r->next) {
    if (r->colour > 0 && r->colour != 7) continue;  // only the dark bars
    aBars.emplace_back(r->x, r->width);
  }
  // An encoding that yields no bars or no width is refused, so on success aBars is never empty and
  // aTotal is positive.
  if (aBars.empty() || total <= 0) {
    aErro = std::string("条码“") + aData + "”没有条";
    return false;
  }
  aTotal = total;
  return true;
}

}  // namespace nv
