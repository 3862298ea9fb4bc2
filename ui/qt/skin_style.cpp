/*
 * Turns a TNVSkin into Qt terms. SkinFont puts the skin's font family first only when it is
 * installed. ApplySkin sets the application font and an application-wide style sheet filled from
 * the skin's colours. SkinButton's "exit" property selects the exit colours in that sheet.
 */
#include "ui/qt/skin_style.h"

#include <QApplication>
#include <QFontDatabase>

namespace nv {

QFont SkinFont(const TNVSkin& aSkin, int aPointDelta) {
  QFont f;
  QStringList families;
  if (QFontDatabase::hasFamily(Qs(aSkin.form_font_name))) families << Qs(aSkin.form_font_name);
  families << "Noto Sans CJK SC"
           << "Noto Sans CJK"
           << "Noto Sans";
  f.setFamilies(families);
  f.setPointSize(aSkin.form_font_size + aPointDelta);
  return f;
}

void ApplySkin(const TNVSkin& aSkin) {
  qApp->setFont(SkinFont(aSkin));
  // The eight colours fill %1 to %8 in one arg call; the three later arg calls fill %9, %10 and
  // %11 in turn, giving 36, 46 and 48 px with kTouch at 48.
  const QString sheet =
      QString(
          "QPushButton{background:%1;color:%2;border:none;border-radius:4px;padding:6px 16px;min-height:%9px;}"
          "QPushButton:hover:enabled{background:%3;color:%4;}"
          "QPushButton:disabled{background:#C8CCCF;color:#6A6A6A;}"
          "QPushButton[exit=\"true\"]{background:%5;color:%6;}"
          "QPushButton[exit=\"true\"]:hover:enabled{background:%7;color:%8;}"
          "QLineEdit,QComboBox{min-height:%10px;padding:0 8px;border:1px solid #889194;border-radius:4px;}"
          "QListWidget::item{min-height:%11px;}")
          .arg(Qs(TNVSkin::Hex(aSkin.button_defback)), Qs(TNVSkin::Hex(aSkin.button_deffont)),
               Qs(TNVSkin::Hex(aSkin.button_moveback)), Qs(TNVSkin::Hex(aSkin.button_movefont)),
               Qs(TNVSkin::Hex(aSkin.button_exit_defback)), Qs(TNVSkin::Hex(aSkin.button_exit_deffont)),
               Qs(TNVSkin::Hex(aSkin.button_exit_moveback)), Qs(TNVSkin::Hex(aSkin.button_exit_movefont)))
          .arg(kTouch - 12)
          .arg(kTouch - 2)
          .arg(kTouch);
  qApp->setStyleSheet(sheet);
}

QPushButton* SkinButton(const QString& aText, bool aExitStyle, QWidget* aParent) {
  auto* b = new QPushButton(aText, aParent);
  // The sheet matches this dynamic property with [exit="true"], so the same button type takes
  // either colour set.
  b->setProperty("exit", aExitStyle);
  b->setMinimumHeight(kTouch);
  b->setMinimumWidth(112);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

}  // namespace nv
