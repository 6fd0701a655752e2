/*
 * Exercises the single-instance protocol with real sockets, lock files and folders in temporary
 * directories. The usual order is claim(), which decides the role, then listen(), after which
 * requests arrive through onRequest on the event loop of the test thread. Competing starts run as
 * OtherStart on threads of their own, because claim() blocks while it waits for an answer that
 * this thread has to give. Tests therefore poll with the QTRY macros, which keep the event loop
 * turning. The instances under test take a fake clock for idle timeouts, while the waiting starts
 * run in real time.
 */
#include "platform/fake/FakeTime.h"
#include "shell/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using quillo::SingleInstance;
using quillo::platform::fake::FakeTime;
using Role = SingleInstance::Role;

namespace {

// Used as the file name of the socket inside the folder; the lock lies beside it under the same
// name with ".lock" added.
const QString name = QStringLiteral("quillo-test");

// Another start of Quillo: claims from a thread of its own, so the instance under test keeps
// serving on this thread's event loop meanwhile.
class OtherStart {
public:
    OtherStart(const QString& folder, QByteArray request, bool mayStart = true,
               int patienceMs = 10000)
    {
        // The SingleInstance is created inside the thread, so the Qt objects it makes there belong
        // to that thread. The arguments are captured by value, but the results go to members
        // through `this`, so this object must outlive the thread.
        m_thread.reset(QThread::create([this, folder, request, mayStart, patienceMs] {
            SingleInstance start(folder, name);
            start.setHandOffPatience(patienceMs);
            // The role is stored before the atomic flag is set, so whoever sees done() return true
            // can read the role without a data race.
            m_role = start.claim(request, mayStart);
            m_done = true;
        }));
        m_thread->start();
    }
    // Waits before the members go, since the thread still writes to them. It blocks the caller's
    // event loop, which is why the tests wait for done() first.
    ~OtherStart() { m_thread->wait(); }
    bool done() const { return m_done; }
    // Call only once done() is true; before that the optional is empty and reading it is
    // undefined.
    Role role() const { return *m_role; }

private:
    std::unique_ptr<QThread> m_thread;
    std::optional<Role> m_role;
    std::atomic<bool> m_done = false;
};

// Uses lstat, so a link would report its own mode and not its target's. The mask 07777 strips the
// file type and keeps the permission bits; if the call fails, the zeroed struct yields 0.
mode_t modeOf(const QString& path)
{
    struct stat info = {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void requestsReachTheRunningInstance_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("carriedOut");
        QTest::addColumn<Role>("role");
        QTest::newRow("plain start") << QByteArray("reopen") << true << Role::handedOff;
        QTest::newRow("action") << QByteArray("toggle") << true << Role::handedOff;
        // A false return from onRequest must travel back to the requester as `refused`, although
        // the request did reach the instance.
        QTest::newRow("not understood") << QByteArray("frobnicate") << false << Role::refused;
    }
    void requestsReachTheRunningInstance()
    {
        QFETCH(QByteArray, request);
        QFETCH(bool, carriedOut);
        QFETCH(Role, role);
        QTemporaryDir dir;
        SingleInstance first(dir.path(), name, &m_time);
        QList<QByteArray> seen;
        first.onRequest = [&](const QByteArray& line) {
            seen << line;
            return carriedOut;
        };
        QCOMPARE(first.claim("reopen"), Role::primary);
        QVERIFY(first.listen());

        OtherStart second(dir.path(), request);
        // Keeps this thread's event loop running so that `first` can answer. A plain blocking wait
        // would leave both sides waiting for each other.
        QTRY_VERIFY(second.done());
        QCOMPARE(second.role(), role);
        QCOMPARE(seen, QList<QByteArray>{request});
        // The answered connection goes when the requester closes it.
        QTRY_COMPARE(first.connectionCount(), 0);
    }

    void actionsThatNeedARunningQuilloDoNotStartOne()
    {
        QTemporaryDir dir;
        {
            // The inner scope destroys this instance before the next one claims the same folder
            // and name.
            SingleInstance start(dir.path(), name, &m_time);
            QCOMPARE(start.claim("clear", false), Role::notRunning);
        }
        // It left the lock free.
        SingleInstance next(dir.path(), name, &m_time);
        QCOMPARE(next.claim("reopen"), Role::primary);
    }

    void aStartThatLosesTheLockWaitsUntilTheWinnerListens()
    {
        // The race of two starts at the same moment: the loser must not run as a second
        // instance while the winner is still starting up.
        QTemporaryDir dir;
        SingleInstance first(dir.path(), name, &m_time);
        int requests = 0;
        first.onRequest = [&](const QByteArray&) {
            ++requests;
            return true;
        };
        QCOMPARE(first.claim("reopen"), Role::primary);
        OtherStart second(dir.path(), "reopen");
        // 300 ms is far below the default patience of 10000 ms, so a start that is done by now has
        // returned too early and not merely given up.
        QTest::qWait(300);
        QVERIFY(!second.done());
        QVERIFY(first.listen());
        QTRY_VERIFY(second.done());
        QCOMPARE(second.role(), Role::handedOff);
        // However often the waiting start tried to connect, its request must be delivered exactly
        // once.
        QCOMPARE(requests, 1);
    }

    void aWinnerThatNeverAnswersIsReportedNotJoined()
    {
        QTemporaryDir dir;
        SingleInstance first(dir.path(), name, &m_time);
        QCOMPARE(first.claim("reopen"), Role::primary);
        // `first` holds the lock but never calls listen(). With the patience cut to 300 ms the
        // claim gives up well within the time QTRY_VERIFY allows.
        OtherStart second(dir.path(), "toggle", true, 300);
        QTRY_VERIFY(second.done());
        QCOMPARE(second.role(), Role::unreachable);
    }

    void aWinnerThatEndsLeavesTheLockToTheWaitingStart()
    {
        QTemporaryDir dir;
        // Leftovers of an earlier run: a socket file nobody listens on.
        QFile leftover(dir.path() + u'/' + name);
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();
        QProcess holder;
        // A separate process takes the lock and keeps it until sleep ends after half a second.
        // This relies on claim() using a lock that conflicts with the one the flock tool takes.
        holder.start(QStringLiteral("flock"), {dir.path() + u'/' + name + QStringLiteral(".lock"),
                                               QStringLiteral("sleep"), QStringLiteral("0.5")});
        QVERIFY(holder.waitForStarted());
        QTRY_VERIFY(QFileInfo::exists(dir.path() + u'/' + name + QStringLiteral(".lock")));
        // The lock file appears slightly before it is locked, so a short extra wait makes sure the
        // holder really has it when claim() starts.
        QTest::qWait(100);

        SingleInstance start(dir.path(), name, &m_time);
        start.onRequest = [](const QByteArray&) {
            return true;
        };
        // Runs on this thread and blocks until the holder ends. It must come back as primary,
        // since the lock became free and nobody ever answered on the socket.
        QCOMPARE(start.claim("reopen"), Role::primary);
        QVERIFY(holder.waitForFinished());
        // Has to succeed although a file already occupies the socket's path.
        QVERIFY(start.listen());
        OtherStart second(dir.path(), "reopen");
        QTRY_VERIFY(second.done());
        QCOMPARE(second.role(), Role::handedOff);
    }

    void quitWaitsUntilTheInstanceHasGone()
    {
        QTemporaryDir dir;
        // Held by pointer so that the request handler can end the instance while the test function
        // is still running.
        auto first = std::make_unique<SingleInstance>(dir.path(), name, &m_time);
        // The reset is put off by a timer: destroying the instance here would pull it away from
        // under its own callback and before the answer is sent. The 200 ms gap also makes a quit
        // that returns right after the answer visible.
        first->onRequest = [&](const QByteArray&) {
            // Ends shortly after answering, as the application does.
            QTimer::singleShot(200, [&first] { first.reset(); });
            return true;
        };
        QCOMPARE(first->claim("reopen"), Role::primary);
        QVERIFY(first->listen());
        OtherStart quit(dir.path(), "quit", false);
        QTRY_VERIFY(quit.done());
        QCOMPARE(quit.role(), Role::handedOff);
        // The requester may report success only after the instance has gone. Had it returned on
        // the answer alone, `first` would still be set here.
        QVERIFY(!first);
    }

    void overlongRequestsAreDroppedAndTheInstanceGoesOn()
    {
        QTemporaryDir dir;
        SingleInstance first(dir.path(), name, &m_time);
        QList<QByteArray> seen;
        first.onRequest = [&](const QByteArray& line) {
            seen << line;
            return true;
        };
        QCOMPARE(first.claim("reopen"), Role::primary);
        QVERIFY(first.listen());

        QLocalSocket flood;
        flood.connectToServer(first.socketPath());
        QVERIFY(flood.waitForConnected(5000));
        const QByteArray chunk(64 * 1024, 'x');
        // Sends up to 16 × 64 KiB = 1 MiB without a newline, so no request is ever complete. The
        // loop ends early once the instance has closed the connection, and qWait() gives it the
        // chance to read and to close.
        for (int i = 0; i < 16 && flood.state() == QLocalSocket::ConnectedState; ++i) {
            flood.write(chunk);
            flood.flush();
            QTest::qWait(5);
        }
        // A request of exactly the limit passes; one byte more is dropped unread.
        QLocalSocket tooLong;
        tooLong.connectToServer(first.socketPath());
        QVERIFY(tooLong.waitForConnected(5000));
        // The limit counts the newline: maxRequestLength letters plus '\n' are one byte too many,
        // while maxRequestLength - 1 letters plus '\n' fit exactly.
        tooLong.write(QByteArray(SingleInstance::maxRequestLength, 'z') + '\n');
        QLocalSocket longest;
        longest.connectToServer(first.socketPath());
        QVERIFY(longest.waitForConnected(5000));
        longest.write(QByteArray(SingleInstance::maxRequestLength - 1, 'y') + '\n');
        // Client and server sockets share this thread, so the disconnections show up only while
        // the event loop runs.
        QTRY_COMPARE(flood.state(), QLocalSocket::UnconnectedState);
        QTRY_COMPARE(tooLong.state(), QLocalSocket::UnconnectedState);
        QTRY_COMPARE(seen.size(), 1);
        // The handler receives the line without its newline, and nothing of the two dropped
        // requests.
        QCOMPARE(seen.first(), QByteArray(SingleInstance::maxRequestLength - 1, 'y'));
        seen.clear();

        OtherStart second(dir.path(), "reopen");
        QTRY_VERIFY(second.done());
        QCOMPARE(second.role(), Role::handedOff);
        QCOMPARE(seen, QList<QByteArray>{"reopen"});
    }

    void idleConnectionsAreClosedAndCapped()
    {
        QTemporaryDir dir;
        SingleInstance first(dir.path(), name, &m_time);
        int requests = 0;
        first.onRequest = [&](const QByteArray&) {
            ++requests;
            return true;
        };
        QCOMPARE(first.claim("reopen"), Role::primary);
        QVERIFY(first.listen());

        std::vector<std::unique_ptr<QLocalSocket>> idle;
        // Opens three times as many connections as are allowed. Connecting succeeds even for those
        // that are closed afterwards, so the cap is checked on the instance's own count.
        for (int i = 0; i < 3 * SingleInstance::maxConnections; ++i) {
            auto socket = std::make_unique<QLocalSocket>();
            socket->connectToServer(first.socketPath());
            QVERIFY(socket->waitForConnected(5000));
            idle.push_back(std::move(socket));
            // Lets the instance accept connections between two attempts instead of leaving them
            // all queued.
            QTest::qWait(1);
        }
        QTRY_VERIFY(first.connectionCount() == SingleInstance::maxConnections);
        // An idle connection is closed once its time is up, and not before.
        m_time.advance(SingleInstance::idleSeconds - 0.1);
        // Gives a premature close the chance to happen; without it the next comparison could pass
        // merely because no event had been handled.
        QCoreApplication::processEvents();
        QCOMPARE(first.connectionCount(), SingleInstance::maxConnections);
        // The clock now stands 0.1 s past the limit: idleSeconds - 0.1 + 0.2.
        m_time.advance(0.2);
        QTRY_COMPARE(first.connectionCount(), 0);

        // A start reaches the instance with the idle ones still open on its side.
        OtherStart second(dir.path(), "toggle");
        QTRY_VERIFY(second.done());
        QCOMPARE(second.role(), Role::handedOff);
        QCOMPARE(requests, 1);
    }

    void theSessionIsTheDisplay_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("expected");
        QTest::newRow("local") << ":0"
                               << "quillo-0";
        // The screen number after the dot is dropped, because all screens of a display belong to
        // one session.
        QTest::newRow("screen of the same display") << ":0.1"
                                                    << "quillo-0";
        QTest::newRow("unix host") << "unix:0"
                                   << "quillo-0";
        QTest::newRow("second display") << ":1"
                                        << "quillo-1";
        // A host other than "unix" stays in the name, and its colon becomes an underscore:
        // "localhost:10.0" loses ".0" and turns into "localhost_10".
        QTest::newRow("forwarded") << "localhost:10.0"
                                   << "quillo-localhost_10";
        QTest::newRow("no display") << ""
                                    << "quillo-none";
        // Slashes become underscores, so the result is a single file name that cannot lead out of
        // the folder; dots before the colon stay.
        QTest::newRow("no path in the name") << "../../x:3"
                                             << "quillo-.._.._x_3";
    }
    void theSessionIsTheDisplay()
    {
        QFETCH(QString, display);
        QFETCH(QString, expected);
        QCOMPARE(SingleInstance::nameForDisplay(display), expected);
    }

