/*
 * Puts one object on a D-Bus connection through which the user's other processes can activate the
 * application, run its actions and read whether it is drawing. publish() registers the object and
 * then the bus name. Incoming calls arrive in handleMessage, which checks the caller's user, picks
 * a handler by interface and sends the reply that handler built. The work itself is done by the
 * onActivate and onAction callbacks. setDrawing keeps the state that property reads return and,
 * once published, broadcasts its changes.
 */
#include "ApplicationBus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

#include <unistd.h>

namespace quillo {

namespace {
const QString applicationInterface = QStringLiteral("org.freedesktop.Application");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString drawingProperty = QStringLiteral("Drawing");

// Shared by the GetAll reply and the PropertiesChanged signal, so both describe the state in the
// same form, such as Drawing mapped to true.
QVariantMap quilloProperties(bool drawing)
{
    return {{drawingProperty, drawing}};
}
} // namespace

ApplicationBus::ApplicationBus(QDBusConnection connection) : m_connection(std::move(connection))
{
}

ApplicationBus::~ApplicationBus()
{
    // A failed publish() has already undone its own registration, so only a successful one leaves
    // something to release.
    if (!m_published)
        return;
    m_connection.unregisterObject(QLatin1String(applicationObjectPath));
    m_connection.unregisterService(QLatin1String(applicationBusName));
}

// Returns true at once when already published. A failure leaves neither the object nor the name
// registered, so the call can be repeated.
bool ApplicationBus::publish()
{
    if (m_published)
        return true;
    if (!m_connection.isConnected() || !m_connection.interface())
        return false;
    // The object comes before the name: a client that sees the name appear can call straight away
    // and finds something there to answer.
    if (!m_connection.registerVirtualObject(QLatin1String(applicationObjectPath), this))
        return false;
    // Not queued: the name belongs to whichever Quillo took it first, and a second one
    // (another display on a bus shared by the user's sessions) runs without it.
    const auto reply = m_connection.interface()->registerService(
        QLatin1String(applicationBusName), QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    // A valid reply is not enough, since it may also say that another process holds the name. The
    // object is then withdrawn.
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        m_connection.unregisterObject(QLatin1String(applicationObjectPath));
        return false;
    }
    m_published = true;
    return true;
}

void ApplicationBus::setDrawing(bool drawing)
{
    if (drawing == m_drawing)
        return;
    // Stored even while unpublished, so that a later publish() starts with the right value for
    // property reads.
    m_drawing = drawing;
    if (!m_published)
        return;
    const QString path = QLatin1String(applicationObjectPath);
    // The change is announced twice: here as a signal of Quillo's own with a plain boolean, then
    // as the standard PropertiesChanged for clients that follow properties generically.
    QDBusMessage changed = QDBusMessage::createSignal(path, QLatin1String(quilloInterface),
                                                      QStringLiteral("DrawingChanged"));
    changed << drawing;
    m_connection.send(changed);
    QDBusMessage properties =
        QDBusMessage::createSignal(path, propertiesInterface, QStringLiteral("PropertiesChanged"));
    // The last list names properties whose new value is not included; it is empty because the
    // value travels in the map.
    properties << QLatin1String(quilloInterface) << quilloProperties(drawing) << QStringList();
    m_connection.send(properties);
}

QString ApplicationBus::introspect(const QString&) const
{
    // Written by hand, so it has to be kept in step with the members and signatures the handlers
    // below accept. It holds interface elements only; handleMessage wraps them in the node
    // element.
    return QStringLiteral(R"(<interface name="org.freedesktop.Application">
  <method name="Activate"><arg type="a{sv}" name="platform_data" direction="in"/></method>
  <method name="Open"><arg type="as" name="uris" direction="in"/>
    <arg type="a{sv}" name="platform_data" direction="in"/></method>
  <method name="ActivateAction"><arg type="s" name="action_name" direction="in"/>
    <arg type="av" name="parameter" direction="in"/>
    <arg type="a{sv}" name="platform_data" direction="in"/></method>
</interface>
<interface name="org.quillo.Quillo">
  <property name="Drawing" type="b" access="read"/>
  <signal name="DrawingChanged"><arg type="b" name="drawing"/></signal>
</interface>
<interface name="org.freedesktop.DBus.Properties">
  <method name="Get"><arg type="s" name="interface_name" direction="in"/>
    <arg type="s" name="property_name" direction="in"/>
    <arg type="v" name="value" direction="out"/></method>
  <method name="GetAll"><arg type="s" name="interface_name" direction="in"/>
    <arg type="a{sv}" name="properties" direction="out"/></method>
  <method name="Set"><arg type="s" name="interface_name" direction="in"/>
    <arg type="s" name="property_name" direction="in"/>
    <arg type="v" name="value" direction="in"/></method>
  <signal name="PropertiesChanged"><arg type="s" name="interface_name"/>
    <arg type="a{sv}" name="changed_properties"/>
    <arg type="as" name="invalidated_properties"/></signal>
</interface>
)");
}

bool ApplicationBus::callerIsThisUser(const QDBusMessage& message,
                                      const QDBusConnection& connection) const
{
    // The bus daemon vouches for the caller's user (it saw the credentials at connect).
    QDBusConnectionInterface* bus = connection.interface();
    // Without a sender name there is nobody to look up, so the call counts as foreign.
    if (!bus || message.service().isEmpty())
        return false;
    // Asks the bus daemon and waits for its answer on each incoming call. A failed lookup refuses
    // the caller.
    const auto uid = bus->serviceUid(message.service());
    return uid.isValid() && uid.value() == ::getuid();
}

bool ApplicationBus::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    // Returning false tells Qt that the message was not handled here. Past these two checks a
    // reply is sent in every case, errors included.
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    if (message.path() != QLatin1String(applicationObjectPath))
        return false;
    QDBusMessage reply;
    // Checked before the interface is looked at, so introspection and property reads are refused
    // to other users as well.
    if (!callerIsThisUser(message, connection)) {
        reply = message.createErrorReply(QDBusError::AccessDenied,
                                         QStringLiteral("Quillo answers only its own user."));
    } else if (message.interface() == QLatin1String("org.freedesktop.DBus.Introspectable")) {
        reply = message.createReply(
            QStringLiteral("<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object "
                           "Introspection 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/"
                           "introspect.dtd\">\n<node>\n") +
            introspect(message.path()) +
            QStringLiteral("<interface name=\"org.freedesktop.DBus.Introspectable\">\n"
                           "  <method name=\"Introspect\"><arg type=\"s\" name=\"xml_data\" "
                           "direction=\"out\"/></method>\n</interface>\n</node>\n"));
    } else if (message.interface() == propertiesInterface) {
        reply = handleProperties(message);
    } else if (message.interface() == applicationInterface || message.interface().isEmpty()) {
        // D-Bus lets a caller leave the interface out. Such a call is matched against the
        // application methods alone, so a Get without an interface ends as an unknown method.
        reply = handleApplication(message);
    } else {
        reply =
            message.createErrorReply(QDBusError::UnknownInterface,
                                     QStringLiteral("No interface %1").arg(message.interface()));
    }
    connection.send(reply);
    return true;
}

