#include "SingleInstance.h"

#include "platform/Platform.h"
#include "platform/TimerSource.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace quillo {

namespace {
const QByteArray okAnswer = "ok\n";
const QByteArray refusedAnswer = "no\n";
constexpr int retryPauseMs = 50;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Whether the process at the other end of a connection belongs to this user.
bool peerIsThisUser(const QLocalSocket& socket)
{
    ucred peer = {};
    socklen_t size = sizeof peer;
    const auto fd = static_cast<int>(socket.socketDescriptor());
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return false;
    return peer.uid == ::getuid();
}
} // namespace

struct SingleInstance::Connection {
    QLocalSocket* socket = nullptr;
    std::unique_ptr<platform::Timer> idle;
    bool answered = false;
};

SingleInstance::SingleInstance(QString folder, QString name, platform::TimerSource* timers)
    : m_folder(std::move(folder)), m_name(std::move(name)), m_timers(timers)
{
}

SingleInstance::~SingleInstance()
{
    while (!m_connections.empty())
        drop(m_connections.front()->socket);
    if (m_server) {
        m_server->close();
        QFile::remove(socketPath());
    }
    unlock();
}

platform::TimerSource& SingleInstance::timers() const
{
    return m_timers ? *m_timers : platform::current().timers();
}

QString SingleInstance::socketPath() const
{
    return m_folder + u'/' + m_name;
}

QString SingleInstance::lockPath() const
{
    return socketPath() + QStringLiteral(".lock");
}

QString SingleInstance::nameForDisplay(const QString& display)
{
    // "host:display.screen": the screen does not make another session, and a local
    // display is the same whether named ":0" or "unix:0".
    QString host = display.section(u':', 0, -2);
    QString number = display.section(u':', -1).section(u'.', 0, 0);
    if (host == QLatin1String("unix"))
        host.clear();
    QString key = host.isEmpty() ? number : host + u'_' + number;
    key.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    if (key.isEmpty())
        key = QStringLiteral("none");
    return QStringLiteral("quillo-") + key;
}

bool SingleInstance::makePrivateFolder(const QString& path, QString* error)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        *error = QStringLiteral("无法创建 %1：%2").arg(path, systemError(errno));
        return false;
    }
    struct stat info = {};
    if (::lstat(native.constData(), &info) != 0) {
        *error = QStringLiteral("无法读取 %1：%2").arg(path, systemError(errno));
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        *error = QStringLiteral("%1 不是当前用户自己的文件夹").arg(path);
        return false;
    }
    // Only its owner can have loosened it; close it again.
    if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0) {
        *error = QStringLiteral("无法把 %1 设为私有：%2").arg(path, systemError(errno));
        return false;
    }
    return true;
}

std::unique_ptr<SingleInstance> SingleInstance::forThisSession(QString* error)
{
    const QString name = nameForDisplay(qEnvironmentVariable("DISPLAY"));
    // The runtime folder counts only when it is what it promises: this user's, closed to others.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    struct stat info = {};
    if (!runtime.isEmpty() && ::stat(QFile::encodeName(runtime).constData(), &info) == 0 &&
        S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0) {
        const QString folder = runtime + QStringLiteral("/quillo");
        QString ignored;
        if (makePrivateFolder(folder, &ignored))
            return std::make_unique<SingleInstance>(folder, name);
    }
    // Otherwise a folder in the user's own cache, never a guessable name in the shared
    // temporary folder. The host is part of it, for homes shared between machines.
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    QString host = QHostInfo::localHostName();
    host.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    const QString folder = cache + QStringLiteral("/quillo/run-") + host;
    if (!QDir().mkpath(cache + QStringLiteral("/quillo"))) {
        *error = QStringLiteral("无法创建 %1/quillo").arg(cache);
        return nullptr;
    }
    if (!makePrivateFolder(folder, error))
        return nullptr;
    return std::make_unique<SingleInstance>(folder, name);
}

