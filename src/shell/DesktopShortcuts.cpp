/*
 * Registers the combination that toggles drawing with the desktop and passes its activations to
 * onActivated. registerToggle prefers KDE's shortcut service and otherwise uses the desktop
 * portal. KDE answers within the call, while the portal answers through Response signals in two
 * rounds: create a session, then bind the shortcut in it. m_service says whose activations count
 * at the moment, and release() clears it. The GNOME functions stand apart: they edit a custom
 * keybinding through gsettings, which makes GNOME run a command, and they use no state of the
 * object.
 */
#include "DesktopShortcuts.h"

#include "MenuKeys.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QKeySequence>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>

namespace {

// One entry of the portal's a(sa{sv}) shortcut lists.
struct PortalShortcut {
    // Quillo sends kdeActionName here and looks for the same text in the portal's answer and in
    // activations.
    QString id;
    // A request carries "description" and "preferred_trigger"; the answer is searched for
    // "trigger_description".
    QVariantMap properties;
};

// Writes the D-Bus structure (sa{sv}). The order of the fields is the wire format, so it must stay
// the same as in operator>> below.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

} // namespace

// The macro has to stand in the global namespace, which is why the anonymous namespace is closed
// before it and quillo opens after it.
Q_DECLARE_METATYPE(PortalShortcut)

