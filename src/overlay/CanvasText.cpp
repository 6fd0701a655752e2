/*
 * Typing of a text label straight onto the canvas, from arming the text mode to the finished ink
 * stroke. beginTextLabel arms the mode, startLabel opens the edit state in m_label, and
 * endTextEntry turns that state into a stroke. In between, key presses and input method events
 * change the label through editLabel, which also asks for the repaints. Committed text and the
 * input method's composition (the preedit) are stored apart and joined only for layout and when
 * the label ends. While m_label is empty, keys pass through to the canvas and input method events
 * are ignored.
 */
#include "CanvasView.h"

#include "platform/Platform.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

// Positions count UTF-16 units, so an emoji of two units is stepped over whole. At the start the
// finder answers -1, which becomes 0.
int previousGrapheme(const QString& text, int pos)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(pos);
    const qsizetype p = finder.toPreviousBoundary();
    return p < 0 ? 0 : static_cast<int>(p);
}

int nextGrapheme(const QString& text, int pos)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(pos);
    const qsizetype p = finder.toNextBoundary();
    return p < 0 ? static_cast<int>(text.size()) : static_cast<int>(p);
}

// Typed text: printable characters only (no control characters, no lone line breaks).
bool isTypedText(const QString& text)
{
    // Characters outside the basic plane arrive as two surrogates, neither printable alone, so
    // surrogates are let through. One control character refuses the whole string.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(),
                                          [](QChar c) { return c.isPrint() || c.isSurrogate(); });
}

} // namespace

void CanvasView::beginTextLabel()
{
    // Finishes a label still being typed. It also clears m_textArmed, so it has to run before the
    // flag is set.
    endTextEntry();
    m_textArmed = true;
    refreshCursor();
}

void CanvasView::startLabel(QPointF p)
{
    m_textArmed = false;
    // The chosen pen's colour and opacity, whatever the tool: T with the eraser still types
    // in the pen the toolbar shows as chosen.
    const Pen chosen = tool.isPen() ? tool.pen : penPalette_[currentPenIndex_];
    // The stroke width has a floor of 1.2: scale 1 and pen width 1 give 0.9, raised to 1.2, while
    // width 4 gives 3.6. The unscaled width is stored as well, because the font size is worked out
    // from it anew whenever brushScale changes.
    const double w = std::max(brushScale * chosen.width * 0.9, 1.2);
    const double now = platform::current().clock().now();
    m_label = LabelEdit{p, Pen{chosen.color, w, chosen.alpha}, chosen.width, now, {}, 0, {}, 0};
    // The input method takes keys only while a label is typed: elsewhere digits and
    // letters are the canvas's own keys.
    setAttribute(Qt::WA_InputMethodEnabled, true);
    // Comes after m_label is set, since inputMethodQuery answers from it.
    updateMicroFocus();
    refreshCursor();
    requestRepaint(labelEditBounds());
}

// Does nothing beyond disarming when no label is open, so callers need not check first.
void CanvasView::endTextEntry()
{
    const bool armed = m_textArmed;
    m_textArmed = false;
    if (!m_label) {
        if (armed)
            refreshCursor();
        return;
    }
    // What the input method still composes is shown: keep it, as the user saw it.
    if (QGuiApplication::focusObject() == this)
        QGuiApplication::inputMethod()->commit();
    // Asked for while m_label still exists: without it the bounds are empty and the edit's caret
    // could stay on screen.
    requestRepaint(labelEditBounds());
    LabelEdit label = *m_label;
    // Cleared before the input method is reset, so that an event the reset sends finds no label
    // and is ignored.
    m_label.reset();
    // If the commit above already came through inputMethodEvent, the preedit is normally empty and
    // this adds nothing. Otherwise the composition goes in at the cursor, where it was shown.
    label.text.insert(label.cursor, label.preedit);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    QGuiApplication::inputMethod()->reset();
    refreshCursor();

    const InkShape shape{InkShape::Kind::text,
                         label.anchor,
                         {},
                         label.text,
                         InkShape::labelFontSize(label.paletteWidth, brushScale)};
    // Returns before redoStack is cleared: a label that leaves no stroke does not cost the user
    // their redo steps.
    if (shape.isDegenerate())
        return;
    redoStack.clear();
    appendStroke(InkStroke::shaped(shape, label.pen, label.createdAt));
    requestRepaint(strokes.last().paintBounds());
}

