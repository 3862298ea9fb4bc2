// ESC/POS output for thermal receipt and label printers behind a raw queue: every page as a
// raster image (GS v 0) in strips, so any font and script prints without the printer's code
// pages, then paper feed and a cut.
#pragma once

#include <QImage>
#include <string>
#include <vector>

namespace nv {

// Print width in dots for a paper width in mm: 384 for 58 mm paper and narrower, else 576.
int EscPosDots(int aPaperWidthMm);

// ESC @, each page's raster, feed and cut (after each page when aCutEachPage, else once at the
// end). Grey pages are made black where darker than the middle.
std::string EscPosRaster(const std::vector<QImage>& aPages, bool aCutEachPage);
// The same in steps, so that a long job holds one page's picture at a time: ESC @ ...
void EscPosBegin(std::string& aOut);
// ... a page's raster ...
void EscPosImage(const QImage& aPage, std::string& aOut);
// ... and feed and cut.
void EscPosCut(std::string& aOut);

// The picture without the blank paper below its last dark row (aMargin rows of it are kept):
// a receipt's designed minimum height need not feed out as empty paper.
QImage TrimBlankBottom(const QImage& aImage, int aMargin);

// Reads a job back (tests, the print sink): the raster strips as one picture per cut.
// False when the bytes are not a raster job of this form.
bool DecodeEscPosRaster(const std::string& aBytes, std::vector<QImage>& aPages, int& aCuts, std::string& aErro);

}  // namespace nv
