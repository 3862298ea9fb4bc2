/*
 * Builds ESC/POS raster jobs and parses them back. A job is ESC @, then each page converted to
 * 8-bit grey and thresholded at 128 into one bit per dot, leftmost dot in the high bit. Each page
 * is sent as GS v 0 blocks of at most 128 rows, followed by a four-line feed and a partial cut.
 * EscPosRaster chains the step functions over a page list, and DecodeEscPosRaster accepts only the
 * command kinds they write and rebuilds one picture per cut. TrimBlankBottom crops with the same
 * threshold.
 */
#include "printing/engine/escpos.h"

#include <algorithm>

namespace nv {

namespace {

constexpr int kStripRows = 128;  // rows per GS v 0 block: small enough for every printer's buffer
constexpr unsigned char kThreshold = 128;

void Cut(std::string& aOut) {
  aOut += "\x1b\x64\x04";  // ESC d 4: print and feed four lines, past the cutter
  aOut += "\x1d\x56\x01";  // GS V 1: partial cut
}

}  // namespace

// Example: 58 or 48 gives 384 dots, 80 gives 576.
int EscPosDots(int aPaperWidthMm) {
  return aPaperWidthMm <= 58 ? 384 : 576;
}

void EscPosBegin(std::string& aOut) {
  aOut += "\x1b\x40";  // ESC @: initialise
}

void EscPosCut(std::string& aOut) {
  Cut(aOut);
}

void EscPosImage(const QImage& aPage, std::string& aOut) {
  const QImage img =
      aPage.format() == QImage::Format_Grayscale8 ? aPage : aPage.convertToFormat(QImage::Format_Grayscale8);
  // wb is bytes per row, rounded up: 384 dots give 48, 385 give 49, with the last byte's spare
  // bits left white.
  const int w = img.width(), h = img.height(), wb = (w + 7) / 8;
  aOut.reserve(aOut.size() + static_cast<size_t>(wb) * h + 8 * (h / kStripRows + 1));
  for (int y0 = 0; y0 < h; y0 += kStripRows) {
    const int rows = std::min(kStripRows, h - y0);
    aOut += "\x1d\x76\x30";  // GS v 0
    aOut += '\0';            // m = 0: normal density
    // Width in bytes and height in rows, each little-endian: a wb of 72 is sent as 0x48 0x00.
    aOut += static_cast<char>(wb & 0xff);
    aOut += static_cast<char>((wb >> 8) & 0xff);
    aOut += static_cast<char>(rows & 0xff);
    aOut += static_cast<char>((rows >> 8) & 0xff);
    for (int y = y0; y < y0 + rows; ++y) {
      const uchar* line = img.constScanLine(y);
      for (int xb = 0; xb < wb; ++xb) {
        unsigned char byte = 0;
        const int x0 = xb * 8;
        for (int bit = 0; bit < 8; ++bit) {
          const int x = x0 + bit;
          if (x < w && line[x] < kThreshold) byte |= static_cast<unsigned char>(0x80 >> bit);
        }
        aOut += static_cast<char>(byte);
      }
    }
  }
}

std::string EscPosRaster(const std::vector<QImage>& aPages, bool aCutEachPage) {
  std::string out;
  EscPosBegin(out);
  for (size_t n = 0; n < aPages.size(); ++n) {
    EscPosImage(aPages[n], out);
    if (aCutEachPage || n + 1 == aPages.size()) Cut(out);
  }
  // With no pages the job is still ESC @ plus feed and cut.
  if (aPages.empty()) Cut(out);
  return out;
}

QImage TrimBlankBottom(const QImage& aImage, int aMargin) {
  const QImage img =
      aImage.format() == QImage::Format_Grayscale8 ? aImage : aImage.convertToFormat(QImage::Format_Grayscale8);
  int last = -1;
  for (int y = img.height() - 1; y >= 0 && last < 0; --y) {
    const uchar* line = img.constScanLine(y);
    for (int x = 0; x < img.width(); ++x) {
      if (line[x] < kThreshold) {
        last = y;
        break;
      }
    }
  }
  // Keeps the last dark row plus aMargin rows, between one row and the full height. Last dark row
  // 99, margin 8 and height 400 give 108 rows; an all-white picture keeps max(1, aMargin) rows.
  const int h = std::min(img.height(), std::max(1, last + 1 + aMargin));
  // When nothing is cropped, the grey conversion is returned, not a picture in the caller's
  // original format.
  return h == img.height() ? img : img.copy(0, 0, img.width(), h);
}

bool DecodeEscPosRaster(const std::string& aBytes, std::vector<QImage>& aPages, int& aCuts, std::string& aErro) {
  aPages.clear();
  aCuts = 0;
  std::vector<std::vector<unsigned char>> rows;  // rows of the page being read
  int width = 0;
  auto flush = [&] {
    if (rows.empty()) return;
    QImage img(width * 8, static_cast<int>(rows.size()), QImage::Format_Grayscale8);
    for (int y = 0; y < img.height(); ++y) {
      uchar* line = img.scanLine(y);
      for (int x = 0; x < img.width(); ++x) line[x] = (rows[y][x / 8] & (0x80 >> (x % 8))) ? 0 : 255;
    }
    aPages.push_back(img);
    rows.clear();
  };
  const auto* b = reinterpret_cast<const unsigned char*>(aBytes.data());
  const size_t n = aBytes.size();
  size_t i = 0;
  while (i < n) {
    if (b[i] == 0x1b && i + 1 < n && b[i + 1] == 0x40) {
      i += 2;
    } else if (b[i] == 0x1b && i + 2 < n && b[i + 1] == 0x64) {
      i += 3;
    } else if (b[i] == 0x1d && i + 2 < n && b[i + 1] == 0x56) {
      // GS V m (and GS V m n for m 65/66)
      i += (b[i + 2] == 65 || b[i + 2] == 66) ? 4 : 3;
      // Each cut ends a page; a cut with no rows before it is counted but makes no page.
      ++aCuts;
      flush();
    } else if (b[i] == 0x1d && i + 7 < n && b[i + 1] == 0x76 && b[i + 2] == 0x30) {
      const int wb = b[i + 4] | (b[i + 5] << 8), h = b[i + 6] | (b[i + 7] << 8);
      i += 8;
      // The width may change only between pages.
      if (width != 0 && wb != width && !rows.empty()) {
        aErro = "光栅宽度在一页中改变";
        return false;
      }
      width = wb;
      if (i + static_cast<size_t>(wb) * h > n) {
        aErro = "光栅数据不完整";
        return false;
      }
      for (int y = 0; y < h; ++y) {
        rows.emplace_back(b + i, b + i + wb);
        i += wb;
      }
    } else {
      aErro = "不认识的ESC/POS指令，位置" + std::to_string(i);
      return false;
    }
  }
  // Rows after the last cut become one more page, so aPages can hold one more page than aCuts.
  flush();
  return true;
}

}  // namespace nv
