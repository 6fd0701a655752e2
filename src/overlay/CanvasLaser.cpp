#include "CanvasView.h"

#include "platform/Platform.h"

#include <QPointer>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace quillo {

void CanvasView::selectLaserPen()
{
    tool = CanvasTool::laserTool(laserPen());
    setPointerMode(false);
    setWindowIgnoresMouseEvents(false);
    refreshCursor();
}

qsizetype CanvasView::firstPossibleLaserStroke() const
{
    // The ink layer holds only leading ink strokes: no laser stroke comes before them.
    return m_inkLayer.isValid() ? std::min(m_inkLayer.heldCount(), strokes.size()) : 0;
}

bool CanvasView::hasLaserStrokes() const
{
    return std::any_of(strokes.begin() + firstPossibleLaserStroke(), strokes.end(),
                       [](const InkStroke& s) { return s.isLaser(); });
}

QRegion CanvasView::laserStrokeArea() const
{
    // Along the trails rather than their bounds: a long gesture covers little of its box.
    QRegion area;
    for (qsizetype i = firstPossibleLaserStroke(); i < strokes.size(); ++i) {
        if (!strokes[i].isLaser())
            continue;
        for (const QRectF& piece : strokes[i].paintPieces())
            area += piece.toAlignedRect();
        if (area.rectCount() > 512)
            area = area.boundingRect();
    }
    return area;
}

void CanvasView::paintLaserStroke(QPainter& painter, const InkStroke& stroke, double alpha,
                                  const QRect& area, const QList<QRectF>& within)
{
    // At full strength a trail is painted only where something else changed; fading, it is
    // painted whole on every frame, at a new opacity over the same coverage.
    if (!laserFadeStartAt || stroke.points.size() < 2 || !LaserTrailMasks::canPaintWith(painter)) {
        stroke.draw(painter, 0, alpha, within);
        return;
    }
    auto masks = std::find_if(m_laserMasks.begin(), m_laserMasks.end(),
                              [&stroke](const LaserTrailMasks& m) { return m.isFor(stroke); });
    if (masks == m_laserMasks.end()) {
        // Those of strokes that went (undone, erased) go too.
        std::erase_if(m_laserMasks, [this](const LaserTrailMasks& m) {
            return std::none_of(strokes.begin() + firstPossibleLaserStroke(), strokes.end(),
                                [&m](const InkStroke& s) { return m.isFor(s); });
        });
        m_laserMasks.emplace_back(stroke, size());
        masks = m_laserMasks.end() - 1;
    }
    masks->paint(painter, alpha, area);
}

void CanvasView::requestRepaint(const QRegion& area)
{
    for (const QRect& r : area)
        requestRepaint(QRectF(r));
}

void CanvasView::handleLaserDrag(QPointF p)
{
    using Kind = LaserInteractionMode::Kind;
    m_lastLaserSample = p;
    switch (laserInteractionMode.kind) {
    case Kind::undecided: {
        const QPointF s = laserInteractionMode.point;
        const double dx = p.x() - s.x();
        const double dy = -(p.y() - s.y()); // upward is positive
        const bool mainlyVertical = 1.6 * std::abs(dx) < std::abs(dy);
        if (mainlyVertical && std::abs(dy) > 10) {
            if (currentStroke)
                requestRepaint(currentStroke->paintBounds());
            currentStroke.reset();
            laserInteractionMode = {Kind::scrolling, p};
            m_dragScrollRemainder = 0;
            postDragScroll(dy);
        } else if (mainlyVertical) {
            // A real mouse reports every few milliseconds, so a vertical drag arrives a few
            // points at a time: wait until it has gone far enough to tell, instead of letting
            // the first sample past 5 points make a trail of it.
        } else if (std::hypot(dx, dy) > 5) {
            if (currentStroke) {
                currentStroke->points.append(p);
                requestRepaint(currentStroke->tailBounds());
            }
            noteLaserActivity();
            laserInteractionMode = {Kind::drawing, {}};
        }
        break;
    }
    case Kind::scrolling: {
        const double dy = -(p.y() - laserInteractionMode.point.y());
        if (std::abs(dy) > 1) {
            postDragScroll(dy);
            laserInteractionMode = {Kind::scrolling, p};
        }
        break;
    }
    case Kind::drawing:
    case Kind::idle:
        if (currentStroke) {
            currentStroke->points.append(p);
            requestRepaint(currentStroke->tailBounds());
        }
        noteLaserActivity();
        laserInteractionMode = {Kind::drawing, {}};
        break;
    }
}

void CanvasView::noteLaserActivity()
{
    const double now = platform::current().clock().now();
    const bool wasFading = laserFadeStartAt.has_value();
    laserLastActivityAt = now;
    laserFadeStartAt.reset();
    if (currentStroke)
        currentStroke->lastUpdatedAt = now;
    if (wasFading)
        requestRepaint(laserStrokeArea()); // every trail is back at full strength
    ensureLaserFadeTimer();
}

