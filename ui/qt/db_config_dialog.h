// TNVDBConfig ("数据库设置"): the Qt view of TDBConfigPresenter.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <memory>

#include "ui/db_config_presenter.h"
#include "ui/qt/nv_forms.h"

namespace nv {

// Dialog that is both a TNVUIForm and the IDBConfigView its own presenter calls back into. GuiMain
// runs it modally on a first start and TLoginDialog::RunDBConfig runs it from the login; each
// caller reads only whether exec() returned Accepted.
class TDBConfigDialog : public TNVUIForm, public IDBConfigView {
  Q_OBJECT
 public:
  // aLockProduct is false when GuiMain opens the dialog because no valid product is set. From the
  // login it is whatever the login presenter passes to RunDBConfig.
  TDBConfigDialog(IClientCore& aCore, ITaskRunner& aRunner, bool aLockProduct, QWidget* aParent = nullptr);
  ~TDBConfigDialog() override;

  void SetProducts(const std::vector<std::string>& aTitles, int aSelected, bool aLocked) override;
  void ShowPanel(bool aVisible, bool aEngineChoice, bool aEmbedded, bool aServer, bool aSoftPath,
                 bool aPrintUrl) override;
  void SetFields(const TDBFields& aFields, const std::string& aPathHint) override;
  TDBFields Fields() const override;
  void Focus(TDBField aField) override;
  void SetBusy(bool aBusy, const std::string& aText) override;
  void MsgBox(const std::string& aText, const std::string& aTitle) override;
  void Accept() override;

  // Parts the view tests reach.
  QComboBox* Products() const { return FProducts; }
  QLineEdit* Edit(TDBField aField) const;
  QRadioButton* EmbeddedChoice() const { return FEmbedded; }
  QRadioButton* ServerChoice() const { return FServer; }
  QLabel* StatusLabel() const { return FStatus; }

 protected:
  void keyPressEvent(QKeyEvent* aEvent) override;
  void reject() override;
  void OnOK() override;

 private:
  // Held by unique_ptr, so the presenter lives exactly as long as the dialog object.
  std::unique_ptr<TDBConfigPresenter> FPresenter;
  QComboBox* FProducts;
  QWidget* FPanel;
  QWidget* FEngineRow;
  QRadioButton* FEmbedded;
  QRadioButton* FServer;
  QWidget* FServerBox;
  QWidget* FPathBox;
  QWidget* FPrintBox;
  QLineEdit* FHost;
  QLineEdit* FUser;
  QLineEdit* FPswd;
  QLineEdit* FName;
  QLineEdit* FPath;
  QLineEdit* FPrint;
  QLabel* FHint;
  QLabel* FStatus;
  QPushButton* FOk;
  QPushButton* FCancel;
  bool FBusy = false;
  bool FLocked = false;
};

}  // namespace nv
