// The X11 backend against a real X server (started by x11_backend.sh): what the services
// do is read back from the server, or from what other clients see.
#include "platform/KeyPositions.h"
#include "platform/x11/Backend.h"
#include "platform/x11/X11HotKeys.h"
#include "platform/x11/X11Services.h"
#include "platform/x11/XcbSupport.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <xcb/shape.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

using namespace quillo::platform;
using namespace quillo::platform::x11;

namespace {

constexpr uint32_t carbonCommand = 0x100;
constexpr uint32_t carbonShift = 0x200;
constexpr uint32_t carbonControl = 0x1000;
constexpr uint32_t keyG = 5;
constexpr uint16_t gKeycode = 42; // evdev 34 + 8

constexpr uint16_t xShift = XCB_MOD_MASK_SHIFT;
constexpr uint16_t xLock = XCB_MOD_MASK_LOCK;
constexpr uint16_t xControl = XCB_MOD_MASK_CONTROL;
constexpr uint16_t xMod2 = XCB_MOD_MASK_2;
constexpr uint16_t xMod3 = XCB_MOD_MASK_3;
constexpr uint16_t xMod4 = XCB_MOD_MASK_4;

QString tool(const QString& name)
{
    return qEnvironmentVariable("QUILLO_E2E_TOOLS") + QLatin1Char('/') + name;
}

bool run(const QString& program, const QStringList& arguments)
{
    // Spins the event loop meanwhile: some of these tools talk to this very process.
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted())
        return false;
    QDeadlineTimer deadline(30000);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(20);
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool xdotool(const QStringList& arguments)
{
    return run(QStringLiteral("xdotool"), arguments);
}

uint16_t pointerState()
{
    Reply<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(
        connection(), xcb_query_pointer(connection(), rootWindow()), nullptr));
    return reply ? reply->mask : 0;
}

xcb_window_t inputFocus()
{
    Reply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(connection(), xcb_get_input_focus(connection()), nullptr));
    return reply ? reply->focus : xcb_window_t(XCB_WINDOW_NONE);
}

void warpPointer(QPoint p)
{
    xcb_warp_pointer(connection(), XCB_WINDOW_NONE, rootWindow(), 0, 0, 0, 0,
                     static_cast<int16_t>(p.x()), static_cast<int16_t>(p.y()));
    xcb_flush(connection());
}

// Another client holding a passive grab, started before the test needs it.
class GrabbingClient {
public:
    // Returns "grabbed" or "refused <code>".
    QString start(uint16_t keycode, const QList<uint16_t>& masks)
    {
        QStringList arguments{QString::number(keycode)};
        for (uint16_t mask : masks)
            arguments << QStringLiteral("0x%1").arg(mask, 0, 16);
        m_process.start(tool(QStringLiteral("grabkey")), arguments);
        if (!m_process.waitForStarted())
            return QStringLiteral("not started");
        QDeadlineTimer deadline(30000);
        while (!m_process.canReadLine() && m_process.state() == QProcess::Running &&
               !deadline.hasExpired())
            m_process.waitForReadyRead(100);
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    ~GrabbingClient()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
};

// Whether a client other than us can grab the combination right now.
QString grabState(uint16_t keycode, const QList<uint16_t>& masks)
{
    GrabbingClient client;
    return client.start(keycode, masks);
}

class ColourWindow : public QRasterWindow {
public:
    explicit ColourWindow(QColor left, QColor right = QColor())
        : m_left(left), m_right(right.isValid() ? right : left)
    {
    }
    QList<QPoint> wheelDeltas;
    QList<int> keys;
    bool pressed = false;
    bool released = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, width() / 2, height()), m_left);
        painter.fillRect(QRect(width() / 2, 0, width() - width() / 2, height()), m_right);
    }
    void wheelEvent(QWheelEvent* event) override { wheelDeltas << event->angleDelta(); }
    void keyPressEvent(QKeyEvent* event) override { keys << event->key(); }
    void mousePressEvent(QMouseEvent*) override { pressed = true; }
    void mouseReleaseEvent(QMouseEvent*) override { released = true; }

private:
    QColor m_left;
    QColor m_right;
};

// Records a mouse drag as it reaches it: a press follows the drag's motion through the
// backend, as the canvas does, and a release stops.
class DragWindow : public QRasterWindow {
public:
    explicit DragWindow(X11PointerQuery& pointer) : m_pointer(pointer) {}
    QStringList log; // "press x", "moved x" (a mouse event), "followed x", "release x"

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(QRect(QPoint(0, 0), size()), Qt::darkCyan);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        log << QStringLiteral("press %1").arg(event->position().x());
        m_pointer.followDrag(
            this, [this](QPointF p) { log << QStringLiteral("followed %1").arg(p.x()); });
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (event->buttons() & Qt::LeftButton)
            log << QStringLiteral("moved %1").arg(event->position().x());
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        m_pointer.followDrag(nullptr, {});
        log << QStringLiteral("release %1").arg(event->position().x());
    }

private:
    X11PointerQuery& m_pointer;
};

// The XInput 2 pointer events that reach one window, by the device they come from.
class PointerEventCounter final : public QAbstractNativeEventFilter {
public:
    explicit PointerEventCounter(xcb_window_t window) : m_window(window)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~PointerEventCounter() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    int fromMaster = 0; // the master pointer's, naming the device that moved
    int fromDevice = 0; // the moving device's own copies

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        auto* event = static_cast<xcb_generic_event_t*>(message);
        if (type != "xcb_generic_event_t" || (event->response_type & 0x7f) != XCB_GE_GENERIC)
            return false;
        auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(event);
        if (ge->event_type != XCB_INPUT_MOTION)
            return false;
        auto* motion = reinterpret_cast<xcb_input_motion_event_t*>(event);
        if (motion->event == m_window)
            ++(motion->deviceid == motion->sourceid ? fromDevice : fromMaster);
        return false;
    }

