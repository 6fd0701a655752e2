#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quillo {

// What a command line asks of the running Quillo. The names are also the request lines of
// the single-instance socket and the action names of org.freedesktop.Application.
enum class RemoteAction { toggle, snapshot, laser, pointer, clear, undo, settings, quit };

inline constexpr RemoteAction allRemoteActions[] = {
    RemoteAction::toggle, RemoteAction::snapshot, RemoteAction::laser,    RemoteAction::pointer,
    RemoteAction::clear,  RemoteAction::undo,     RemoteAction::settings, RemoteAction::quit};

QString remoteActionName(RemoteAction action);
std::optional<RemoteAction> remoteActionFromName(QStringView name);
// Whether the action starts Quillo when none runs (the others only make sense on a running one).
bool remoteActionStartsQuillo(RemoteAction action);

// The outcome of reading the arguments, before anything graphical exists.
struct CommandLine {
    // Set when the process is done once `standardOutput`/`standardError` are printed.
    std::optional<int> exitStatus;
    QString standardOutput;
    QString standardError;
    std::optional<RemoteAction> action;
};

// `arguments` as the process got them (the first is the program); `version` for --version.
CommandLine parseCommandLine(const QStringList& arguments, const QString& version);

} // namespace quillo
