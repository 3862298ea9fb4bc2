/*
 * Shows balloons through the session bus notification service using raw D-Bus method calls, so the
 * caller is never blocked. Notify sends the last id the service returned as the replaces id, so
 * each new notification takes the place of the one before it. The reply handler stores the new id
 * and emits Delivered. CloseLast asks the service to close that id and resets it to 0, so a second
 * call does nothing. Available asks the bus synchronously whether the service is registered.
 */
#include "ui/qt/desktop_notify.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace nv {

namespace {
const char* const kService = "org.freedesktop.Notifications";
const char* const kPath = "/org/freedesktop/Notifications";
}  // namespace

TDesktopNotify::TDesktopNotify(QObject* aParent) : QObject(aParent) {}

bool TDesktopNotify::Available() const {
  auto bus = QDBusConnection::sessionBus();
  return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kService).value();
}

void TDesktopNotify::Notify(const QString& aTitle, const QString& aBody, int aFlag, int aTimeoutMs) {
  auto bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage msg = QDBusMessage::createMethodCall(kService, kPath, kService, "Notify");
  // A flag of 3 gives the error icon and 2 the warning icon; 1, 0 or any other value gives the
  // information icon.
  const QString icon = aFlag == 3 ? "dialog-error" : aFlag == 2 ? "dialog-warning" : "dialog-information";
  QVariantMap hints;
  // Urgency follows the notification spec: flags 2 and above send 2 (critical), and everything
  // else sends 1 (normal).
  hints["urgency"] = QVariant::fromValue<uchar>(aFlag >= 2 ? 2 : 1);
  msg << QString("青禾外卖平台助手") << FLastId << icon << aTitle << aBody << QStringList() << hints << aTimeoutMs;
  // Asynchronous: a slow or missing service never holds up the window.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(msg, 5000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* aCall) {
    // A call that fails, or gets no answer within 5000 ms, leaves FLastId unchanged and emits
    // nothing.
    QDBusPendingReply<uint> reply = *aCall;
    if (!reply.isError()) {
      FLastId = reply.value();
      emit Delivered(FLastId);
    }
    aCall->deleteLater();
  });
}

void TDesktopNotify::CloseLast() {
  // Zero means nothing was delivered yet or the last one was already closed.
  if (FLastId == 0) return;
  auto bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage msg = QDBusMessage::createMethodCall(kService, kPath, kService, "CloseNotification");
  msg << FLastId;
  bus.asyncCall(msg);
  // Reset at once without waiting for the service's answer, so the next Notify starts a fresh
  // notification.
  FLastId = 0;
}

}  // namespace nv
