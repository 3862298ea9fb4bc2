/*
 * Owner-drawn switch, check box and progress bar, painted with QPainter in three fixed colors. The
 * switch and the check box toggle on a mouse release inside their rect. Both the release and
 * SetChecked go through Paint, which passes the new state by reference to the optional callback
 * before repainting. The progress bar advances by a step computed from its width in Init.
 */
#include "ui/qt/nv_controls.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace nv {

namespace {
const QColor kFrame(0x6A, 0x6A, 0x6A);
const QColor kGrey(0x88, 0x91, 0x94);
const QColor kAccent(0x36, 0xBA, 0xAA);
}  // namespace

// ---- switch ----

TNVSwichBox::TNVSwichBox(QWidget* aParent) : QWidget(aParent) {
  setMinimumSize(96, 48);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName("开关");
}

void TNVSwichBox::Init(bool) {
  FChecked = false;
  Paint();
}

void TNVSwichBox::SetCaptions(const QString& aOff, const QString& aOn) {
  FOff = aOff;
  FOn = aOn;
  update();
}

void TNVSwichBox::SetChecked(bool aValue) {
  if (!isEnabled()) return;
  FChecked = aValue;
  Paint();
}

void TNVSwichBox::Paint() {
  // The callback receives FChecked itself, so any change it makes is what gets painted and what
  // Checked returns.
  if (OnNVSwichBoxChecked) OnNVSwichBoxChecked(this, FChecked);
  update();
}

void TNVSwichBox::mouseReleaseEvent(QMouseEvent* aEvent) {
  // A release outside the widget, for example after dragging off it, leaves the state unchanged.
  if (!isEnabled() || !rect().contains(aEvent->position().toPoint())) return;
  FChecked = !FChecked;
  Paint();
}

void TNVSwichBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), kFrame);
  // For example, width 96 gives half 48, an off rect of (3,3,42,42) and an on rect starting at x
  // 51. Each half sits inside a 3-pixel frame.
  const int half = static_cast<int>(std::lrint(width() / 2.0));
  const QRect off(3, 3, half - 6, height() - 6);
  const QRect on(width() - (half - 6) - 3, 3, half - 6, height() - 6);
  // The white half marks the current state.
  p.fillRect(off, FChecked ? kFrame : Qt::white);
  p.fillRect(on, FChecked ? Qt::white : kFrame);
  p.setPen(kGrey);
  p.drawText(off, Qt::AlignCenter, FOff);
  p.setPen(FChecked ? kAccent : kGrey);
  p.drawText(on, Qt::AlignCenter, FOn);
  // A translucent white wash greys out a disabled switch.
  if (!isEnabled()) p.fillRect(rect(), QColor(255, 255, 255, 110));
}

// ---- check box ----

TNVCheckBox::TNVCheckBox(const QString& aText, QWidget* aParent) : QWidget(aParent), FText(aText) {
  setMinimumHeight(48);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(aText);
}

void TNVCheckBox::Init() {
  FChecked = false;
  Paint();
}

void TNVCheckBox::SetChecked(bool aValue) {
  if (!isEnabled()) return;
  FChecked = aValue;
  Paint();
}

void TNVCheckBox::SetText(const QString& aText) {
  FText = aText;
  setAccessibleName(aText);
  updateGeometry();
  update();
}

QSize TNVCheckBox::sizeHint() const {
  return {36 + fontMetrics().horizontalAdvance(FText) + 4, 48};
}

void TNVCheckBox::Paint() {
  if (OnNVCheckBoxChecked) OnNVCheckBoxChecked(this, FChecked);
  update();
}

void TNVCheckBox::mouseReleaseEvent(QMouseEvent* aEvent) {
  if (!isEnabled() || !rect().contains(aEvent->position().toPoint())) return;
  FChecked = !FChecked;
  Paint();
}

void TNVCheckBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int side = 24;
  const QRect outer(2, (height() - side) / 2, side, side);
  p.fillRect(outer, FChecked ? kAccent : kFrame);
  const QRect inner = outer.adjusted(2, 2, -2, -2);
  p.fillRect(inner, FChecked ? Qt::white : kGrey);
  if (FChecked) {
    QPen pen(kAccent, 3);
    p.setPen(pen);
    // The tick runs from the middle of the inner box's left side, down near its bottom, then up to
    // its top right.
    p.drawPolyline(QPolygon({QPoint(inner.left() + 4, inner.center().y()), QPoint(inner.left() + 8, inner.bottom() - 4),
                             QPoint(inner.right() - 3, inner.top() + 4)}));
  }
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(QRect(side + 10, 0, width() - side - 10, height()), Qt::AlignVCenter | Qt::AlignLeft, FText);
}

// ---- progress bar ----

TNVProgressBar::TNVProgressBar(QWidget* aParent) : QWidget(aParent) {
  setMinimumHeight(26);
}

void TNVProgressBar::Init(int aMax) {
  FMax = aMax;
  // FStep uses the width at the time Init runs; a later resize does not rescale it. For example,
  // width 320 and max 8 give 40 pixels per step. With no max, the step is the full width.
  FStep = aMax > 0 ? static_cast<double>(width()) / aMax : width();
  FPosition = 0;
  update();
}

void TNVProgressBar::StepIt(double aStepLen) {
  // A zero or near-zero length uses the step from Init, and repaint draws at once instead of
  // queuing. For example, four default steps after Init(8) at width 320 reach 160, shown as "50.00
  // %".
  FPosition += aStepLen <= 0.001 ? FStep : aStepLen;
  repaint();
}

int TNVProgressBar::BarWidth() const {
  return static_cast<int>(std::lrint(FPosition));
}

QString TNVProgressBar::Text() const {
  // With nothing to count, the bar shows as complete.
  if (FMax <= 0) return "100 %";
  return QString::asprintf("%.2f", width() > 0 ? FPosition / width() * 100 : 0.0) + " %";
}

void TNVProgressBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  // The bar is clamped to the widget width and inset by one pixel on each side. The max(0) keeps a
  // very narrow widget from getting a negative width.
  p.fillRect(QRect(1, 1, std::max(0, std::min(BarWidth(), width()) - 2), height() - 2), kAccent);
  p.setPen(Qt::black);
  p.drawText(rect(), Qt::AlignCenter, Text());
}

}  // namespace nv
