#include "FormStyle.h"

#include "overlay/SystemColors.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace quillo::form {

namespace {

QFont sized(int pixels)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    return font;
}

QPixmap canvas(int size, qreal dpr)
{
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

} // namespace

QFont bodyFont()
{
    return sized(13);
}
QFont calloutFont()
{
    return sized(12);
}
QFont footnoteFont()
{
    return sized(11);
}
QFont captionFont()
{
    return sized(11);
}
QFont title2Font()
{
    return withWeight(sized(20), QFont::DemiBold);
}

QFont withWeight(QFont font, QFont::Weight weight)
{
    font.setWeight(weight);
    return font;
}

void setForeground(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

QLabel* secondaryLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    setForeground(label, colors::secondaryLabel());
    return label;
}

QPixmap exclamationTriangle(const QColor& color, int size, qreal dpr)
{
    QPixmap pixmap = canvas(size, dpr);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    QPainterPath triangle;
    triangle.moveTo(s / 2, s * 0.06);
    triangle.lineTo(s * 0.97, s * 0.92);
    triangle.lineTo(s * 0.03, s * 0.92);
    triangle.closeSubpath();
    p.setPen(QPen(color, s * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(color);
    p.drawPath(triangle);
    // The mark is cut out, so it shows whatever lies behind.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setPen(QPen(Qt::black, s * 0.12, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(s / 2, s * 0.36), QPointF(s / 2, s * 0.6));
    p.drawPoint(QPointF(s / 2, s * 0.77));
    return pixmap;
}

QPixmap checkmarkCircle(const QColor& color, int size, qreal dpr)
{
    QPixmap pixmap = canvas(size, dpr);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(0.5, 0.5, s - 1, s - 1));
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setPen(QPen(Qt::black, s * 0.13, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath tick;
    tick.moveTo(s * 0.29, s * 0.52);
    tick.lineTo(s * 0.44, s * 0.67);
    tick.lineTo(s * 0.72, s * 0.36);
    p.drawPath(tick);
    return pixmap;
}

QIcon trayIdleIcon()
{
    for (const char* name : {":/icons/pencil.tip.crop.circle.svg",
                             ":/icons/pencil.tip.crop.circle.png", ":/icons/tray-idle.svg"}) {
        const QString path = QString::fromLatin1(name);
        if (QFile::exists(path))
            return QIcon(path);
    }
    // A pencil tip in a circle, in the text colour.
    QPixmap pixmap = canvas(32, 2);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = colors::label();
    p.setPen(QPen(ink, 2.4));
    p.drawEllipse(QRectF(2, 2, 28, 28));
    QPainterPath tip;
    tip.moveTo(10, 22);
    tip.lineTo(12, 16);
    tip.lineTo(20, 8);
    tip.lineTo(24, 12);
    tip.lineTo(16, 20);
    tip.closeSubpath();
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(ink);
    p.drawPath(tip);
    p.end();
    return QIcon(pixmap);
}

QPixmap inlineTrayIcon(int size, qreal dpr, const QColor& color)
{
    QPixmap pixmap = canvas(size, dpr);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // In a 16-unit box: a full disc, and the pen cut out of it. A ring with a slash would
    // read as a prohibition sign at this size; a solid badge does not.
    p.scale(size / 16.0, size / 16.0);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(0.25, 0.25, 15.5, 15.5));
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.translate(8, 8);
    p.rotate(135); // the tip points to the lower left, as a hand holds a pen
    QPainterPath pen;
    pen.moveTo(-5.2, -1.9); // the end, then the body to where the tip starts
    pen.lineTo(2.2, -1.9);
    pen.lineTo(5.9, 0); // the point
    pen.lineTo(2.2, 1.9);
    pen.lineTo(-5.2, 1.9);
    pen.closeSubpath();
    p.setBrush(Qt::black);
    p.drawPath(pen);
    // The line between the wood and the body keeps a pen from reading as an arrow.
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setBrush(color);
    p.drawRect(QRectF(1.6, -1.9, 0.9, 3.8));
    return pixmap;
}

QIcon applicationIcon()
{
    for (const char* name : {":/icons/quillo.svg", ":/icons/quillo.png"}) {
        const QString path = QString::fromLatin1(name);
        if (QFile::exists(path))
            return QIcon(path);
    }
    return QApplication::windowIcon();
}

} // namespace quillo::form