    void theFolderIsPrivate()
    {
        QTemporaryDir dir;
        QString error;
        const QString fresh = dir.path() + QStringLiteral("/fresh");
        QVERIFY(SingleInstance::makePrivateFolder(fresh, &error));
        QCOMPARE(modeOf(fresh), mode_t(0700));

        // An existing folder of this user's that was left open is closed again.
        const QString open = dir.path() + QStringLiteral("/open");
        // The mode is set by a separate chmod, since the one given by mkdir depends on the umask.
        QVERIFY(QDir().mkdir(open));
        ::chmod(QFile::encodeName(open).constData(), 0777);
        QVERIFY(SingleInstance::makePrivateFolder(open, &error));
        QCOMPARE(modeOf(open), mode_t(0700));

        // A link (to somewhere another user could have chosen) or a file is refused.
        const QString link = dir.path() + QStringLiteral("/link");
        // The target is the folder that has just been accepted with mode 0700, so the refusal can
        // only come from the link itself.
        QVERIFY(QFile::link(open, link));
        QVERIFY(!SingleInstance::makePrivateFolder(link, &error));
        QVERIFY(!error.isEmpty());
        const QString file = dir.path() + QStringLiteral("/file");
        QFile plain(file);
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QVERIFY(!SingleInstance::makePrivateFolder(file, &error));

        // A folder someone else made first.
        if (::getuid() == 0) {
            const QString taken = dir.path() + QStringLiteral("/taken");
            QVERIFY(QDir().mkdir(taken));
            // Giving a folder to another user takes root, so this part runs only there. Such a
            // folder is refused, not taken over.
            QCOMPARE(::chown(QFile::encodeName(taken).constData(), 65534, 65534), 0);
            QVERIFY(!SingleInstance::makePrivateFolder(taken, &error));
        }
    }

