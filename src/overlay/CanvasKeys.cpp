#include "CanvasView.h"

#include "platform/KeyPositions.h"

#include <QKeyEvent>

#include <optional>

namespace quillo {

namespace {

// The character the key gives as the layout maps it, modifiers other than Shift ignored.
std::optional<char> keyCharacter(const QKeyEvent* event)
{
    const int key = event->key();
    if (key >= 0x20 && key <= 0x7e)
        return static_cast<char>(key);
    const QString text = event->text();
    if (text.size() == 1 && text[0].unicode() >= 0x20 && text[0].unicode() <= 0x7e)
        return static_cast<char>(text[0].unicode());
    return std::nullopt;
}

// The key's position. Without a native scan code (offscreen, synthesized events) the
// Qt key stands in for the few positions the canvas uses.
std::optional<uint32_t> keyPosition(const QKeyEvent* event)
{
    if (event->nativeScanCode() != 0)
        return platform::virtualKeyCodeFromX11(event->nativeScanCode());
    switch (event->key()) {
    case Qt::Key_Z:
        return platform::keycodes::z;
    case Qt::Key_Y:
        return platform::keycodes::y;
    case Qt::Key_Escape:
        return platform::keycodes::escape;
    case Qt::Key_Down:
        return platform::keycodes::downArrow;
    case Qt::Key_Up:
        return platform::keycodes::upArrow;
    default:
        return std::nullopt;
    }
}

} // namespace

void CanvasView::keyPressEvent(QKeyEvent* event)
{
    // Accepted before acting: "完成" may end the overlay and this view with it.
    event->accept();
    if (labelKey(event))
        return;
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        m_tabHeld = true; // held, a pen drag draws an ellipse
        return;
    }
    if (!keyDown(event))
        QWidget::keyPressEvent(event);
}

void CanvasView::keyReleaseEvent(QKeyEvent* event)
{
    // A held key repeats as release and press pairs: only the last release counts.
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
        !event->isAutoRepeat()) {
        m_tabHeld = false;
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

// QWidget repaints the whole (screen-sized) canvas at every focus change, and nothing here
// shows the focus: the first frame of every showing would go to the server twice.
void CanvasView::focusInEvent(QFocusEvent*)
{
}

void CanvasView::focusOutEvent(QFocusEvent*)
{
    // The release may go elsewhere.
    m_tabHeld = false;
}

bool CanvasView::focusNextPrevChild(bool)
{
    return false; // Tab is a key of the canvas, never a focus move
}

bool CanvasView::keyDown(QKeyEvent* event)
{
    if (const std::optional<char> c = keyCharacter(event)) {
        switch (*c) {
        case '1':
            flashToolbarButton(QStringLiteral("1 画笔"));
            selectPen(currentPenIndex_);
            return true;
        case '2':
            flashToolbarButton(QStringLiteral("2 橡皮"));
            selectEraser();
            return true;
        case '3':
            flashToolbarButton(QStringLiteral("3 撤销"));
            undo();
            return true;
        case '4':
            flashToolbarButton(QStringLiteral("4 清空"));
            clearInk();
            return true;
        case '5':
            flashToolbarButton(QStringLiteral("5 截图"));
            beginSnapshotSelection();
            return true;
        case '6':
            flashToolbarButton(QStringLiteral("6 隐藏"));
            setInkVisible(!inkVisible_);
            return true;
        case '7':
            flashToolbarButton(QStringLiteral("7 穿透"));
            togglePointerMode();
            return true;
        case '8':
            flashToolbarButton(QStringLiteral("8 激光"));
            selectLaserPen();
            return true;
        case '[':
            flashToolbarButton(QStringLiteral("↓"));
            makeBrushThinner();
            return true;
        case ']':
            flashToolbarButton(QStringLiteral("↑"));
            makeBrushThicker();
            return true;
        default:
            break;
        }
        // Letters with a modifier other than Shift belong to others.
        const bool plain =
            !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        switch (plain ? *c : 0) {
        case 'W':
        case 'w':
            toggleBoard(Board::white);
            return true;
        case 'K':
        case 'k':
            toggleBoard(Board::dark);
            return true;
        case 'T':
        case 't':
            if (m_textArmed)
                endTextEntry();
            else
                beginTextLabel();
            return true;
        default:
            break;
        }
    }

    const std::optional<uint32_t> code = keyPosition(event);
    if (!code)
        return false;
    // Command is Ctrl on Linux; Super is taken as well.
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    switch (*code) {
    case platform::keycodes::z:
        if (!command)
            return false;
        if (event->modifiers() & Qt::ShiftModifier) {
            redo(); // no button of its own to flash
            return true;
        }
        flashToolbarButton(QStringLiteral("3 撤销"));
        undo();
        return true;
    case platform::keycodes::y:
        if (!(event->modifiers() & Qt::ControlModifier))
            return false;
        redo();
        return true;
    case platform::keycodes::escape: {
        if (m_textArmed) {
            endTextEntry(); // T pressed by mistake: only that is taken back
            return true;
        }
        flashToolbarButton(QStringLiteral("完成"));
        if (auto callback = onDismiss)
            callback();
        return true;
    }
    case platform::keycodes::downArrow:
        flashToolbarButton(QStringLiteral("↓"));
        makeBrushThinner();
        return true;
    case platform::keycodes::upArrow:
        flashToolbarButton(QStringLiteral("↑"));
        makeBrushThicker();
        return true;
    default:
        return false;
    }
}

} // namespace quillo