void CanvasView::ensureLaserFadeTimer()
{
    if (laserFadeTimer || !hasLaserStrokes())
        return;
    laserFadeTimer = platform::current().timers().start(1.0 / 30, true, this,
                                                        [this] { handleLaserFadeTimer(); });
}

void CanvasView::handleLaserFadeTimer()
{
    pruneExpiredLaserStrokes(); // repaints what it removes
    // The trails change on screen only when their shared opacity does: not while the
    // pointer is active, nor during the rest before the fade.
    if (hasLaserStrokes() &&
        sharedLaserAlpha(platform::current().clock().now()) != m_paintedLaserAlpha)
        requestRepaint(laserStrokeArea());
    if (!hasLaserStrokes()) {
        if (laserFadeTimer)
            laserFadeTimer->cancel();
        laserFadeTimer.reset();
    }
}

void CanvasView::pruneExpiredLaserStrokes()
{
    const double now = platform::current().clock().now();
    const double D = paintedDuration(config.laserDuration);
    auto stopTimer = [this] {
        if (laserFadeTimer)
            laserFadeTimer->cancel();
        laserFadeTimer.reset();
    };
    if (!hasLaserStrokes()) {
        laserLastActivityAt.reset();
        laserFadeStartAt.reset();
        stopTimer();
        return;
    }
    if (!laserLastActivityAt) {
        laserLastActivityAt = now;
        return;
    }
    if (now - *laserLastActivityAt < D) {
        laserFadeStartAt.reset();
        return;
    }
    if (!laserFadeStartAt) {
        laserFadeStartAt = now;
        return;
    }
    if (sharedLaserAlpha(now) <= 0.01) {
        const QRegion trail = laserStrokeArea();
        strokes.removeIf([](const InkStroke& s) { return s.isLaser(); });
        laserLastActivityAt.reset();
        laserFadeStartAt.reset();
        stopTimer();
        m_paintedLaserAlpha = 1;
        requestRepaint(trail);
    }
}

double CanvasView::sharedLaserAlpha(double t) const
{
    const double D = paintedDuration(config.laserDuration);
    if (!laserLastActivityAt || t - *laserLastActivityAt < D || !laserFadeStartAt)
        return 1;
    const double F = 0.28 * D < 0.55 ? std::max(0.28 * D, 0.18) : 0.55;
    const double r = (t - *laserFadeStartAt) / F;
    return r < 1 ? 1 - std::max(r, 0.0) : 0;
}

int CanvasView::scrollNotches(double& remainder, double d)
{
    // A wheel notch scrolls what the toolkit below decides, about 50 to 90 pixels, so one
    // notch per 48 points keeps the content moving about as far as the pointer. Up
    // (positive d) turns the wheel towards the user: the content moves up with the drag.
    remainder += d;
    const int notches =
        static_cast<int>(std::clamp(std::trunc(remainder / dragScrollPointsPerNotch), -12.0, 12.0));
    // What a clamped step could not post is not owed to later steps.
    remainder = std::fmod(remainder - notches * dragScrollPointsPerNotch, dragScrollPointsPerNotch);
    return notches;
}

bool CanvasView::postScroll(double d)
{
    const int notches = scrollNotches(m_dragScrollRemainder, d);
    if (notches == 0)
        return false;
    return platform::current().scrollInjector().postScroll(notches, 0);
}

void CanvasView::postDragScroll(double d)
{
    const int notches = scrollNotches(m_dragScrollRemainder, d);
    if (notches == 0)
        return;
    using DragPost = platform::ScrollInjector::DragPost;
    DragPost result = DragPost::failed;
    temporarilyPassthroughMouseEvents([notches, &result] {
        result = platform::current().scrollInjector().postDragScroll(notches);
    });
    if (result != DragPost::failed)
        m_dragScrollPosted = true;
    if (result == DragPost::kept) {
        // The notches are through and the drag is still ours: take the mouse back at once,
        // so that a click right after the drag does not fall through to the window below.
        if (scrollPassthroughRestoreWorkItem)
            scrollPassthroughRestoreWorkItem->cancel();
        scrollPassthroughRestoreWorkItem.reset();
        if (QWidget* w = hostWindow(); w && w->windowHandle())
            restoreMouseHandling(w->windowHandle());
    }
    // The notch reached the window below through the pointer whose button is held: on X11
    // that window now holds the pointer until the button is let go, and the rest of the
    // drag, release included, goes to it. From here the drag is followed by asking where
    // the pointer is.
    if (result == DragPost::handedOver)
        startScrollTracking();
}

void CanvasView::startScrollTracking()
{
    if (m_scrollTrackingTimer)
        return;
    m_scrollTrackingTimer = platform::current().timers().start(1.0 / 60, true, this,
                                                               [this] { trackScrollingPointer(); });
}