    void withoutRuntimeFolderThePrivateFolderIsInTheUsersCache()
    {
        QTemporaryDir dir;
        // These variables stay changed for the rest of the process. This is the last test, and the
        // ones before it pass folder and display explicitly.
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.path() + QStringLiteral("/cache")));
        qputenv("DISPLAY", ":7");
        QString error;
        const auto instance = SingleInstance::forThisSession(&error);
        QVERIFY2(instance, qPrintable(error));
        const QString folder = QFileInfo(instance->socketPath()).path();
        // Only the start of the folder name is fixed; what follows "run-" is left open.
        QVERIFY(folder.startsWith(dir.path() + QStringLiteral("/cache/quillo/run-")));
        QCOMPARE(modeOf(folder), mode_t(0700));
        QCOMPARE(QFileInfo(instance->socketPath()).fileName(), QStringLiteral("quillo-7"));

        // A runtime folder open to others is not trusted either.
        const QString shared = dir.path() + QStringLiteral("/shared");
        QVERIFY(QDir().mkdir(shared));
        ::chmod(QFile::encodeName(shared).constData(), 0777);
        // With mode 0777 the runtime folder is passed over without an error, and the choice falls
        // on the same cache folder as before.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(shared));
        const auto again = SingleInstance::forThisSession(&error);
        QVERIFY(again);
        QCOMPARE(QFileInfo(again->socketPath()).path(), folder);

        const QString runtime = dir.path() + QStringLiteral("/runtime");
        QVERIFY(QDir().mkdir(runtime));
        ::chmod(QFile::encodeName(runtime).constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        const auto inRuntime = SingleInstance::forThisSession(&error);
        QVERIFY(inRuntime);
        // A runtime folder with mode 0700 is used, though not directly: the socket goes into a
        // subfolder "quillo", itself private.
        QCOMPARE(QFileInfo(inRuntime->socketPath()).path(), runtime + QStringLiteral("/quillo"));
        QCOMPARE(modeOf(runtime + QStringLiteral("/quillo")), mode_t(0700));
    }

private:
    // Shared by the tests of this class, but only idleConnectionsAreClosedAndCapped() advances it.
    // In the others a slow machine cannot cause a connection to be closed as idle.
    FakeTime m_time;
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_SingleInstance.moc"
