#pragma once

#include <QStringList>

namespace quillo {

// The argument the autostart entry passes, so a start by the session can be told apart.
inline constexpr const char* loginItemLaunchArgument = "--login-item";

inline bool isLoginItemLaunch(const QStringList& arguments)
{
    // The first element is the program itself.
    return arguments.indexOf(QLatin1String(loginItemLaunchArgument), 1) >= 1;
}

} // namespace quillo
