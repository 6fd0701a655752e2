/*
 * Runs the overlay controller against a fake platform and checks from the platform's records who
 * holds the keyboard. Each test shows the overlay, changes its state through the canvas or window,
 * then reads the grab, release and raise records. Retries run on the fake clock, so nothing
 * happens between two `advance()` calls that depends on real time. Controllers must be gone before
 * `cleanup()` drops the platform they report to.
 */
#include "OverlayTestSupport.h"

#include "overlay/CanvasView.h"
#include "overlay/OverlayKeyboardGrab.h"
#include "overlay/OverlayWindowController.h"
#include "platform/fake/FakePlatform.h"

#include <QTest>
#include <QWindow>

#include <cmath>
#include <memory>

using namespace quillo;

// The overlay holds the keyboard while it is shown in drawing mode, and only then.
class TestOverlayKeyboard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row, so counters such as
    // `grabAttempts` don't carry over.
    void init()
    {
        m_home = std::make_unique<PrivateHome>();
        m_fp = std::make_unique<platform::fake::FakePlatform>();
    }
    void cleanup()
    {
        // Deferred deletes run while the fake platform still exists; the rest goes in the reverse
        // order of `init()`.
        runDeferredDeletes();
        m_fp.reset();
        m_home.reset();
    }

    void heldWhileShownInDrawingMode()
    {
        auto controller = std::make_unique<OverlayWindowController>(AppConfig{});
        QVERIFY(!m_fp->stacking.keyboardGrabbedFor); // not before showing
        controller->show();
        // Read after `show()`, as a QWidget has no window handle until its native window is
        // created.
        QWindow* handle = controller->window()->windowHandle();
        QCOMPARE(m_fp->stacking.keyboardGrabbedFor, QPointer<QWindow>(handle));

        // Pointer mode: keys belong to the applications below; back again, ours.
        controller->canvas()->togglePointerMode();
        QVERIFY(!m_fp->stacking.keyboardGrabbedFor);
        controller->canvas()->togglePointerMode();
        QCOMPARE(m_fp->stacking.keyboardGrabbedFor, QPointer<QWindow>(handle));

        // A snapshot capture hides the window for a moment.
        controller->window()->hide();
        QVERIFY(!m_fp->stacking.keyboardGrabbedFor);
        controller->window()->show();
        QCOMPARE(m_fp->stacking.keyboardGrabbedFor, QPointer<QWindow>(handle));

        controller->dismiss();
        QVERIFY(!m_fp->stacking.keyboardGrabbedFor);
        // The grab is already empty here, so only the count can reveal a second release by the
        // destructor.
        const int releases = m_fp->stacking.releases;
        controller.reset();
        QCOMPARE(m_fp->stacking.releases, releases); // nothing held, nothing let go twice
    }

    // Here the controller is destroyed without `dismiss()`, so destruction alone must release the
    // grab.
    void releasedWhenTheControllerGoes()
    {
        auto controller = std::make_unique<OverlayWindowController>(AppConfig{});
        controller->show();
        QVERIFY(m_fp->stacking.keyboardGrabbedFor);
        controller.reset();
        QVERIFY(!m_fp->stacking.keyboardGrabbedFor);
    }

    void refusedGrabIsRetried_data()
    {
        QTest::addColumn<int>("refusals");
        QTest::addColumn<bool>("heldInTheEnd");
        const int tries =
            int(std::ceil(OverlayKeyboardGrab::retryFor / OverlayKeyboardGrab::retryInterval));
        QTest::newRow("another client lets go soon") << 3 << true;
        // With `tries - 1` refusals, try number `tries` is the first that can succeed.
        QTest::newRow("let go at the last try") << tries - 1 << true;
        QTest::newRow("never let go") << 100000 << false;
    }
    void refusedGrabIsRetried()
    {
        QFETCH(int, refusals);
        QFETCH(bool, heldInTheEnd);
        m_fp->stacking.refuseGrabs = refusals;
        OverlayWindowController controller{AppConfig{}};
        controller.show();
        // The clock has not moved yet, so this sees the grab made within `show()` being refused.
        QVERIFY(!m_fp->stacking.keyboardGrabbedFor);
        // The extra half second carries the clock past the end of the retry time.
        m_fp->time.advance(OverlayKeyboardGrab::retryFor + 0.5);
        QCOMPARE(bool(m_fp->stacking.keyboardGrabbedFor), heldInTheEnd);
        // Tries stop: held, or given up after the retry time.
        const int attempts = m_fp->stacking.grabAttempts;
        m_fp->time.advance(5);
        QCOMPARE(m_fp->stacking.grabAttempts, attempts);
        // Three refusals allow four attempts at most: three refused, one granted.
        QVERIFY(attempts <= refusals + 1);
        QCOMPARE(m_fp->time.activeRepeatingTimerCount(), 0);
    }

    void retriesStopInPointerMode()
    {
        m_fp->stacking.refuseGrabs = 100000;
        OverlayWindowController controller{AppConfig{}};
        controller.show();
        m_fp->time.advance(0.1);
        controller.canvas()->togglePointerMode();
        const int attempts = m_fp->stacking.grabAttempts;
        // From here a stray retry would succeed, so it would show in the grab as well as in the
        // count.
        m_fp->stacking.refuseGrabs = 0;
        m_fp->time.advance(2);
        QCOMPARE(m_fp->stacking.grabAttempts, attempts);
        QVERIFY(!m_fp->stacking.keyboardGrabbedFor);
    }

    void focusLostIsTakenBack()
    {
        OverlayWindowController controller{AppConfig{}};
        controller.show();
        // Counted after `show()`, which raises the window itself.
        const size_t raised = m_fp->stacking.raised.size();
        QEvent deactivate(QEvent::WindowDeactivate);
        QApplication::sendEvent(controller.window(), &deactivate);
        m_fp->time.advance(0.1);
        QCOMPARE(m_fp->stacking.raised.size(), raised + 1);
        QVERIFY(m_fp->stacking.keyboardGrabbedFor);

        // Not in pointer mode, where the focus belongs to the window below.
        controller.canvas()->togglePointerMode();
        // Counted afresh, so that raises made before or during the switch are left out.
        const size_t raisedInPointerMode = m_fp->stacking.raised.size();
        QApplication::sendEvent(controller.window(), &deactivate);
        m_fp->time.advance(0.1);
        QCOMPARE(m_fp->stacking.raised.size(), raisedInPointerMode);
    }

private:
    std::unique_ptr<PrivateHome> m_home;
    std::unique_ptr<platform::fake::FakePlatform> m_fp;
};

// Supplies `main()` with a QApplication; the moc file is included because the Q_OBJECT class is
// defined in this source file.
QTEST_MAIN(TestOverlayKeyboard)
#include "tst_OverlayKeyboard.moc"
