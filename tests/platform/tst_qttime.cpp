#include "platform/x11/QtTime.h"

#include <QEventLoop>
#include <QObject>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using quillo::platform::x11::QtTime;

namespace {

// Runs the event loop itself, sleeping in it as the program does (QTest's waits sleep in
// steps of their own, which would hide a timer that goes off early), until `done`.
void runUntil(const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(25);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

class TestQtTime : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One-shots come in the order of their times, never before them, whatever order they
    // were asked in, and not at all once their context is gone.
    void oneShotsKeepTheirTimesAndContexts()
    {
        QtTime time;
        QList<int> order;
        QList<double> lateBy;
        auto context = std::make_unique<QObject>();
        auto asked = [&](int id, double seconds, QObject* c) {
            const double due = time.now() + seconds;
            time.singleShot(seconds, c, [&, id, due] {
                order.append(id);
                lateBy.append(time.now() - due);
            });
        };
        asked(3, 0.0124, nullptr);
        asked(1, 0.0024, nullptr);
        asked(2, 0.0064, context.get());
        asked(4, 0.0064, context.get()); // same time: after the one asked first
        auto gone = std::make_unique<QObject>();
        asked(99, 0.004, gone.get());
        gone.reset();
        runUntil([&] { return order.size() >= 4; });
        QCOMPARE(order, (QList<int>{1, 2, 4, 3}));
        for (double late : std::as_const(lateBy))
            QVERIFY2(late >= 0, qPrintable(QString::number(late)));
        QTest::qWait(20);
        QCOMPARE(order.size(), 4);
    }

    // A one-shot asked for from inside another runs once that one is done, even when it is
    // due at once; so does one of no time, and the events posted meanwhile still come.
    void oneShotsAskedFromOneShots()
    {
        QtTime time;
        QList<QString> seen;
        time.singleShot(0.001, nullptr, [&] {
            seen.append(QStringLiteral("first"));
            time.singleShot(1e-9, nullptr, [&] { seen.append(QStringLiteral("second")); });
            time.singleShot(0, nullptr, [&] { seen.append(QStringLiteral("no time")); });
            QMetaObject::invokeMethod(
                this, [&] { seen.append(QStringLiteral("posted")); }, Qt::QueuedConnection);
            seen.append(QStringLiteral("first done"));
        });
        runUntil([&] { return seen.size() >= 5; });
        QCOMPARE(seen.size(), 5);
        QCOMPARE(seen.mid(0, 2), (QList<QString>{"first", "first done"}));
    }
};

QTEST_GUILESS_MAIN(TestQtTime)
#include "tst_qttime.moc"