private:
    xcb_window_t m_window;
};

class MoveWindow : public ColourWindow {
public:
    MoveWindow() : ColourWindow(Qt::darkYellow) {}
    QList<QPoint> moves;

protected:
    void mouseMoveEvent(QMouseEvent* event) override { moves << event->position().toPoint(); }
};

void placeWindow(QWindow& window, const QRect& geometry, bool overrideRedirect)
{
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
    if (overrideRedirect)
        flags |= Qt::BypassWindowManagerHint;
    window.setFlags(flags);
    window.setGeometry(geometry);
    window.show();
}

struct KeyEvent {
    int type;
    uint16_t state;
    bool consumed; // whether the event is taken out of Qt's stream
};

bool sameColour(QRgb a, QColor b)
{
    return qAbs(qRed(a) - b.red()) <= 2 && qAbs(qGreen(a) - b.green()) <= 2 &&
           qAbs(qBlue(a) - b.blue()) <= 2;
}

bool captureShows(X11ScreenCapture& capture, const QRect& rect, QPoint at, QColor colour)
{
    const auto image = capture.capture(rect);
    return image && image->rect().contains(at) && sameColour(image->pixel(at), colour);
}

} // namespace

Q_DECLARE_METATYPE(KeyEvent)

class TestX11Backend : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void backendIsX11OnXcb();

    void hotKeyFiresWhateverTheLocks_data();
    void hotKeyFiresWhateverTheLocks();
    void handlerRunsAfterDispatch_data();
    void handlerRunsAfterDispatch();
    void heldCombinationIsRefused();
    void refusalReleasesPartialGrabs();
    void unregisterAndReregister();
    void grabFollowsModifierRemapping();
    void hotKeySurvivesKeyboardReplacement();
    void unknownKeyIsRefused();
    void waylandSessionHasNoHotKey_data();
    void waylandSessionHasNoHotKey();

    void scrollReachesWindowBelow_data();
    void scrollReachesWindowBelow();
    void dragMotionIsFollowedInOrder();
    void overlayHearsEachMovementOnce();
    void inputShapeFollowsResize();

    void captureReadsScreen_data();
    void captureReadsScreen();
    void captureAcrossScreens();

    void compositorDetection();

    void activeWindowWithoutWindowManager();
    void activeWindowWithEwmhManager();

    void overlayTakesFocusAndStaysOnTop();

    void clipboardOffersPng_data();
    void clipboardOffersPng();

    void systemLogLine();

private:
    void turnLocksOff();
};

void TestX11Backend::initTestCase()
{
    QVERIFY2(connection(), "needs QT_QPA_PLATFORM=xcb and an X server");
    QVERIFY2(QFileInfo(tool(QStringLiteral("grabkey"))).isExecutable(),
             "QUILLO_E2E_TOOLS must point at the helper programs");
    QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty());
    // xdotool's first key makes the server switch the core keyboard to the XTEST device, a
    // keyboard change that renews any grabs; let that happen before a test counts presses.
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("shift")}));
    QTest::qWait(300);
}

void TestX11Backend::init()
{
    turnLocksOff();
}

void TestX11Backend::turnLocksOff()
{
    if (pointerState() & xLock)
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock")}));
    if (pointerState() & xMod2)
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")}));
    QTRY_COMPARE(pointerState() & (xLock | xMod2), 0);
}

void TestX11Backend::backendIsX11OnXcb()
{
    auto backend = loadBackend();
    QVERIFY(dynamic_cast<X11HotKeys*>(&backend->hotKeys()));
    QVERIFY(dynamic_cast<X11ScrollInjector*>(&backend->scrollInjector()));
    QVERIFY(dynamic_cast<X11ScreenCapture*>(&backend->screenCapture()));
}

void TestX11Backend::hotKeyFiresWhateverTheLocks_data()
{
    QTest::addColumn<QStringList>("locks");
    QTest::addColumn<uint16_t>("lockMask");
    QTest::newRow("no locks") << QStringList() << uint16_t(0);
    QTest::newRow("caps lock") << QStringList{QStringLiteral("Caps_Lock")} << xLock;
    QTest::newRow("num lock") << QStringList{QStringLiteral("Num_Lock")} << xMod2;
    QTest::newRow("caps and num lock")
        << QStringList{QStringLiteral("Caps_Lock"), QStringLiteral("Num_Lock")}
        << uint16_t(xLock | xMod2);
}

void TestX11Backend::hotKeyFiresWhateverTheLocks()
{
    QFETCH(QStringList, locks);
    QFETCH(uint16_t, lockMask);

    X11HotKeys hotKeys;
    int presses = 0;
    hotKeys.installHandler([&] { ++presses; });
    QCOMPARE(hotKeys.registerHotKey(keyG, carbonShift | carbonCommand), 0);

    for (const QString& lock : locks)
        QVERIFY(xdotool({QStringLiteral("key"), lock}));
    QTRY_COMPARE(pointerState() & (xLock | xMod2), lockMask);

    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+g")}));
    QTRY_COMPARE(presses, 1);
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+g")}));
    QTRY_COMPARE(presses, 2);

    // A different chord on the same key is not ours.
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+super+shift+g")}));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+g")}));
    QTRY_COMPARE(presses, 3);
    QCoreApplication::processEvents();
    QCOMPARE(presses, 3);
}

