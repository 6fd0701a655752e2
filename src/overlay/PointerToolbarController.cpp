#include "PointerToolbarController.h"

#include "PointerToolbarView.h"
#include "platform/Platform.h"

#include <QPainterPath>
#include <QRegion>
#include <QWindow>

namespace quillo {

namespace {

constexpr int edgeDistance = 24;

// The panel itself: frameless, translucent, above everything, and never focused, so that
// the application that pointer mode gave the focus back to keeps it.
class PointerToolbarPanel final : public QWidget {
public:
    PointerToolbarPanel()
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus |
                               Qt::NoDropShadowWindowHint)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_QuitOnClose, false);
        setFocusPolicy(Qt::NoFocus);
        setWindowTitle(QStringLiteral("quillo-pointer-toolbar"));
    }
};

} // namespace

PointerToolbarController::PointerToolbarController(CanvasView* canvas)
{
    m_panel = new PointerToolbarPanel();
    m_toolbarView = new PointerToolbarView(canvas, m_panel);
    const QSize size = m_toolbarView->preferredSize();
    m_panel->resize(size);
    m_toolbarView->setGeometry(0, 0, size.width(), size.height());
}

PointerToolbarController::~PointerToolbarController()
{
    // Usually reached from a click in the panel itself: hide now, delete once that event
    // handler has returned.
    if (m_panel) {
        m_panel->hide();
        m_panel->deleteLater();
    }
}

QWidget* PointerToolbarController::panel() const
{
    return m_panel;
}

PointerToolbarView* PointerToolbarController::toolbarView() const
{
    return m_toolbarView;
}

QRect PointerToolbarController::frameIn(const QRect& screen, QSize size)
{
    const int right = screen.x() + screen.width();
    const int bottom = screen.y() + screen.height();
    return QRect(right - size.width() - edgeDistance, bottom - edgeDistance - size.height(),
                 size.width(), size.height());
}

void PointerToolbarController::placeIn(const QRect& screen)
{
    if (!m_panel || !m_toolbarView)
        return;
    // Within the screen, 24 points from either side.
    const QSize size = m_toolbarView->preferredSize(screen.width() - 2 * edgeDistance);
    m_panel->setGeometry(frameIn(screen, size));
    m_toolbarView->setGeometry(0, 0, size.width(), size.height());
    auto& platform = platform::current();
    if (!platform.compositor().isCompositing()) {
        // Nothing blends the rounded corners away: cut them off instead.
        QPainterPath outline;
        outline.addRoundedRect(QRectF(0, 0, size.width(), size.height()), 8, 8);
        m_panel->setMask(QRegion(outline.toFillPolygon().toPolygon()));
    } else {
        m_panel->clearMask();
    }
    m_panel->winId(); // the native window must exist before it is prepared
    if (QWindow* handle = m_panel->windowHandle())
        platform.overlayStacking().prepareOverlayWindow(handle);
    m_toolbarView->update();
}

void PointerToolbarController::show()
{
    if (!m_panel)
        return;
    m_panel->show();
    m_panel->raise();
}

} // namespace quillo
