// TReportEngine: the report engine the ticket printing drives. It loads a template file, takes the
// program's user data sets (name, field list, record count and a value getter, set before each
// run), prepares the pages and hands them out as PDF, PNG pictures or a thermal printer's
// ESC/POS raster. The printer name and copy count are kept here for the caller that sends the
// output to a printer (printing never shows a dialog). A designer edits Template() and saves it.
// Errors come back as texts; nothing raises out of the engine.
#pragma once

#include <QImage>
#include <string>
#include <vector>

#include "printing/engine/report_data.h"
#include "printing/engine/report_page.h"
#include "printing/engine/report_template.h"

namespace nv {

class TReportEngine {
 public:
  bool LoadFromFile(const std::string& aFile, std::string& aErro);
  // Saves the template (atomically) to aFile, or to the file it was loaded from.
  bool SaveToFile(std::string& aErro, const std::string& aFile = "");
  const std::string& FileName() const { return FFileName; }
  TReportTemplate& Template() { return FTemplate; }
  const TReportTemplate& Template() const { return FTemplate; }

  // The user data sets, in the order the program registered them.
  std::vector<TReportDataSet>& DataSets() { return FDataSets; }
  TReportDataSet* FindDataSet(const std::string& aName);

  std::string PrinterName;
  int Copies = 1;
  bool ShowPrintDialog = false;  // kept for the callers that set it; printing never asks

  // Lays the template out with the data sets; aNow fixes NOW() (0: now).
  bool Prepare(std::string& aErro, double aNow = 0);
  const std::vector<TReportPage>& Pages() const { return FPages; }

  bool ExportPdf(std::string& aPdf, std::string& aErro) const;
  bool ExportPng(size_t aPage, double aDpi, std::string& aPng, std::string& aErro) const;
  // Every page as a picture (previews). False with a message when a page cannot be made.
  bool ExportImages(double aDpi, std::vector<QImage>& aImages, std::string& aErro) const;
  // The ESC/POS job for a printer with paper aPaperWidthMm wide: receipts cut at the end, labels
  // (one page per record) after each label. False with a message when a page cannot be rastered:
  // a job with a page missing is not sent.
  bool ExportEscPos(int aPaperWidthMm, std::string& aBytes, std::string& aErro) const;

  // What a designer shows before saving: see TReportTemplate::Validate.
  std::vector<std::string> Validate() const { return FTemplate.Validate(&FDataSets); }

 private:
  std::string FFileName;
  TReportTemplate FTemplate;
  std::vector<TReportDataSet> FDataSets;
  std::vector<TReportPage> FPages;
};

}  // namespace nv