void TestX11Backend::handlerRunsAfterDispatch_data()
{
    // Events as the server reports a grabbed key: on the root window, with the lock
    // modifiers and the keyboard group in the state.
    QTest::addColumn<QList<KeyEvent>>("events");
    QTest::addColumn<int>("keycode");
    QTest::addColumn<int>("expectedPresses");

    const uint16_t chord = xShift | xMod4;
    const KeyEvent press{XCB_KEY_PRESS, chord, true};
    const KeyEvent release{XCB_KEY_RELEASE, chord, true};
    QTest::newRow("press") << QList<KeyEvent>{press} << int(gKeycode) << 1;
    QTest::newRow("with locks and group")
        << QList<KeyEvent>{{XCB_KEY_PRESS, uint16_t(chord | xLock | xMod2 | (1 << 13)), true}}
        << int(gKeycode) << 1;
    QTest::newRow("extra modifier")
        << QList<KeyEvent>{{XCB_KEY_PRESS, uint16_t(chord | xControl), false}} << int(gKeycode)
        << 0;
    QTest::newRow("other key") << QList<KeyEvent>{{XCB_KEY_PRESS, chord, false}}
                               << int(gKeycode + 1) << 0;
    QTest::newRow("key repeat") << QList<KeyEvent>{press, press, press} << int(gKeycode) << 1;
    QTest::newRow("press twice") << QList<KeyEvent>{press, release, press, release} << int(gKeycode)
                                 << 2;
    QTest::newRow("modifiers let go first")
        << QList<KeyEvent>{press, {XCB_KEY_RELEASE, 0, true}, press} << int(gKeycode) << 2;
    QTest::newRow("stray release")
        << QList<KeyEvent>{{XCB_KEY_RELEASE, chord, false}} << int(gKeycode) << 0;
}

void TestX11Backend::handlerRunsAfterDispatch()
{
    QFETCH(QList<KeyEvent>, events);
    QFETCH(int, keycode);
    QFETCH(int, expectedPresses);

    X11HotKeys hotKeys;
    int presses = 0;
    hotKeys.installHandler([&] { ++presses; });
    QCOMPARE(hotKeys.registerHotKey(keyG, carbonShift | carbonCommand), 0);

    for (const KeyEvent& key : events) {
        xcb_key_press_event_t event{};
        event.response_type = static_cast<uint8_t>(key.type);
        event.detail = static_cast<xcb_keycode_t>(keycode);
        event.root = rootWindow();
        event.event = rootWindow();
        event.state = key.state;
        qintptr result = 0;
        const bool filtered = QAbstractEventDispatcher::instance()->filterNativeEvent(
            QByteArrayLiteral("xcb_generic_event_t"), &event, &result);
        QCOMPARE(filtered, key.consumed);
        // Nothing runs inside the event dispatch itself.
        QCOMPARE(presses, 0);
    }
    QCoreApplication::processEvents();
    QCOMPARE(presses, expectedPresses);
}

void TestX11Backend::heldCombinationIsRefused()
{
    {
        GrabbingClient other;
        QCOMPARE(other.start(gKeycode, {uint16_t(xShift | xMod4)}), QStringLiteral("grabbed"));

        X11HotKeys hotKeys;
        QCOMPARE(hotKeys.registerHotKey(keyG, carbonShift | carbonCommand), 10);
        // Another combination of the same key is free.
        QCOMPARE(hotKeys.registerHotKey(keyG, carbonControl | carbonCommand), 0);
    }
    // Once the other client is gone the combination can be had; the server notices the
    // departure of a client in its own time, after its process has ended.
    X11HotKeys hotKeys;
    QTRY_COMPARE_WITH_TIMEOUT(hotKeys.registerHotKey(keyG, carbonShift | carbonCommand), 0, 5000);
    // And now we are the ones holding it, for every lock combination.
    QCOMPARE(grabState(gKeycode, {uint16_t(xShift | xMod4)}), QStringLiteral("refused 10"));
    QCOMPARE(grabState(gKeycode, {uint16_t(xShift | xMod4 | xLock | xMod2)}),
             QStringLiteral("refused 10"));
}

void TestX11Backend::refusalReleasesPartialGrabs()
{
    X11HotKeys hotKeys;
    {
        // Only the Num Lock variant is taken: the plain one would succeed on its own.
        GrabbingClient other;
        QCOMPARE(other.start(gKeycode, {uint16_t(xShift | xMod4 | xMod2)}),
                 QStringLiteral("grabbed"));
        QCOMPARE(hotKeys.registerHotKey(keyG, carbonShift | carbonCommand), 10);
        // None of the variants that did succeed is still held.
        QCOMPARE(grabState(gKeycode, {uint16_t(xShift | xMod4), uint16_t(xShift | xMod4 | xLock)}),
                 QStringLiteral("grabbed"));
    }
}

void TestX11Backend::unregisterAndReregister()
{
    X11HotKeys hotKeys;
    int presses = 0;
    hotKeys.installHandler([&] { ++presses; });
    QCOMPARE(hotKeys.registerHotKey(keyG, carbonShift | carbonCommand), 0);
    hotKeys.unregisterHotKey();
    QCOMPARE(grabState(gKeycode, {uint16_t(xShift | xMod4), uint16_t(xShift | xMod4 | xLock),
                                  uint16_t(xShift | xMod4 | xMod2)}),
             QStringLiteral("grabbed"));

    // Registering another key gives up the old one.
    QCOMPARE(hotKeys.registerHotKey(keyG, carbonShift | carbonCommand), 0);
    QCOMPARE(hotKeys.registerHotKey(0 /* A */, carbonShift | carbonCommand), 0);
    QCOMPARE(grabState(gKeycode, {uint16_t(xShift | xMod4)}), QStringLiteral("grabbed"));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+a")}));
    QTRY_COMPARE(presses, 1);

    // A removed handler is not called, but the press is still swallowed.
    hotKeys.removeHandler();
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+a")}));
    int after = 0;
    hotKeys.installHandler([&] { ++after; });
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+a")}));
    QTRY_COMPARE(after, 1);
    QCOMPARE(presses, 1);
}

