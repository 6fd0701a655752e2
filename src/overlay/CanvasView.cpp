#include "CanvasView.h"

#include "CursorArt.h"
#include "SystemColors.h"
#include "platform/Platform.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScreen>
#include <QTabletEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace quillo {

namespace {

Pen firstPen(const AppConfig& config)
{
    return Pen{colors::systemRed(), CanvasView::paintedWidth(config.defaultPenWidth), 1.0};
}

QList<Pen> paletteFor(const AppConfig& config)
{
    QList<Pen> palette = Pen::basePalette();
    palette[0] = firstPen(config);
    return palette;
}

// Qt keeps one X cursor per cursor pixmap: a drawn cursor asked for again (at the next
// showing, or back to a tool) is the same QCursor, so nothing is drawn, sent or waited
// for. Each showing would otherwise make its cursor anew, with a round trip before the
// overlay could be mapped.
struct DrawnCursorKey {
    CanvasTool::Kind kind;
    AppConfig::CursorStyle style; // the pen's only
    QRgb color;
    double diameter;
    double alpha;
    qreal dpr;
    bool operator==(const DrawnCursorKey&) const = default;
};

std::vector<std::pair<DrawnCursorKey, QCursor>>& drawnCursors()
{
    static std::vector<std::pair<DrawnCursorKey, QCursor>> cursors;
    return cursors;
}

QCursor drawnCursor(const DrawnCursorKey& key, const std::function<CursorArt()>& draw)
{
    auto& cursors = drawnCursors();
    const auto found = std::find_if(cursors.begin(), cursors.end(),
                                    [&](const auto& entry) { return entry.first == key; });
    if (found != cursors.end()) {
        // Most recently used last: the oldest goes first when the list is full.
        std::rotate(found, found + 1, cursors.end());
        return cursors.back().second;
    }
    static bool clearedAtExit = false;
    if (!clearedAtExit && QCoreApplication::instance()) {
        // Pixmaps go before the application does.
        qAddPostRoutine([] { drawnCursors().clear(); });
        clearedAtExit = true;
    }
    // Six pens, a few brush sizes, the laser and the eraser.
    constexpr size_t kept = 24;
    if (cursors.size() >= kept)
        cursors.erase(cursors.begin());
    cursors.emplace_back(key, draw().cursor());
    return cursors.back().second;
}

QCursor penCursor(AppConfig::CursorStyle style, const Pen& pen, double brushScale, qreal dpr)
{
    const double diameter = brushScale * pen.width;
    const double alpha = std::max(pen.alpha, 0.65);
    return drawnCursor({CanvasTool::Kind::pen, style, pen.color.rgba(), diameter, alpha, dpr},
                       [&] { return CursorArt::forStyle(style, pen.color, diameter, alpha, dpr); });
}

} // namespace

CanvasView::CanvasView(const QRectF& frame, const AppConfig& config_, QWidget* parent)
    : QWidget(parent), penPalette_(paletteFor(config_)), config(config_)
{
    tool = CanvasTool::penTool(penPalette_[0]);
    setGeometry(frame.toAlignedRect());
    // Nothing is painted behind the ink: the desktop shows through.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TabletTracking);
    setFocusPolicy(Qt::StrongFocus);
    updateTrackingAreas();
    refreshCursor();
}

CanvasView::~CanvasView()
{
    stopScrollTracking(); // a scrolling drag cut short by the overlay going away
    if (m_mouseDown)
        followDragMotion(false);
}

double CanvasView::paintedWidth(double width)
{
    // Wider than any screen is as good as a screen wide.
    constexpr double widest = 256;
    return std::isfinite(width) ? std::clamp(width, 0.0, widest) : (width > 0 ? widest : 0.0);
}

double CanvasView::paintedDuration(double seconds)
{
    // The settings offer up to 3 seconds; a minute is as good as for ever.
    constexpr double longest = 60;
    return std::isfinite(seconds) ? std::clamp(seconds, 0.0, longest)
                                  : (seconds > 0 ? longest : 0.0);
}

