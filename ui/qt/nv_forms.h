// The window bases every dialog and page of the client derives from.
//
// TBaseForm: a borderless window with its own title bar (title, minimise "-" when shown, close "X"),
// moved by dragging the title bar; Esc closes it without a decision (FiResult stays -1). LoadSkin
// runs at every show, so a skin change reaches a window the next time it opens.
// TNVUIForm: the small modal dialogs: dark head with the title, white client, a foot with "确定" and
// "取消". "取消" closes without a decision; each dialog defines its own OK.
// TNVO2OForm: the pages embedded in the main window: a head with the page title and an accent line,
// a client area that says "正在加载..." until the first show, and a foot. A page builds its controls
// once (InitUI) and reloads its data 300 ms after every show (RefreshData), so showing a page is
// immediate and the data follows.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPoint>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace nv {

class TBaseForm : public QDialog {
  Q_OBJECT
 public:
  explicit TBaseForm(QWidget* aParent = nullptr);
  int FiResult = -1;  // -1: closed without a decision

  // The title bar's text; also the window's caption unless it has one of its own.
  void SetTitle(const QString& aTitle);
  void ShowMinimize(bool aShow);
  QWidget* TitleBar() const { return FTitleBar; }
  QLabel* TitleLabel() const { return FTitle; }
  QPushButton* CloseButton() const { return FClose; }
  QPushButton* MinimizeButton() const { return FMin; }

 protected:
  // Where a derived window puts its content, under the title bar.
  QVBoxLayout* Body() const { return FBody; }
  // Applies the skin to the window; a derived window calls the base version first.
  virtual void LoadSkin();
  void showEvent(QShowEvent* aEvent) override;
  bool eventFilter(QObject* aObject, QEvent* aEvent) override;

 private:
  QWidget* FTitleBar;
  QLabel* FTitle;
  QPushButton* FMin;
  QPushButton* FClose;
  QVBoxLayout* FBody;
  QPoint FDragFrom;
  bool FDragging = false;
};

class TNVUIForm : public TBaseForm {
  Q_OBJECT
 public:
  explicit TNVUIForm(QWidget* aParent = nullptr);
  QPushButton* OkButton() const { return FOk; }
  QPushButton* CancelButton() const { return FCancel; }

 protected:
  // The white client area between head and foot.
  QWidget* Client() const { return FClient; }
  QVBoxLayout* ClientLayout() const { return FClientLayout; }
  // "确定": nothing in the base.
  virtual void OnOK() {}
  void LoadSkin() override;

 private:
  QWidget* FClient;
  QVBoxLayout* FClientLayout;
  QWidget* FFoot;
  QPushButton* FOk;
  QPushButton* FCancel;
};

class TNVO2OForm : public TBaseForm {
  Q_OBJECT
 public:
  explicit TNVO2OForm(const QString& aTitle, QWidget* aParent = nullptr);
  bool UIInited() const { return FIsUIInited; }

 protected:
  QWidget* Head() const { return FHead; }
  QWidget* Client() const { return FClient; }
  QWidget* Foot() const { return FFoot; }
  // Builds the page's controls; runs at the first show. The base marks the page built.
  virtual void InitUI();
  // Reloads the page's data; runs 300 ms after every show.
  virtual void RefreshData() {}
  void LoadSkin() override;
  void showEvent(QShowEvent* aEvent) override;

 private:
  QWidget* FHead;
  QLabel* FPageTitle;
  QWidget* FLine;
  QWidget* FClient;
  QLabel* FLoading;
  QWidget* FFoot;
  QTimer FStart;
  bool FIsUIInited = false;
};

}  // namespace nv
