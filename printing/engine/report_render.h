// Renders laid-out pages: PDF (real text, fonts embedded), PNG pictures and the 1-bit raster of
// thermal printers.
#pragma once

#include <QImage>
#include <QPainter>
#include <string>
#include <vector>

#include "printing/engine/report_page.h"

namespace nv {

// Paints a page with its top left corner at the painter's origin, aPxPerMm device pixels per mm.
// aSnap puts bar code edges on whole pixels (printer raster).
void PaintReportPage(const TReportPage& aPage, QPainter& aPainter, double aPxPerMm, bool aSnap = false);

// The pages as one PDF document, each page in its own size, its text layer carrying the characters
// that were drawn (see pdf_text_layer.h). False with a message on failure.
bool RenderReportPdf(const std::vector<TReportPage>& aPages, const std::string& aTitle, std::string& aPdf,
                     std::string& aErro);
// The pictures below are false with a message, and no picture, when the page would take more than
// TReportLimits::kMaxRasterPixels or the picture cannot be made or painted: a page that did not
// paint is never handed on as a blank one.
// A page as a picture (white background), aDpi dots per inch.
bool RenderReportImage(const TReportPage& aPage, double aDpi, QImage& aImage, std::string& aErro);
// A page as PNG bytes.
bool RenderReportPng(const TReportPage& aPage, double aDpi, std::string& aPng, std::string& aErro);
// A page scaled to aDots dots across (the printer's print width) as an 8-bit grey picture.
bool RenderReportRaster(const TReportPage& aPage, int aDots, QImage& aImage, std::string& aErro);

}  // namespace nv