void TestX11Backend::grabFollowsModifierRemapping()
{
    X11HotKeys hotKeys;
    int presses = 0;
    hotKeys.installHandler([&] { ++presses; });
    QCOMPARE(hotKeys.registerHotKey(keyG, carbonShift | carbonCommand), 0);

    // Num Lock moves from Mod2 to Mod3.
    QVERIFY(run(QStringLiteral("xmodmap"),
                {QStringLiteral("-e"), QStringLiteral("clear mod2"), QStringLiteral("-e"),
                 QStringLiteral("add mod3 = Num_Lock")}));
    auto restore = qScopeGuard([] {
        run(QStringLiteral("xmodmap"),
            {QStringLiteral("-e"), QStringLiteral("clear mod3"), QStringLiteral("-e"),
             QStringLiteral("add mod2 = Num_Lock")});
        QTest::qWait(0);
    });
    // The grab is renewed with the new mask.
    QTRY_COMPARE(grabState(gKeycode, {uint16_t(xShift | xMod4 | xMod3)}),
                 QStringLiteral("refused 10"));

    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")}));
    QTRY_COMPARE(pointerState() & (xMod2 | xMod3), xMod3);
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+g")}));
    QTRY_COMPARE(presses, 1);
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")}));
    QTRY_COMPARE(pointerState() & xMod3, 0);
}

void TestX11Backend::hotKeySurvivesKeyboardReplacement()
{
    if (QStandardPaths::findExecutable(QStringLiteral("setxkbmap")).isEmpty())
        QSKIP("setxkbmap is not installed");
    X11HotKeys hotKeys;
    int presses = 0;
    hotKeys.installHandler([&] { ++presses; });
    QCOMPARE(hotKeys.registerHotKey(keyG, carbonShift | carbonCommand), 0);

    // A new keymap (as when the user switches layouts): the grabs are renewed, not lost.
    QVERIFY(run(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us")}));
    QTest::qWait(0);
    QTRY_COMPARE(grabState(gKeycode, {uint16_t(xShift | xMod4 | xMod2)}),
                 QStringLiteral("refused 10"));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")}));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+g")}));
    QTRY_COMPARE(presses, 1);
}

void TestX11Backend::unknownKeyIsRefused()
{
    X11HotKeys hotKeys;
    QCOMPARE(hotKeys.registerHotKey(9999, carbonShift | carbonCommand),
             X11HotKeys::unknownKeyStatus);
}

void TestX11Backend::waylandSessionHasNoHotKey_data()
{
    QTest::addColumn<QString>("waylandDisplay");
    QTest::addColumn<QString>("sessionType");
    QTest::addColumn<bool>("unavailable");
    QTest::newRow("x11 session") << QString() << QStringLiteral("x11") << false;
    QTest::newRow("no session type") << QString() << QString() << false;
    QTest::newRow("wayland display") << QStringLiteral("wayland-0") << QString() << true;
    QTest::newRow("wayland session type") << QString() << QStringLiteral("wayland") << true;
}

void TestX11Backend::waylandSessionHasNoHotKey()
{
    QFETCH(QString, waylandDisplay);
    QFETCH(QString, sessionType);
    QFETCH(bool, unavailable);
    auto restore = qScopeGuard([] {
        qunsetenv("WAYLAND_DISPLAY");
        qunsetenv("XDG_SESSION_TYPE");
    });
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("XDG_SESSION_TYPE");
    if (!waylandDisplay.isEmpty())
        qputenv("WAYLAND_DISPLAY", waylandDisplay.toUtf8());
    if (!sessionType.isEmpty())
        qputenv("XDG_SESSION_TYPE", sessionType.toUtf8());

    X11HotKeys hotKeys;
    const auto reason = hotKeys.unavailableReason();
    QCOMPARE(reason.has_value(), unavailable);
    if (reason)
        QVERIFY(reason->contains(QStringLiteral("Wayland")));
}

void TestX11Backend::scrollReachesWindowBelow_data()
{
    QTest::addColumn<bool>("passthrough");
    QTest::addColumn<bool>("buttonHeld"); // a drag on the overlay is in progress
    QTest::addColumn<int>("vertical");
    QTest::addColumn<int>("horizontal");
    QTest::addColumn<QList<QPoint>>("deltas");

    // Button 5 (content moves down) arrives in Qt as a negative angle delta.
    QTest::newRow("one line down") << true << false << 1 << 0 << QList<QPoint>{{0, -120}};
    QTest::newRow("two lines up") << true << false << -2 << 0 << QList<QPoint>{{0, 120}, {0, 120}};
    QTest::newRow("right") << true << false << 0 << 1 << QList<QPoint>{{-120, 0}};
    QTest::newRow("left") << true << false << 0 << -1 << QList<QPoint>{{120, 0}};
    // The press that started the drag grabbed the pointer for the overlay.
    QTest::newRow("during a drag") << true << true << -1 << 0 << QList<QPoint>{{0, 120}};
    QTest::newRow("overlay taking input") << false << false << 1 << 0 << QList<QPoint>{{0, -120}};
}

