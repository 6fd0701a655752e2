#pragma once

#include <QPointer>
#include <QWidget>

namespace quillo {

class CanvasView;
class PointerToolbarView;

// Owns the floating toolbar panel of pointer mode for one entry into the mode.
class PointerToolbarController {
public:
    explicit PointerToolbarController(CanvasView* canvas);
    ~PointerToolbarController();
    PointerToolbarController(const PointerToolbarController&) = delete;
    PointerToolbarController& operator=(const PointerToolbarController&) = delete;

    QWidget* panel() const;
    PointerToolbarView* toolbarView() const;

    // Places the panel 24 points from the right and bottom edges of `screen` (the
    // screen at the all-screens rectangle's bottom-right corner) at the view's preferred
    // size, not shown yet.
    void placeIn(const QRect& screen);
    // Shows the placed panel on top without activating it.
    void show();
    void showIn(const QRect& screen)
    {
        placeIn(screen);
        show();
    }
    // The panel's frame for a given screen and panel size.
    static QRect frameIn(const QRect& screen, QSize size);

private:
    QPointer<QWidget> m_panel;
    QPointer<PointerToolbarView> m_toolbarView;
};

} // namespace quillo
