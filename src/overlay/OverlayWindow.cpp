#include "OverlayWindow.h"

#include <QCloseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace quillo {

OverlayWindow::OverlayWindow(const QRect& frame, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    // The application lives in the tray: closing the overlay must never end it.
    setAttribute(Qt::WA_QuitOnClose, false);
    setAutoFillBackground(false);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setWindowTitle(QStringLiteral("quillo-overlay"));
    setGeometry(frame);
}

bool OverlayWindow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        // Nothing here looks different in an inactive window, and QWidget would repaint
        // (and send the server) the whole screen-sized window, and its content, each time
        // the focus comes or goes: at every showing, just after the map.
        return true;
    default:
        return QWidget::event(event);
    }
}

// QWidget repaints the whole window at every focus change; nothing here shows the focus.
void OverlayWindow::focusInEvent(QFocusEvent*)
{
}

void OverlayWindow::focusOutEvent(QFocusEvent*)
{
}

void OverlayWindow::setFrozenBackground(std::optional<QImage> image)
{
    m_frozenBackground = std::move(image);
    update();
}

void OverlayWindow::setContent(QWidget* content)
{
    if (m_content)
        m_content->removeEventFilter(this);
    m_content = content;
    if (m_content)
        m_content->installEventFilter(this);
}

QImage OverlayWindow::renderContentOnly()
{
    if (!m_content)
        return {};
    QImage image(m_content->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    m_contentOnly = true;
    m_content->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    m_contentOnly = false;
    return image;
}

void OverlayWindow::renderContentOnly(QPainter& painter)
{
    if (!m_content)
        return;
    m_contentOnly = true;
    painter.save();
    painter.translate(m_content->pos());
    m_content->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.restore();
    m_contentOnly = false;
}

bool OverlayWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_content || event->type() != QEvent::Paint || !m_frozenBackground ||
        m_contentOnly)
        return QWidget::eventFilter(watched, event);
    // Let the content paint first, then fill in the background beneath what it painted.
    QWidget* content = m_content;
    static_cast<QObject*>(content)->event(event);
    QPainter p(content);
    p.setClipRegion(static_cast<QPaintEvent*>(event)->region());
    p.setCompositionMode(QPainter::CompositionMode_DestinationOver);
    p.drawImage(QRectF(QPointF(-content->pos()), QSizeF(size())), *m_frozenBackground);
    return true;
}

void OverlayWindow::paintEvent(QPaintEvent* event)
{
    if (!m_frozenBackground) {
        // Nothing over the window (one waiting for its next showing): it shows nothing,
        // whatever its backing store held.
        const QWidget* content = m_content.data();
        if (!content || !content->isVisible()) {
            QPainter p(this);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(event->rect(), Qt::transparent);
        }
        return;
    }
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setClipRegion(event->region());
    p.drawImage(QRectF(rect()), *m_frozenBackground);
}

void OverlayWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    // The callback may drop whoever owns this window: run a copy.
    if (auto callback = onWillClose)
        callback();
}

} // namespace quillo
