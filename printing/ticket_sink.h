// Where a finished ticket goes. Printing asks the sink whether a printer exists and whether it
// takes ESC/POS, then hands over each copy as its own job. The CUPS sink is the normal one; the
// ticket queue wraps it to print each copy once across restarts; the command line writes files.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "printing/cups_printers.h"

namespace nv {

struct TTicketJob {
  std::string Printer;
  int Kind = 0;
  int Copy = 1;  // 1-based
  int Copies = 1;
  std::string OrderId;
  std::string Title;
  std::string Format;  // TCupsClient::kFormatPdf or kFormatRaw
  const std::string* Data = nullptr;
  double PageWidth = 0, PageHeight = 0;  // mm, of the first page
};

class ITicketSink {
 public:
  virtual ~ITicketSink() = default;
  // False with a message when the printer is not there (or the system cannot be asked). aRaw:
  // the printer takes ESC/POS raster.
  virtual bool FindPrinter(const std::string& aName, bool& aRaw, std::string& aErro) = 0;
  // The printer used when none is named; false with a message when there is none.
  virtual bool DefaultPrinter(std::string& aName, std::string& aErro) = 0;
  virtual bool Deliver(const TTicketJob& aJob, std::string& aErro) = 0;
};

// Tickets to CUPS queues. The queue list is read once per sink (a sink lives for one print call).
class TCupsTicketSink : public ITicketSink {
 public:
  bool FindPrinter(const std::string& aName, bool& aRaw, std::string& aErro) override;
  bool DefaultPrinter(std::string& aName, std::string& aErro) override;
  bool Deliver(const TTicketJob& aJob, std::string& aErro) override;
  // The job number CUPS gave the last delivered job.
  int LastJobId() const { return FLastJobId; }
  TCupsClient& Cups() { return FCups; }
  // Forgets the queue list (a long-lived sink reads it again at the next look-up).
  void Refresh() { FLoaded = false; }

 private:
  bool Load(std::string& aErro);

  TCupsClient FCups;
  bool FLoaded = false;
  std::vector<TSystemPrinter> FPrinters;
  std::vector<std::string> FPdfQueues;
  int FLastJobId = 0;
};

// Tickets as files: every job as PDF (aRaw false) or as ESC/POS bytes, named after aFile with
// "-<n>" before the extension for the second and later jobs. Any printer name is accepted.
class TFileTicketSink : public ITicketSink {
 public:
  TFileTicketSink(std::string aFile, bool aRaw) : FFile(std::move(aFile)), FRaw(aRaw) {}
  bool FindPrinter(const std::string& aName, bool& aRaw, std::string& aErro) override;
  bool DefaultPrinter(std::string& aName, std::string& aErro) override;
  bool Deliver(const TTicketJob& aJob, std::string& aErro) override;
  const std::vector<std::string>& Files() const { return FFiles; }

 private:
  std::string FFile;
  bool FRaw;
  std::vector<std::string> FFiles;
};

}  // namespace nv