void TestX11Backend::scrollReachesWindowBelow()
{
    QFETCH(bool, passthrough);
    QFETCH(bool, buttonHeld);
    QFETCH(int, vertical);
    QFETCH(int, horizontal);
    QFETCH(QList<QPoint>, deltas);

    const QRect area(200, 200, 400, 300);
    ColourWindow below(Qt::darkGreen);
    placeWindow(below, area, false);
    QVERIFY(QTest::qWaitForWindowExposed(&below));
    ColourWindow overlay(Qt::darkBlue);
    placeWindow(overlay, area, true);
    QVERIFY(QTest::qWaitForWindowExposed(&overlay));
    warpPointer(area.center());
    auto release = qScopeGuard([&] {
        if (buttonHeld)
            xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    });
    if (buttonHeld) {
        QVERIFY(xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
        QTRY_VERIFY(overlay.pressed);
    }

    X11InputPassthrough passthroughService;
    passthroughService.setIgnoresMouseEvents(&overlay, passthrough);
    X11ScrollInjector injector;
    QVERIFY(injector.postScroll(vertical, horizontal));

    ColourWindow& receiver = passthrough ? below : overlay;
    ColourWindow& other = passthrough ? overlay : below;
    QTRY_COMPARE(receiver.wheelDeltas.size(), deltas.size());
    QCOMPARE(receiver.wheelDeltas, deltas);
    QCoreApplication::processEvents();
    QVERIFY(other.wheelDeltas.isEmpty());

    // Taking input again: the overlay gets the wheel itself.
    passthroughService.setIgnoresMouseEvents(&overlay, false);
    overlay.wheelDeltas.clear();
    QVERIFY(injector.postScroll(-1, 0));
    QTRY_COMPARE(overlay.wheelDeltas, (QList<QPoint>{{0, 120}}));
    if (buttonHeld) {
        // The drag goes on: the overlay still sees the button come up.
        QVERIFY(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
        QTRY_VERIFY(overlay.released);
        buttonHeld = false;
    }
}

// Drag motion reaches the window through the backend as soon as its press has, and never
// ahead of a press or release still on its way through Qt: strokes sent in one burst keep
// each sample with its own press. Motion that comes while the backend rests waits for it,
// every sample of it.
void TestX11Backend::dragMotionIsFollowedInOrder()
{
    X11PointerQuery pointer;
    const QRect area(100, 100, 600, 200);
    DragWindow window(pointer);
    placeWindow(window, area, true);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    QVERIFY(c && !xcb_connection_has_error(c));
    auto done = qScopeGuard([c] { xcb_disconnect(c); });
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto move = [&](int x) {
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root,
                            static_cast<int16_t>(area.x() + x),
                            static_cast<int16_t>(area.y() + 100), 0);
    };
    auto button = [&](bool down) {
        xcb_test_fake_input(c, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME,
                            XCB_NONE, 0, 0, 0);
    };
    auto sync = [c] {
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    };

    // A paced drag: after the press has arrived, its motion is followed, in window points.
    move(10);
    button(true);
    sync();
    QTRY_COMPARE(window.log, QStringList{QStringLiteral("press 10")});
    for (int x = 20; x <= 60; x += 10) {
        move(x);
        sync();
        QTest::qWait(5);
    }
    // Resting between frames, as the canvas does: motion that comes meanwhile piles up in
    // Qt's queue, and every sample of it is followed after, none merged into the next.
    for (int x = 70; x <= 110; x += 10) {
        move(x);
        sync();
    }
    pointer.restUntilNextFrame(0.03);
    button(false);
    sync();
    QTRY_VERIFY(window.log.size() > 1 && window.log.last().startsWith(QStringLiteral("release")));
    QStringList expected{QStringLiteral("press 10")};
    for (int x = 20; x <= 110; x += 10)
        expected << QStringLiteral("followed %1").arg(x);
    expected << QStringLiteral("release 110");
    // Qt's own move to where the release is, which it has not seen yet, may come too.
    window.log.removeAll(QStringLiteral("moved 110"));
    QCOMPARE(window.log, expected);

    // Once a drag is being followed, the rest of it and two more strokes in one burst,
    // each stroke in its own range of x.
    window.log.clear();
    move(100);
    button(true);
    sync();
    QTRY_COMPARE(window.log, QStringList{QStringLiteral("press 100")});
    for (int stroke = 0; stroke < 3; ++stroke) {
        if (stroke > 0) {
            move(100 + 150 * stroke);
            button(true);
        }
        for (int k = 1; k <= 3; ++k)
            move(100 + 150 * stroke + 10 * k);
        button(false);
    }
    xcb_flush(c);
    QTRY_COMPARE(window.log.filter(QRegularExpression(QStringLiteral("^release"))).size(), 3);
    int stroke = -1;
    for (const QString& entry : std::as_const(window.log)) {
        const int x = entry.section(QLatin1Char(' '), 1).toInt();
        if (entry.startsWith(QStringLiteral("press")))
            ++stroke;
        QVERIFY2(stroke >= 0 && x >= 100 + 150 * stroke && x <= 130 + 150 * stroke,
                 qPrintable(window.log.join(QStringLiteral(", "))));
    }
    QCOMPARE(stroke, 2);
}

// A prepared overlay hears each movement once, from the master pointer, and still gets
// everything Qt makes of the pointer: moves, buttons, the wheel.
void TestX11Backend::overlayHearsEachMovementOnce()
{
    MoveWindow overlay;
    overlay.setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    const QRect area(100, 100, 400, 300);
    overlay.setGeometry(area);
    X11OverlayStacking stacking;
    stacking.prepareOverlayWindow(&overlay);
    stacking.prepareOverlayWindow(&overlay); // a later showing leaves it so
    overlay.show();
    QVERIFY(QTest::qWaitForWindowExposed(&overlay));
    warpPointer(area.topLeft() + QPoint(10, 10));
    QTest::qWait(50);

    // As a mouse moves: XTest motion, which the server gives a device of its own (a warp,
    // as xdotool's mousemove is, moves only the master).
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    QVERIFY(c && !xcb_connection_has_error(c));
    auto done = qScopeGuard([c] { xcb_disconnect(c); });
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Every event as it comes, as the application takes them.
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    auto compress = qScopeGuard(
        [] { QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, true); });
    PointerEventCounter counter(static_cast<xcb_window_t>(overlay.winId()));
    overlay.moves.clear();
    for (int x = 20; x <= 200; x += 20) {
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root,
                            static_cast<int16_t>(area.x() + x), static_cast<int16_t>(area.y() + 50),
                            0);
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    QTRY_VERIFY(!overlay.moves.isEmpty() && overlay.moves.last() == QPoint(200, 50));
    QCOMPARE(counter.fromDevice, 0);
    QVERIFY(counter.fromMaster >= 10); // the warp's own motion may come late

    QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    QTRY_VERIFY(overlay.pressed && overlay.released);
    QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("5")}));
    QTRY_COMPARE(overlay.wheelDeltas, (QList<QPoint>{{0, -120}}));
    QCOMPARE(counter.fromDevice, 0);
}

