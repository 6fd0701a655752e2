#pragma once

#include "CanvasInkLayer.h"
#include "CanvasTool.h"
#include "InkStroke.h"
#include "LaserTrailMasks.h"
#include "Pen.h"
#include "TextLabelLayout.h"
#include "ToolbarItem.h"
#include "WindowFramePainter.h"
#include "platform/TimerSource.h"
#include "settings/AppConfig.h"

#include <QCursor>
#include <QHash>
#include <QList>
#include <QRegion>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QKeyEvent;
class QWindow;
class QTabletEvent;
class QWheelEvent;

namespace quillo {

// The overlay's one view: keeps the strokes, the tool and the settings in force, turns
// mouse, tablet, wheel and key events into ink, and paints ink, snapshot selection and
// toolbar. Coordinates are the widget's (points, top-left origin).
class CanvasView : public QWidget {
    Q_OBJECT

public:
    CanvasView(const QRectF& frame, const AppConfig& config, QWidget* parent = nullptr);
    ~CanvasView() override;

    std::function<void()> onDismiss;
    std::function<void(bool)> onPointerModeChanged;
    // A snapshot that was not saved: not captured (a desktop portal missing or refusing),
    // or captured but not written to a file (it still went to the clipboard). The text says
    // so and why, for the user.
    std::function<void(const QString&)> onSnapshotNotSaved;

    bool pointerMode() const { return pointerMode_; }
    void setPointerMode(bool on);

    // The screen whose bottom-right corner the toolbar keeps to, in canvas coordinates;
    // the whole canvas until set. Screens of different sizes can leave the canvas's own
    // corner off every screen.
    void setToolbarScreen(const QRect& screen);

    // Frames go into the window's backing store and onto the screen as they are made,
    // without waiting for Qt's repaint. Only for a window that paints nothing of its own
    // and holds no other widget: nothing else would be in those frames.
    void setFramesStraightToWindow(bool on);

    // Widths and durations as the canvas paints them. The settings keep any number they
    // read (1e308, -1e308, 1e-300); what is drawn stays within what a screen can show, so
    // no path, rectangle or timer overflows.
    static double paintedWidth(double width);
    static double paintedDuration(double seconds);

    // Multiplier of the ink width, kept between 0.35 and 3 by the brush steps.
    double brushScale = 1.0;
    static double thinnerBrushScale(double scale);
    static double thickerBrushScale(double scale);

    void refreshCursor();
    QCursor cursorForCurrentTool() const;
    // The cursor a canvas made now with `config` starts with, at that pixel ratio: the
    // overlay's window can wear it before the canvas exists.
    static QCursor startingCursor(const AppConfig& config, qreal dpr);

    void apply(const AppConfig& newConfig);
    void undo();
    // Brings back the stroke that the last undo took off, if any.
    void redo();
    void clearInk();
    void selectPen(int index);
    void selectEraser();
    void selectLaserPen();
    void beginSnapshotSelection();
    void togglePointerMode();

    // An opaque board laid under the ink over the whole canvas, for sketching on a clean
    // surface; it lasts for the showing and is left out while clicks pass through.
    enum class Board { none, white, dark };
    Board board() const { return m_board; }
    // The board of this kind, or none when it is already laid.
    void toggleBoard(Board kind);
    static QColor boardColor(Board kind);

    // Typed labels: T arms the text tool, the next click places a caret there.
    void beginTextLabel();
    bool isTextArmed() const { return m_textArmed; }
    bool isEditingLabel() const { return m_label.has_value(); }
    // Ends the label being typed, keeping what it shows as a stroke; disarms the text tool.
    void endTextEntry();

