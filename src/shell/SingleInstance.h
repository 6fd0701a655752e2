#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

namespace quillo {

// One Quillo per user: the first start listens on a local socket; a later start connects,
// asks it to show its settings window and ends.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    // `name`: the socket's file name inside `folder`.
    SingleInstance(QString folder, QString name);
    ~SingleInstance() override;

    // The per-user socket in the runtime folder ($XDG_RUNTIME_DIR, else the temp folder).
    static std::unique_ptr<SingleInstance> forCurrentUser();

    enum class Role { primary, handedOff, failed };
    // Either becomes the running instance, or hands the start over to the one that runs.
    // `failed`: neither worked; the caller runs on its own.
    Role claim();

    // Called in the running instance each time another start asks for its window.
    std::function<void()> onReopen;

    QString socketPath() const;

private:
    bool tellRunningInstance();
    bool listen();

    QString m_folder;
    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace quillo
