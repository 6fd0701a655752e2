#pragma once

#include "platform/Services.h"
#include "settings/AppConfig.h"

#include <QObject>
#include <QPointer>
#include <QRegion>

#include <functional>
#include <memory>
#include <optional>

class QPainter;
class QWidget;

namespace quillo {

class CanvasView;
class OverlayKeyboardGrab;
class OverlayWindow;
class PointerToolbarController;

// One showing of the overlay: builds the window over all screens with its canvas, shows
// and hides it, switches pointer mode's floating toolbar and hands the focus to the window
// that was active before. The application makes a new one for every showing; the window
// itself is kept hidden between showings and reused.
class OverlayWindowController : public QObject {
    Q_OBJECT

public:
    explicit OverlayWindowController(const AppConfig& config);
    ~OverlayWindowController() override;

    // Builds the overlay window ahead of the first showing (its native window included),
    // so that the hot key finds it ready.
    static void prepareWindow();
    // Maps the window kept for the next showing straight away, wearing the cursor that a
    // canvas made with `config` starts with, when nothing has to come first (a picture of
    // the screen without a compositor). The showing that follows takes that window.
    static void mapAhead(const AppConfig& config);

    CanvasView* canvas() const;
    QWidget* window() const;
    // Called when the overlay is dismissed or its window closes.
    std::function<void()> onClose;

    void show();
    void dismiss();
    // Makes and places the floating toolbar of pointer mode; shown with show() on it.
    void placePointerToolbar();

    PointerToolbarController* pointerToolbar() const { return m_pointerToolbar.get(); }
    const std::optional<platform::WindowId>& previousApplication() const
    {
        return m_previousApplication;
    }
    // Without a compositor in pointer mode: what the window shows (the ink), else nullopt.
    const std::optional<QRegion>& visibleRegion() const { return m_visibleRegion; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void windowWillClose();
    void pointerModeChanged(bool on);
    void chooseFramePath();
    void updateVisibleRegion();
    void paintInkWithoutWindow(QPainter& painter);
    void endInkWithoutWindow();
    void showWholeWindow();
    QWindow* windowHandle() const;

    QPointer<OverlayWindow> m_window;
    QPointer<CanvasView> m_canvas;
    std::unique_ptr<PointerToolbarController> m_pointerToolbar;
    std::unique_ptr<OverlayKeyboardGrab> m_keyboardGrab;
    std::optional<platform::WindowId> m_previousApplication;
    std::optional<QRegion> m_visibleRegion;
    bool m_regionUpdatePending = false;
    bool m_renderingForRegion = false;
    // Pointer mode shows the ink without the window (the platform's layer surfaces).
    bool m_inkWithoutWindow = false;
};

} // namespace quillo