void TestX11Backend::inputShapeFollowsResize()
{
    ColourWindow window(Qt::gray);
    placeWindow(window, QRect(100, 100, 200, 150), true);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const auto id = static_cast<xcb_window_t>(window.winId());
    auto inputRects = [&] {
        QList<QRect> rects;
        Reply<xcb_shape_get_rectangles_reply_t> reply(xcb_shape_get_rectangles_reply(
            connection(), xcb_shape_get_rectangles(connection(), id, XCB_SHAPE_SK_INPUT), nullptr));
        if (!reply)
            return rects;
        const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(reply.get());
        for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply.get()); ++i)
            rects << QRect(r[i].x, r[i].y, r[i].width, r[i].height);
        return rects;
    };

    X11InputPassthrough passthrough;
    passthrough.setIgnoresMouseEvents(&window, true);
    QVERIFY(window.flags().testFlag(Qt::WindowTransparentForInput));
    QCOMPARE(inputRects(), QList<QRect>());

    passthrough.setIgnoresMouseEvents(&window, false);
    QVERIFY(!window.flags().testFlag(Qt::WindowTransparentForInput));
    window.resize(500, 400);
    QTRY_COMPARE(window.size(), QSize(500, 400));
    QTRY_COMPARE(inputRects(), QList<QRect>{QRect(0, 0, 500, 400)});

    // Toggling again while shown keeps the window shown.
    passthrough.setIgnoresMouseEvents(&window, true);
    passthrough.setIgnoresMouseEvents(&window, false);
    QVERIFY(window.isVisible());
    QCOMPARE(inputRects(), QList<QRect>{QRect(0, 0, 500, 400)});
}

void TestX11Backend::captureReadsScreen_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("redAt");
    QTest::addColumn<QPoint>("blueAt");

    // The window at (100, 100, 400x200): red left half, blue right half.
    QTest::newRow("both halves") << QRect(150, 150, 300, 100) << QSize(300, 100) << QPoint(10, 10)
                                 << QPoint(290, 90);
    QTest::newRow("one pixel each side")
        << QRect(299, 120, 2, 1) << QSize(2, 1) << QPoint(0, 0) << QPoint(1, 0);
    QTest::newRow("empty") << QRect(150, 150, 0, 10) << QSize() << QPoint() << QPoint();
    QTest::newRow("off every screen")
        << QRect(-500, -500, 100, 100) << QSize() << QPoint() << QPoint();
}

void TestX11Backend::captureReadsScreen()
{
    QFETCH(QRect, rect);
    QFETCH(QSize, size);
    QFETCH(QPoint, redAt);
    QFETCH(QPoint, blueAt);

    ColourWindow window(QColor(220, 20, 30), QColor(20, 40, 210));
    placeWindow(window, QRect(100, 100, 400, 200), true);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    X11ScreenCapture capture;
    if (!size.isValid()) {
        QVERIFY(!capture.capture(rect));
        return;
    }
    QTRY_VERIFY(
        captureShows(capture, QRect(100, 100, 400, 200), QPoint(399, 199), QColor(20, 40, 210)));
    const auto image = capture.capture(rect);
    QVERIFY(image);
    QCOMPARE(image->size(), size);
    QVERIFY(sameColour(image->pixel(redAt), QColor(220, 20, 30)));
    QVERIFY(sameColour(image->pixel(blueAt), QColor(20, 40, 210)));
}

