// Ticket printing: the print module TNVO2OPrint, which fills the three data sets of the ticket
// templates from an order and prints, previews or designs one ticket kind, and the entries the
// workflow and the screens call (PrintOrderTickets, PreviewTicketTemplate, DesignTicketTemplate).
//
// Ticket kinds 1..5: 1 sales slip "销售单" (Possales), 2 kitchen ticket "出品单" (Produce),
// 3 customer receipt "消费单" (Customer), 4 delivery ticket "配送单" (Express), 5 labels "标签单"
// (Label). Print occasions: 1 accepted (kinds 1, 2, 3, 5), 2 handed to delivery (4), 3 cancelled
// or refund agreed (1, 2, 5).
#pragma once

#include <QImage>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "printing/engine/report_engine.h"
#include "printing/ticket_sink.h"
#include "records/catalogue_records.h"
#include "records/order_records.h"

namespace nv {

// The data sets and their fields, in the order templates see them.
extern const char* const kDataSetOrder;   // "订单信息"
extern const char* const kDataSetLines;   // "订单详情"
extern const char* const kDataSetLabels;  // "订单标签"
const std::vector<std::string>& OrderInfoFields();
const std::vector<std::string>& OrderLineFields();
const std::vector<std::string>& OrderLabelFields();

// The kinds table.
std::string TicketName(int aKind);      // "销售单" ..., empty outside 1..5
std::string TicketBaseName(int aKind);  // "Possales" ...
std::string TicketTarget(int aKind);    // "出票对象": "商家", "出品", "消费", "配送", "" (kind 5)
std::vector<int> OccasionKinds(int aOccasion);
// The folder of the templates: the program folder + "WMReport/".
std::string TicketTemplateDir();

// Shows finished preview pages (set by the window that shows them; none: the pages are only
// rendered and handed back to the caller).
extern std::function<void(const std::vector<QImage>& aPages, const std::string& aTitle)> GTicketPreviewer;
// Opens the template designer modally on a loaded and filled engine; saves through the engine.
// None: designing is not available in this program.
extern std::function<bool(TReportEngine& aEngine, std::string& aErro)> GTicketDesigner;

class TNVO2OPrint {
 public:
  // aSink: where mode 0 sends tickets (none: the CUPS queues).
  explicit TNVO2OPrint(ITicketSink* aSink = nullptr);
  ~TNVO2OPrint();
  TNVO2OPrint(const TNVO2OPrint&) = delete;
  TNVO2OPrint& operator=(const TNVO2OPrint&) = delete;

  // Prints one ticket kind of one order. aMode 0 print, 1 preview, 2 design. aModelFile: a
  // custom template ("<id>" or "<id>.fr3" in "WMReport"), empty for the system template of the
  // kind and paper width. aResult: "打印成功", "预览成功", or what failed.
  bool Print(const TOrder* aOrder, const std::string& aModelFile, int aMode, int aCopys, int aSize, int aStyle,
             const std::string& aPrinter, std::string& aResult);
  // Fills the order (its line list included) with the built-in test order.
  bool GetTestData(TOrder& aOrder);
  // One label per unit of each line, numbered within the line; at most 100 labels a line.
  bool SplitOrderLabels(std::string& aResult);

  const TOrderLabelList& Labels() const { return FOrderLabel; }
  // The pages of the last preview.
  const std::vector<QImage>& PreviewPages() const { return FPreview; }
  TReportEngine& Engine() { return FEngine; }
  // Fixes the time the data sets and NOW() show (tests); 0: the current time.
  void SetNow(double aNow) { FNow = aNow; }

 private:
  bool OutputReport(const std::string& aFile, int aCopys, const std::string& aPrinter, int aMode, std::string& aResult);
  void SetupDataSets();
  TReportValue OrderValue(const std::string& aField) const;
  TReportValue LineValue(const std::string& aField, int aRecNo) const;
  TReportValue LabelValue(const std::string& aField, int aRecNo) const;

  TReportEngine FEngine;
  std::unique_ptr<ITicketSink> FOwnSink;
  ITicketSink* FSink;
  int FStyle = 0;
  int FSize = 0;
  int FCopys = 1;
  TOrder FOrder;                             // the header being printed
  const TOrderDetailList* FLines = nullptr;  // the caller's lines
  TOrderLabelList FOrderLabel;
  std::vector<QImage> FPreview;
  double FNow = 0;
};

// Prints every ticket the occasion and this till's printer settings call for. With aOrder (its
// lines loaded) that order is printed; otherwise it is read from the store with its lines. True
// when every ticket printed (or nothing is set up to print: "未设置打印方案"); false names each
// failed ticket and printer. aSink: where tickets go (none: CUPS). aFailed: the tickets that
// failed (0 when the flag is false only because no kind is enabled), 1 when the order or the
// printer settings could not be read.
bool PrintOrderTickets(int aOccasion, const std::string& aWmId, const TOrder* aOrder, const std::string& aOrderId,
                       const std::string& aPosNo, const std::string& aBranchNo, const std::string& aSoftId, int aPlatId,
                       std::string& aResult, ITicketSink* aSink = nullptr, int* aFailed = nullptr);

// Renders the test order with a kind's template, one copy; the pages go to GTicketPreviewer
// when set and to aPages when given.
bool PreviewTicketTemplate(const std::string& aPrinter, int aStyle, const std::string& aModelFile, int aSize,
                           std::string& aResult, std::vector<QImage>* aPages = nullptr);
// Opens the designer (GTicketDesigner) on the template filled with the test order. False without
// doing anything when aSize is not positive.
bool DesignTicketTemplate(const std::string& aPrinter, int aStyle, const std::string& aModelFile, int aSize,
                          std::string& aResult);

}  // namespace nv