double CanvasView::thinnerBrushScale(double scale)
{
    return std::min(std::max(scale * 0.85, 0.35), 3.0);
}

double CanvasView::thickerBrushScale(double scale)
{
    return std::min(std::max(scale * 1.18, 0.35), 3.0);
}

void CanvasView::makeBrushThinner()
{
    // Only later strokes, the label being typed and the cursor depend on it.
    requestRepaint(labelEditBounds());
    brushScale = thinnerBrushScale(brushScale);
    requestRepaint(labelEditBounds());
    refreshCursor();
}

void CanvasView::makeBrushThicker()
{
    requestRepaint(labelEditBounds());
    brushScale = thickerBrushScale(brushScale);
    requestRepaint(labelEditBounds());
    refreshCursor();
}

Pen CanvasView::laserPen() const
{
    const QColor color = colorFromHex(config.laserColorHex).value_or(colors::systemRed());
    return Pen{color, paintedWidth(config.laserWidth), 1.0};
}

QWidget* CanvasView::hostWindow() const
{
    QWidget* w = window();
    return w == this ? nullptr : w;
}

void CanvasView::setWindowIgnoresMouseEvents(bool ignores)
{
    QWidget* w = hostWindow();
    if (!w || !w->windowHandle())
        return;
    platform::current().inputPassthrough().setIgnoresMouseEvents(w->windowHandle(), ignores);
}

void CanvasView::setPointerMode(bool on)
{
    // Choosing a tool, or leaving for the applications below, ends typing.
    endTextEntry();
    const bool changed = on != pointerMode_;
    pointerMode_ = on;
    refreshCursor();
    if (changed) {
        // Both are left out in pointer mode: the applications below must show.
        if (m_board != Board::none)
            requestFullRepaint();
        requestRepaint(toolbarFrame().adjusted(-2, -2, 2, 2));
        if (auto callback = onPointerModeChanged)
            callback(on);
    }
}

void CanvasView::togglePointerMode()
{
    setPointerMode(!pointerMode_);
    setWindowIgnoresMouseEvents(pointerMode_);
    if (!pointerMode_)
        setFocus(Qt::OtherFocusReason);
    refreshCursor();
    requestRepaint(toolbarFrame().adjusted(-2, -2, 2, 2));
}

void CanvasView::refreshCursor()
{
    setCursor(cursorForCurrentTool());
}

QCursor CanvasView::cursorForCurrentTool() const
{
    if (pointerMode_ || hoveredToolbarLabel || pressedToolbarLabel)
        return QCursor(Qt::ArrowCursor);
    if (m_textArmed || m_label)
        return QCursor(Qt::IBeamCursor);
    const qreal dpr = devicePixelRatioF();
    switch (tool.kind) {
    case CanvasTool::Kind::pen:
        return penCursor(config.cursorStyle, tool.pen, brushScale, dpr);
    case CanvasTool::Kind::laser: {
        const double diameter = paintedWidth(config.laserWidth);
        return drawnCursor(
            {tool.kind, AppConfig::CursorStyle{}, tool.pen.color.rgba(), diameter, 1.0, dpr},
            [&] { return CursorArt::laser(tool.pen.color, diameter, dpr); });
    }
    case CanvasTool::Kind::eraser:
        return drawnCursor({tool.kind, AppConfig::CursorStyle{}, 0, 22, 0.8, dpr},
                           [&] { return CursorArt::softRing(Qt::black, 22, 0.8, dpr); });
    case CanvasTool::Kind::snapshot:
        return QCursor(Qt::CrossCursor);
    }
    return QCursor(Qt::ArrowCursor);
}

QCursor CanvasView::startingCursor(const AppConfig& config, qreal dpr)
{
    return penCursor(config.cursorStyle, CanvasTool::penTool(firstPen(config)).pen, 1.0, dpr);
}

