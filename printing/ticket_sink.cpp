/*
 * Sends finished tickets either to CUPS queues or to files. The CUPS sink reads the system printer
 * list and the configured PDF-queue list once, on its first look-up, and submits each job with its
 * paper size. The file sink accepts any printer name and writes every job to a file of its own.
 */
#include "printing/ticket_sink.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "foundation/text.h"
#include "platform/atomic_file.h"
#include "printing/print_config.h"

namespace nv {

// The lists stay cached until Refresh clears FLoaded. A failed read leaves FLoaded false, so the
// next look-up asks CUPS again.
bool TCupsTicketSink::Load(std::string& aErro) {
  if (FLoaded) return true;
  if (!FCups.GetPrinters(FPrinters, aErro)) return false;
  FPdfQueues = PrintConfigList(kPrintPdfQueues);
  FLoaded = true;
  return true;
}

bool TCupsTicketSink::FindPrinter(const std::string& aName, bool& aRaw, std::string& aErro) {
  if (!Load(aErro)) return false;
  for (const auto& p : FPrinters) {
    if (p.Name != aName) continue;  // exact, case as listed
    // A queue counts as raw only when CUPS reports it raw and it is not in the configured PDF
    // list, so listing a queue forces PDF tickets to it.
    aRaw = p.IsRaw && std::find(FPdfQueues.begin(), FPdfQueues.end(), p.Name) == FPdfQueues.end();
    return true;
  }
  aErro = "在系统打印机列表中未找到：" + aName;
  return false;
}

bool TCupsTicketSink::DefaultPrinter(std::string& aName, std::string& aErro) {
  if (!FCups.GetDefault(aName, aErro)) return false;
  if (aName.empty()) {
    aErro = "系统没有默认打印机";
    return false;
  }
  return true;
}

bool TCupsTicketSink::Deliver(const TTicketJob& aJob, std::string& aErro) {
  TCupsClient::TOptions options;
  if (aJob.Format == TCupsClient::kFormatPdf && aJob.PageWidth > 0 && aJob.PageHeight > 0) {
    // The paper the ticket was laid out for; the driver picks its nearest size.
    options.emplace_back(
        "media", "Custom." + FormatFloat("0.#", aJob.PageWidth) + "x" + FormatFloat("0.#", aJob.PageHeight) + "mm");
  }
  // FLastJobId receives the number CUPS gave this job; LastJobId returns it.
  return FCups.Submit(aJob.Printer, aJob.Title, aJob.Format, *aJob.Data, options, FLastJobId, aErro);
}

bool TFileTicketSink::FindPrinter(const std::string&, bool& aRaw, std::string&) {
  aRaw = FRaw;
  return true;
}

bool TFileTicketSink::DefaultPrinter(std::string& aName, std::string&) {
  aName = "file";
  return true;
}

bool TFileTicketSink::Deliver(const TTicketJob& aJob, std::string& aErro) {
  std::filesystem::path p(FFile);
  // The first job keeps the given name; for "t.pdf" the second job goes to "t-2.pdf" and the third
  // to "t-3.pdf".
  if (!FFiles.empty())
    p.replace_filename(p.stem().string() + "-" + std::to_string(FFiles.size() + 1) + p.extension().string());
  std::string err;
  if (!platform::WriteFileAtomic(p.string(), *aJob.Data, err)) {
    aErro = "写入文件失败：" + err;
    return false;
  }
  FFiles.push_back(p.string());
  return true;
}

}  // namespace nv
