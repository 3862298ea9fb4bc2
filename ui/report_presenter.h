// TNVO2OReport's logic, the reports page: the figures of a period (today, yesterday, this week,
// the last 7/30/90 days, this month) for one platform or all, summed by the store for this
// account and product. The store is read off the UI thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/date_time.h"
#include "ui/board_core.h"
#include "ui/task_runner.h"

namespace nv {

struct TReportFigures {
  std::string Turnover;  // "营业额"
  std::string PayLine;   // "在线支付：x  货到付款：y"
  std::string ItemLine, BoxLine, ExpLine;
  std::string Valid, Invalid;
};

class IReportView {
 public:
  virtual ~IReportView() = default;
  virtual void ShowPeriod(int aIndex) = 0;  // the selected button
  virtual void ShowPlatform(const std::string& aCaption) = 0;
  virtual void ShowHeading(const std::string& aText) = 0;
  virtual void ShowHint(const std::string& aText) = 0;
  virtual void ShowFigures(const TReportFigures& aFigures) = 0;
};

class TReportPresenter {
 public:
  TReportPresenter(IReportView& aView, IBoardCore& aCore, ITaskRunner& aRunner, std::function<TDateTime()> aClock);
  ~TReportPresenter();

  // The buttons in display order: "今日", "昨日", "本周", "近7天", "近30天", "近90天", "本月".
  static const std::vector<std::string>& PeriodButtons();
  // The period of button aIndex at aNow: first and last day and the name in the heading.
  static void PeriodRange(int aIndex, TDateTime aNow, TDateTime& aFirst, TDateTime& aLast, std::string& aName);
  static TReportFigures Format(const TPeriodTotal& aTotal);

  void Init();
  void RefreshData();
  void OnPeriod(int aIndex);
  void OnPlatform();
  int Period() const { return FPeriod; }
  int Platform() const { return FPlatform; }

 private:
  void StartQuery();

  IReportView& FView;
  IBoardCore& FCore;
  ITaskRunner& FRunner;
  std::function<TDateTime()> FClock;
  int FPeriod = 0;
  int FPlatform = 0;
  bool FLoading = false;
  bool FAgain = false;
  std::shared_ptr<bool> FAlive;
};

}  // namespace nv