void CanvasView::apply(const AppConfig& newConfig)
{
    config = newConfig;
    penPalette_ = paletteFor(config);
    if (tool.isLaser())
        tool = CanvasTool::laserTool(laserPen());
    else if (tool.isPen())
        tool = CanvasTool::penTool(penPalette_[currentPenIndex_]);
    refreshCursor();
    // The swatches show the palette; strokes keep their own pens.
    requestRepaint(toolbarFrame().adjusted(-2, -2, 2, 2));
}

void CanvasView::setInkVisible(bool visible)
{
    if (visible == inkVisible_)
        return;
    inkVisible_ = visible;
    requestFullRepaint();
}

QColor CanvasView::boardColor(Board kind)
{
    switch (kind) {
    case Board::white:
        return QColor(255, 255, 255);
    case Board::dark:
        return QColor(0x1f, 0x23, 0x26); // a slate that every pen stands out on
    case Board::none:
        break;
    }
    return Qt::transparent;
}

void CanvasView::toggleBoard(Board kind)
{
    m_board = m_board == kind ? Board::none : kind;
    requestFullRepaint();
}

void CanvasView::paintBoardBeneath(QPainter& painter, const QRegion& region)
{
    if (m_board == Board::none || pointerMode_)
        return;
    // Beneath, not first: the ink is composed as it is over the desktop, then laid on it.
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
    for (const QRect& r : region)
        painter.fillRect(r, boardColor(m_board));
    painter.restore();
}

void CanvasView::selectPen(int index)
{
    const int i = std::clamp(index, 0, static_cast<int>(penPalette_.size()) - 1);
    currentPenIndex_ = i;
    tool = CanvasTool::penTool(penPalette_[i]);
    setPointerMode(false);
    setWindowIgnoresMouseEvents(false);
    refreshCursor();
}

void CanvasView::selectEraser()
{
    tool = CanvasTool::eraserTool();
    setPointerMode(false);
    setWindowIgnoresMouseEvents(false);
    refreshCursor();
}

void CanvasView::undo()
{
    endTextEntry(); // a label being typed is the latest stroke
    if (currentStroke) {
        // The stroke being drawn is the latest: it goes once it is put down. An undo from
        // the command line can also overtake the release that ends it (they come on
        // different connections).
        ++m_undosAfterStroke;
        return;
    }
    if (strokes.isEmpty())
        return;
    const QList<QRectF> pieces = strokes.last().paintPieces();
    m_inkLayer.strokeRemoved(strokes.size() - 1, pieces);
    redoStack.append(strokes.takeLast());
    for (const QRectF& piece : pieces)
        requestRepaint(piece);
}

void CanvasView::appendStroke(const InkStroke& stroke)
{
    strokes.append(stroke);
    if (m_inkLayer.isValid())
        m_inkLayer.sync(strokes);
}

void CanvasView::redo()
{
    if (redoStack.isEmpty())
        return;
    appendStroke(redoStack.takeLast());
    for (const QRectF& piece : strokes.last().paintPieces())
        requestRepaint(piece);
    ensureLaserFadeTimer();
}

void CanvasView::clearInk()
{
    if (m_label) {
        m_label.reset();
        setAttribute(Qt::WA_InputMethodEnabled, false);
        QGuiApplication::inputMethod()->reset();
    }
    m_textArmed = false;
    refreshCursor();
    redoStack.clear();
    strokes.clear();
    currentStroke.reset();
    laserLastActivityAt.reset();
    laserFadeStartAt.reset();
    if (laserFadeTimer)
        laserFadeTimer->cancel();
    laserFadeTimer.reset();
    m_inkLayer.clear();
    requestFullRepaint();
}

