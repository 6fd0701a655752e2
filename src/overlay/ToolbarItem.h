#pragma once

#include <QRectF>
#include <QString>

#include <functional>

namespace quillo {

// One toolbar button; the label is also its identity.
struct ToolbarItem {
    QString label;
    QRectF rect;
    std::function<void()> action;
};

} // namespace quillo