namespace quillo {

Q_LOGGING_CATEGORY(lcDesktopShortcuts, "quillo.desktopshortcuts", QtWarningMsg)

namespace {

const QString kdeService = QStringLiteral("org.kde.kglobalaccel");
const QString kdeComponent = QStringLiteral("org.quillo.Quillo");
// Serves as the action's name at KDE and also as the shortcut's ID at the portal.
const QString kdeActionName = QStringLiteral("toggle");
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString toggleDescription = QStringLiteral("开始或结束标注");
const QString gnomeListSchema = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
const QString gnomeEntrySchema =
    QStringLiteral("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding");
// Limit for one blocking D-Bus call; the calling thread stands still meanwhile. Time the user
// spends on a portal dialog is not covered, since that answer arrives as a signal.
constexpr int callTimeoutMs = 3000;

// KDE's action: component, action, and their names as the desktop's settings show them.
QStringList kdeActionId()
{
    // doRegister, setShortcut and setInactive all send this same list, so that they mean the same
    // action.
    return {kdeComponent, kdeActionName, QStringLiteral("Quillo"), toggleDescription};
}

// Quillo's notation for a combination the desktop reports ("Shift+Super+G").
QString notation(QKeyCombination combination)
{
    // registerWithKde compares the result as text with HotKey::displayText(). A change to the
    // order or spelling of the modifiers here would make equal combinations look different.
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    QString text;
    if (modifiers & Qt::ControlModifier)
        text += QStringLiteral("Ctrl+");
    if (modifiers & Qt::AltModifier)
        text += QStringLiteral("Alt+");
    if (modifiers & Qt::ShiftModifier)
        text += QStringLiteral("Shift+");
    if (modifiers & Qt::MetaModifier)
        text += QStringLiteral("Super+");
    return text + QKeySequence(combination.key()).toString(QKeySequence::PortableText);
}

// The key as an X keysym name, which both GNOME and the portal read.
QString keysymName(const AppConfig::HotKey& hotKey)
{
    const QKeySequence sequence = hotKeySequence(hotKey);
    // Without a usable sequence the key falls back to G; sequence[0] must not be read when the
    // sequence is empty.
    const Qt::Key key = sequence.isEmpty() ? Qt::Key_G : sequence[0].key();
    const QString text = QKeySequence(key).toString(QKeySequence::PortableText);
    // Keysym names are case-sensitive and a capital letter is a different keysym, so "G" becomes
    // "g". Names such as "F5" pass unchanged.
    if (text.size() == 1)
        return text.toLower();
    if (text == QLatin1String("Space"))
        return QStringLiteral("space");
    return text;
}

// gsettings reads GVariant text: a string in single quotes with \ and ' escaped.
QString gvariantString(const QString& text)
{
    QString escaped = text;
    // Backslashes must be doubled first; the other way round, the ones added before quotes would
    // be doubled too. The text a'b becomes 'a\'b'.
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + escaped + u'\'';
}

QStringList parseGVariantStrings(const QString& text)
{
    // What gsettings prints for an "as" value: @as [] or ['a', 'b'].
    QStringList values;
    // A backslash and the character after it are matched as a pair, so an escaped quote does not
    // end the item. "@as []" contains no quotes and gives an empty list.
    static const QRegularExpression item(QStringLiteral(R"('((?:[^'\\]|\\.)*)')"));
    for (auto match = item.globalMatch(text); match.hasNext();) {
        QString value = match.next().captured(1);
        value.replace(QRegularExpression(QStringLiteral(R"(\\(.))")), QStringLiteral("\\1"));
        values << value;
    }
    return values;
}

QString gvariantStringList(const QStringList& values)
{
    // An empty array shows no element type, so it is written with one, in the form gsettings
    // itself prints.
    if (values.isEmpty())
        return QStringLiteral("@as []");
    QStringList quoted;
    for (const QString& value : values)
        quoted << gvariantString(value);
    return u'[' + quoted.join(QStringLiteral(", ")) + u']';
}

// Runs gsettings with the given arguments (never through a shell).
bool gsettings(const QStringList& arguments, QString* output, QString* error)
{
    // Blocks until gsettings ends. True means a normal exit with code 0. Both output pointers may
    // be null; error receives what gsettings wrote to its standard error.
    QProcess process;
    process.start(QStringLiteral("gsettings"), arguments);
    if (!process.waitForStarted(callTimeoutMs)) {
        if (error)
            *error = QStringLiteral("找不到 gsettings");
        return false;
    }
    process.closeWriteChannel();
    // After ten seconds without an end this counts as a failure, and the QProcess destructor kills
    // a process that still runs.
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        if (error)
            *error = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        return false;
    }
    // Trimming removes the line break that gsettings prints after the value.
    if (output)
        *output = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    return true;
}

QString gnomeEntry()
{
    // The entry schema has no fixed path, so gsettings needs it as "schema:path".
    return gnomeEntrySchema + u':' + QLatin1String(DesktopShortcuts::gnomeShortcutPath);
}

// Quoted so that GNOME's command parsing (shell rules) gives back the same arguments.
QString shellQuoted(const QStringList& command)
{
    QStringList quoted;
    for (const QString& argument : command) {
        QString escaped = argument;
        // Nothing can be escaped inside single quotes in a shell, so the quote is closed, an
        // escaped one is added and a new quote is opened: it's becomes 'it'\''s'.
        escaped.replace(u'\'', QStringLiteral("'\\''"));
        quoted << u'\'' + escaped + u'\'';
    }
    return quoted.join(u' ');
}

} // namespace