void CanvasView::erase(QPointF p)
{
    // The cached ink's index names the strokes that can have a sample this close; the ones
    // after it (laser strokes and what follows them) are few and looked at one by one.
    QList<qsizetype> candidates;
    const qsizetype held =
        m_inkLayer.isValid() ? std::min(m_inkLayer.heldCount(), strokes.size()) : 0;
    if (held > 0)
        candidates = m_inkLayer.heldNear(QRectF(p.x() - 19, p.y() - 19, 38, 38));
    for (qsizetype i = held; i < strokes.size(); ++i)
        candidates.append(i);

    bool removed = false;
    for (qsizetype c = candidates.size() - 1; c >= 0; --c) {
        const qsizetype i = candidates[c];
        const auto& points = strokes[i].points;
        const bool near = std::any_of(points.begin(), points.end(), [p](const QPointF& q) {
            const double dx = q.x() - p.x(), dy = q.y() - p.y();
            // The square rules out the far samples cheaply; hypot decides at the edge.
            return dx * dx + dy * dy <= 324.001 && std::hypot(dx, dy) <= 18;
        });
        if (!near)
            continue;
        const QList<QRectF> pieces = strokes[i].paintPieces();
        m_inkLayer.strokeRemoved(i, pieces);
        strokes.removeAt(i);
        for (const QRectF& piece : pieces)
            requestRepaint(piece);
        removed = true;
    }
    if (removed)
        redoStack.clear();
}

void CanvasView::mouseDown(QPointF p, double pressure, Qt::KeyboardModifiers modifiers)
{
    m_pressTaken = false;
    rebuildToolbarItems();
    if (m_label) {
        const std::unique_ptr<TextLabelLayout> layout = labelLayout();
        if (layout->lineRect().adjusted(-6, -6, 6, 6).contains(p)) {
            // Within the label: the caret goes there.
            if (m_label->preedit.isEmpty()) {
                const int at = layout->cursorAt(p.x());
                editLabel([at](LabelEdit& l) { l.cursor = at; });
            }
            m_pressTaken = true;
            return;
        }
        // A click elsewhere ends the label; only one on a toolbar button goes on to it.
        endTextEntry();
        m_pressTaken = std::none_of(toolbarItems.begin(), toolbarItems.end(),
                                    [p](const ToolbarItem& item) { return item.rect.contains(p); });
        if (m_pressTaken)
            return;
    }
    for (const ToolbarItem& item : std::as_const(toolbarItems)) {
        if (!item.rect.contains(p))
            continue;
        pressedToolbarLabel = item.label;
        pendingToolbarAction = item.action;
        refreshCursor();
        repaintToolbarButton(item.label);
        return;
    }

    if (m_textArmed) {
        startLabel(p);
        m_pressTaken = true;
        return;
    }

    const double now = platform::current().clock().now();
    switch (tool.kind) {
    case CanvasTool::Kind::pen: {
        redoStack.clear();
        double q = static_cast<float>(pressure);
        if (q <= 0.15)
            q = 0.15;
        const double w = std::max(brushScale * tool.pen.width * (q * 0.28 + 0.62), 1.2);
        const Pen pen{tool.pen.color, w, tool.pen.alpha};
        if (const std::optional<InkShape::Kind> kind =
                InkShape::kindForPress(modifiers, m_tabHeld)) {
            // Nothing to paint until the drag gives the figure an extent.
            currentStroke = InkStroke::shaped(InkShape{*kind, p, p, {}, 0}, pen, now);
            break;
        }
        currentStroke = InkStroke{{p}, pen, now, now, {}, {}};
        requestRepaint(currentStroke->paintBounds());
        break;
    }
    case CanvasTool::Kind::laser:
        currentStroke =
            InkStroke{{p},
                      Pen{tool.pen.color, paintedWidth(config.laserWidth), tool.pen.alpha},
                      now,
                      now,
                      paintedDuration(config.laserDuration)};
        noteLaserActivity();
        laserInteractionMode = {LaserInteractionMode::Kind::undecided, p};
        requestRepaint(currentStroke->paintBounds());
        break;
    case CanvasTool::Kind::snapshot:
        snapshotStart = p;
        snapshotRect = QRectF(p, QSizeF(0, 0));
        requestFullRepaint(); // the dimming covers everything
        break;
    case CanvasTool::Kind::eraser:
        erase(p);
        break;
    }
}

