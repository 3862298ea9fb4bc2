#include "printing/print_module.h"

#include <QGuiApplication>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>

#include "core/nvo2o_lib.h"
#include "foundation/nv_lib.h"
#include "foundation/text.h"
#include "printing/cups_printers.h"
#include "printing/nvo2o_print.h"
#include "printing/print_queue.h"
#include "records/syn_data.h"
#include "store/nvo2o_dm.h"

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps a few hundred bytes of its configuration parser for the life of the process
// (Qt's font database loads the configuration once, for the first ticket). The leak checker of
// the sanitizer builds is told so, so that what it reports at exit is ours. (The fast unwinder
// sees only the library's frames, hence the library's name.) Qt 6.4 also keeps the small record
// QScroller::grabGesture makes per widget that scrolls by finger, as the windows' lists do. This is
// the one list of a program that prints; a test without the printing module names its own.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:QScroller::grabGesture\n";
}
#endif

namespace nv {

void EnsurePrintApplication() {
  if (QCoreApplication::instance()) return;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "NVWMClient";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = new QGuiApplication(argc, argv);  // lives as long as the process
  (void)app;
}

std::vector<std::string> SystemPrinterNames() {
  TCupsClient cups;
  std::vector<TSystemPrinter> list;
  std::string err;
  std::vector<std::string> names;
  if (!cups.GetPrinters(list, err)) {
    TnvLib::Log("读取系统打印机失败：" + err, true);
    return names;
  }
  for (const auto& p : list) names.push_back(p.Name);
  return names;
}

namespace {
// The ticket queue of the running client (between the main window's start and the core's end).
std::unique_ptr<TPrintQueue> GTicketQueue;
std::mutex GTicketQueueLock;
}  // namespace

void InstallTicketPrinting() {
  EnsurePrintApplication();
  GPrintHooks.SystemPrinters = SystemPrinterNames;
  GPrintHooks.Start = [] {
    std::lock_guard<std::mutex> lock(GTicketQueueLock);
    if (GTicketQueue || !GO2OLib || !GO2OLib->DM() || !GSyn) return;
    GTicketQueue = std::make_unique<TPrintQueue>(*GO2OLib->DM());
    GTicketQueue->Start(GSyn->WmId(), GSyn->SoftId(), GSyn->BranchNo());
  };
  GPrintHooks.Stop = [] {
    std::lock_guard<std::mutex> lock(GTicketQueueLock);
    if (GTicketQueue) GTicketQueue->Stop();
    GTicketQueue.reset();
  };
  GPrintHooks.Pending = [](int aOccasion, const std::string& aWmId, const std::string& aOrderId,
                           const std::string& aPosNo, const std::string& aBranchNo, const std::string& aSoftId,
                           int aPlatId) {
    std::lock_guard<std::mutex> lock(GTicketQueueLock);
    std::string err;
    if (GTicketQueue) GTicketQueue->Pending(aOccasion, aWmId, aOrderId, aPosNo, aBranchNo, aSoftId, aPlatId, err);
  };
  GPrintHooks.Reprint = [](int aOccasion, const std::string& aWmId, const TOrder* aOrder, const std::string& aOrderId,
                           const std::string& aPosNo, const std::string& aBranchNo, const std::string& aSoftId,
                           int aPlatId, std::string& aErro) {
    return PrintOrderTickets(aOccasion, aWmId, aOrder, aOrderId, aPosNo, aBranchNo, aSoftId, aPlatId, aErro);
  };
  GDefaultPrinterName = [] {
    TCupsClient cups;
    std::string name, err;
    if (!cups.GetDefault(name, err)) TnvLib::Log("读取默认打印机失败：" + err);
    return name;
  };
  GPrintOrderTickets = [](int aOccasion, const std::string& aWmId, const TOrder* aOrder, const std::string& aOrderId,
                          const std::string& aPosNo, const std::string& aBranchNo, const std::string& aSoftId,
                          int aPlatId, std::string& aErro) {
    {
      std::lock_guard<std::mutex> lock(GTicketQueueLock);
      if (GTicketQueue)
        return GTicketQueue->Ready(aOccasion, aWmId, aOrder, aOrderId, aPosNo, aBranchNo, aSoftId, aPlatId, aErro);
    }
    return PrintOrderTickets(aOccasion, aWmId, aOrder, aOrderId, aPosNo, aBranchNo, aSoftId, aPlatId, aErro);
  };
}

int RunPrintTest(const std::vector<std::string>& aArgs) {
  // aArgs: KIND WIDTH [--printer NAME | --pdf FILE | --escpos FILE]
  auto usage = [] {
    std::cerr << "用法：NVWMClient --print-test 种类 纸宽 [--printer 打印机 | --pdf 文件 | --escpos 文件]\n"
              << "  种类：1 销售单 2 出品单 3 消费单 4 配送单 5 标签单（或 Possales Produce Customer Express Label）\n"
              << "  纸宽：50、58 或 80（毫米）\n";
    return 2;
  };
  if (aArgs.size() < 2) return usage();
  int kind = 0;
  if (!TryStrToInt(aArgs[0], kind)) {
    for (int k = 1; k <= 5; ++k)
      if (SameText(aArgs[0], TicketBaseName(k))) kind = k;
  }
  int width = 0;
  if (kind < 1 || kind > 5 || !TryStrToInt(aArgs[1], width)) return usage();
  std::string printer, file;
  bool raw = false;
  for (size_t i = 2; i < aArgs.size(); ++i) {
    const std::string& a = aArgs[i];
    if ((a == "--printer" || a == "--pdf" || a == "--escpos") && i + 1 < aArgs.size()) {
      (a == "--printer" ? printer : file) = aArgs[++i];
      raw = a == "--escpos";
    } else {
      return usage();
    }
  }
  if (!printer.empty() && !file.empty()) return usage();
  EnsurePrintApplication();
  std::unique_ptr<ITicketSink> sink;
  if (!file.empty()) sink = std::make_unique<TFileTicketSink>(file, raw);
  TNVO2OPrint prn(sink.get());
  TOrder order;
  std::string result;
  if (!prn.GetTestData(order)) {
    std::cerr << "初始化测试数据失败" << std::endl;
    return 1;
  }
  const bool ok = prn.Print(&order, "", 0, 1, width, kind, file.empty() ? printer : "file", result);
  (ok ? std::cout : std::cerr) << TicketName(kind) << "（" << width << "mm）：" << result
                               << (file.empty() ? "" : "，" + file) << std::endl;
  return ok ? 0 : 1;
}

}  // namespace nv
