// The reports page without Qt: the periods it asks the store for, the heading, the formatting
// and what a failed query leaves.
#include <gtest/gtest.h>

#include "board_fakes.h"

namespace nv::test {
namespace {

TEST(ReportPeriods, EachButtonsDaysIncludingTheSevenDayMend) {
  // A Wednesday.
  const TDateTime now = EncodeDateTime(2024, 2, 28, 9, 30, 0);
  struct Case {
    int index;
    std::string first, last, name;
  } cases[] = {
      {0, "2024-02-28", "2024-02-28", "今日"},     {1, "2024-02-27", "2024-02-27", "昨日"},
      {2, "2024-02-26", "2024-03-03", "本周"},     {3, "2024-02-22", "2024-02-28", "最近7天"},
      {4, "2024-01-30", "2024-02-28", "最近30天"}, {5, "2023-12-01", "2024-02-28", "最近90天"},
      {6, "2024-02-01", "2024-02-29", "本月"},
  };
  for (const auto& c : cases) {
    TDateTime first = 0, last = 0;
    std::string name;
    TReportPresenter::PeriodRange(c.index, now, first, last, name);
    EXPECT_EQ(FormatDateTime("yyyy-MM-dd", first), c.first) << c.index;
    EXPECT_EQ(FormatDateTime("yyyy-MM-dd", last), c.last) << c.index;
    EXPECT_EQ(name, c.name);
  }
  // A Sunday still belongs to the week that began on Monday.
  TDateTime first = 0, last = 0;
  std::string name;
  TReportPresenter::PeriodRange(2, EncodeDateTime(2024, 3, 3, 23, 0, 0), first, last, name);
  EXPECT_EQ(FormatDateTime("yyyy-MM-dd", first), "2024-02-26");
}

TEST(ReportPage, AsksForThePeriodAndFormatsTheFigures) {
  TFakeBoardCore core;
  TFakeReportView view;
  TStepRunner runner;
  TReportPresenter p(view, core, runner, [] { return EncodeDateTime(2024, 2, 28, 9, 30, 0); });
  p.Init();
  p.RefreshData();
  EXPECT_EQ(view.Hint, "正在查询，请稍候...");
  EXPECT_EQ(view.Heading, "所有平台今日营业总览");
  core.Total = {1234.5, 10, 1224.5, 1100.25, 34.25, 100, 42, 3};
  runner.RunAll();
  EXPECT_EQ(core.Periods, std::vector<std::string>{"0|2024-02-28 00:00:00|2024-02-28 23:59:59"});
  EXPECT_EQ(view.Hint, "");
  EXPECT_EQ(view.Figures.Turnover, "1234.50");
  EXPECT_EQ(view.Figures.PayLine, "在线支付：1224.50  货到付款：10.00");
  EXPECT_EQ(view.Figures.ItemLine, "商品销售：1100.25");
  EXPECT_EQ(view.Figures.BoxLine, "餐盒收入：34.25");
  EXPECT_EQ(view.Figures.ExpLine, "配送费用：100.00");
  EXPECT_EQ(view.Figures.Valid + "/" + view.Figures.Invalid, "42/3");

  p.OnPeriod(6);
  p.OnPlatform();
  p.OnPlatform();  // clicks while the first query runs: one more query with the last choice
  runner.RunAll();
  EXPECT_EQ(view.Heading, "饿了么本月营业总览");
  EXPECT_EQ(core.Periods.back(), "2|2024-02-01 00:00:00|2024-02-29 23:59:59");
  EXPECT_EQ(core.Periods.size(), 3u);
  p.OnPeriod(6);  // the selected button does nothing
  EXPECT_EQ(runner.Pending(), 0u);

  core.TotalOk = false;
  const int shown = view.FiguresShown;
  p.OnPeriod(1);
  runner.RunAll();
  EXPECT_EQ(view.Hint, "统计数据出错：断开");
  EXPECT_EQ(view.FiguresShown, shown);  // the figures keep their values
  EXPECT_EQ(TReportPresenter::Format(TPeriodTotal()).Turnover, "0.00");
  EXPECT_EQ(TReportPresenter::Format(TPeriodTotal()).Valid, "0");
}

}  // namespace
}  // namespace nv::test