void CanvasView::mouseDragged(QPointF p)
{
    if (m_pressTaken)
        return;
    switch (tool.kind) {
    case CanvasTool::Kind::pen:
        if (currentStroke && currentStroke->shape) {
            // The figure follows the pointer: what it painted goes, the new one shows.
            for (const QRectF& piece : currentStroke->paintPieces())
                requestRepaint(piece);
            InkShape shape = *currentStroke->shape;
            const bool straight =
                shape.kind == InkShape::Kind::line || shape.kind == InkShape::Kind::arrow;
            shape.to = straight ? InkShape::snappedEnd(shape.from, p) : p;
            currentStroke->setShape(shape);
            for (const QRectF& piece : currentStroke->paintPieces())
                requestRepaint(piece);
        } else if (currentStroke) {
            currentStroke->points.append(p);
            requestRepaint(currentStroke->tailBounds());
        }
        break;
    case CanvasTool::Kind::laser:
        handleLaserDrag(p);
        break;
    case CanvasTool::Kind::snapshot:
        if (snapshotStart) {
            const QPointF s = *snapshotStart;
            const QRectF before = snapshotRect.value_or(QRectF(s, QSizeF(0, 0)));
            snapshotRect = QRectF(std::min(p.x(), s.x()), std::min(p.y(), s.y()),
                                  std::abs(p.x() - s.x()), std::abs(p.y() - s.y()));
            // The outline straddles the edge by one point.
            requestRepaint(before.united(*snapshotRect).adjusted(-3, -3, 3, 3));
        }
        break;
    case CanvasTool::Kind::eraser:
        erase(p);
        break;
    }
}

void CanvasView::mouseUp(QPointF p)
{
    if (m_pressTaken) {
        m_pressTaken = false;
        return;
    }
    if (pressedToolbarLabel) {
        const QString label = *pressedToolbarLabel;
        const bool counts =
            std::any_of(toolbarItems.begin(), toolbarItems.end(), [&](const ToolbarItem& item) {
                return item.label == label && item.rect.contains(p);
            });
        std::function<void()> action = std::move(pendingToolbarAction);
        pressedToolbarLabel.reset();
        pendingToolbarAction = nullptr;
        refreshCursor();
        repaintToolbarButton(label);
        if (counts && action)
            action(); // may end the overlay: nothing after this
        return;
    }

    if (tool.isSnapshot()) {
        const std::optional<QRectF> selection = snapshotRect;
        snapshotStart.reset();
        snapshotRect.reset();
        requestFullRepaint();
        if (selection && selection->width() > 8 && selection->height() > 8)
            saveSnapshot(*selection);
        selectPen(currentPenIndex_);
        return;
    }

    commitCurrentStroke();
}

void CanvasView::commitCurrentStroke()
{
    // A figure without extent (a modifier-click) leaves nothing.
    if (currentStroke && currentStroke->shape && currentStroke->shape->isDegenerate())
        currentStroke.reset();
    if (currentStroke && !currentStroke->points.isEmpty()) {
        const bool laser = currentStroke->isLaser();
        appendStroke(*currentStroke);
        ensureLaserFadeTimer();
        // A committed laser stroke takes the shared opacity instead of its own: the same
        // pixels unless the fade has begun.
        if (laser && sharedLaserAlpha(platform::current().clock().now()) != 1)
            for (const QRectF& piece : strokes.last().paintPieces())
                requestRepaint(piece);
    }
    currentStroke.reset();
    laserInteractionMode = {};
    stopScrollTracking();
    for (; m_undosAfterStroke > 0; --m_undosAfterStroke)
        undo();
}

void CanvasView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_mouseDown = true;
    mouseDown(event->position(), 1.0, event->modifiers());
    if (m_mouseDown)
        followDragMotion(true);
}

