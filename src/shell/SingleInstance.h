#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace quillo {

namespace platform {
class Timer;
class TimerSource;
} // namespace platform

// One Quillo per desktop session (user and X display). A lock file decides which start
// runs; the one that runs listens on a socket beside it, and every later start sends it one
// request line ("reopen", or an action name), waits for the answer and ends.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    // A request line longer than this (its newline included) is dropped unread.
    static constexpr int maxRequestLength = 256;
    // A connection that has not sent its line by then, or not gone after the answer, is closed.
    static constexpr double idleSeconds = 1.5;
    // Connections served at once; the oldest goes when another arrives.
    static constexpr int maxConnections = 16;

    // `name`: the lock's and the socket's file name inside `folder`, which must be private.
    // `timers` runs the idle limits (the platform's by default).
    SingleInstance(QString folder, QString name, platform::TimerSource* timers = nullptr);
    ~SingleInstance() override;

    // The instance of this desktop session, in the user's private runtime folder. Null,
    // with `error` set, when no private folder can be had.
    static std::unique_ptr<SingleInstance> forThisSession(QString* error);
    // The file name for an X display name such as ":0", "localhost:10.0" or "unix:1".
    static QString nameForDisplay(const QString& display);
    // Makes `path` a folder of this user's that nobody else can enter: created with mode
    // 0700 when missing; an existing one must be a real folder owned by this user.
    static bool makePrivateFolder(const QString& path, QString* error);

    enum class Role {
        primary,    // this process holds the lock: it is the running instance
        handedOff,  // the running instance carried out the request
        notRunning, // none runs, and the request does not start one
        refused,    // the running instance did not understand the request
        unreachable // one runs but did not answer in time
    };
    // Takes the lock, or sends `request` to the instance that holds it. A start that loses
    // the lock keeps trying to reach the winner (which may still be starting, or ending) and
    // takes the lock itself if the winner goes; it never runs beside it. With `mayStart`
    // false a free lock is not kept: `notRunning`.
    Role claim(const QByteArray& request, bool mayStart = true);
    // How long a start keeps trying to reach the running instance, in milliseconds.
    void setHandOffPatience(int milliseconds) { m_patienceMs = milliseconds; }

    // In the running instance: starts taking requests. Until then starts wait for it.
    bool listen();
    // Called for each request line; true when it was carried out.
    std::function<bool(const QByteArray& request)> onRequest;
    int connectionCount() const { return static_cast<int>(m_connections.size()); }

    QString socketPath() const;
    QString lockPath() const;

private:
    struct Connection;
    bool tryLock();
    void unlock();
    std::optional<QByteArray> ask(const QByteArray& request, int timeoutMs);
    void waitUntilGone(int timeoutMs);
    void accept();
    void serve(QLocalSocket* socket);
    void drop(QLocalSocket* socket);
    std::unique_ptr<platform::Timer> startIdleLimit(QLocalSocket* socket);
    platform::TimerSource& timers() const;

    QString m_folder;
    QString m_name;
    platform::TimerSource* m_timers;
    int m_lockFd = -1;
    int m_patienceMs = 10000;
    std::unique_ptr<QLocalServer> m_server;
    std::deque<std::unique_ptr<Connection>> m_connections;
};

} // namespace quillo
