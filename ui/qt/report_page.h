// The reports page "营业统计" (TNVO2OReport): period buttons, platform switch and the period's
// figures. The view of TReportPresenter.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <memory>
#include <vector>

#include "ui/report_presenter.h"

namespace nv {

// The view of TReportPresenter, which the page owns; the accessors below expose its buttons and
// labels.
class TO2OReportPage : public QWidget, public IReportView {
  Q_OBJECT
 public:
  TO2OReportPage(IBoardCore& aCore, ITaskRunner& aRunner, QWidget* aParent = nullptr);
  ~TO2OReportPage() override;
  TReportPresenter& Presenter() { return *FPresenter; }

  void ShowPeriod(int aIndex) override;
  void ShowPlatform(const std::string& aCaption) override;
  void ShowHeading(const std::string& aText) override;
  void ShowHint(const std::string& aText) override;
  void ShowFigures(const TReportFigures& aFigures) override;

  // No bounds check: aIndex must be below the number of period buttons.
  QPushButton* PeriodButton(int aIndex) const { return FPeriods[aIndex]; }
  QPushButton* PlatformButton() const { return FPlat; }
  QLabel* Heading() const { return FHeading; }
  QLabel* Turnover() const { return FTurnover; }
  QLabel* HintLabel() const { return FHint; }

 protected:
  void showEvent(QShowEvent* aEvent) override;

 private:
  // The presenter keeps a reference to this page as its view, so it must not outlive the page.
  std::unique_ptr<TReportPresenter> FPresenter;
  std::vector<QPushButton*> FPeriods;
  QPushButton* FPlat;
  QLabel* FHeading;
  QLabel* FHint;
  QLabel* FTurnover;
  QLabel* FPay;
  QLabel* FItems;
  QLabel* FBox;
  QLabel* FExp;
  QLabel* FValid;
  QLabel* FInvalid;
};

}  // namespace nv