void CanvasView::followDragMotion(bool on)
{
    m_lastFollowedSample.reset();
    QWidget* w = hostWindow();
    QWindow* handle = w ? w->windowHandle() : nullptr;
    if (!handle)
        return;
    QPointer<CanvasView> self(this);
    platform::current().pointerQuery().followDrag(on ? handle : nullptr, [self](QPointF inWindow) {
        if (CanvasView* canvas = self.data())
            canvas->dragMotionFollowed(inWindow);
    });
}

void CanvasView::dragMotionFollowed(QPointF inWindow)
{
    if (!m_mouseDown)
        return;
    QWidget* w = hostWindow();
    const QPointF p = w ? mapFrom(w, inWindow) : inWindow;
    m_lastFollowedSample = p;
    mouseDragged(p);
}

void CanvasView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_mouseDown && (event->buttons() & Qt::LeftButton)) {
        // Qt moves the pointer to where a release happens, and a followed drag's last
        // sample is already there.
        if (m_lastFollowedSample && *m_lastFollowedSample == event->position())
            return;
        m_lastFollowedSample.reset();
        mouseDragged(event->position());
    } else if (!m_mouseDown && trackingArea &&
               trackingArea->contains(event->position().toPoint())) {
        updateHoveredButton(event->position());
    }
}

void CanvasView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_mouseDown) {
        event->ignore();
        return;
    }
    m_mouseDown = false;
    followDragMotion(false);
    mouseUp(event->position());
}

void CanvasView::tabletEvent(QTabletEvent* event)
{
    // Accepted, so Qt does not make the same stroke again from synthesized mouse events.
    event->accept();
    switch (event->type()) {
    case QEvent::TabletPress:
        if (event->button() != Qt::LeftButton)
            return;
        m_mouseDown = true;
        mouseDown(event->position(), event->pressure(), event->modifiers());
        break;
    case QEvent::TabletMove:
        if (m_mouseDown && (event->buttons() & Qt::LeftButton))
            mouseDragged(event->position());
        else if (!m_mouseDown && trackingArea &&
                 trackingArea->contains(event->position().toPoint()))
            updateHoveredButton(event->position());
        break;
    case QEvent::TabletRelease:
        if (event->button() != Qt::LeftButton || !m_mouseDown)
            return;
        m_mouseDown = false;
        mouseUp(event->position());
        break;
    default:
        break;
    }
}

void CanvasView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    mouseExited();
}

void CanvasView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_wholeRepaintDue = true;
}

void CanvasView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_wholeRepaintDue = true;
    updateTrackingAreas();
    m_inkLayer.invalidate();
    m_laserMasks.clear();
    requestFullRepaint();
}

void CanvasView::requestRepaint(const QRectF& area)
{
    const QRect r = area.toAlignedRect() & rect();
    if (r.isEmpty())
        return;
    m_pendingRepaint += r;
    if (m_pendingRepaint.rectCount() > 512)
        m_pendingRepaint = m_pendingRepaint.boundingRect();
    m_frameRegion += r;
    if (m_frameRegion.rectCount() > 512)
        m_frameRegion = m_frameRegion.boundingRect();
    scheduleFrame();
}

double CanvasView::frameInterval() const
{
    const QScreen* s = screen();
    const double hz = s ? s->refreshRate() : 0;
    return hz >= 20 && hz <= 500 ? 1 / hz : 1.0 / 60;
}

namespace {

// When a frame painted `now` counts as painted, for the rhythm of the ones after it. A little
// late (timers in whole milliseconds, a busy event loop, samples that waited out a rest), at
// its due time: the next one is not late too, and a long drag is painted at the display's
// rate rather than a few percent below it. Far behind, the rhythm starts anew rather than
// catching up in a burst.
std::optional<double> countedAt(std::optional<double> due, double now, double interval)
{
    return due && now - *due < interval ? due : std::nullopt;
}

} // namespace

