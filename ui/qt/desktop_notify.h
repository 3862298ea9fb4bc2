// Balloons as desktop notifications over D-Bus (org.freedesktop.Notifications). Each new balloon
// replaces the last one still on screen. Where no notification service answers, nothing is shown:
// the tips line and the speech remain the alert.
#pragma once

#include <QObject>
#include <QString>

namespace nv {

class TDesktopNotify : public QObject {
  Q_OBJECT
 public:
  explicit TDesktopNotify(QObject* aParent = nullptr);
  // aFlag 1 information, 2 warning, 3 error.
  void Notify(const QString& aTitle, const QString& aBody, int aFlag, int aTimeoutMs);
  void CloseLast();
  // The id the service gave the last notification (0 before the first answer).
  uint LastId() const { return FLastId; }
  bool Available() const;

 signals:
  void Delivered(uint aId);

 private:
  uint FLastId = 0;
};

}  // namespace nv
