#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QString>

namespace quillo::form {

// Text styles of the grouped form, in logical pixels.
QFont bodyFont();
QFont calloutFont();
QFont footnoteFont();
QFont captionFont();
QFont title2Font();
QFont withWeight(QFont font, QFont::Weight weight);

// A label in the secondary foreground colour.
QLabel* secondaryLabel(const QString& text, const QFont& font, QWidget* parent = nullptr);
void setForeground(QWidget* widget, const QColor& color);

// Drawn stand-ins for the symbol images the form uses.
QPixmap exclamationTriangle(const QColor& color, int size, qreal dpr);
QPixmap checkmarkCircle(const QColor& color, int size, qreal dpr);
// The tray's idle symbol: the shell's icon when its resources are linked in, else a drawing.
QIcon trayIdleIcon();
// The tray icon as it stands in a line of text (about 11 pixels): a pen cut out of a disc
// in `color`, drawn for that size.
QPixmap inlineTrayIcon(int size, qreal dpr, const QColor& color);
// The application icon: the shell's, or the one set on the application.
QIcon applicationIcon();

} // namespace quillo::form
