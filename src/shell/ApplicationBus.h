#pragma once

#include "CommandLine.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>

#include <functional>

namespace quillo {

inline constexpr const char* applicationBusName = "org.quillo.Quillo";
inline constexpr const char* applicationObjectPath = "/org/quillo/Quillo";
// Quillo's own interface: the drawing state, for panel widgets and scripts.
inline constexpr const char* quilloInterface = "org.quillo.Quillo";

// Quillo on the session bus: its application ID's name, with org.freedesktop.Application
// (Activate shows the settings window, ActivateAction carries out the command line's
// actions) and org.quillo.Quillo (the read-only Drawing property and DrawingChanged).
// Every call is checked: a caller of another user is refused, whatever the bus allows.
class ApplicationBus final : public QDBusVirtualObject {
    Q_OBJECT
public:
    explicit ApplicationBus(QDBusConnection connection = QDBusConnection::sessionBus());
    ~ApplicationBus() override;

    // Exports the object and takes the name. False when there is no bus or another
    // process (say Quillo of another session of this user) has the name; the object then
    // stays off the bus.
    bool publish();
    bool isPublished() const { return m_published; }

    std::function<void()> onActivate;
    std::function<bool(RemoteAction)> onAction;

    bool drawing() const { return m_drawing; }
    // Announces a change (DrawingChanged and PropertiesChanged).
    void setDrawing(bool drawing);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    bool callerIsThisUser(const QDBusMessage& message, const QDBusConnection& connection) const;
    QDBusMessage handleProperties(const QDBusMessage& message) const;
    QDBusMessage handleApplication(const QDBusMessage& message);

    QDBusConnection m_connection;
    bool m_published = false;
    bool m_drawing = false;
};

} // namespace quillo