void CanvasView::scheduleFrame()
{
    if (m_frameScheduled)
        return; // the next frame takes this along
    // A frame handed over but not painted yet takes it along too.
    const bool joinsFrame = !m_presented.isEmpty();
    const double now = platform::current().clock().now();
    const double interval = frameInterval();
    const bool atOnce = joinsFrame || !m_lastFrameAt || now - *m_lastFrameAt >= interval;
    // Before the repaint Qt makes of a window just shown or resized, a frame joins it.
    if (atOnce && (!m_framesStraightToWindow || m_wholeRepaintDue)) {
        presentFrame(!joinsFrame);
        return;
    }
    m_frameScheduled = true;
    const std::optional<double> due =
        m_lastFrameAt ? std::optional<double>(*m_lastFrameAt + interval) : std::nullopt;
    if (atOnce) {
        // Painted straight to the window, it still waits for the handler that asked for it
        // to finish its change, as a repaint would.
        frameDue(!joinsFrame, countedAt(due, now, interval).value_or(now));
        return;
    }
    QPointer<CanvasView> self(this);
    platform::current().timers().singleShot(*due - now, this, [self, due, interval] {
        CanvasView* canvas = self.data();
        if (!canvas || !canvas->m_frameScheduled)
            return;
        canvas->frameDue(true, countedAt(due, platform::current().clock().now(), interval));
    });
}

void CanvasView::frameDue(bool newFrame, std::optional<double> due)
{
    if (!m_framesStraightToWindow) {
        presentFrame(newFrame, due); // Qt's repaint comes after the pending events anyway
        return;
    }
    // The event loop hands out the window system's events after its timers: a frame
    // painted now would leave out the samples that came in with it, and they would wait a
    // whole frame more. Painted after them and after the running handler, as Qt's repaint
    // would be.
    // Qt drops the call if the canvas is gone by then.
    QMetaObject::invokeMethod(
        this, [this, newFrame, due] { presentFrame(newFrame, due); }, Qt::QueuedConnection);
}

namespace {

// A frame's region in as few rectangles as is sensible: each one is an upload to the X
// server and a damage report to the compositor. The samples of one frame overlap, and
// their union cut into bands is many thin rectangles; a few more pixels cost less.
QRegion compacted(const QRegion& region)
{
    if (region.rectCount() <= 1)
        return region;
    const QRect bounds = region.boundingRect();
    qint64 area = 0;
    for (const QRect& r : region)
        area += qint64(r.width()) * r.height();
    const qint64 boundsArea = qint64(bounds.width()) * bounds.height();
    return boundsArea <= 2 * area + 64 * 64 ? QRegion(bounds) : region;
}

} // namespace

void CanvasView::presentFrame(bool newFrame, std::optional<double> due)
{
    m_frameScheduled = false;
    if (m_frameRegion.isEmpty())
        return;
    if (newFrame)
        m_lastFrameAt = due ? *due : platform::current().clock().now();
    m_pendingRepaint += compacted(m_frameRegion);
    m_presented += m_frameRegion;
    if (m_presented.rectCount() > 512)
        m_presented = m_presented.boundingRect();
    m_frameRegion = QRegion();
    // What joins a frame not painted yet is compacted with it: the window system would
    // otherwise upload, and report, each part on its own. From what was asked, not from
    // an earlier compaction, so that scattered pieces (an erase) do not grow into a box.
    const QRegion region = compacted(m_presented);
    // A frame asked for while painting (the rest of a fading trail) is painted after.
    if (m_framesStraightToWindow && !m_painting && !m_wholeRepaintDue &&
        m_windowFrames.present(*this, region, [this, &region](QPainter& painter) {
            // As the paint event would: the frame is on screen, and what came meanwhile
            // waits for the next one.
            m_presented = QRegion();
            m_pendingRepaint = m_frameRegion;
            paintRegion(painter, region);
        })) {
        // Nothing more to paint until the next frame is due: the samples of a drag may wait
        // for it together rather than each waking this thread.
        if (m_mouseDown && m_lastFrameAt && m_frameRegion.isEmpty())
            platform::current().pointerQuery().restUntilNextFrame(
                *m_lastFrameAt + frameInterval() - platform::current().clock().now());
        return;
    }
    update(region);
}

