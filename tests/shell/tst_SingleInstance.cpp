#include "shell/SingleInstance.h"

#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

using quillo::SingleInstance;
using Role = SingleInstance::Role;

class SingleInstanceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void secondStartAsksTheFirstForItsWindow()
    {
        QTemporaryDir dir;
        SingleInstance first(dir.path(), QStringLiteral("quillo-test"));
        int reopened = 0;
        first.onReopen = [&] {
            ++reopened;
        };
        QCOMPARE(first.claim(), Role::primary);

        SingleInstance second(dir.path(), QStringLiteral("quillo-test"));
        QCOMPARE(second.claim(), Role::handedOff);
        QTRY_COMPARE(reopened, 1);

        SingleInstance third(dir.path(), QStringLiteral("quillo-test"));
        QCOMPARE(third.claim(), Role::handedOff);
        QTRY_COMPARE(reopened, 2);
    }

    void leftoversOfACrashedRunDoNotBlockTheStart()
    {
        QTemporaryDir dir;
        const QString socket = dir.path() + QStringLiteral("/quillo-test");

        // A process that has ended held the lock, and its socket file is still there.
        QProcess gone;
        gone.start(QStringLiteral("true"));
        QVERIFY(gone.waitForStarted());
        const qint64 pid = gone.processId();
        QVERIFY(gone.waitForFinished());
        QFile lock(socket + QStringLiteral(".lock"));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(pid) + "\ntrue\n" + QSysInfo::machineHostName().toUtf8() +
                   "\n");
        lock.close();
        QFile stale(socket);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();

        SingleInstance first(dir.path(), QStringLiteral("quillo-test"));
        int reopened = 0;
        first.onReopen = [&] {
            ++reopened;
        };
        QCOMPARE(first.claim(), Role::primary);
        SingleInstance second(dir.path(), QStringLiteral("quillo-test"));
        QCOMPARE(second.claim(), Role::handedOff);
        QTRY_COMPARE(reopened, 1);
    }

    void aHeldLockWithoutListenerLetsThisStartRunAlone()
    {
        QTemporaryDir dir;
        QLockFile held(dir.path() + QStringLiteral("/quillo-test.lock"));
        QVERIFY(held.tryLock(0));
        SingleInstance start(dir.path(), QStringLiteral("quillo-test"));
        QCOMPARE(start.claim(), Role::failed);
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_SingleInstance.moc"
