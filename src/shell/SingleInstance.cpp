#include "SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <unistd.h>

#include <utility>

namespace quillo {

namespace {
const QByteArray reopenRequest = "reopen\n";
constexpr int connectWaitMs = 2000;
} // namespace

SingleInstance::SingleInstance(QString folder, QString name)
    : m_folder(std::move(folder)), m_name(std::move(name))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

std::unique_ptr<SingleInstance> SingleInstance::forCurrentUser()
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::tempPath();
    return std::make_unique<SingleInstance>(folder, QStringLiteral("quillo-%1").arg(::getuid()));
}

QString SingleInstance::socketPath() const
{
    return m_folder + u'/' + m_name;
}

SingleInstance::Role SingleInstance::claim()
{
    // The lock decides who runs; the socket only carries the request. A lock left by a
    // process that is gone counts as free, and so does a socket file it left behind.
    m_lock = std::make_unique<QLockFile>(socketPath() + QStringLiteral(".lock"));
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return listen() ? Role::primary : Role::failed;
    m_lock.reset();
    return tellRunningInstance() ? Role::handedOff : Role::failed;
}

bool SingleInstance::listen()
{
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(socketPath());
    if (!m_server->listen(socketPath())) {
        m_server.reset();
        return false;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                while (socket->canReadLine()) {
                    if (socket->readLine() == reopenRequest && onReopen)
                        onReopen();
                }
            });
        }
    });
    return true;
}

bool SingleInstance::tellRunningInstance()
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(connectWaitMs))
        return false;
    socket.write(reopenRequest);
    if (!socket.waitForBytesWritten(connectWaitMs))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(connectWaitMs);
    return true;
}

} // namespace quillo
