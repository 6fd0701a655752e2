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
    // size and shows it on top without activating it.
    void showIn(const QRect& screen);
    // The panel's frame for a given screen and panel size.
    static QRect frameIn(const QRect& screen, QSize size);

private:
    QPointer<QWidget> m_panel;
    QPointer<PointerToolbarView> m_toolbarView;
};

} // namespace quillo
