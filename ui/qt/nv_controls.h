// The owner-drawn controls every window shares: the on/off switch, the check box and the
// progress bar. A callback may look at (and overrule) the new state before it is painted.
#pragma once

#include <QWidget>
#include <functional>

namespace nv {

class TNVSwichBox : public QWidget {
  Q_OBJECT
 public:
  using Callback = std::function<void(TNVSwichBox* aSender, bool& aChecked)>;
  explicit TNVSwichBox(QWidget* aParent = nullptr);

  void Init(bool aAutosize);
  bool Checked() const { return FChecked; }
  // Only on an enabled switch: stores the value and paints (running the callback).
  void SetChecked(bool aValue);
  void SetCaptions(const QString& aOff, const QString& aOn);
  QSize sizeHint() const override { return {96, 48}; }
  Callback OnNVSwichBoxChecked;

  QString OffCaption() const { return FOff; }
  QString OnCaption() const { return FOn; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void Paint();
  bool FChecked = false;
  QString FOff = "关";
  QString FOn = "开";
};

class TNVCheckBox : public QWidget {
  Q_OBJECT
 public:
  using Callback = std::function<void(TNVCheckBox* aSender, bool& aChecked)>;
  explicit TNVCheckBox(const QString& aText = "选择", QWidget* aParent = nullptr);

  void Init();
  bool Checked() const { return FChecked; }
  void SetChecked(bool aValue);
  QString Text() const { return FText; }
  void SetText(const QString& aText);
  QString Code() const { return FCode; }
  void SetCode(const QString& aCode) { FCode = aCode; }
  QSize sizeHint() const override;
  Callback OnNVCheckBoxChecked;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void Paint();
  bool FChecked = false;
  QString FText;
  QString FCode;
};

class TNVProgressBar : public QWidget {
  Q_OBJECT
 public:
  explicit TNVProgressBar(QWidget* aParent = nullptr);
  void Init(int aMax);
  void StepIt(double aStepLen = 0);
  // What the bar shows (tests and accessibility).
  QString Text() const;
  int BarWidth() const;
  double Position() const { return FPosition; }

 protected:
  void paintEvent(QPaintEvent*) override;
  QSize sizeHint() const override { return {320, 26}; }

 private:
  int FMax = 0;
  double FPosition = 0;
  double FStep = 0;
};

}  // namespace nv