bool SingleInstance::tryLock()
{
    if (m_lockFd >= 0)
        return true;
    // Not inherited by programs Quillo starts, so the lock goes with this process alone.
    const int fd = ::open(QFile::encodeName(lockPath()).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_lockFd = fd;
    return true;
}

void SingleInstance::unlock()
{
    if (m_lockFd < 0)
        return;
    ::close(m_lockFd);
    m_lockFd = -1;
}

SingleInstance::Role SingleInstance::claim(const QByteArray& request, bool mayStart)
{
    const QDeadlineTimer deadline(m_patienceMs);
    while (true) {
        if (tryLock()) {
            if (mayStart)
                return Role::primary;
            unlock();
            return Role::notRunning;
        }
        // The winner may not listen yet, or be on its way out: ask again until it answers
        // or goes.
        const int remaining = static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1));
        if (const auto answer = ask(request, remaining)) {
            if (*answer != okAnswer)
                return Role::refused;
            if (request == "quit")
                waitUntilGone(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)));
            return Role::handedOff;
        }
        if (deadline.hasExpired())
            return Role::unreachable;
        QThread::msleep(retryPauseMs);
    }
}

std::optional<QByteArray> SingleInstance::ask(const QByteArray& request, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime())))
        return std::nullopt;
    socket.write(request + '\n');
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
        return std::nullopt;
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() ||
            !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return std::nullopt;
    }
    return socket.readLine(maxRequestLength);
}

void SingleInstance::waitUntilGone(int timeoutMs)
{
    // So that "quillo --quit; quillo" starts a new one instead of reaching the old.
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (tryLock()) {
            unlock();
            return;
        }
        QThread::msleep(retryPauseMs);
    }
}

bool SingleInstance::listen()
{
    if (m_lockFd < 0)
        return false;
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(maxConnections);
    m_server->setListenBacklogSize(maxConnections);
    // The lock is ours, so a socket file here is a leftover of a run that ended.
    QLocalServer::removeServer(socketPath());
    if (!m_server->listen(socketPath())) {
        m_server.reset();
        return false;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // The folder is private already; the peer check holds even if it were not.
        if (!peerIsThisUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (static_cast<int>(m_connections.size()) >= maxConnections)
            drop(m_connections.front()->socket);

        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        // Never more than one request's worth waits in memory.
        socket->setReadBufferSize(maxRequestLength);
        connection->idle = startIdleLimit(socket);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { serve(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { drop(socket); });
        m_connections.push_back(std::move(connection));
        if (socket->bytesAvailable() > 0)
            serve(socket);
    }
}

void SingleInstance::serve(QLocalSocket* socket)
{
    const auto found = std::find_if(m_connections.begin(), m_connections.end(),
                                    [socket](const auto& c) { return c->socket == socket; });
    if (found == m_connections.end())
        return;
    Connection& connection = **found;
    if (connection.answered) {
        // One request per connection; anything after it is not read.
        socket->skip(socket->bytesAvailable());
        return;
    }
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() >= maxRequestLength)
            drop(socket);
        return;
    }
    // readLine() keeps one byte of its limit for a terminating zero.
    QByteArray line = socket->readLine(maxRequestLength + 1);
    if (!line.endsWith('\n')) {
        drop(socket);
        return;
    }
    line.chop(1);
    connection.answered = true;
    // A request that ends the event loop (quit) takes effect once this returns, so its
    // answer still goes out.
    const bool done = onRequest && onRequest(line);
    socket->write(done ? okAnswer : refusedAnswer);
    socket->flush();
    // The client closes once it has the answer; one that stays is closed by the idle limit.
    connection.idle = startIdleLimit(socket);
}

std::unique_ptr<platform::Timer> SingleInstance::startIdleLimit(QLocalSocket* socket)
{
    // The timer belongs to the connection it ends, so the drop waits for the next pass of
    // the event loop; a socket gone by then is not looked for.
    return timers().start(idleSeconds, false, socket, [this, socket] {
        QMetaObject::invokeMethod(
            socket, [this, socket] { drop(socket); }, Qt::QueuedConnection);
    });
}

void SingleInstance::drop(QLocalSocket* socket)
{
    const auto found = std::find_if(m_connections.begin(), m_connections.end(),
                                    [socket](const auto& c) { return c->socket == socket; });
    if (found == m_connections.end())
        return;
    const std::unique_ptr<Connection> connection = std::move(*found);
    m_connections.erase(found);
    connection->idle.reset();
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

} // namespace quillo
