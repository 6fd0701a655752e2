#pragma once

#include <QFont>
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

// Both toolbars set their labels in this font and size their buttons by this rule: 38 for
// the swatches and the arrows, else the text width plus 24, at least 48.
QFont toolbarFont();
double toolbarButtonWidth(const QString& label);

} // namespace quillo