    const QList<Pen>& penPalette() const { return penPalette_; }
    int currentPenIndex() const { return currentPenIndex_; }
    bool inkVisible() const { return inkVisible_; }
    void setInkVisible(bool visible);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void wheelEvent(QWheelEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
    friend struct CanvasViewProbe; // tests and benchmarks look inside

    struct LaserInteractionMode {
        enum class Kind { undecided, scrolling, idle, drawing };
        Kind kind = Kind::idle;
        QPointF point; // the press point (undecided) or the last scroll step (scrolling)
    };

    // Tool handling shared by mouse and tablet; `pressure` is 1 for a mouse. The modifiers
    // held at the press choose a figure instead of freehand ink.
    void mouseDown(QPointF p, double pressure, Qt::KeyboardModifiers modifiers = {});
    void mouseDragged(QPointF p);
    void mouseUp(QPointF p);
    // Mouse drag motion handed over by the platform instead of as mouse events.
    void followDragMotion(bool on);
    void dragMotionFollowed(QPointF inWindow);
    bool keyDown(QKeyEvent* event);
    void erase(QPointF p);
    void makeBrushThinner();
    void makeBrushThicker();
    Pen laserPen() const;
    QWidget* hostWindow() const;
    void setWindowIgnoresMouseEvents(bool ignores);
    void commitCurrentStroke();
    // Every stroke committed (drawn, typed, redone) goes through here, so what is kept
    // alongside the list (the ink layer) follows it.
    void appendStroke(const InkStroke& stroke);

    // Toolbar (CanvasToolbar.cpp).
    void rebuildToolbarItems();
    std::function<void()> toolbarAction(const QString& label, int index);
    void drawToolbar(QPainter& painter);
    void drawButton(QPainter& painter, const QString& title, const QRectF& rect);
    void updateHoveredButton(QPointF p);
    void flashToolbarButton(const QString& label);
    void endFlash(const QString& label);
    void updateTrackingAreas();
    void mouseExited();
    double toolbarLabelWidth(const QString& label);
    QRectF toolbarFrame();
    QRectF toolbarButtonRect(const QString& label);
    void repaintToolbarButton(const std::optional<QString>& label);

    // Laser and scroll pass-through (CanvasLaser.cpp).
    void handleLaserDrag(QPointF p);
    void noteLaserActivity();
    void ensureLaserFadeTimer();
    void handleLaserFadeTimer();
    void pruneExpiredLaserStrokes();
    double sharedLaserAlpha(double t) const;
    void forwardScrollEvent(QWheelEvent* event);
    void temporarilyPassthroughMouseEvents(const std::function<void()>& action);
    void scheduleMouseHandlingRestore(QWidget* w);
    // Whole notches for a drag of d points (up positive) on top of `remainder`, which keeps
    // what is left for the next step.
    static int scrollNotches(double& remainder, double d);
    static constexpr double dragScrollPointsPerNotch = 48;
    bool postScroll(double d);
    void postDragScroll(double d);
    void startScrollTracking();
    void stopScrollTracking();
    void trackScrollingPointer();
    void restoreMouseHandling(QWindow* handle);
    bool hasLaserStrokes() const;
    qsizetype firstPossibleLaserStroke() const;
    QRegion laserStrokeArea() const; // what the committed laser strokes paint
    // A committed laser stroke at opacity `alpha`, where it meets `area`.
    void paintLaserStroke(QPainter& painter, const InkStroke& stroke, double alpha,
                          const QRect& area, const QList<QRectF>& within);

    // Typed labels (CanvasText.cpp).
    struct LabelEdit {
        QPointF anchor;      // the click: the left end of the line, vertically centred
        Pen pen;             // colour and opacity; the width freehand ink would have
        double paletteWidth; // the chosen pen's width, which the font size follows
        double createdAt = 0;
        QString text;
        int cursor = 0;        // caret index in `text`
        QString preedit;       // the input method's composition, shown at the caret
        int preeditCursor = 0; // caret within `preedit`; -1 hides it
    };
    void startLabel(QPointF p);
    bool labelKey(QKeyEvent* event); // true when the label took the key
    void editLabel(const std::function<void(LabelEdit&)>& change);
    double labelFontSize() const;
    std::unique_ptr<TextLabelLayout> labelLayout() const;
    QRectF labelEditBounds() const;
    QRectF labelCaretRect() const;
    void drawLabelEdit(QPainter& painter) const;

    // Region snapshot (CanvasSnapshot.cpp).
    void drawSnapshotSelection(QPainter& painter);
    void saveSnapshot(const QRectF& selection);

    // Painting.
    void paintRegion(QPainter& painter, const QRegion& region);
    void paintFromScratch(QPainter& painter); // the plain drawing pass, nothing cached
    // Lays the board beneath what has been painted so far, where it shows.
    void paintBoardBeneath(QPainter& painter, const QRegion& region);
    void requestRepaint(const QRectF& area);
    void requestRepaint(const QRegion& area);
    void requestFullRepaint();
    // Frame pacing: what is asked for goes to the screen at most once per display frame.
    // A request after an idle frame goes at once; later ones wait for the next frame.
    void scheduleFrame();
    // `due`: the time the frame was due, for one that keeps the rhythm.
    void frameDue(bool newFrame, std::optional<double> due);
    void presentFrame(bool newFrame, std::optional<double> due = std::nullopt);
    double frameInterval() const;

    // Fields, in the order of the data model. The four that have public accessors of the
    // same name carry a trailing underscore.
    QList<InkStroke> strokes;
    QList<InkStroke> redoStack;
    std::optional<InkStroke> currentStroke;
    int m_undosAfterStroke = 0; // asked for while a stroke was being drawn
    CanvasTool tool;
    int currentPenIndex_ = 0;
    QList<Pen> penPalette_;
    QList<ToolbarItem> toolbarItems;
    struct ToolbarLayoutInputs {
        QSize size;
        std::optional<QRect> screen;
        QFont font;
    };
    std::optional<ToolbarLayoutInputs> m_toolbarLaidOut; // what toolbarItems were laid out for
    std::optional<QString> hoveredToolbarLabel;
    std::optional<QString> pressedToolbarLabel;
    std::optional<QString> flashedToolbarLabel;
    std::function<void()> pendingToolbarAction;
    std::optional<QRect> trackingArea; // where hover is followed: the bounds
    std::optional<QRect> toolbarScreen_;
    std::optional<QPointF> snapshotStart;
    std::optional<QRectF> snapshotRect;
    bool inkVisible_ = true;
    // brushScale is public, above.
    AppConfig config;
    std::unique_ptr<platform::Timer> laserFadeTimer;
    std::optional<double> laserLastActivityAt;
    std::optional<double> laserFadeStartAt;
    // X11 events carry no tag of ours. The notches we post go out while the overlay lets
    // input through, so they reach the window below and never come back to the canvas;
    // the marker stays as the identity of what the canvas posts.
    static constexpr int64_t forwardedScrollMarker = 0x5155494C4C4F; // "QUILLO"
    std::unique_ptr<platform::Timer> scrollPassthroughRestoreWorkItem;
    LaserInteractionMode laserInteractionMode;
    // onDismiss, onPointerModeChanged: public, above.
    bool pointerMode_ = false;

    // Caches that leave the picture unchanged.
    CanvasInkLayer m_inkLayer;
    QRegion m_pendingRepaint; // what has been asked to repaint since the last paint
    QRegion m_frameRegion;    // asked for and waiting for the next frame
    QRegion m_presented;      // handed to the window system, not painted yet
    std::optional<double> m_lastFrameAt;
    bool m_framesStraightToWindow = false;
    bool m_painting = false;
    bool m_wholeRepaintDue = false; // Qt repaints all of it after a show or a resize
    WindowFramePainter m_windowFrames;
    bool m_frameScheduled = false;
    double m_paintedLaserAlpha = 1;
    std::vector<LaserTrailMasks> m_laserMasks; // of fading trails, made at their first fading frame
    QPointF m_wheelRemainder;         // eighths of a degree not yet posted as whole notches
    double m_dragScrollRemainder = 0; // points of a scrolling drag not yet posted as notches
    bool m_dragScrollPosted = false;  // the injector has posted for this drag: tell it the end
    // Polls the pointer during a scrolling laser drag once the window below may hold it.
    std::unique_ptr<platform::Timer> m_scrollTrackingTimer;
    QPointF m_lastLaserSample; // the last point the laser drag handling was given
    bool m_mouseDown = false;
    std::optional<QPointF> m_lastFollowedSample; // the last drag sample that came followed
    bool m_tabHeld = false;                      // Tab held down: a pen drag draws an ellipse
    Board m_board = Board::none;
    bool m_textArmed = false;
    std::optional<LabelEdit> m_label;
    bool m_pressTaken = false; // the press ended or placed a label: no stroke till release
};

} // namespace quillo