void TestX11Backend::captureAcrossScreens()
{
    const auto screens = QGuiApplication::screens();
    if (screens.size() < 2)
        QSKIP("one screen only (the two-monitor run covers this)");
    // Left of the boundary red, right of it blue.
    const QRect left = screens[0]->geometry();
    const QRect right = screens[1]->geometry();
    QCOMPARE(left.right() + 1, right.left());
    const QRect area(left.right() + 1 - 200, 100, 400, 200);
    ColourWindow window(QColor(220, 20, 30), QColor(20, 40, 210));
    placeWindow(window, area, true);
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    X11ScreenCapture capture;
    const QRect rect = area.adjusted(50, 50, -50, -50);
    QTRY_VERIFY(captureShows(capture, rect, QPoint(rect.width() - 1, 0), QColor(20, 40, 210)));
    const auto image = capture.capture(rect);
    QVERIFY(image);
    QCOMPARE(image->size(), rect.size());
    QVERIFY(sameColour(image->pixel(0, 0), QColor(220, 20, 30)));
    QVERIFY(sameColour(image->pixel(149, 50), QColor(220, 20, 30)));
    QVERIFY(sameColour(image->pixel(150, 50), QColor(20, 40, 210)));
    QVERIFY(sameColour(image->pixel(299, 99), QColor(20, 40, 210)));
}

void TestX11Backend::compositorDetection()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xcompmgr")).isEmpty())
        QSKIP("xcompmgr is not installed");
    X11CompositorProbe probe;
    QVERIFY(!probe.isCompositing());
    {
        QProcess compositor;
        compositor.start(QStringLiteral("xcompmgr"), QStringList());
        QVERIFY(compositor.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(probe.isCompositing(), 30000);
        compositor.terminate();
        QVERIFY(compositor.waitForFinished(30000));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!probe.isCompositing(), 30000);
}

void TestX11Backend::activeWindowWithoutWindowManager()
{
    ColourWindow first(Qt::red);
    placeWindow(first, QRect(50, 50, 200, 200), false);
    ColourWindow second(Qt::blue);
    placeWindow(second, QRect(300, 50, 200, 200), false);
    QVERIFY(QTest::qWaitForWindowExposed(&first));
    QVERIFY(QTest::qWaitForWindowExposed(&second));

    X11ActiveWindow active;
    active.activate(WindowId{first.winId()});
    QTRY_COMPARE(inputFocus(), static_cast<xcb_window_t>(first.winId()));
    QCOMPARE(active.activeWindow(), std::optional(WindowId{first.winId()}));

    active.activate(WindowId{second.winId()});
    QTRY_COMPARE(inputFocus(), static_cast<xcb_window_t>(second.winId()));
    QCOMPARE(active.activeWindow(), std::optional(WindowId{second.winId()}));

    // Nobody focused: nothing to go back to.
    xcb_set_input_focus(connection(), XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT,
                        XCB_CURRENT_TIME);
    xcb_flush(connection());
    QTRY_COMPARE(inputFocus(), xcb_window_t(XCB_INPUT_FOCUS_POINTER_ROOT));
    QCOMPARE(active.activeWindow(), std::nullopt);
    // A window that is gone is no error.
    active.activate(WindowId{0x7fffff});
    QCoreApplication::processEvents();
}

void TestX11Backend::activeWindowWithEwmhManager()
{
    // A stand-in window manager on a connection of its own: it announces itself the EWMH
    // way and listens for the requests sent to the root window.
    xcb_connection_t* wm = xcb_connect(nullptr, nullptr);
    QVERIFY(!xcb_connection_has_error(wm));
    auto disconnect = qScopeGuard([&] { xcb_disconnect(wm); });
    const xcb_window_t root = rootWindow();
    const xcb_window_t check = xcb_generate_id(wm);
    xcb_create_window(wm, XCB_COPY_FROM_PARENT, check, root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t checkAtom = atom("_NET_SUPPORTING_WM_CHECK");
    const xcb_atom_t activeAtom = atom("_NET_ACTIVE_WINDOW");
    xcb_change_property(wm, XCB_PROP_MODE_REPLACE, check, checkAtom, XCB_ATOM_WINDOW, 32, 1,
                        &check);
    xcb_change_property(wm, XCB_PROP_MODE_REPLACE, root, checkAtom, XCB_ATOM_WINDOW, 32, 1, &check);
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(wm, root, XCB_CW_EVENT_MASK, &mask);
    auto cleanRoot = qScopeGuard([&] {
        xcb_delete_property(wm, root, checkAtom);
        xcb_delete_property(wm, root, activeAtom);
        xcb_flush(wm);
    });

    ColourWindow client(Qt::yellow);
    placeWindow(client, QRect(50, 50, 200, 200), false);
    QVERIFY(QTest::qWaitForWindowExposed(&client));
    const auto clientId = static_cast<xcb_window_t>(client.winId());
    xcb_change_property(wm, XCB_PROP_MODE_REPLACE, root, activeAtom, XCB_ATOM_WINDOW, 32, 1,
                        &clientId);
    xcb_flush(wm);
    free(xcb_get_input_focus_reply(wm, xcb_get_input_focus(wm), nullptr)); // round trip

    X11ActiveWindow active;
    QTRY_COMPARE(active.activeWindow(), std::optional(WindowId{clientId}));

    const xcb_window_t target = 0x123456;
    active.activate(WindowId{target});
    std::optional<xcb_client_message_event_t> request;
    QTRY_VERIFY([&] {
        while (xcb_generic_event_t* event = xcb_poll_for_event(wm)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                if (message->type == activeAtom)
                    request = *message;
            }
            free(event);
        }
        return request.has_value();
    }());
    QCOMPARE(request->window, target);
    QCOMPARE(request->format, uint8_t(32));
    QCOMPARE(request->data.data32[0], 2u); // on the user's behalf, as a pager would

    // No active window known to the manager.
    const xcb_window_t none = XCB_WINDOW_NONE;
    xcb_change_property(wm, XCB_PROP_MODE_REPLACE, root, activeAtom, XCB_ATOM_WINDOW, 32, 1, &none);
    xcb_flush(wm);
    QTRY_COMPARE(active.activeWindow(), std::nullopt);

    // A manager that went away leaves a stale announcement behind: it is not believed.
    xcb_destroy_window(wm, check);
    xcb_change_property(wm, XCB_PROP_MODE_REPLACE, root, activeAtom, XCB_ATOM_WINDOW, 32, 1,
                        &clientId);
    // Round trip, so the server has done all this before our own connection looks.
    free(xcb_get_input_focus_reply(wm, xcb_get_input_focus(wm), nullptr));
    active.activate(WindowId{clientId});
    QTRY_COMPARE(inputFocus(), clientId);
}