void CanvasView::setFramesStraightToWindow(bool on)
{
    m_framesStraightToWindow = on;
}

void CanvasView::requestFullRepaint()
{
    requestRepaint(QRectF(rect()));
}

void CanvasView::paintEvent(QPaintEvent* event)
{
    m_wholeRepaintDue = false;
    // What waits for the next frame is still to be painted.
    m_pendingRepaint = m_frameRegion;
    m_presented = QRegion();
    QPainter painter(this);
    paintRegion(painter, event->region());
}

void CanvasView::paintRegion(QPainter& painter, const QRegion& region)
{
    const QScopedValueRollback painting(m_painting, true);
    painter.setClipRegion(region);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& r : region)
        painter.fillRect(r, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing);

    pruneExpiredLaserStrokes();
    const double now = platform::current().clock().now();
    const double L = sharedLaserAlpha(now);
    const QRect area = region.boundingRect();
    QList<QRectF> within;
    for (const QRect& r : region)
        within.append(r);

    if (inkVisible_) {
        // The layer's image is as large as the screen: made when there is ink to hold.
        if (!strokes.isEmpty() || !m_inkLayer.image().isNull()) {
            m_inkLayer.ensure(size(), devicePixelRatioF());
            m_inkLayer.sync(strokes);
            m_inkLayer.paint(painter, region);
        }
        bool anyLaser = false;
        for (qsizetype i = m_inkLayer.heldCount(); i < strokes.size(); ++i) {
            const InkStroke& stroke = strokes[i];
            anyLaser = anyLaser || stroke.isLaser();
            if (!stroke.paintBounds().intersects(area))
                continue;
            if (stroke.isLaser())
                paintLaserStroke(painter, stroke, L * stroke.pen.alpha, area, within);
            else
                stroke.draw(painter, now, {}, within);
        }
        if (!anyLaser)
            m_laserMasks.clear();
        // The shared opacity moved since the trail was last painted whole: bring the rest
        // of it along.
        if (anyLaser && L != m_paintedLaserAlpha) {
            const QRegion rest = laserStrokeArea() - region;
            if (!rest.isEmpty())
                requestRepaint(rest);
            m_paintedLaserAlpha = L;
        }
        if (currentStroke && currentStroke->paintBounds().intersects(area)) {
            if (currentStroke->isLaser())
                currentStroke->draw(painter, now, currentStroke->pen.alpha, within);
            else
                currentStroke->draw(painter, now, {}, within);
        }
        if (m_label && labelEditBounds().intersects(area))
            drawLabelEdit(painter);
    }
    paintBoardBeneath(painter, region);
    drawSnapshotSelection(painter);
    if (!pointerMode_ && toolbarFrame().adjusted(-1, -1, 1, 1).intersects(area))
        drawToolbar(painter);
}

void CanvasView::paintFromScratch(QPainter& painter)
{
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing);
    pruneExpiredLaserStrokes();
    const double now = platform::current().clock().now();
    const double L = sharedLaserAlpha(now);
    if (inkVisible_) {
        for (const InkStroke& stroke : std::as_const(strokes)) {
            if (stroke.isLaser())
                stroke.draw(painter, now, L * stroke.pen.alpha);
            else
                stroke.draw(painter, now);
        }
        if (currentStroke) {
            if (currentStroke->isLaser())
                currentStroke->draw(painter, now, currentStroke->pen.alpha);
            else
                currentStroke->draw(painter, now);
        }
        drawLabelEdit(painter);
    }
    paintBoardBeneath(painter, QRegion(rect()));
    drawSnapshotSelection(painter);
    drawToolbar(painter);
}

} // namespace quillo
