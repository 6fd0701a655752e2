/*
 * Runs the canvas's snapshot feature from the selection drag to the PNG file, the clipboard and
 * the message given when saving fails. A test starts a snapshot by a probed drag or by
 * Probe::saveSnapshot, advances the fake clock past a short delay and reads what the fake platform
 * recorded. The work has a fixed order: the host window hides, the capture is requested after the
 * delay, and the window returns once the capture has answered. The snapshot folder is state shared
 * on disk, so it is redirected into a temporary home before the first test and emptied before each
 * one.
 */
#include "CanvasFixture.h"
#include "overlay/SnapshotFolder.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace quillo;
using Probe = CanvasViewProbe;

class TestCanvasSnapshot : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, so the redirected home is deleted only after the last test
    // has run.
    QTemporaryDir m_home;

    QStringList savedFiles() const
    {
        // A folder that does not exist yet gives an empty list. Sorting by name puts "x 2.png"
        // before "x.png", because a space sorts before a dot.
        return QDir(snapshotFolder()).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    }

    // A host window placed at `origin` on the screen, shown.
    static void place(CanvasFixture& f, QPoint origin)
    {
        f.host.move(origin);
        f.host.show();
        // QVERIFY returns from this helper only: on a failure the calling test continues, with the
        // failure already recorded.
        QVERIFY(QTest::qWaitForWindowExposed(&f.host));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // The redirection has to come before init() runs, since init() deletes whatever
        // snapshotFolder() names.
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_home.path() + QStringLiteral("/config")).toUtf8());
        // A value inherited from the session could name a directory outside the temporary home.
        qunsetenv("XDG_PICTURES_DIR");
        // Guards the user's real pictures: when initTestCase() fails, Qt Test runs no test
        // function and no init(), so nothing outside m_home is removed.
        QVERIFY(snapshotFolder().startsWith(m_home.path()));
    }

    // Qt Test calls this before each test function and each data row. The tests count and index
    // the saved files, so a leftover from an earlier row would break them.
    void init() { QDir(snapshotFolder()).removeRecursively(); }

    void selectionRules_data()
    {
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<bool>("saved");
        // Both sides must be longer than 8. Here 109 - 100 = 9 on each axis; in the next row the
        // width is 108 - 100 = 8, and a height of 100 does not make up for it.
        QTest::newRow("9 x 9 is saved") << QPointF(100, 100) << QPointF(109, 109) << true;
        QTest::newRow("8 x 100 is not") << QPointF(100, 100) << QPointF(108, 200) << false;
        QTest::newRow("100 x 8 is not") << QPointF(100, 100) << QPointF(200, 108) << false;
        QTest::newRow("a click is not") << QPointF(100, 100) << QPointF(100, 100) << false;
        // The drag ends above and left of its start, so the rectangle must be normalised to (100,
        // 100) to (300, 250), which is 200 x 150.
        QTest::newRow("up and left") << QPointF(300, 250) << QPointF(100, 100) << true;
    }
    void selectionRules()
    {
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        QFETCH(bool, saved);
        CanvasFixture f;
        // Chosen before the selection starts, so that the tool check after the release shows this
        // pen coming back and not merely the default one.
        f.canvas->selectPen(3);
        f.canvas->beginSnapshotSelection();
        // The selection is in canvas coordinates, while the capture is requested in screen
        // coordinates. This offset links the two.
        const QPoint origin = f.canvas->mapToGlobal(QPoint(0, 0));
        Probe::down(*f.canvas, from);
        Probe::drag(*f.canvas, to);
        const QRectF expected(QPointF(std::min(from.x(), to.x()), std::min(from.y(), to.y())),
                              QPointF(std::max(from.x(), to.x()), std::max(from.y(), to.y())));
        // A selection exists from the press to the release, even for a plain click, where it has
        // no size.
        QCOMPARE(*Probe::snapshotRect(*f.canvas), expected);
        Probe::up(*f.canvas, to);
        // The release ends the selection and restores the pen whether or not the rectangle is
        // large enough to save.
        QVERIFY(!Probe::snapshotRect(*f.canvas));
        QVERIFY(Probe::tool(*f.canvas) == CanvasTool::penTool(f.canvas->penPalette()[3]));
        // Longer than the delay before a capture, so a missing request means the selection was
        // refused and not that it is still waiting.
        f.fp.time.advance(0.2);
        QCOMPARE(f.fp.capture.requests.size(), saved ? 1 : 0);
        if (saved)
            QCOMPARE(f.fp.capture.requests[0], expected.toRect().translated(origin));
    }

    void enteringEndsPointerMode()
    {
        CanvasFixture f;
        f.canvas->togglePointerMode();
        f.canvas->beginSnapshotSelection();
        QVERIFY(!f.canvas->pointerMode());
        // Only the last call matters: turning pointer mode on has already gone through before the
        // selection starts.
        QCOMPARE(f.fp.passthrough.calls.back().second, false);
        QCOMPARE(f.canvas->cursor().shape(), Qt::CrossCursor);
    }

    void selectionDrawing()
    {
        CanvasFixture f({400, 300});
        // The ink runs along y = 50, above the selection of (100, 100) to (200, 150), so it lies
        // wholly in the dimmed part.
        f.draw({{50, 50}, {350, 50}});
        f.canvas->beginSnapshotSelection();
        Probe::down(*f.canvas, {100, 100});
        Probe::drag(*f.canvas, {200, 150});
        const QImage image = Probe::paintFromScratch(*f.canvas);
        // Dimmed outside, a bare hole inside, a white outline on the edge.
        QCOMPARE(qAlpha(image.pixel(20, 200)), qRound(0.25 * 255));
        QCOMPARE(qAlpha(image.pixel(150, 125)), 0);
        // The point lies on the left edge, x = 100. The limits of 200 leave room for an outline
        // blended with its surroundings.
        const QColor edge = image.pixelColor(100, 125);
        QVERIFY(edge.alpha() > 200 && edge.red() > 200 && edge.green() > 200);
        QVERIFY(qAlpha(image.pixel(200, 50)) == 255); // ink under the dimming
    }

    void saveWritesFileAndClipboard()
    {
        CanvasFixture f;
        QStringList told;
        f.canvas->onSnapshotNotSaved = [&told](const QString& message) {
            told << message;
        };
        // Placed away from the screen's corner, so that a request left in canvas coordinates would
        // not match the expected one.
        place(f, {40, 30});
        const QPoint origin = f.canvas->mapToGlobal(QPoint(0, 0));
        Probe::saveSnapshot(*f.canvas, QRectF(10, 20, 120, 80));
        QVERIFY(f.host.isHidden()); // hidden at once, captured later
        QVERIFY(f.fp.capture.requests.isEmpty());
        // The two steps bracket the delay: nothing is requested at 0.149 s, and the request is
        // there at 0.151 s.
        f.fp.time.advance(0.149);
        QVERIFY(f.fp.capture.requests.isEmpty());
        f.fp.time.advance(0.002);
        QCOMPARE(f.fp.capture.requests,
                 QList<QRect>{QRect(origin + QPoint(10, 20), QSize(120, 80))});
        QCOMPARE(savedFiles(), QStringList{QStringLiteral("2025-03-14 09-26-53.png")});
        // The index is in range because a failed comparison above would have left the test.
        QImage written(QDir(snapshotFolder()).filePath(savedFiles()[0]));
        QCOMPARE(written.size(), QSize(120, 80));
        QCOMPARE(written.pixelColor(5, 5), f.fp.capture.fillColor);
        QCOMPARE(f.fp.clipboardService.sizes, QList<QSize>{QSize(120, 80)});
        QVERIFY(told.isEmpty());
        QVERIFY(f.host.isVisible());
        QCOMPARE(f.fp.stacking.raised.size(), size_t(1));
    }

    void sameSecondNeverOverwrites()
    {
        CanvasFixture f;
        place(f, {0, 0});
        Probe::saveSnapshot(*f.canvas, QRectF(10, 10, 50, 50));
        f.fp.time.advance(0.2);
        // Changes the picture between two saves 0.2 s apart. The different widths, 50 and 60, tell
        // afterwards which file holds which save.
        f.fp.capture.fillColor = Qt::green;
        Probe::saveSnapshot(*f.canvas, QRectF(10, 10, 60, 60));
        f.fp.time.advance(0.2); // still 09-26-53
        QCOMPARE(savedFiles(), (QStringList{QStringLiteral("2025-03-14 09-26-53 2.png"),
                                            QStringLiteral("2025-03-14 09-26-53.png")}));
        // Index 1 is the first save, since the name with " 2" sorts ahead of it. Its width of 50
        // shows that the second save left it alone.
        QCOMPARE(QImage(QDir(snapshotFolder()).filePath(savedFiles()[1])).width(), 50);
        QCOMPARE(QImage(QDir(snapshotFolder()).filePath(savedFiles()[0])).width(), 60);
    }

    void failedCaptureBringsTheOverlayBack()
    {
        CanvasFixture f;
        place(f, {0, 0});
        // onSnapshotNotSaved stays unset in this test, so the failing path also runs without a
        // listener.
        f.fp.capture.fails = true;
        Probe::saveSnapshot(*f.canvas, QRectF(10, 10, 50, 50));
        f.fp.time.advance(0.2);
        QVERIFY(f.host.isVisible());
        QVERIFY(savedFiles().isEmpty());
        QVERIFY(f.fp.clipboardService.images.isEmpty());
    }

    // A capture that takes its time (a desktop portal): the overlay stays hidden until it
    // answers, then either saves as ever or says why nothing was saved.
    void slowCapture_data()
    {
        // The last row has neither picture nor reason: nothing is saved and nothing is told, but
        // the window must still return.
        QTest::addColumn<bool>("withImage");
        QTest::addColumn<QString>("problem");
        QTest::newRow("a picture") << true << QString();
        QTest::newRow("refused, with a reason")
            << false << QStringLiteral("截图没有保存：桌面拒绝了截图请求。");
        QTest::newRow("nothing, without a reason") << false << QString();
    }
    void slowCapture()
    {
        QFETCH(bool, withImage);
        QFETCH(QString, problem);
        CanvasFixture f;
        QStringList told;
        f.canvas->onSnapshotNotSaved = [&told](const QString& message) {
            told << message;
        };
        place(f, {0, 0});
        f.fp.capture.deferSnapshots = true;
        Probe::saveSnapshot(*f.canvas, QRectF(10, 10, 50, 40));
        // Far beyond the delay, so the request has been made and only the answer is outstanding.
        f.fp.time.advance(5);
        QCOMPARE(f.fp.capture.snapshotRequests.size(), 1);
        QVERIFY(f.host.isHidden());
        QVERIFY(savedFiles().isEmpty());

        platform::SnapshotCapture result;
        result.problem = problem;
        if (withImage) {
            // Twice the 50 x 40 selection in each direction, as a screen with a device pixel ratio
            // of 2 delivers it: 100 / 2 = 50 and 80 / 2 = 40.
            QImage image(100, 80, QImage::Format_ARGB32);
            image.fill(Qt::darkCyan);
            image.setDevicePixelRatio(2);
            result.image = image;
        }
        // The answer is handled inside this call, so the checks below need no further step of the
        // clock.
        QVERIFY(f.fp.capture.finishSnapshot(result));
        QVERIFY(f.host.isVisible());
        QCOMPARE(savedFiles().size(), withImage ? 1 : 0);
        QCOMPARE(f.fp.clipboardService.images.size(), withImage ? 1 : 0);
        if (withImage) {
            // The portal's pixels are kept; the clipboard hears the selection's size.
            QCOMPARE(QImage(QDir(snapshotFolder()).filePath(savedFiles()[0])).size(),
                     QSize(100, 80));
            QCOMPARE(f.fp.clipboardService.sizes, QList<QSize>{QSize(50, 40)});
        }
        QCOMPARE(told, problem.isEmpty() ? QStringList() : QStringList{problem});
    }

    void captureAnsweringAfterTheCanvasIsGone()
    {
        CanvasFixture f;
        place(f, {0, 0});
        f.fp.capture.deferSnapshots = true;
        Probe::saveSnapshot(*f.canvas, QRectF(10, 10, 50, 40));
        f.fp.time.advance(0.2);
        // The canvas goes while its capture is still pending; the host stays. The pointer is
        // cleared so that it does not dangle while the fixture lives on.
        delete f.canvas;
        f.canvas = nullptr;
        // The pixels are left uninitialised because only the number of pictures is checked. The
        // empty second member means no problem was reported.
        QVERIFY(f.fp.capture.finishSnapshot({QImage(10, 10, QImage::Format_ARGB32), {}}));
        // The window is still there: the picture is kept and the window comes back.
        QCOMPARE(f.fp.clipboardService.images.size(), 1);
        QCOMPARE(savedFiles().size(), 1);
        QVERIFY(f.host.isVisible());
    }

    void unwritableFolderIsSaid_data()
    {
        // "setup" picks the obstacle put in the folder's place, and "reason" is the part of the
        // message that must name it.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a file where the folder should be")
            << QStringLiteral("file") << QStringLiteral("同名的文件");
        QTest::newRow("a dangling link")
            << QStringLiteral("dangling") << QStringLiteral("链接指向不存在的位置");
        QTest::newRow("a link to a file")
            << QStringLiteral("link-to-file") << QStringLiteral("同名的文件");
        QTest::newRow("a read-only folder")
            << QStringLiteral("read-only") << QStringLiteral("权限");
    }
    void unwritableFolderIsSaid()
    {
        QFETCH(QString, setup);
        QFETCH(QString, reason);
        const QString folder = snapshotFolder();
        const QString parent = QFileInfo(folder).path();
        // Only the parent is created. init() has removed the folder itself, and QFile::copy and
        // QFile::link would fail if that name were still taken.
        QDir().mkpath(parent);
        const QString aFile = parent + QStringLiteral("/a-file");
        QFile plain(aFile);
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        if (setup == QLatin1String("file")) {
            QVERIFY(QFile::copy(aFile, folder));
        } else if (setup == QLatin1String("dangling")) {
            QVERIFY(QFile::link(parent + QStringLiteral("/nowhere"), folder));
        } else if (setup == QLatin1String("link-to-file")) {
            QVERIFY(QFile::link(aFile, folder));
        } else {
            // Root may write regardless of the permission bits, so the save would succeed and the
            // row would prove nothing.
            if (::geteuid() == 0)
                QSKIP("permissions do not hold for root");
            QVERIFY(QDir().mkpath(folder));
            // Readable and enterable but not writable: the folder can be found, yet no file can be
            // created in it.
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        }
        // Runs on an early return from a failed check too. init() alone is not enough, because
        // removeRecursively() does not remove a plain file or a dangling link standing where the
        // folder should be.
        const auto cleanUp = qScopeGuard([&] {
            // Write permission comes back first, as entries of a read-only folder cannot be
            // deleted. After that, remove() takes a file or link and removeRecursively() a real
            // folder.
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QFile::remove(folder);
            QDir(folder).removeRecursively();
            QFile::remove(aFile);
        });

        CanvasFixture f;
        QStringList told;
        f.canvas->onSnapshotNotSaved = [&told](const QString& message) {
            told << message;
        };
        place(f, {0, 0});
        Probe::saveSnapshot(*f.canvas, QRectF(10, 10, 50, 50));
        f.fp.time.advance(0.2);
        // A failed write does not cost the user the picture: it still reaches the clipboard, and
        // the end of the message says so.
        QCOMPARE(f.fp.clipboardService.images.size(), 1);
        QVERIFY(f.host.isVisible());
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].startsWith(QStringLiteral("截图没有保存到 ~/Pictures/Quillo：")),
                 qPrintable(told[0]));
        QVERIFY2(told[0].contains(reason), qPrintable(told[0]));
        QVERIFY(told[0].endsWith(QStringLiteral("图片已复制到剪贴板。")));
        // The picture must not have been written beside the blocked folder instead.
        QVERIFY(QDir(parent).entryList({QStringLiteral("*.png")}, QDir::Files).isEmpty());
    }

    void withoutWindowNothingHappens()
    {
        // Declared before the canvas so that it is destroyed after it. The fixture is not used
        // here because it would supply a host window.
        platform::fake::FakePlatform fp;
        CanvasView canvas(QRectF(0, 0, 400, 300), AppConfig{});
        Probe::saveSnapshot(canvas, QRectF(10, 10, 50, 50));
        fp.time.advance(0.2);
        QVERIFY(fp.capture.requests.isEmpty());
    }
};

QTEST_MAIN(TestCanvasSnapshot)
#include "tst_canvassnapshot.moc"