QDBusMessage ApplicationBus::handleProperties(const QDBusMessage& message) const
{
    const QVariantList arguments = message.arguments();
    // value(0) gives an empty string when there are no arguments, so this is fine before the
    // counts are checked below.
    const QString interface = arguments.value(0).toString();
    const bool ours = interface == QLatin1String(quilloInterface);
    if (message.member() == QLatin1String("GetAll") && arguments.size() == 1) {
        // The freedesktop interface has no properties.
        return message.createReply(
            QVariant::fromValue(ours ? quilloProperties(m_drawing) : QVariantMap()));
    }
    if (message.member() == QLatin1String("Get") && arguments.size() == 2) {
        // The QDBusVariant wrapper makes the result a variant, as the introspection data declares;
        // a bare boolean would go out with type b.
        if (ours && arguments.at(1).toString() == drawingProperty)
            return message.createReply(QVariant::fromValue(QDBusVariant(m_drawing)));
        return message.createErrorReply(
            QDBusError::UnknownProperty,
            QStringLiteral("No property %1").arg(arguments.at(1).toString()));
    }
    // Refused whatever the interface, property or arguments.
    if (message.member() == QLatin1String("Set"))
        return message.createErrorReply(QDBusError::PropertyReadOnly,
                                        QStringLiteral("Quillo's properties are read-only."));
    return message.createErrorReply(QDBusError::UnknownMethod,
                                    QStringLiteral("No method %1").arg(message.member()));
}

QDBusMessage ApplicationBus::handleApplication(const QDBusMessage& message)
{
    const QString member = message.member();
    // Member and signature must both match, which lets the branches take arguments by position.
    // For example, sava{sv} is a string, an array of variants and a dictionary; Activate without
    // its dictionary falls through to the unknown method error.
    const QString signature = message.signature();
    if (member == QLatin1String("Activate") && signature == QLatin1String("a{sv}")) {
        if (onActivate)
            onActivate();
        return message.createReply();
    }
    if (member == QLatin1String("Open") && signature == QLatin1String("asa{sv}")) {
        // Quillo opens no files; opening it shows its window, as a plain start does.
        if (onActivate)
            onActivate();
        return message.createReply();
    }
    if (member == QLatin1String("ActivateAction") && signature == QLatin1String("sava{sv}")) {
        const QString name = message.arguments().value(0).toString();
        // Only the name is used; the parameter and the platform data are ignored. An unknown name
        // is answered here and never reaches onAction.
        const auto action = remoteActionFromName(name);
        if (!action)
            return message.createErrorReply(QDBusError::InvalidArgs,
                                            QStringLiteral("No action %1").arg(name));
        if (*action == RemoteAction::quit) {
            // Ends the event loop: the answer goes out first.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Runs from the event loop after handleMessage has sent the reply, so the
                    // caller is told of success before the callback runs and its result is
                    // dropped. Qt discards the queued call if this object is destroyed first.
                    if (onAction)
                        onAction(RemoteAction::quit);
                },
                Qt::QueuedConnection);
            return message.createReply();
        }
        // Other actions run inside the call, so the reply can report the outcome. A missing
        // callback and one that returns false both give the Failed error.
        if (onAction && onAction(*action))
            return message.createReply();
        return message.createErrorReply(
            QDBusError::Failed, QStringLiteral("The action %1 was not carried out").arg(name));
    }
    return message.createErrorReply(QDBusError::UnknownMethod,
                                    QStringLiteral("No method %1(%2)").arg(member, signature));
}

} // namespace quillo