// QtDBus can send or read the shortcut list only once both the structure and its list type are
// registered, so this happens before any call.
DesktopShortcuts::DesktopShortcuts(QDBusConnection bus) : m_bus(std::move(bus))
{
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

DesktopShortcuts::~DesktopShortcuts()
{
    closePortalSession();
}

// Asks the bus whether the name has an owner now. A service that could be started on demand but is
// not running counts as absent. Without a bus the answer is false.
bool DesktopShortcuts::hasOwner(const QString& name) const
{
    if (!m_bus.isConnected() || !m_bus.interface())
        return false;
    const QDBusReply<bool> reply = m_bus.interface()->isServiceRegistered(name);
    return reply.isValid() && reply.value();
}

// For the portal this may run long after registerToggle has returned, but also inside it, when a
// binding is reused or the first request fails. A handler must cope with both.
void DesktopShortcuts::report(const Outcome& outcome)
{
    if (onOutcome)
        onOutcome(outcome);
}

void DesktopShortcuts::registerToggle(const AppConfig::HotKey& hotKey, bool changedInQuillo)
{
    // Kept because the portal steps run later, from a signal, and need the combination again.
    m_hotKey = hotKey;
    Outcome outcome;
    // KDE goes first, and a refusal there is final: the portal is not tried afterwards. With
    // neither service, an Outcome with its default values is reported.
    if (hasOwner(kdeService)) {
        outcome.service = Service::kde;
        outcome.registered = registerWithKde(hotKey, changedInQuillo, outcome);
        m_service = outcome.registered ? Service::kde : Service::none;
        report(outcome);
        return;
    }
    if (portalOffered()) {
        // Set before the portal has answered; each failing step sets it back to none.
        m_service = Service::portal;
        // A portal may ask the user at each binding: the same combination again (after a
        // recording that kept it) reuses the session; a new one needs a new session.
        if (!m_portalSession.isEmpty() && m_portalBound && m_portalBound->first == hotKey) {
            // Repeats the stored outcome without asking the portal. m_portalBound is filled only
            // after a successful binding, so a refused combination always gets a new session.
            report(m_portalBound->second);
            return;
        }
        closePortalSession();
        startPortalSession();
        return;
    }
    m_service = Service::none;
    report(outcome);
}

void DesktopShortcuts::release()
{
    // Only KDE is told. For the portal, setting m_service to none below is enough, because
    // portalActivated checks it.
    if (m_service == Service::kde) {
        // Kept in the desktop's settings, but no longer delivered to a Quillo that is gone.
        QDBusMessage call = QDBusMessage::createMethodCall(
            kdeService, QStringLiteral("/kglobalaccel"), QStringLiteral("org.kde.KGlobalAccel"),
            QStringLiteral("setInactive"));
        call << kdeActionId();
        m_bus.call(call, QDBus::Block, callTimeoutMs);
    }
    // A portal session stays open (activations are ignored meanwhile), so taking the
    // same combination again needs no new binding; it closes with this object or the
    // connection.
    m_service = Service::none;
}

void DesktopShortcuts::closePortalSession()
{
    // The remembered binding holds only for an open session, so it goes first, even when there is
    // no session to close.
    m_portalBound.reset();
    if (m_portalSession.isEmpty())
        return;
    m_bus.call(QDBusMessage::createMethodCall(portalService, m_portalSession,
                                              QStringLiteral("org.freedesktop.portal.Session"),
                                              QStringLiteral("Close")),
               QDBus::Block, callTimeoutMs);
    m_portalSession.clear();
}

// Makes the action known, asks for the combination, then reads from the reply which one the
// service really assigned. Returns false with outcome.error set when a step fails; a different
// combination from the desktop is still a success.
bool DesktopShortcuts::registerWithKde(const AppConfig::HotKey& hotKey, bool changedInQuillo,
                                       Outcome& outcome)
{
    const QString path = QStringLiteral("/kglobalaccel");
    const QString interface = QStringLiteral("org.kde.KGlobalAccel");
    QDBusMessage doRegister =
        QDBusMessage::createMethodCall(kdeService, path, interface, QStringLiteral("doRegister"));
    doRegister << kdeActionId();
    const QDBusMessage registered = m_bus.call(doRegister, QDBus::Block, callTimeoutMs);
    if (registered.type() == QDBusMessage::ErrorMessage) {
        outcome.error =
            QStringLiteral("KDE 的全局快捷键服务拒绝了注册（%1）").arg(registered.errorMessage());
        return false;
    }

    const QKeySequence sequence = hotKeySequence(hotKey);
    // toCombined packs the key and its modifiers into one integer: Shift+Super+G is 0x02000000 +
    // 0x10000000 + 0x47 = 0x12000047. Zero stands for no key.
    const QList<int> keys = {sequence.isEmpty() ? 0 : sequence[0].toCombined()};
    // Flags of the service: SetPresent 2, NoAutoloading 4. Autoloading lets a combination
    // the user set in the desktop's settings win; a combination just recorded in Quillo
    // replaces it.
    const uint flags = changedInQuillo ? 2u | 4u : 2u;
    QDBusMessage setShortcut =
        QDBusMessage::createMethodCall(kdeService, path, interface, QStringLiteral("setShortcut"));
    setShortcut << kdeActionId() << QVariant::fromValue(keys) << flags;
    const QDBusMessage answer = m_bus.call(setShortcut, QDBus::Block, callTimeoutMs);
    // A timeout arrives as an error message too, so it ends here like a refusal.
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) {
        outcome.error = QStringLiteral("KDE 的全局快捷键服务没有接受 %1（%2）")
                            .arg(hotKey.displayText(), answer.errorMessage());
        return false;
    }
    const QList<int> used = qdbus_cast<QList<int>>(answer.arguments().first());
    const int first = used.isEmpty() ? 0 : used.first();
    if (first == 0) {
        // Taken by another action of the desktop.
        outcome.error =
            QStringLiteral("KDE 已把 %1 用于别的操作，请在 Quillo 或系统设置里换一个组合。")
                .arg(hotKey.displayText());
        return false;
    }
    // If Shift+Super+G was asked for but the user had chosen Ctrl+Alt+D in the desktop's settings,
    // the reply holds the latter, and desktopCombination becomes "Ctrl+Alt+D". It stays unset when
    // both texts agree.
    const QString usedText = notation(QKeyCombination::fromCombined(first));
    if (usedText != hotKey.displayText())
        outcome.desktopCombination = usedText;

    // The signal connection outlives release() and serves later registrations; if connecting
    // fails, the next registration tries again. Object paths allow no dots, so the component
    // org.quillo.Quillo is found at /component/org_quillo_Quillo.
    if (!m_kdeConnected) {
        QString component = kdeComponent;
        component.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]")), QStringLiteral("_"));
        m_kdeConnected = m_bus.connect(kdeService, QStringLiteral("/component/") + component,
                                       QStringLiteral("org.kde.kglobalaccel.Component"),
                                       QStringLiteral("globalShortcutPressed"), this,
                                       SLOT(kdeShortcutPressed(QString, QString, qlonglong)));
    }
    return true;
}

