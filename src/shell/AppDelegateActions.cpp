/*
 * Maps each remote action to a call on the delegate and answers true once that call returns,
 * whatever came of it.
 */
#include "AppDelegate.h"

#include "overlay/CanvasView.h"
#include "overlay/OverlayWindowController.h"

namespace quillo {

bool AppDelegate::perform(RemoteAction action)
{
    switch (action) {
    case RemoteAction::toggle:
        toggleOverlay();
        return true;
    case RemoteAction::snapshot:
        snapshotRegion();
        return true;
    case RemoteAction::laser:
        selectLaserPen();
        return true;
    case RemoteAction::pointer:
        // Switches to pointer mode, never out of it: the action names where to be.
        if (OverlayWindowController* overlay = ensureOverlay()) {
            // ensureOverlay() starts an annotation if none is running, and gives null when the
            // overlay ended while being shown.
            if (CanvasView* canvas = overlay->canvas(); canvas && !canvas->pointerMode())
                canvas->togglePointerMode();
        }
        return true;
    case RemoteAction::clear:
        clear();
        return true;
    case RemoteAction::undo:
        undo();
        return true;
    case RemoteAction::settings:
        showMainWindow();
        return true;
    case RemoteAction::quit:
        quit();
        return true;
    }
    // Without a default case, compilers can warn about an unhandled action; a value outside the
    // cases counts as not carried out.
    return false;
}

} // namespace quillo
