// The order board page "线上订单" (TNVO2OOrder) with its cards, and its three dialogs: the order
// lines with reprint buttons (TNVOrderDetail), the cancel reason (TNVOrderCancel) and the rider
// (TNVDistributor). Views of the presenters in ui/board_presenter.h: they show and forward.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QTimer>
#include <memory>
#include <vector>

#include "ui/board_presenter.h"
#include "ui/qt/nv_forms.h"

namespace nv {

// One order row that is redrawn by Show each time its slot gets new data, and reused across
// orders.
class TOrderCard : public QFrame {
  Q_OBJECT
 public:
  explicit TOrderCard(QWidget* aParent = nullptr);
  void Show(const TCardData& aCard);
  QPushButton* LeftButton() const { return FLeft; }
  QPushButton* RightButton() const { return FRight; }
  QPushButton* DetailButton() const { return FDetail; }
  QPushButton* ReprintButton() const { return FReprint; }
  const TCardData& Data() const { return FData; }
  // Called on every press on the card body; TBoardPage sets it to select the slot and take focus.
  std::function<void()> OnSelect;

 protected:
  void mousePressEvent(QMouseEvent* aEvent) override;
  void resizeEvent(QResizeEvent* aEvent) override;
  void enterEvent(QEnterEvent* aEvent) override;
  void leaveEvent(QEvent* aEvent) override;

 private:
  void Paint();
  void Elide();
  TCardData FData;
  // Full texts of the customer, address and money labels, in that order, kept for re-eliding on
  // resize.
  QString FLines[3];
  bool FHover = false;
  QLabel* FPlat;
  QLabel* FSeq;
  QLabel* FCustomer;
  QLabel* FAddress;
  QLabel* FMoney;
  QLabel* FState;
  QLabel* FAge;
  QLabel* FPrint;
  QPushButton* FDetail;
  QPushButton* FReprint;
  QPushButton* FLeft;
  QPushButton* FRight;
};

// The order board view. It owns its presenter, and the std::function hooks below replace the modal
// dialogs and message box when they are set.
class TBoardPage : public QWidget, public IBoardView {
  Q_OBJECT
 public:
  TBoardPage(IBoardCore& aCore, ITaskRunner& aRunner, QWidget* aParent = nullptr);
  ~TBoardPage() override;
  TBoardPresenter& Presenter() { return *FPresenter; }

  // IBoardView
  void ShowTabs(const std::vector<TTabItem>& aTabs, int aCurrentTag) override;
  void ShowPlatform(const std::string& aCaption, uint32_t aBack, uint32_t aText) override;
  void ShowSort(bool aOn) override;
  void ShowPage(const std::string& aText) override;
  void ShowLoading(const std::string& aText) override;
  void ShowEmpty(const std::string& aText) override;
  void ShowCard(int aSlot, const TCardData& aCard) override;
  void HideCard(int aSlot) override;
  void ShowStale(const std::string& aText) override;
  void MsgBox(const std::string& aText, const std::string& aTitle) override;
  bool AskCancelReason(std::string& aCode, std::string& aText) override;
  bool AskRider(std::string& aName, std::string& aPhone) override;
  void ShowOrderDetail(const TOrder& aOrder) override;

  // Parts the tests reach.
  TOrderCard* Card(int aSlot) const { return aSlot < static_cast<int>(FCards.size()) ? FCards[aSlot] : nullptr; }
  QPushButton* TabButton(int aTag) const;
  QPushButton* PlatformButton() const { return FPlat; }
  QPushButton* SortButton() const { return FSort; }
  QLineEdit* SearchBox() const { return FSearch; }
  QLabel* PageLabel() const { return FPage; }
  QLabel* EmptyLabel() const { return FEmpty; }
  QLabel* StaleLabel() const { return FStale; }
  // Test hooks: answers for the modal dialogs instead of opening them.
  std::function<bool(std::string&, std::string&)> CancelAnswer;
  // The same contract as CancelAnswer: return true and fill both strings to accept.
  std::function<bool(std::string&, std::string&)> RiderAnswer;
  std::function<void(const TOrder&)> DetailShown;
  std::function<void(const std::string&)> MsgShown;

 protected:
  void showEvent(QShowEvent* aEvent) override;
  void resizeEvent(QResizeEvent* aEvent) override;
  void keyPressEvent(QKeyEvent* aEvent) override;

 private:
  void FitPage();
  IBoardCore& FCore;
  ITaskRunner& FRunner;
  // Created at the end of the constructor and dereferenced by every signal lambda.
  std::unique_ptr<TBoardPresenter> FPresenter;
  // Tag and button pairs in display order; TabButton searches them.
  std::vector<std::pair<int, QPushButton*>> FTabs;
  QPushButton* FPlat;
  QPushButton* FSort;
  QLineEdit* FSearch;
  QLabel* FStale;
  QScrollArea* FScroll;
  QWidget* FCardArea;
  // Grows only. The index is the slot, and hidden cards stay in the list.
  std::vector<TOrderCard*> FCards;
  QLabel* FEmpty;
  QLabel* FLoading;
  QLabel* FPage;
  QTimer FTick;
  // Set on the first show; from then on, page-size changes reload the data.
  bool FStarted = false;
};

class TOrderCancelDialog : public TNVUIForm {
  Q_OBJECT
 public:
  explicit TOrderCancelDialog(QWidget* aParent = nullptr);
  // Filled only when OnOK succeeds; AskCancelReason copies them out when FiResult is 1.
  std::string FResonCode, FResonText;
  QCheckBox* Box(int aIndex) const { return FBoxes[aIndex]; }
  QLineEdit* OtherEdit() const { return FOther; }

 protected:
  void OnOK() override;

 private:
  void Sync();
  TOrderCancelPresenter FPresenter;
  std::vector<QCheckBox*> FBoxes;
  QLineEdit* FOther;
};

class TDistributorDialog : public TNVUIForm {
  Q_OBJECT
 public:
  TDistributorDialog(IBoardCore& aCore, QWidget* aParent = nullptr);
  // Filled by self delivery or by a successful OnOK.
  std::string FExpName, FExpTel;
  QLineEdit* NameEdit() const { return FName; }
  QLineEdit* PhoneEdit() const { return FPhone; }
  QPushButton* SelfButton() const { return FSelf; }

 protected:
  void OnOK() override;

 private:
  TDistributorPresenter FPresenter;
  QPushButton* FSelf;
  QLineEdit* FName;
  QLineEdit* FPhone;
};

class TOrderDetailDialog : public TNVUIForm {
  Q_OBJECT
 public:
  TOrderDetailDialog(IBoardCore& aCore, ITaskRunner& aRunner, const TOrder& aOrder, QWidget* aParent = nullptr);
  QTableWidget* Table() const { return FTable; }
  // aOccasion is 1-based; only 1 to 3 index the array.
  QPushButton* PrintButton(int aOccasion) const { return FPrint[aOccasion - 1]; }

 protected:
  void OnOK() override;

 private:
  TOrderDetailPresenter FPresenter;
  QTableWidget* FTable;
  QPushButton* FPrint[3];
};

}  // namespace nv
