/*
 * Keeps the reports page's selected period and platform and turns them into one store query at a
 * time. StartQuery computes the date range, shows the heading and a waiting hint, and runs
 * PlatDailyTotal on a worker through the task runner. Back on the UI thread it shows the figures
 * or the error. A refresh asked for while a query runs only sets FAgain, so any number of such
 * requests collapse into one follow-up query. FAlive lets a finishing query see that the presenter
 * is gone.
 */
#include "ui/report_presenter.h"

#include "foundation/nv_const.h"
#include "foundation/text.h"

namespace nv {

TReportPresenter::TReportPresenter(IReportView& aView, IBoardCore& aCore, ITaskRunner& aRunner,
                                   std::function<TDateTime()> aClock)
    : FView(aView), FCore(aCore), FRunner(aRunner), FClock(std::move(aClock)), FAlive(std::make_shared<bool>(true)) {}

TReportPresenter::~TReportPresenter() {
  *FAlive = false;
}

// The order must match the cases of PeriodRange, which takes the same index.
const std::vector<std::string>& TReportPresenter::PeriodButtons() {
  static const std::vector<std::string> names = {"今日", "昨日", "本周", "近7天", "近30天", "近90天", "本月"};
  return names;
}

// Index 0 and any unknown index give today alone.
void TReportPresenter::PeriodRange(int aIndex, TDateTime aNow, TDateTime& aFirst, TDateTime& aLast,
                                   std::string& aName) {
  const TDateTime today = DateOf(aNow);
  aFirst = aLast = today;
  // "The last n days" are n calendar days up to and including today.
  auto lastDays = [&](int aDays) { aFirst = IncDay(today, -(aDays - 1)); };
  switch (aIndex) {
    case 1:
      aFirst = aLast = IncDay(today, -1);
      aName = "昨日";
      break;
    case 2: {
      // Weeks start on Monday (DayOfWeek: 1 = Sunday).
      const int fromMonday = (DayOfWeek(today) + 5) % 7;
      // DayOfWeek counts from Sunday as 1, so a Sunday goes back (1+5)%7 = 6 days to Monday and a
      // Monday (2) goes back 0.
      aFirst = IncDay(today, -fromMonday);
      // The week always runs to Sunday, which can lie after today.
      aLast = IncDay(aFirst, 6);
      aName = "本周";
      break;
    }
    case 3:
      // Seven days inclusive: today and the six days before it.
      lastDays(7);
      aName = "最近7天";
      break;
    case 4:
      lastDays(30);
      aName = "最近30天";
      break;
    case 5:
      lastDays(90);
      aName = "最近90天";
      break;
    case 6: {
      int y = 0, m = 0, d = 0;
      DecodeDate(today, y, m, d);
      // The whole calendar month, including days after today.
      aFirst = EncodeDate(y, m, 1);
      aLast = EncodeDate(y, m, DaysInMonth(y, m));
      aName = "本月";
      break;
    }
    default:
      aName = "今日";
      break;
  }
}

TReportFigures TReportPresenter::Format(const TPeriodTotal& t) {
  TReportFigures f;
  f.Turnover = FormatFloat("#0.00", t.ValidAmt);
  // Online payments come from PayType2Amt and cash on delivery from PayType1Amt.
  f.PayLine = "在线支付：" + FormatFloat("#0.00", t.PayType2Amt) + "  货到付款：" + FormatFloat("#0.00", t.PayType1Amt);
  f.ItemLine = "商品销售：" + FormatFloat("#0.00", t.ItemAmt);
  f.BoxLine = "餐盒收入：" + FormatFloat("#0.00", t.BoxAmt);
  f.ExpLine = "配送费用：" + FormatFloat("#0.00", t.ExpAmt);
  f.Valid = IntToStr(t.ValidNum);
  f.Invalid = IntToStr(t.InvalidNum);
  return f;
}

void TReportPresenter::Init() {
  FPeriod = 0;
  FPlatform = 0;
  FView.ShowPeriod(0);
  FView.ShowPlatform("所有平台");
  // Zero figures from a default TPeriodTotal stand until the first query answers.
  FView.ShowFigures(Format(TPeriodTotal()));
}

void TReportPresenter::RefreshData() {
  // Only one query runs at a time; this one's done call starts the follow-up.
  if (FLoading) {
    FAgain = true;
    return;
  }
  StartQuery();
}

void TReportPresenter::OnPeriod(int aIndex) {
  // Clicking the selected period, or an index out of range, changes nothing and starts no query.
  if (aIndex == FPeriod || aIndex < 0 || aIndex >= static_cast<int>(PeriodButtons().size())) return;
  FPeriod = aIndex;
  FView.ShowPeriod(aIndex);
  RefreshData();
}

void TReportPresenter::OnPlatform() {
  // Cycles 0, 1, 2, 0; 0 means all platforms, and 1 and 2 take their captions from TNVConst.
  FPlatform = (FPlatform + 1) % 3;
  FView.ShowPlatform(FPlatform == 0 ? "所有平台" : TNVConst::GetPlatName(FPlatform));
  RefreshData();
}

void TReportPresenter::StartQuery() {
  // Cleared before the query, so only refreshes asked for during this query start another one.
  FAgain = false;
  FLoading = true;
  TDateTime first = 0, last = 0;
  std::string name;
  PeriodRange(FPeriod, FClock(), first, last, name);
  FView.ShowHeading((FPlatform == 0 ? std::string("所有平台") : TNVConst::GetPlatName(FPlatform)) + name + "营业总览");
  FView.ShowHint("正在查询，请稍候...");
  struct TQuery {
    int Plat;
    std::string Start, End, Erro;
    TPeriodTotal Total;
    bool Ok = false;
  };
  auto q = std::make_shared<TQuery>();
  // The worker reads only Plat, Start and End and writes Ok, Total and Erro; the done call reads
  // them after the work has ended, so the presenter's own fields are not touched off the UI
  // thread.
  q->Plat = FPlatform;
  // The first day from midnight and the last to 23:59:59, so both ends cover whole days.
  q->Start = FormatDateTime("yyyy-MM-dd 00:00:00", first);
  q->End = FormatDateTime("yyyy-MM-dd 23:59:59", last);
  IBoardCore& core = FCore;
  // Copied so the done call still sees false after the destructor has run, and then does not use
  // this.
  std::shared_ptr<bool> alive = FAlive;
  FRunner.Run([q, &core] { q->Ok = core.PlatDailyTotal(q->Plat, q->Start, q->End, q->Total, q->Erro); },
              [this, q, alive] {
                if (!*alive) return;
                FLoading = false;
                if (q->Ok) {
                  FView.ShowHint("");
                  FView.ShowFigures(Format(q->Total));
                } else {
                  FView.ShowHint(q->Erro);  // the figures keep their values
                }
                // The follow-up uses the period and platform selected now, not those of the
                // finished query.
                if (FAgain) StartQuery();
              });
}

}  // namespace nv
