/*
 * Prints the order tickets (sales, production, customer, delivery and label) through the report
 * engine. PrintOrderTickets reads the order and its lines unless it is given them, reads the
 * printers that are switched on, and calls TNVO2OPrint::Print for each ticket kind that the
 * occasion and the printer enable. Print copies the order header, borrows the caller's line list,
 * splits the lines into labels for kind 5, picks the template file and fills the engine's data
 * sets. OutputReport then loads the template and either opens the designer (mode 2), renders
 * preview images (mode 1), or renders ESC/POS or PDF and hands one job per copy to the sink (mode
 * 0). Preview and design both run on the fixed sample order from GetTestData.
 */
#include "printing/nvo2o_print.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <unordered_map>

#include "core/nvo2o_lib.h"
#include "foundation/date_time.h"
#include "foundation/nv_const.h"
#include "foundation/nv_lib.h"
#include "foundation/text.h"
#include "platform/app_dir.h"
#include "printing/engine/report_render.h"
#include "records/syn_data.h"
#include "store/nvo2o_dm.h"

namespace nv {

// Data set names that templates use in expressions and dataset attributes, as in [订单信息.出票对象] or
// dataset="订单详情".
const char* const kDataSetOrder = "订单信息";
const char* const kDataSetLines = "订单详情";
const char* const kDataSetLabels = "订单标签";

// Hooks installed from outside. Without a previewer, a preview still renders its pages into
// FPreview but shows nothing; without a designer, design mode fails with a message.
std::function<void(const std::vector<QImage>& aPages, const std::string& aTitle)> GTicketPreviewer;
std::function<bool(TReportEngine& aEngine, std::string& aErro)> GTicketDesigner;

namespace {

// Resolution of the preview images that ExportImages produces.
constexpr double kPreviewDpi = 300;

struct TKindRow {
  const char* Name;
  const char* Base;
  const char* Target;
};
// Ticket kinds are numbered from 1 in this order. Base plus the paper width names the default
// template, so kind 2 at 80 mm loads "Produce80.fr3". Target is the text of the 出票对象 field, and it
// is empty for labels.
const TKindRow kKinds[] = {{"销售单", "Possales", "商家"},
                           {"出品单", "Produce", "出品"},
                           {"消费单", "Customer", "消费"},
                           {"配送单", "Express", "配送"},
                           {"标签单", "Label", ""}};

// Null for any kind outside 1..5; callers use that to reject a style.
const TKindRow* Kind(int aKind) {
  return aKind >= 1 && aKind <= 5 ? &kKinds[aKind - 1] : nullptr;
}

// A line's quantity as printed and counted: an integer, and a whole number written with a
// fraction ("2.0") is that integer; anything else ("1.5", empty, beyond the integer range) counts
// as 1.
int ItemQty(const std::string& aQty) {
  // Examples: "2" gives 2; "2.0" fails the integer parse but equals its cast, so it gives 2;
  // "1.5", "" and "3e10" give 1. The range test comes before the cast because converting an
  // out-of-range double to int is undefined.
  const std::string t = Trim(aQty);
  int n = 0;
  if (TryStrToInt(t, n)) return n;
  double d = 0;
  if (TryStrToFloat(t, d) && std::fabs(d) <= 2147483647.0 && d == static_cast<double>(static_cast<int>(d)))
    return static_cast<int>(d);
  return 1;
}

// The labels one line prints at most: a larger quantity prints its first labels ("1/N" up to
// "100/N"), so a quantity from outside can never make the printer's work (and memory) grow with it.
constexpr int kMaxLabelsPerLine = 100;

// Reads a field of the global GSyn through a member-function pointer, and gives empty text while
// GSyn is null.
std::string SynText(std::string (TSynData::*aGet)() const) {
  return GSyn ? (GSyn->*aGet)() : std::string();
}

// Picks the printer's on/off flag for ticket kind k. Any k outside 1..4 falls to the fifth, and
// callers only pass kinds from OccasionKinds.
const std::string& IsStyle(const TNVPrinter& p, int k) {
  switch (k) {
    case 1:
      return p.is_style1;
    case 2:
      return p.is_style2;
    case 3:
      return p.is_style3;
    case 4:
      return p.is_style4;
    default:
      return p.is_style5;
  }
}
// The template name configured for kind k; an empty one makes Print use the kind's default file.
const std::string& StyleModel(const TNVPrinter& p, int k) {
  switch (k) {
    case 1:
      return p.style1_model;
    case 2:
      return p.style2_model;
    case 3:
      return p.style3_model;
    case 4:
      return p.style4_model;
    default:
      return p.style5_model;
  }
}
// Copies configured for kind k; OutputReport raises anything below 1 to 1.
int StyleCopys(const TNVPrinter& p, int k) {
  switch (k) {
    case 1:
      return p.style1_copys;
    case 2:
      return p.style2_copys;
    case 3:
      return p.style3_copys;
    case 4:
      return p.style4_copys;
    default:
      return p.style5_copys;
  }
}

void Log(const std::string& aText) {
  TnvLib::Log(aText);
}

}  // namespace

// Each name here is evaluated once, when SetupDataSets snapshots the header; a name that
// OrderValue does not handle gets an empty value.
const std::vector<std::string>& OrderInfoFields() {
  static const std::vector<std::string> f = {"青禾账号", "出票对象", "平台名称", "订单号",   "日流水号",   "订单类型",
                                             "订单状态", "退款进度", "包装费",   "配送费",   "订单原价",   "应付金额",
                                             "实收金额", "付款方式", "下单时间", "订单备注", "收货人",     "收货电话",
                                             "收货地址", "接单时间", "配送时间", "配送员",   "配送员电话", "机构编号",
                                             "门店编号", "门店名称", "机号",     "网店名称", "商家电话",   "商家地址"};
  return f;
}

const std::vector<std::string>& OrderLineFields() {
  static const std::vector<std::string> f = {"编号", "品名", "规格", "数量", "单价", "单位", "折扣", "金额", "样式"};
  return f;
}

const std::vector<std::string>& OrderLabelFields() {
  static const std::vector<std::string> f = {"序号", "编号", "品名", "条码", "规格", "单位", "数量", "单价", "备注"};
  return f;
}

std::string TicketName(int aKind) {
  return Kind(aKind) ? Kind(aKind)->Name : "";
}
std::string TicketBaseName(int aKind) {
  return Kind(aKind) ? Kind(aKind)->Base : "";
}
std::string TicketTarget(int aKind) {
  return Kind(aKind) ? Kind(aKind)->Target : "";
}

std::vector<int> OccasionKinds(int aOccasion) {
  switch (aOccasion) {
    case 1:
      return {1, 2, 3, 5};
    case 2:
      return {4};
    case 3:
      return {1, 2, 5};
    default:
      return {};
  }
}

std::string TicketTemplateDir() {
  return platform::AppDir() + "WMReport/";
}

// ---------------------------------------------------------------------------------------------

TNVO2OPrint::TNVO2OPrint(ITicketSink* aSink) : FSink(aSink) {
  if (!FSink) {
    FOwnSink = std::make_unique<TCupsTicketSink>();
    FSink = FOwnSink.get();
  }
}

TNVO2OPrint::~TNVO2OPrint() = default;

// FStyle must be set first, because 出票对象 depends on it. 包装费 sums box_num * box_price over the
// borrowed lines and skips null entries. An unknown field gives an empty value.
TReportValue TNVO2OPrint::OrderValue(const std::string& f) const {
  const TOrder& o = FOrder;
  using V = TReportValue;
  if (f == "青禾账号") return V::Text(SynText(&TSynData::WmId));
  if (f == "出票对象") return V::Text(TicketTarget(FStyle));
  if (f == "平台名称") return V::Text(TNVConst::GetPlatName(StrToIntDef(Trim(o.platId), 0)));
  if (f == "订单号") return V::Text(o.orderIdView);
  if (f == "日流水号") return V::Int(o.daySeq);
  if (f == "订单类型") return V::Text(TNVConst::GetOrderType(IntToStr(StrToIntDef(Trim(o.order_type), 0))));
  if (f == "订单状态") return V::Text(TNVConst::GetOrderState(o.status));
  if (f == "退款进度") return V::Text(TNVConst::GetRefundStep(o.refundType));
  if (f == "包装费") {
    double fee = 0;
    if (FLines)
      for (const auto& d : *FLines)
        if (d) fee += d->box_num * d->box_price;
    return V::Float(fee);
  }
  if (f == "配送费") return V::Float(o.shippingFee);
  if (f == "订单原价") return V::Float(o.originalPrice);
  if (f == "应付金额") return V::Float(o.total);
  if (f == "实收金额") return V::Float(o.real_total_amt);
  if (f == "付款方式") return V::Text(TNVConst::GetPayType(o.payType));
  if (f == "下单时间") return V::DateTime(o.orderSendTime);
  if (f == "订单备注") return V::Text(o.remark);
  if (f == "收货人") return V::Text(o.recipientName);
  if (f == "收货电话") return V::Text(o.recipientPhone);
  if (f == "收货地址") {
    // Only the text before the first "@#" prints. The sample address "南山区科技园南区6栋1208室@#广东省深圳市南山区"
    // becomes "南山区科技园南区6栋1208室".
    const size_t at = o.recipientAddress.find("@#");
    return V::Text(at == std::string::npos ? o.recipientAddress : o.recipientAddress.substr(0, at));
  }
  if (f == "接单时间") return V::DateTime(o.orderConfirmTime);
  if (f == "配送时间") return V::DateTime(o.logisticsSendTime);
  if (f == "配送员") return V::Text(o.logisticsDispatcherName);
  if (f == "配送员电话") return V::Text(o.logisticsDispatcherMobile);
  if (f == "机构编号") return V::Text(SynText(&TSynData::SoftId));
  if (f == "门店编号") return V::Text(SynText(&TSynData::BranchNo));
  if (f == "门店名称") return V::Text(SynText(&TSynData::BranchName));
  if (f == "机号") return V::Text(SynText(&TSynData::PosNo));
  if (f == "网店名称") return V::Text(o.poiName);
  if (f == "商家电话") return V::Text(o.poiPhone);
  if (f == "商家地址") return V::Text(o.poiAddress);
  return {};
}

// Reads the borrowed lines at layout time, not from a snapshot. An index out of range, a missing
// list or a null entry gives an empty value.
TReportValue TNVO2OPrint::LineValue(const std::string& f, int aRecNo) const {
  using V = TReportValue;
  if (!FLines || aRecNo < 0 || aRecNo >= static_cast<int>(FLines->size()) || !(*FLines)[aRecNo]) return {};
  const TOrderDetail& d = *(*FLines)[aRecNo];
  if (f == "编号") return V::Text(d.item_no);
  if (f == "品名") return V::Text(d.item_name);
  if (f == "规格") return V::Text(d.item_spec);
  if (f == "数量") return V::Int(ItemQty(d.item_qty));
  if (f == "单价") return V::Float(d.item_price);
  if (f == "单位") return V::Text(d.item_unit);
  if (f == "折扣") return V::Float(d.item_discount);
  // The amount uses the counted quantity: "2" at 4.5 gives 9.0, but "1.5" at 10.0 gives 10.0,
  // because ItemQty counts "1.5" as 1.
  if (f == "金额") return V::Float(ItemQty(d.item_qty) * d.item_price);
  if (f == "样式") return V::Text(d.item_prop);
  return {};
}

// Indexes the labels built by SplitOrderLabels. 数量 is the whole line's quantity and 序号 is this
// label's number within it, so the third of three labels shows 3 and 3.
TReportValue TNVO2OPrint::LabelValue(const std::string& f, int aRecNo) const {
  using V = TReportValue;
  if (aRecNo < 0 || aRecNo >= static_cast<int>(FOrderLabel.size())) return {};
  const TOrderLabel& l = *FOrderLabel[aRecNo];
  if (f == "序号") return V::Int(l.label_index);
  if (f == "编号") return V::Text(l.item_no);
  if (f == "品名") return V::Text(l.item_name);
  if (f == "条码") return V::Text(l.item_barcode);
  if (f == "规格") return V::Text(l.item_spec);
  if (f == "单位") return V::Text(l.item_unit);
  if (f == "数量") return V::Int(l.item_qty);
  if (f == "单价") return V::Float(l.item_price);
  if (f == "备注") return V::Text(l.item_prop);
  return {};
}

// Only the header is copied here. The lines and labels data sets capture this and read FLines and
// FOrderLabel while the engine lays out, so both must stay valid until that work is done.
void TNVO2OPrint::SetupDataSets() {
  // The header's values are taken now: the module prints its own copy of them.
  auto info = std::make_shared<std::unordered_map<std::string, TReportValue>>();
  for (const std::string& f : OrderInfoFields()) (*info)[f] = OrderValue(f);
  auto& sets = FEngine.DataSets();
  sets.clear();
  // The header is a single record, read from the shared map that the lambda keeps alive.
  sets.emplace_back(kDataSetOrder, OrderInfoFields(), 1, [info](const std::string& aField, int) {
    auto it = info->find(aField);
    return it == info->end() ? TReportValue{} : it->second;
  });
  // A label ticket gets the labels data set in place of the lines, so only one of the two is ever
  // present.
  if (FStyle == 5) {
    sets.emplace_back(kDataSetLabels, OrderLabelFields(), static_cast<int>(FOrderLabel.size()),
                      [this](const std::string& aField, int aRecNo) { return LabelValue(aField, aRecNo); });
  } else {
    sets.emplace_back(kDataSetLines, OrderLineFields(), FLines ? static_cast<int>(FLines->size()) : 0,
                      [this](const std::string& aField, int aRecNo) { return LineValue(aField, aRecNo); });
  }
}

// Builds one label per counted unit: quantity 3 gives labels 1, 2 and 3. Quantity 0 or a negative
// quantity gives none, and 250 gives 100 labels plus a log line. A line with no orderId of its own
// takes the order's.
bool TNVO2OPrint::SplitOrderLabels(std::string& aResult) {
  if (!FLines) {
    aResult = "订单数据或明细赋值有误，请重试";
    return false;
  }
  try {
    FOrderLabel.clear();
    for (const auto& pd : *FLines) {
      if (!pd) continue;
      const TOrderDetail& d = *pd;
      const int n = ItemQty(d.item_qty);
      if (n > kMaxLabelsPerLine)
        Log("订单" + FOrder.orderId + "的商品[" + d.item_name + "]数量" + IntToStr(n) + "，只打印前" +
            IntToStr(kMaxLabelsPerLine) + "张标签");
      for (int i = 1; i <= std::min(n, kMaxLabelsPerLine); ++i) {
        auto l = std::make_unique<TOrderLabel>();
        l->orderId = d.orderId.empty() ? FOrder.orderId : d.orderId;
        l->item_no = d.item_no;
        l->item_name = d.item_name;
        l->item_qty = n;
        l->org_price = d.org_price;
        l->item_price = d.item_price;
        l->item_unit = d.item_unit;
        l->item_discount = d.item_discount;
        l->item_barcode = d.item_barcode;
        l->item_spec = d.item_spec;
        l->item_prop = d.item_prop;
        l->label_index = i;
        FOrderLabel.push_back(std::move(l));
      }
    }
  } catch (const std::exception& e) {
    aResult = std::string("拆分订单明细标签出错：") + e.what();
    return false;
  }
  return true;
}

// Modes are 0 print, 1 preview and 2 design. All per-print state is reset first, so a reused
// object keeps nothing from the previous order.
bool TNVO2OPrint::Print(const TOrder* aOrder, const std::string& aModelFile, int aMode, int aCopys, int aSize,
                        int aStyle, const std::string& aPrinter, std::string& aResult) {
  try {
    aResult = "准备打印模板";
    FPreview.clear();
    FOrderLabel.clear();
    FOrder = TOrder();
    FLines = nullptr;
    if (aOrder) {
      // Only the header is copied. FLines points into aOrder, which must therefore outlive the
      // engine's use of the data sets.
      FOrder = CopyOrder(*aOrder);
      FOrder.detaillist.clear();  // the lines stay the caller's
      FLines = &aOrder->detaillist;
    }
    FStyle = aStyle;
    FSize = aSize;
    // Labels are split before SetupDataSets, because that call records their count.
    if (aStyle == 5 && !SplitOrderLabels(aResult)) return false;

    std::string file;
    if (!Trim(aModelFile).empty()) {
      file = Trim(aModelFile);
      // A configured name gets ".fr3" only when it has no extension, so "MyProduce" becomes
      // "MyProduce.fr3".
      if (!std::filesystem::path(file).has_extension()) file += ".fr3";
      // A name from the store stays inside the template folder.
      if (!IsPlainFileName(file)) {
        aResult = "打印模板文件名无效[" + aModelFile + "]，只能是WMReport目录下的文件名";
        Log(aResult);
        return false;
      }
    } else {
      // The kind and the width are only checked on the default path, because they are what build
      // its file name; a configured name skips both checks.
      if (!Kind(aStyle)) {
        aResult = "打印模板样式不存在";
        return false;
      }
      if (aSize != 50 && aSize != 58 && aSize != 80) {
        aResult = "不支持的打印纸宽度[" + IntToStr(aSize) + "mm]，请在打印机配置中选择50、58或80mm";
        Log(aResult);
        return false;
      }
      file = TicketBaseName(aStyle) + IntToStr(aSize) + ".fr3";
    }
    // Needs FStyle, FLines and FOrderLabel as set above.
    SetupDataSets();
    return OutputReport(TicketTemplateDir() + file, aCopys, aPrinter, aMode, aResult);
  } catch (const std::exception& e) {
    aResult = std::string("打印出错：") + e.what();
    Log(aResult);
    return false;
  }
}

bool TNVO2OPrint::OutputReport(const std::string& aFile, int aCopys, const std::string& aPrinter, int aMode,
                               std::string& aResult) {
  std::error_code ec;
  // Existence is checked before containment, so a template that is absent gets the "does not
  // exist" message instead of the "invalid name" one.
  if (!std::filesystem::is_regular_file(aFile, ec)) {
    aResult = "打印模板文件不存在[" + std::filesystem::path(aFile).filename().string() + "]，请检查软件WMReport目录";
    Log(aResult);
    return false;
  }
  if (!StaysInFolder(TicketTemplateDir(), aFile)) {  // a link out of the folder is refused like a path
    aResult =
        "打印模板文件名无效[" + std::filesystem::path(aFile).filename().string() + "]，只能是WMReport目录下的文件名";
    Log(aResult);
    return false;
  }
  std::string err;
  if (!FEngine.LoadFromFile(aFile, err)) {
    aResult = "加载打印模板失败：" + err;
    Log(aResult);
    return false;
  }
  std::string printer = aPrinter;
  bool raw = false;
  // FindPrinter also reports whether the queue is raw. When printing, any lookup failure stops;
  // preview and design stop only when err says the printer is missing from the system list.
  if (!printer.empty() && !FSink->FindPrinter(printer, raw, err)) {
    // A preview or a design does not need the print service, only a printer that is gone.
    if (aMode == 0 || StartsWith(err, "在系统打印机列表中未找到")) {
      aResult = err;
      Log(aResult);
      return false;
    }
  }
  FEngine.PrinterName = printer;
  // A copy count below 1, zero included, prints one copy.
  FCopys = aCopys < 1 ? 1 : aCopys;
  FEngine.Copies = FCopys;
  FEngine.ShowPrintDialog = false;

  // Design returns before Prepare: the designer receives the engine with the template loaded and
  // the data sets filled.
  if (aMode == 2) {
    if (!GTicketDesigner) {
      aResult = "本程序没有模板设计窗口";
      return false;
    }
    if (!GTicketDesigner(FEngine, err)) {
      aResult = err;
      return false;
    }
    return true;  // the result stays "准备打印模板"
  }
  // Layout runs for both preview and print, with FNow passed on to the engine.
  if (!FEngine.Prepare(err, FNow)) {
    aResult = "生成打印内容失败：" + err;
    Log(aResult);
    return false;
  }
  if (aMode == 1) {
    if (!FEngine.ExportImages(kPreviewDpi, FPreview, err)) {
      aResult = "生成预览失败：" + err;
      Log(aResult);
      return false;
    }
    if (GTicketPreviewer) GTicketPreviewer(FPreview, TicketName(FStyle));
    aResult = "预览成功";
    return true;
  }

  // The default printer is looked up only when printing, and FindPrinter then decides whether it
  // is raw.
  if (printer.empty()) {
    if (!FSink->DefaultPrinter(printer, err) || !FSink->FindPrinter(printer, raw, err)) {
      aResult = err;
      Log(aResult);
      return false;
    }
    FEngine.PrinterName = printer;
  }
  std::string data;
  // A raw queue gets ESC/POS built for the paper width FSize; any other queue gets PDF.
  if (raw ? !FEngine.ExportEscPos(FSize, data, err) : !FEngine.ExportPdf(data, err)) {
    aResult = "生成打印内容失败：" + err;
    Log(aResult);
    return false;
  }
  // Every copy is a job of its own: a raw queue would not repeat our bytes for a copy count.
  TTicketJob job;
  job.Printer = printer;
  job.Kind = FStyle;
  job.Copies = FCopys;
  job.OrderId = FOrder.orderId;
  job.Format = raw ? TCupsClient::kFormatRaw : TCupsClient::kFormatPdf;
  // The job points at the local buffer, which stays alive through every Deliver call in the loop
  // below.
  job.Data = &data;
  // The job carries the size of the first laid-out page.
  job.PageWidth = FEngine.Pages().front().Width;
  job.PageHeight = FEngine.Pages().front().Height;
  const std::string view = FOrder.orderIdView.empty() ? FOrder.orderId : FOrder.orderIdView;
  // The titles read like "出品单 28943391465219372 (2/3)", and a single copy has no suffix. The first
  // copy that fails stops the loop, so later copies are not sent.
  for (int c = 1; c <= FCopys; ++c) {
    job.Copy = c;
    job.Title = TicketName(FStyle) + " " + view + (FCopys > 1 ? " (" + IntToStr(c) + "/" + IntToStr(FCopys) + ")" : "");
    if (!FSink->Deliver(job, err)) {
      aResult = err;
      Log("打印" + TicketName(FStyle) + "失败：" + err);
      return false;
    }
  }
  aResult = "打印成功";
  return true;
}

// Fills a fixed sample order with three lines. Its times use FNow when set, otherwise the current
// time, so a fixed FNow gives the same output every run. box_price is 0, so 包装费 prints 0; as
// labels, the quantities 1, 1 and 2 give four labels.
bool TNVO2OPrint::GetTestData(TOrder& aOrder) {
  try {
    const TDateTime now = FNow != 0 ? FNow : Now();
    aOrder = TOrder();
    aOrder.wmid = "100001";
    aOrder.platId = "1";
    aOrder.softId = "0";
    aOrder.branch_no = "00";
    aOrder.orderId = "8078010486";
    aOrder.orderIdView = "28943391465219372";
    aOrder.order_type = "1";
    aOrder.daySeq = 1;
    aOrder.payType = 1;
    aOrder.status = 6;
    aOrder.refundType = 0;
    aOrder.isCompleted = 0;
    aOrder.dinnersNumber = 1;
    aOrder.remark = "加辣，加冰，打包带走";
    aOrder.orderSendTime = now;
    aOrder.orderConfirmTime = now;
    aOrder.originalPrice = 133.5;
    aOrder.total = 133.5;
    aOrder.real_total_amt = 128.5;
    aOrder.refund_amt = 0;
    aOrder.shippingFee = 5.0;
    aOrder.poiName = "青禾测试门店";
    aOrder.shipperPhone = "4008-800-800";
    aOrder.poiPhone = "0755-86001234";
    aOrder.poiAddress = "深圳市南山区科技园青禾大厦1楼";
    aOrder.recipientName = "张先生";
    aOrder.recipientPhone = "13800138000";
    aOrder.recipientAddress = "南山区科技园南区6栋1208室@#广东省深圳市南山区";
    aOrder.logisticsName = "美团专送";
    aOrder.logisticsDispatcherName = "李师傅";
    aOrder.logisticsDispatcherMobile = "13900139000";
    aOrder.isFavorites = 1;
    aOrder.isPoiFirstOrder = 0;
    aOrder.isThirdShipping = 0;
    struct TLine {
      const char* No;
      const char* Name;
      const char* Qty;
      double Price;
      const char* Unit;
      const char* Barcode;
      const char* Spec;
      const char* Prop;
      int Box;
    };
    static const TLine kLines[] = {
        {"10100002", "农家小炒肉", "1", 16.0, "份", "8000204600339", "大碗", "中辣", 1},
        {"10200001", "哈根达斯冰淇淋", "1", 45.0, "根", "8000204600339", "200ml", "加冰，打包", 1},
        {"10100001", "加多宝", "2", 4.5, "罐", "8000100174396", "200ml", "冰的", 0},
    };
    int sort = 0;
    for (const TLine& l : kLines) {
      auto d = std::make_unique<TOrderDetail>();
      d->wmid = aOrder.wmid;
      d->platId = aOrder.platId;
      d->softId = aOrder.softId;
      d->branch_no = aOrder.branch_no;
      d->orderId = aOrder.orderId;
      // Lines are numbered from 1 in table order.
      d->order_sort = ++sort;
      d->item_no = l.No;
      d->sku_id = l.No;
      d->item_name = l.Name;
      d->item_qty = l.Qty;
      d->org_price = l.Price;
      d->item_price = l.Price;
      d->item_unit = l.Unit;
      d->item_discount = 1;
      d->item_barcode = l.Barcode;
      d->item_spec = l.Spec;
      d->item_prop = l.Prop;
      d->box_num = l.Box;
      d->box_price = 0;
      aOrder.detaillist.push_back(std::move(d));
    }
    return true;
  } catch (const std::exception& e) {
    Log(std::string("生成测试数据出错：") + e.what());
    return false;
  }
}

// ---------------------------------------------------------------------------------------------

bool PrintOrderTickets(int aOccasion, const std::string& aWmId, const TOrder* aOrder, const std::string& aOrderId,
                       const std::string& aPosNo, const std::string& aBranchNo, const std::string& aSoftId, int aPlatId,
                       std::string& aResult, ITicketSink* aSink, int* aFailed) {
  // failed stays 1 on every early error return, so a caller passing aFailed sees a failure unless
  // tickets were actually tried. A null aFailed writes to a local instead.
  aResult.clear();
  int failedDummy = 0;
  int& failed = aFailed ? *aFailed : failedDummy;
  failed = 1;  // until the tickets were tried
  try {
    // Uses the library's data module when one exists, otherwise the global one.
    TNVO2ODM* dm = GO2OLib ? GO2OLib->DM() : GDM;
    if (!dm) {
      aResult = "打印时数据库未连接";
      Log(aResult);
      return false;
    }
    TOrder read;
    const TOrder* order = aOrder;
    std::string err;
    if (!order) {
      Log("查询打印订单...");
      // Without a given order, both the header and at least one line must be read, or the print
      // fails.
      if (dm->GetOrder(aWmId, aPlatId, aSoftId, aBranchNo, aOrderId, read, err) != 1) {
        aResult = "打印时查询订单，" + err;
        Log(aResult);
        return false;
      }
      read.detaillist.clear();
      err.clear();
      if (dm->GetOrderDetail(aWmId, aPlatId, aSoftId, aBranchNo, aOrderId, "", read.detaillist, err) <= 0 ||
          read.detaillist.empty()) {
        aResult = "打印时查询订单明细，" + err;
        Log(aResult);
        return false;
      }
      order = &read;
    }

    TNVPrinterList printers;
    err.clear();
    // Only printers flagged is_print='1' for this software, branch and POS are read.
    if (!dm->GetNVPrinterList("0", "0", aSoftId, aBranchNo, aPosNo, "is_print='1' ", printers, err)) {
      Log("读取打印机设置失败：" + err);
      aResult = err;
      return false;
    }
    // No printer configured counts as success with zero failures.
    if (printers.empty()) {
      aResult = "未设置打印方案";
      failed = 0;
      return true;
    }

    // One printer object serves every ticket, and Print resets its state each time.
    TNVO2OPrint prn(aSink);
    aResult = "未设置打印";
    std::string list;
    bool printed = false, flag = false;
    std::vector<std::string> failures;
    for (const auto& pp : printers) {
      if (!pp) continue;
      const TNVPrinter& p = *pp;
      if (!list.empty()) list += "; ";
      list += "打印机-" + p.printer;
      // list names each printer, followed by the kinds that are not switched on for it.
      for (int kind : OccasionKinds(aOccasion)) {
        if (IsStyle(p, kind) != "1") {
          list += "," + TicketName(kind);
          continue;
        }
        std::string r;
        // Always mode 0. The printer's width applies only when the kind's template name is empty.
        flag = prn.Print(order, StyleModel(p, kind), 0, StyleCopys(p, kind), p.printer_size, kind, p.printer, r);
        printed = true;
        aResult = r;
        if (!flag) failures.push_back("打印机-" + p.printer + "，" + TicketName(kind) + "：" + r);
      }
    }
    // Every failed ticket is named, whatever printed after it.
    if (!failures.empty()) {
      aResult = "打印失败：";
      for (size_t i = 0; i < failures.size(); ++i) aResult += (i ? "；" : "") + failures[i];
    }
    if (!list.empty()) aResult += "：" + list;
    failed = static_cast<int>(failures.size());
    // With no enabled kind on any printer, printed stays false: the result is false, failed is 0,
    // and aResult is "未设置打印" plus the list. Any failure gives false, and its count goes to failed.
    return printed && flag && failures.empty();
  } catch (const std::exception& e) {
    aResult = std::string("打印出错：") + e.what();
    Log(aResult);
    return false;
  }
}

bool PreviewTicketTemplate(const std::string& aPrinter, int aStyle, const std::string& aModelFile, int aSize,
                           std::string& aResult, std::vector<QImage>* aPages) {
  // The kind is checked here because a configured template name would skip Print's own check,
  // while the labels and 出票对象 still depend on the kind.
  if (!Kind(aStyle)) {
    aResult = "不支持的打印样式[" + IntToStr(aStyle) + "]";
    return false;
  }
  TNVO2OPrint prn;
  TOrder order;
  if (!prn.GetTestData(order)) {
    aResult = "初始化测试数据失败";
    return false;
  }
  // Mode 1 with one copy; the rendered pages are copied out only on success.
  const bool ok = prn.Print(&order, aModelFile, 1, 1, aSize, aStyle, aPrinter, aResult);
  if (ok && aPages) *aPages = prn.PreviewPages();
  return ok;
}

bool DesignTicketTemplate(const std::string& aPrinter, int aStyle, const std::string& aModelFile, int aSize,
                          std::string& aResult) {
  if (aSize <= 0) return false;
  if (!Kind(aStyle)) {
    aResult = "不支持的打印样式[" + IntToStr(aStyle) + "]";
    return false;
  }
  TNVO2OPrint prn;
  TOrder order;
  if (!prn.GetTestData(order)) {
    aResult = "初始化测试数据失败";
    return false;
  }
  // Mode 2 with one copy; a successful design leaves aResult at "准备打印模板".
  return prn.Print(&order, aModelFile, 2, 1, aSize, aStyle, aPrinter, aResult);
}

}  // namespace nv
