/*
 * Holds one template, the program's data sets and the laid-out pages, and reports every failure as
 * text. Loading replaces the template. Prepare fills the pages from the template and the data
 * sets. Each export renders those stored pages, so it shows the result of the last successful
 * Prepare.
 */
#include "printing/engine/report_engine.h"

#include <exception>

#include "printing/engine/escpos.h"
#include "printing/engine/report_layout.h"
#include "printing/engine/report_render.h"

namespace nv {

bool TReportEngine::LoadFromFile(const std::string& aFile, std::string& aErro) {
  // The old pages go even when the load fails, so no pages from the previous template are left to
  // export.
  FPages.clear();
  TReportTemplate t;
  // The file is read into a local first, so the current template and file name change only on
  // success.
  if (!t.LoadFromFile(aFile, aErro)) return false;
  FTemplate = std::move(t);
  FFileName = aFile;
  return true;
}

bool TReportEngine::SaveToFile(std::string& aErro, const std::string& aFile) {
  const std::string file = aFile.empty() ? FFileName : aFile;
  if (file.empty()) {
    aErro = "没有模板文件名";
    return false;
  }
  if (!FTemplate.SaveToFile(file, aErro)) return false;
  // Later saves without a file name go to the file just written.
  FFileName = file;
  return true;
}

TReportDataSet* TReportEngine::FindDataSet(const std::string& aName) {
  for (auto& ds : FDataSets)
    if (ds.Name == aName) return &ds;
  return nullptr;
}

bool TReportEngine::Prepare(std::string& aErro, double aNow) {
  // Both a false return and anything LayoutReport throws end up in aErro, so no exception leaves
  // the engine.
  try {
    if (!LayoutReport(FTemplate, FDataSets, FPages, aErro, aNow)) return false;
  } catch (const std::exception& e) {
    aErro = std::string("生成报表出错：") + e.what();
    return false;
  }
  if (FPages.empty()) {
    aErro = "报表没有内容";
    return false;
  }
  return true;
}

bool TReportEngine::ExportPdf(std::string& aPdf, std::string& aErro) const {
  return RenderReportPdf(FPages, FTemplate.Name, aPdf, aErro);
}

bool TReportEngine::ExportPng(size_t aPage, double aDpi, std::string& aPng, std::string& aErro) const {
  // aPage counts from 0 while the message counts from 1, so index 2 of a two-page report reports
  // the third page as missing.
  if (aPage >= FPages.size()) {
    aErro = "没有第" + std::to_string(aPage + 1) + "页";
    return false;
  }
  return RenderReportPng(FPages[aPage], aDpi, aPng, aErro);
}

bool TReportEngine::ExportImages(double aDpi, std::vector<QImage>& aImages, std::string& aErro) const {
  aImages.clear();
  for (const TReportPage& p : FPages) {
    QImage img;
    if (!RenderReportImage(p, aDpi, img, aErro)) {
      // The result is all pages or none.
      aImages.clear();
      return false;
    }
    aImages.push_back(std::move(img));
  }
  return true;
}

bool TReportEngine::ExportEscPos(int aPaperWidthMm, std::string& aBytes, std::string& aErro) const {
  aBytes.clear();
  if (FPages.empty()) {
    aErro = "报表没有页面";
    return false;
  }
  const int dots = EscPosDots(aPaperWidthMm);
  // One page per record means labels that are cut one by one; otherwise a single cut follows the
  // last page.
  const bool cutEach = !FTemplate.PagePerRecord.empty();
  std::string out;
  EscPosBegin(out);
  for (size_t n = 0; n < FPages.size(); ++n) {
    QImage img;
    // On failure, out is dropped and aBytes stays empty.
    if (!RenderReportRaster(FPages[n], dots, img, aErro)) return false;
    // A receipt ends after its content (labels keep their size: the gap sensor expects it).
    if (FTemplate.Endless) img = TrimBlankBottom(img, dots / 24);
    EscPosImage(img, out);
    if (cutEach || n + 1 == FPages.size()) EscPosCut(out);
  }
  aBytes = std::move(out);
  return true;
}

}  // namespace nv