double CanvasView::labelFontSize() const
{
    return m_label ? InkShape::labelFontSize(m_label->paletteWidth, brushScale) : 0;
}

// Requires an open label; callers check m_label first. With text "abcd", cursor 2 and preedit "xy"
// it lays out "abxycd" and underlines two units from position 2.
std::unique_ptr<TextLabelLayout> CanvasView::labelLayout() const
{
    const LabelEdit& l = *m_label;
    QString shown = l.text;
    shown.insert(l.cursor, l.preedit);
    QList<QTextLayout::FormatRange> formats;
    if (!l.preedit.isEmpty()) {
        QTextCharFormat underlined;
        underlined.setFontUnderline(true);
        formats.append({l.cursor, static_cast<int>(l.preedit.size()), underlined});
    }
    return std::make_unique<TextLabelLayout>(shown, labelFontSize(), l.anchor, formats);
}

QRectF CanvasView::labelCaretRect() const
{
    if (!m_label)
        return {};
    const std::unique_ptr<TextLabelLayout> layout = labelLayout();
    // The caret's place in the joined text: cursor 2 and preeditCursor 1 give 3. A hidden caret
    // (-1) counts as 0, the start of the composition.
    const int at =
        m_label->cursor + std::max(m_label->preedit.isEmpty() ? 0 : m_label->preeditCursor, 0);
    // One sixteenth of the font size, at least 2: size 48 gives 3, anything up to 32 gives 2.
    const double width = std::max(2.0, labelFontSize() / 16);
    const QRectF line = layout->lineRect();
    return QRectF(layout->cursorX(at) - width / 2, line.top(), width, line.height());
}

QRectF CanvasView::labelEditBounds() const
{
    if (!m_label)
        return {};
    const std::unique_ptr<TextLabelLayout> layout = labelLayout();
    // The caret can stand outside the ink, for instance before anything is typed, so both are
    // covered, with 4 units to spare on each side.
    return layout->inkBounds().united(labelCaretRect()).adjusted(-4, -4, 4, 4);
}

void CanvasView::drawLabelEdit(QPainter& painter) const
{
    if (!m_label)
        return;
    QColor color = m_label->pen.color;
    color.setAlphaF(static_cast<float>(std::clamp(m_label->pen.alpha, 0.0, 1.0)));
    labelLayout()->draw(painter, color);
    // A negative preeditCursor means the input method asked for no caret. The caret's opacity is
    // at least 0.65, so it stays visible with a faint pen.
    if (m_label->preedit.isEmpty() || m_label->preeditCursor >= 0) {
        QColor caret = m_label->pen.color;
        caret.setAlphaF(static_cast<float>(std::max(m_label->pen.alpha, 0.65)));
        painter.fillRect(labelCaretRect(), caret);
    }
}

// Every change to an open label's text or cursor goes through here. The bounds are repainted
// before and after, since a deletion shrinks them and the old area must be cleared too. The change
// must leave the cursor within the text.
void CanvasView::editLabel(const std::function<void(LabelEdit&)>& change)
{
    requestRepaint(labelEditBounds());
    change(*m_label);
    requestRepaint(labelEditBounds());
    updateMicroFocus();
}