void TestX11Backend::overlayTakesFocusAndStaysOnTop()
{
    ColourWindow other(Qt::green);
    placeWindow(other, QRect(0, 0, 300, 300), false);
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    xcb_set_input_focus(connection(), XCB_INPUT_FOCUS_PARENT,
                        static_cast<xcb_window_t>(other.winId()), XCB_CURRENT_TIME);

    ColourWindow overlay(Qt::magenta);
    overlay.setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    overlay.setGeometry(QRect(100, 100, 600, 400));
    X11OverlayStacking stacking;
    stacking.prepareOverlayWindow(&overlay);
    const auto id = static_cast<xcb_window_t>(overlay.winId());
    overlay.show();
    stacking.raiseAndFocus(&overlay);
    QVERIFY(QTest::qWaitForWindowExposed(&overlay));
    QTRY_COMPARE(inputFocus(), id);

    // Keys reach it at once, without a click.
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    QTRY_COMPARE(overlay.keys, QList<int>{Qt::Key_Escape});

    // On every desktop, and above other windows.
    QCOMPARE(readCardinal(id, atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL),
             std::optional<uint32_t>(0xffffffffu));
    const auto states = readCardinals(id, atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
    QVERIFY(std::find(states.begin(), states.end(), atom("_NET_WM_STATE_ABOVE")) != states.end());

    // A window mapped later goes on top; raising brings the overlay back above it.
    ColourWindow later(Qt::cyan);
    placeWindow(later, QRect(200, 200, 100, 100), false);
    QVERIFY(QTest::qWaitForWindowExposed(&later));
    xcb_set_input_focus(connection(), XCB_INPUT_FOCUS_PARENT,
                        static_cast<xcb_window_t>(later.winId()), XCB_CURRENT_TIME);
    stacking.raiseAndFocus(&overlay);
    QTRY_COMPARE(inputFocus(), id);
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection(), xcb_query_tree(connection(), rootWindow()), nullptr));
    QVERIFY(tree);
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    QVERIFY(count > 0);
    QCOMPARE(children[count - 1], id); // last child = top of the stack
}

void TestX11Backend::clipboardOffersPng_data()
{
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<QSize>("points");
    QTest::addColumn<int>("resolutionFactor"); // of the PNG, against a 1:1 image
    QTest::newRow("1:1") << QSize(37, 23) << QSize(37, 23) << 1;
    QTest::newRow("HiDPI capture keeps its pixels") << QSize(74, 46) << QSize(37, 23) << 2;
}

void TestX11Backend::clipboardOffersPng()
{
    QFETCH(QSize, pixels);
    QFETCH(QSize, points);
    QFETCH(int, resolutionFactor);
    if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
        QSKIP("xclip is not installed");
    QImage image(pixels, QImage::Format_ARGB32);
    image.fill(QColor(200, 30, 40));
    image.setPixelColor(pixels.width() - 1, pixels.height() - 1, QColor(10, 20, 250));
    QtClipboardService clipboard;
    clipboard.setImage(image, points);

    auto read = [](const QString& target) {
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"),
                    {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                     QStringLiteral("-t"), target, QStringLiteral("-o")});
        xclip.waitForStarted();
        // xclip asks this very process for the data: keep answering while it waits.
        QDeadlineTimer deadline(30000);
        while (xclip.state() != QProcess::NotRunning && !deadline.hasExpired())
            QTest::qWait(20);
        return xclip.readAllStandardOutput();
    };
    const QByteArray targets = read(QStringLiteral("TARGETS"));
    QVERIFY2(targets.contains("image/png"), targets.constData());
    const QImage pasted = QImage::fromData(read(QStringLiteral("image/png")), "PNG");
    QCOMPARE(pasted.size(), pixels);
    QCOMPARE(pasted.pixelColor(0, 0), QColor(200, 30, 40));
    QCOMPARE(pasted.pixelColor(pixels.width() - 1, pixels.height() - 1), QColor(10, 20, 250));
    const QImage standard(1, 1, QImage::Format_ARGB32);
    QVERIFY(qAbs(pasted.dotsPerMeterX() - resolutionFactor * standard.dotsPerMeterX()) <= 1);
}

void TestX11Backend::systemLogLine()
{
    // Set by x11_backend.sh --syslog, which gives the test a /dev/log of its own.
    const QString sink = qEnvironmentVariable("QUILLO_E2E_SYSLOG");
    if (sink.isEmpty())
        QSKIP("no private system log (run with --syslog)");
    SyslogSystemLog log;
    log.log(QStringLiteral("RegisterEventHotKey failed: 10"));
    auto lines = [&] {
        QFile file(sink);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    QTRY_VERIFY(lines().contains(QStringLiteral("RegisterEventHotKey failed: 10")));
    QVERIFY(lines().contains(QStringLiteral("quillo[%1]: RegisterEventHotKey failed: 10\n")
                                 .arg(QCoreApplication::applicationPid())));
}

QTEST_MAIN(TestX11Backend)
#include "tst_x11backend.moc"
