#include "ProminentButton.h"

#include "overlay/SystemColors.h"

#include <QPushButton>

namespace quillo {

void setProminent(QPushButton* button, bool prominent, bool large)
{
    if (!prominent) {
        button->setStyleSheet(QString());
        return;
    }
    const QColor accent = colors::controlAccent();
    const QColor text = accent.lightnessF() > 0.7 ? QColor(Qt::black) : QColor(Qt::white);
    const QString padding = large ? QStringLiteral("6px 16px") : QStringLiteral("3px 12px");
    const int radius = large ? 7 : 6;
    // The keyboard focus shows as a ring in the text colour, inside the button's own size (a
    // style sheet's button draws no focus frame of its own).
    const QString focusPadding = large ? QStringLiteral("4px 14px") : QStringLiteral("1px 10px");
    const QColor ring = colors::label();
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: %3px;"
                       " padding: %4; font-weight: 600; }"
                       "QPushButton:hover { background: %5; }"
                       "QPushButton:pressed { background: %6; }"
                       "QPushButton:disabled { background: %7; }"
                       "QPushButton:focus { border: 2px solid %8; padding: %9; }")
            .arg(accent.name(), text.name(), QString::number(radius), padding,
                 accent.lighter(108).name(), accent.darker(115).name(),
                 colors::withAlpha(accent, 0.4).name(QColor::HexArgb), ring.name(), focusPadding));
}

} // namespace quillo