// True means the key is used up; false lets keyPressEvent carry on to the canvas's own keys.
// Editing keys are matched before the modifiers are looked at, so Ctrl+Backspace still deletes one
// grapheme.
bool CanvasView::labelKey(QKeyEvent* event)
{
    if (!m_label)
        return false;
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool command = mods & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier);
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Esc ends the label only, never the annotation.
        endTextEntry();
        return true;
    case Qt::Key_Backspace:
        editLabel([](LabelEdit& l) {
            // With the cursor at 0 this gives 0 and nothing is removed.
            const int from = previousGrapheme(l.text, l.cursor);
            l.text.remove(from, l.cursor - from);
            l.cursor = from;
        });
        return true;
    case Qt::Key_Delete:
        editLabel([](LabelEdit& l) {
            l.text.remove(l.cursor, nextGrapheme(l.text, l.cursor) - l.cursor);
        });
        return true;
    case Qt::Key_Left:
        editLabel([](LabelEdit& l) { l.cursor = previousGrapheme(l.text, l.cursor); });
        return true;
    case Qt::Key_Right:
        editLabel([](LabelEdit& l) { l.cursor = nextGrapheme(l.text, l.cursor); });
        return true;
    case Qt::Key_Home:
        editLabel([](LabelEdit& l) { l.cursor = 0; });
        return true;
    case Qt::Key_End:
        editLabel([](LabelEdit& l) { l.cursor = static_cast<int>(l.text.size()); });
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        return false; // the brush steps: the label's size follows them
    default:
        break;
    }
    if (command) {
        // A shortcut (undo, redo...): the label ends, then the key does what it does.
        endTextEntry();
        return false;
    }
    const QString text = event->text();
    if (isTypedText(text)) {
        editLabel([&text](LabelEdit& l) {
            l.text.insert(l.cursor, text);
            l.cursor += static_cast<int>(text.size());
        });
    }
    return true; // nothing typed reaches the canvas's keys
}

void CanvasView::inputMethodEvent(QInputMethodEvent* event)
{
    if (!m_label) {
        event->ignore();
        return;
    }
    event->accept();
    editLabel([event](LabelEdit& l) {
        const int size = static_cast<int>(l.text.size());
        if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
            // replacementStart is relative to the cursor. With "hello", cursor 5, start -2, length
            // 2 and commit "p!", units 3 and 4 are replaced, giving "help!" with the cursor at 5.
            // The clamps keep the range inside the text.
            const int start = std::clamp(l.cursor + event->replacementStart(), 0, size);
            const int length = std::clamp(event->replacementLength(), 0, size - start);
            l.text.replace(start, length, event->commitString());
            l.cursor = start + static_cast<int>(event->commitString().size());
        }
        l.preedit = event->preeditString();
        // The caret goes to the end of the composition unless a Cursor attribute below places it,
        // or hides it with length 0.
        l.preeditCursor = static_cast<int>(l.preedit.size());
        for (const QInputMethodEvent::Attribute& a : event->attributes()) {
            if (a.type == QInputMethodEvent::Cursor)
                l.preeditCursor = a.length > 0 ? std::clamp(a.start, 0, int(l.preedit.size())) : -1;
            else if (a.type == QInputMethodEvent::Selection && l.preedit.isEmpty())
                l.cursor = std::clamp(a.start + a.length, 0, int(l.text.size()));
        }
    });
}

QVariant CanvasView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (!m_label)
        return query == Qt::ImEnabled ? QVariant(false) : QWidget::inputMethodQuery(query);
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle:
        return labelCaretRect();
    case Qt::ImFont:
        return TextLabelLayout::font(labelFontSize());
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
        // Cursor and anchor get the same answer because a label has no selection. The position
        // counts in the committed text, without the preedit, matching the surrounding text given
        // below.
        return m_label->cursor;
    case Qt::ImSurroundingText:
        return m_label->text;
    case Qt::ImCurrentSelection:
        return QString();
    case Qt::ImTextBeforeCursor:
        return m_label->text.left(m_label->cursor);
    case Qt::ImTextAfterCursor:
        return m_label->text.mid(m_label->cursor);
    case Qt::ImHints:
        return int(Qt::ImhNoAutoUppercase);
    case Qt::ImEnterKeyType:
        return int(Qt::EnterKeyDone);
    default:
        return QWidget::inputMethodQuery(query);
    }
}

} // namespace quillo