// The scrolling drag is over (or cut short): stop following it and let the injector drop
// what it set up for it.
void CanvasView::stopScrollTracking()
{
    if (m_scrollTrackingTimer)
        m_scrollTrackingTimer->cancel();
    m_scrollTrackingTimer.reset();
    if (m_dragScrollPosted) {
        m_dragScrollPosted = false;
        platform::current().scrollInjector().endDragScroll();
    }
}

void CanvasView::trackScrollingPointer()
{
    if (!tool.isLaser() || laserInteractionMode.kind != LaserInteractionMode::Kind::scrolling) {
        stopScrollTracking(); // ended some other way: a release that reached us, a tool change
        return;
    }
    platform::PointerQuery& pointer = platform::current().pointerQuery();
    QWidget* host = hostWindow();
    QWindow* handle = host ? host->windowHandle() : nullptr;
    if (!pointer.primaryButtonHeld()) {
        // The release went to the window below: end the gesture as our own release would,
        // and take the mouse back at once: a press right after it (the next drag) would
        // otherwise go to that window. The notches went out before, in order, on the same
        // connection.
        stopScrollTracking();
        if (scrollPassthroughRestoreWorkItem)
            scrollPassthroughRestoreWorkItem->cancel();
        scrollPassthroughRestoreWorkItem.reset();
        if (handle)
            restoreMouseHandling(handle);
        m_mouseDown = false;
        followDragMotion(false);
        mouseUp(m_lastLaserSample);
        return;
    }
    // Mouse handling stays off until the gesture is over, or our window would take the
    // pointer back in the middle of it.
    if (handle)
        scheduleMouseHandlingRestore(host);
    const std::optional<QPoint> global = pointer.position();
    if (!global)
        return;
    // A move that did reach us has been handled already.
    const QPointF p = mapFromGlobal(QPointF(*global));
    if (p != m_lastLaserSample)
        handleLaserDrag(p);
}

void CanvasView::wheelEvent(QWheelEvent* event)
{
    const QPointF p = event->position();
    rebuildToolbarItems();
    const bool overToolbar =
        std::any_of(toolbarItems.begin(), toolbarItems.end(),
                    [p](const ToolbarItem& item) { return item.rect.contains(p); });
    if (!overToolbar && tool.isLaser() && !pointerMode_) {
        event->accept();
        forwardScrollEvent(event);
        return;
    }
    QWidget::wheelEvent(event);
}

void CanvasView::forwardScrollEvent(QWheelEvent* event)
{
    // Whole notches of 120 eighths of a degree; what is left over waits for the next event
    // of the same burst, so that fine-grained wheels and touchpads still scroll.
    m_wheelRemainder += QPointF(event->angleDelta());
    const int vertical = static_cast<int>(std::trunc(m_wheelRemainder.y() / 120));
    const int horizontal = static_cast<int>(std::trunc(m_wheelRemainder.x() / 120));
    if (vertical == 0 && horizontal == 0)
        return;
    m_wheelRemainder -= QPointF(horizontal * 120, vertical * 120);
    // Qt's positive delta turns the wheel away from the user; the injector's positive lines
    // turn it towards the user.
    temporarilyPassthroughMouseEvents([vertical, horizontal] {
        platform::current().scrollInjector().postScroll(-vertical, -horizontal);
    });
}

void CanvasView::temporarilyPassthroughMouseEvents(const std::function<void()>& action)
{
    QWidget* w = hostWindow();
    if (!w || !w->windowHandle()) {
        action();
        return;
    }
    if (scrollPassthroughRestoreWorkItem)
        scrollPassthroughRestoreWorkItem->cancel();
    platform::current().inputPassthrough().setIgnoresMouseEvents(w->windowHandle(), true);
    action();
    scheduleMouseHandlingRestore(w);
}

// Mouse handling comes back 0.05 s from now; a restore already pending is replaced.
void CanvasView::scheduleMouseHandlingRestore(QWidget* w)
{
    if (scrollPassthroughRestoreWorkItem)
        scrollPassthroughRestoreWorkItem->cancel();
    QPointer<CanvasView> self(this);
    QPointer<QWidget> window(w);
    scrollPassthroughRestoreWorkItem =
        platform::current().timers().start(0.05, false, this, [self, window] {
            CanvasView* canvas = self.data();
            QWidget* host = window.data();
            QWindow* handle = host ? host->windowHandle() : nullptr;
            if (!canvas || !handle)
                return;
            canvas->restoreMouseHandling(handle);
        });
}

void CanvasView::restoreMouseHandling(QWindow* handle)
{
    m_wheelRemainder = {};
    platform::current().inputPassthrough().setIgnoresMouseEvents(handle, pointerMode_);
    if (!pointerMode_) {
        setFocus(Qt::OtherFocusReason);
        refreshCursor();
    }
}

} // namespace quillo