void DesktopShortcuts::kdeShortcutPressed(const QString& component, const QString& action,
                                          qlonglong)
{
    // The connection remains after release(), so m_service has to be checked here, or a released
    // shortcut would still toggle.
    if (m_service == Service::kde && component == kdeComponent && action == kdeActionName &&
        onActivated)
        onActivated();
}

// The portal service can run without offering global shortcuts. Reading the interface's version
// tells: an error reply means it is not offered. The number itself is not used.
bool DesktopShortcuts::portalOffered() const
{
    if (!hasOwner(portalService))
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(
        portalService, portalPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << portalInterface << QStringLiteral("version");
    return m_bus.call(get, QDBus::Block, callTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

// Sends one portal request. The token must equal the handle_token inside the arguments, or the
// answer would come on a path nobody listens to. An empty result means that the request was
// accepted for processing, not that it succeeded; portalResponse learns that.
QString DesktopShortcuts::portalRequest(const QString& method, const QVariantList& arguments,
                                        const QString& token)
{
    // The answer comes as a Response signal on a request object whose path follows from
    // our bus name and the token; listen before asking, so it cannot be missed.
    QString sender = m_bus.baseService().mid(1);
    // For the bus name :1.42 and the token quillo1, the path ends in /request/1_42/quillo1: the
    // colon is dropped and dots become underscores.
    sender.replace(u'.', u'_');
    const QString request = portalPath + QStringLiteral("/request/") + sender + u'/' + token;
    m_bus.connect(portalService, request, requestInterface, QStringLiteral("Response"), this,
                  SLOT(portalResponse(QDBusMessage)));
    // Must be set before the call, since portalResponse ignores answers from any other path.
    m_pendingRequest = request;
    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath, portalInterface, method);
    call.setArguments(arguments);
    const QDBusMessage answer = m_bus.call(call, QDBus::Block, callTimeoutMs);
    if (answer.type() != QDBusMessage::ReplyMessage) {
        // The request failed at once, so no answer is awaited and the subscription is taken back.
        m_bus.disconnect(portalService, request, requestInterface, QStringLiteral("Response"), this,
                         SLOT(portalResponse(QDBusMessage)));
        m_pendingRequest.clear();
        return answer.errorMessage().isEmpty() ? QStringLiteral("没有应答") : answer.errorMessage();
    }
    return {};
}

void DesktopShortcuts::startPortalSession()
{
    // The counter gives every request its own path. On a new object, the session request uses
    // quillo1 and quillo_session1, and the binding then uses quillo2.
    const QString token = QStringLiteral("quillo%1").arg(++m_tokenCounter);
    const QVariantMap options = {{QStringLiteral("handle_token"), token},
                                 {QStringLiteral("session_handle_token"),
                                  QStringLiteral("quillo_session%1").arg(m_tokenCounter)}};
    // Set before sending, because portalResponse reads it to know which request was answered.
    m_portalStep = PortalStep::creatingSession;
    const QString error = portalRequest(QStringLiteral("CreateSession"), {options}, token);
    if (!error.isEmpty()) {
        m_portalStep = PortalStep::none;
        m_service = Service::none;
        report({Service::portal, false, std::nullopt,
                QStringLiteral("桌面门户没有建立快捷键会话（%1）").arg(error)});
    }
}

// Second round, called from portalResponse once m_portalSession holds the new session's path.
void DesktopShortcuts::bindPortalShortcut()
{
    const QString token = QStringLiteral("quillo%1").arg(++m_tokenCounter);
    // The trigger is just a preference; the desktop or the user may choose another, which
    // portalResponse then finds in the answer.
    const QList<PortalShortcut> shortcuts = {
        {kdeActionName,
         {{QStringLiteral("description"), toggleDescription},
          {QStringLiteral("preferred_trigger"), portalTrigger(m_hotKey)}}}};
    m_portalStep = PortalStep::binding;
    // The order and D-Bus types must match BindShortcuts: the session goes as an object path, not
    // as a string, and the shortcuts as a(sa{sv}).
    const QString error = portalRequest(QStringLiteral("BindShortcuts"),
                                        {QVariant::fromValue(QDBusObjectPath(m_portalSession)),
                                         QVariant::fromValue(shortcuts), QString(),
                                         QVariantMap{{QStringLiteral("handle_token"), token}}},
                                        token);
    if (!error.isEmpty()) {
        m_portalStep = PortalStep::none;
        m_service = Service::none;
        report({Service::portal, false, std::nullopt,
                QStringLiteral("桌面门户没有接受快捷键（%1）").arg(error)});
    }
}

void DesktopShortcuts::portalResponse(const QDBusMessage& message)
{
    // Drops the answer to an older request when a newer one has replaced it in m_pendingRequest.
    if (message.path() != m_pendingRequest)
        return;
    m_bus.disconnect(portalService, m_pendingRequest, requestInterface, QStringLiteral("Response"),
                     this, SLOT(portalResponse(QDBusMessage)));
    m_pendingRequest.clear();
    const QVariantList arguments = message.arguments();
    const uint response = arguments.value(0).toUInt();
    const QVariantMap results = qdbus_cast<QVariantMap>(arguments.value(1));
    // Taken and cleared before anything else, because bindPortalShortcut below sets the next step;
    // clearing it afterwards would wipe that out.
    const PortalStep step = std::exchange(m_portalStep, PortalStep::none);
    // Zero is success and 1 means the user cancelled; other values are reported as a general
    // failure.
    if (response != 0) {
        m_service = Service::none;
        report({Service::portal, false, std::nullopt,
                response == 1 ? QStringLiteral("全局快捷键被拒绝了（桌面门户）")
                              : QStringLiteral("桌面门户无法注册全局快捷键")});
        return;
    }
    if (step == PortalStep::creatingSession) {
        // The handle may come as a plain string or as an object path; both are accepted.
        const QVariant handle = results.value(QStringLiteral("session_handle"));
        m_portalSession = handle.canConvert<QDBusObjectPath>()
                              ? handle.value<QDBusObjectPath>().path()
                              : handle.toString();
        if (m_portalSession.isEmpty()) {
            m_service = Service::none;
            report({Service::portal, false, std::nullopt,
                    QStringLiteral("桌面门户没有给出快捷键会话")});
            return;
        }
        // Connected before the binding is requested, so that an activation right after it is not
        // lost.
        m_bus.connect(portalService, portalPath, portalInterface, QStringLiteral("Activated"), this,
                      SLOT(portalActivated(QDBusMessage)));
        bindPortalShortcut();
        return;
    }
    if (step != PortalStep::binding)
        return;
    Outcome outcome{Service::portal, true, std::nullopt, {}};
    const auto bound =
        qdbus_cast<QList<PortalShortcut>>(results.value(QStringLiteral("shortcuts")));
    for (const PortalShortcut& shortcut : bound) {
        if (shortcut.id != kdeActionName)
            continue;
        const QString trigger =
            shortcut.properties.value(QStringLiteral("trigger_description")).toString();
        // The portal may echo the combination in Quillo's notation or in the trigger's own. Just a
        // text that differs from both, and is not empty, is passed on as the desktop's choice.
        if (!trigger.isEmpty() && trigger != m_hotKey.displayText() &&
            trigger != portalTrigger(m_hotKey))
            outcome.desktopCombination = trigger;
    }
    // Stored with its combination so that registerToggle can answer the same request again without
    // a dialog.
    m_portalBound = std::make_pair(m_hotKey, outcome);
    report(outcome);
}

void DesktopShortcuts::portalActivated(const QDBusMessage& message)
{
    // The signal carries the session first and the shortcut's ID second. The session stays open
    // after release(), so m_service decides whether the activation counts.
    const QVariantList arguments = message.arguments();
    const QString session = arguments.value(0).value<QDBusObjectPath>().path();
    if (m_service == Service::portal && session == m_portalSession &&
        arguments.value(1).toString() == kdeActionName && onActivated)
        onActivated();
}

QString DesktopShortcuts::gnomeAccelerator(const AppConfig::HotKey& hotKey)
{
    // The masks have other names than the keys here: optionMask is Alt and commandMask is Super.
    // Control and Alt with G give "<Control><Alt>g".
    const uint32_t mask = hotKey.effectiveModifierMask();
    QString text;
    if (mask & AppConfig::HotKey::controlMask)
        text += QStringLiteral("<Control>");
    if (mask & AppConfig::HotKey::optionMask)
        text += QStringLiteral("<Alt>");
    if (mask & AppConfig::HotKey::shiftMask)
        text += QStringLiteral("<Shift>");
    if (mask & AppConfig::HotKey::commandMask)
        text += QStringLiteral("<Super>");
    return text + keysymName(hotKey);
}

QString DesktopShortcuts::portalTrigger(const AppConfig::HotKey& hotKey)
{
    // The same combination as in gnomeAccelerator, written in the portal's form: Control and Alt
    // with G give "CTRL+ALT+g", and LOGO is the Super key.
    const uint32_t mask = hotKey.effectiveModifierMask();
    QStringList parts;
    if (mask & AppConfig::HotKey::controlMask)
        parts << QStringLiteral("CTRL");
    if (mask & AppConfig::HotKey::optionMask)
        parts << QStringLiteral("ALT");
    if (mask & AppConfig::HotKey::shiftMask)
        parts << QStringLiteral("SHIFT");
    if (mask & AppConfig::HotKey::commandMask)
        parts << QStringLiteral("LOGO");
    parts << keysymName(hotKey);
    return parts.join(u'+');
}

bool DesktopShortcuts::isGnomeSession()
{
    // The variable is a colon-separated list, so "ubuntu:GNOME" matches. Whole entries are
    // compared, without regard to case; an unset variable gives false.
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':');
    return desktops.contains(QLatin1String("GNOME"), Qt::CaseInsensitive);
}

// Looks for Quillo's path in GNOME's list of custom keybindings. It is also false when gsettings
// cannot be run or fails.
bool DesktopShortcuts::hasGnomeShortcut()
{
    QString list;
    if (!gsettings({QStringLiteral("get"), gnomeListSchema, QStringLiteral("custom-keybindings")},
                   &list, nullptr))
        return false;
    return parseGVariantStrings(list).contains(QLatin1String(gnomeShortcutPath));
}

// Adds the keybinding or, if its path is already listed, overwrites its values. The list is read
// first, so a failure there changes nothing.
bool DesktopShortcuts::addGnomeShortcut(const AppConfig::HotKey& hotKey, const QStringList& command,
                                        QString* error)
{
    QString list;
    if (!gsettings({QStringLiteral("get"), gnomeListSchema, QStringLiteral("custom-keybindings")},
                   &list, error))
        return false;
    // The command is quoted twice: shellQuoted for the moment GNOME runs it, then gvariantString
    // for gsettings, which removes its own layer when storing.
    const QList<std::pair<QString, QString>> values = {
        {QStringLiteral("name"), QStringLiteral("Quillo：") + toggleDescription},
        {QStringLiteral("command"), shellQuoted(command)},
        {QStringLiteral("binding"), gnomeAccelerator(hotKey)}};
    // The values are written before the path is listed, so GNOME is not pointed to a new entry
    // that is still half filled.
    for (const auto& [key, value] : values) {
        if (!gsettings({QStringLiteral("set"), gnomeEntry(), key, gvariantString(value)}, nullptr,
                       error))
            return false;
    }
    QStringList paths = parseGVariantStrings(list);
    // The setting holds the user's other custom keybindings as well, so the path is appended to
    // the list that was read.
    if (!paths.contains(QLatin1String(gnomeShortcutPath))) {
        paths << QLatin1String(gnomeShortcutPath);
        if (!gsettings({QStringLiteral("set"), gnomeListSchema,
                        QStringLiteral("custom-keybindings"), gvariantStringList(paths)},
                       nullptr, error))
            return false;
    }
    return true;
}

QString DesktopShortcuts::gnomeShortcutBinding()
{
    QString binding;
    if (!gsettings({QStringLiteral("get"), gnomeEntry(), QStringLiteral("binding")}, &binding,
                   nullptr))
        return {};
    // A single string is printed in quotes like a list item, so the list parser can read it. A
    // failed call gives an empty result.
    const QStringList values = parseGVariantStrings(binding);
    return values.isEmpty() ? QString() : values.first();
}

bool DesktopShortcuts::removeGnomeShortcut(QString* error)
{
    QString list;
    if (!gsettings({QStringLiteral("get"), gnomeListSchema, QStringLiteral("custom-keybindings")},
                   &list, error))
        return false;
    QStringList paths = parseGVariantStrings(list);
    // The list is written back only if the path was in it, so removing twice is harmless to the
    // other entries.
    if (paths.removeAll(QLatin1String(gnomeShortcutPath)) > 0 &&
        !gsettings({QStringLiteral("set"), gnomeListSchema, QStringLiteral("custom-keybindings"),
                    gvariantStringList(paths)},
                   nullptr, error))
        return false;
    // Runs after the path has left the list. Failures are ignored, since GNOME no longer uses an
    // entry that is not listed.
    for (const char* key : {"name", "command", "binding"})
        gsettings({QStringLiteral("reset"), gnomeEntry(), QLatin1String(key)}, nullptr, nullptr);
    return true;
}

} // namespace quillo
