#include "UserNotice.h"

#include <utility>

namespace quillo {

namespace {
// Not an owner of anything: the delegate that set it removes it before it goes.
std::function<void(const QString&)> noticeHandler;
} // namespace

void tellUser(const QString& message)
{
    if (noticeHandler)
        noticeHandler(message);
}

void setUserNoticeHandler(std::function<void(const QString&)> handler)
{
    noticeHandler = std::move(handler);
}

} // namespace quillo
