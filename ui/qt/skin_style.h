// Turning the skin into Qt colours, fonts and style sheets, and the sizes every view keeps to
// (touch targets of at least 48 px).
#pragma once

#include <QColor>
#include <QFont>
#include <QPushButton>
#include <QString>

#include "ui/skin/nv_skin.h"

namespace nv {

constexpr int kTouch = 48;  // smallest height of anything a finger presses
constexpr int kGap = 8;

inline QColor Qc(TRgb aRgb) {
  return QColor((aRgb >> 16) & 0xFF, (aRgb >> 8) & 0xFF, aRgb & 0xFF);
}
inline QString Qs(const std::string& aText) {
  return QString::fromStdString(aText);
}
inline std::string Ss(const QString& aText) {
  return aText.toStdString();
}

// The skin's font; a family that is not installed falls back to Noto CJK.
QFont SkinFont(const TNVSkin& aSkin, int aPointDelta = 0);
// The application font and a style sheet for the skin's buttons (property exit=true for
// exit-style buttons), hover colours included.
void ApplySkin(const TNVSkin& aSkin);
// A flat skin button, at least 48 px high.
QPushButton* SkinButton(const QString& aText, bool aExitStyle, QWidget* aParent = nullptr);

}  // namespace nv
