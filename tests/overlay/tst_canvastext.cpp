/*
 * Drives the typing of text labels on the canvas with Qt key, mouse and input method events, then
 * checks the strokes, the tool and the painted pixels. A label starts when T arms the text tool
 * and a click sets the caret; what is typed stays in an open editor until something ends it, and
 * then becomes one stroke with a text shape. Strokes and the redo stack therefore stay untouched
 * while typing, which many checks rely on. The helpers at the top turn strings and step names into
 * events and ask the canvas what an input method would ask.
 */
#include "CanvasFixture.h"
#include "overlay/TextLabelLayout.h"

#include <QInputMethodEvent>
#include <QTest>

using namespace quillo;
using Probe = CanvasViewProbe;

namespace {

// Types `text` as a keyboard gives it: one key event per character, with its text.
void typeText(CanvasView* canvas, const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A character outside the basic plane takes two UTF-16 units and must arrive in one event.
        // For "a\U0001F600" the loop sends unit 0 alone, then units 1 and 2 together. A combining
        // mark still gets an event of its own.
        const qsizetype n = text[i].isHighSurrogate() ? 2 : 1;
        const QString ch = text.mid(i, n);
        i += n - 1;
        // keyClick takes a char and works out the key from it, which suits ASCII. Other characters
        // are sent by hand with key 0, so the canvas has only the event's text to go by.
        if (ch[0].unicode() < 0x80) {
            QTest::keyClick(canvas, char(ch[0].unicode()));
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, ch);
        QApplication::sendEvent(canvas, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, ch);
        QApplication::sendEvent(canvas, &release);
    }
}

// Keys of a step list: "text:" types, others name one key.
void press(CanvasView* canvas, const QString& step)
{
    if (step.startsWith("text:")) {
        // Five is the length of "text:".
        typeText(canvas, step.mid(5));
        return;
    }
    static const QHash<QString, Qt::Key> keys = {
        {"Backspace", Qt::Key_Backspace}, {"Delete", Qt::Key_Delete},
        {"Left", Qt::Key_Left},           {"Right", Qt::Key_Right},
        {"Home", Qt::Key_Home},           {"End", Qt::Key_End},
        {"Return", Qt::Key_Return},       {"Enter", Qt::Key_Enter},
        {"Escape", Qt::Key_Escape},       {"Tab", Qt::Key_Tab},
    };
    // A misspelt step would otherwise look up a default key of 0 and press nothing useful. The
    // check leaves this helper only, with the failure recorded.
    QVERIFY2(keys.contains(step), qPrintable(step));
    QTest::keyClick(canvas, keys.value(step));
}

// Sends one step of a composition: "preedit" is the unfinished text shown inline, "commit" is
// final text. The replaced range counts from the caret, so -1 with length 1 is the character just
// before it.
void sendInputMethod(CanvasView* canvas, const QString& preedit, const QString& commit,
                     int replaceFrom = 0, int replaceLength = 0)
{
    QList<QInputMethodEvent::Attribute> attributes;
    // Puts the input method's own cursor behind the last composed character; the length of 1 makes
    // it visible.
    attributes.append({QInputMethodEvent::Cursor, int(preedit.size()), 1, QVariant()});
    QInputMethodEvent event(preedit, attributes);
    event.setCommitString(commit, replaceFrom, replaceLength);
    QApplication::sendEvent(canvas, &event);
}

// What the platform's input method learns from the canvas, asked as it asks.
QVariant imQuery(CanvasView* canvas, Qt::InputMethodQuery query)
{
    // The canvas writes its answer into the event. A query it leaves unanswered gives an invalid
    // QVariant, which reads as false or as an empty string.
    QInputMethodQueryEvent event(query);
    QApplication::sendEvent(canvas, &event);
    return event.value(query);
}

} // namespace

class TestCanvasText : public QObject {
    Q_OBJECT

private:
    // T and a click at `at`.
    static void placeCaret(CanvasFixture& f, QPointF at)
    {
        // Needs a canvas with no open label and the text tool not armed: in a label T would be
        // typed as a letter, and a second T disarms the tool.
        QTest::keyClick(f.canvas, Qt::Key_T);
        QVERIFY(f.canvas->isTextArmed());
        QTest::mouseClick(f.canvas, Qt::LeftButton, {}, at.toPoint());
        QVERIFY(f.canvas->isEditingLabel());
    }

private Q_SLOTS:
    void typedLabel()
    {
        CanvasFixture f;
        int dismissed = 0;
        f.canvas->onDismiss = [&] {
            ++dismissed;
        };
        // Not the default pen, so the colour and size checks below show that the label follows the
        // chosen one.
        f.canvas->selectPen(1);
        placeCaret(f, {200, 300});
        QCOMPARE(f.canvas->cursor().shape(), Qt::IBeamCursor);
        QVERIFY(f.canvas->testAttribute(Qt::WA_InputMethodEnabled));
        QVERIFY(f.strokes().isEmpty());
        // The overlay's keys are text while typing: no tool, board or pointer mode changes.
        QTest::keyClicks(f.canvas, "Hi 1267 wkt[]");
        QVERIFY(f.strokes().isEmpty());
        // Outside a label the 2 in the typed text would have chosen the eraser, as armedTextTool()
        // shows.
        QCOMPARE(Probe::tool(*f.canvas).kind, CanvasTool::Kind::pen);
        QVERIFY(f.canvas->inkVisible());
        QVERIFY(!f.canvas->pointerMode());
        QCOMPARE(f.canvas->board(), CanvasView::Board::none);
        QCOMPARE(f.canvas->brushScale, 1.0);
        QTest::keyClick(f.canvas, Qt::Key_Return);

        QVERIFY(!f.canvas->isEditingLabel());
        QVERIFY(!f.canvas->testAttribute(Qt::WA_InputMethodEnabled));
        QCOMPARE(f.strokes().size(), 1);
        const InkStroke& s = f.strokes().first();
        QVERIFY(s.shape);
        QCOMPARE(s.shape->kind, InkShape::Kind::text);
        QCOMPARE(s.shape->text, QStringLiteral("Hi 1267 wkt[]"));
        // The shape starts at the clicked point itself, whatever the text's length.
        QCOMPARE(s.shape->from, QPointF(200, 300));
        const Pen pen = f.canvas->penPalette()[1];
        QCOMPARE(s.pen.color, pen.color);
        QCOMPARE(s.pen.alpha, pen.alpha);
        QCOMPARE(s.shape->fontSize, InkShape::labelFontSize(pen.width, 1.0));
        // The points come from the shape's own sampling at the pen's width, not from the pointer's
        // path, so the two must stay in step.
        QCOMPARE(s.points, s.shape->samples(s.pen.width));
        QCOMPARE(dismissed, 0);
        QCOMPARE(f.canvas->cursor().shape(), Qt::BitmapCursor); // the pen's cursor again
    }

    void howALabelEnds_data()
    {
        // "how" is a key name for press(), the word "click" or "undo", or the title of a toolbar
        // button, which is told apart by its space.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("tool"); // the tool afterwards
        QTest::newRow("Return") << "Return"
                                << "pen";
        QTest::newRow("Enter") << "Enter"
                               << "pen";
        QTest::newRow("Esc ends the label only") << "Escape"
                                                 << "pen";
        QTest::newRow("a click elsewhere") << "click"
                                           << "pen";
        QTest::newRow("a toolbar button") << "2 橡皮"
                                          << "eraser";
        QTest::newRow("Ctrl+Z: the label is undone") << "undo"
                                                     << "pen";
    }
    // Ends the same label in different ways. All of them must leave the text as exactly one stroke
    // without dismissing the overlay; after an undo it takes a redo to get there.
    void howALabelEnds()
    {
        QFETCH(QString, how);
        QFETCH(QString, tool);
        CanvasFixture f;
        int dismissed = 0;
        f.canvas->onDismiss = [&] {
            ++dismissed;
        };
        placeCaret(f, {200, 300});
        QTest::keyClicks(f.canvas, "label");
        if (how == "click") {
            // A whole drag, not just a click: with a pen chosen, its 40 x 20 movement would leave
            // a second stroke if the press that ends the label also began one.
            QTest::mousePress(f.canvas, Qt::LeftButton, {}, QPoint(600, 600));
            QTest::mouseMove(f.canvas, QPoint(640, 620));
            QTest::mouseRelease(f.canvas, Qt::LeftButton, {}, QPoint(640, 620));
        } else if (how == "undo") {
            QTest::keyClick(f.canvas, Qt::Key_Z, Qt::ControlModifier);
        } else if (how.contains(' ')) {
            const QPoint button = Probe::buttonRect(*f.canvas, how).center().toPoint();
            QTest::mouseClick(f.canvas, Qt::LeftButton, {}, button);
        } else {
            press(f.canvas, how);
        }
        QVERIFY(!f.canvas->isEditingLabel());
        QVERIFY(!f.canvas->isTextArmed());
        QCOMPARE(dismissed, 0);
        QCOMPARE(Probe::tool(*f.canvas).kind,
                 tool == "eraser" ? CanvasTool::Kind::eraser : CanvasTool::Kind::pen);
        // Ctrl+Z first turns the open label into a stroke and then undoes it, so the text waits on
        // the redo stack. Ctrl+Y brings it back for the checks shared by all rows.
        if (how == "undo") {
            QVERIFY(f.strokes().isEmpty());
            QCOMPARE(Probe::redoStack(*f.canvas).size(), 1);
            QTest::keyClick(f.canvas, Qt::Key_Y, Qt::ControlModifier);
        }
        // Only the label: the click that ended it drew nothing.
        QCOMPARE(f.strokes().size(), 1);
        QCOMPARE(f.strokes()[0].shape->text, QStringLiteral("label"));
        // Esc again is the overlay's own.
        QTest::keyClick(f.canvas, Qt::Key_Escape);
        // The count was still 0 after the label ended, so this one Escape accounts for the
        // dismissal.
        QCOMPARE(dismissed, 1);
    }

    void editingKeys_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("text");
        QTest::newRow("backspace") << QStringList{"text:abc", "Backspace"} << "ab";
        // The second Backspace finds an empty label and must neither end it nor do harm: "a", then
        // empty, still empty, then "b".
        QTest::newRow("backspace past the start")
            << QStringList{"text:a", "Backspace", "Backspace", "text:b"} << "b";
        // Left moves the caret between a and c, so the b goes in there and not at the end.
        QTest::newRow("left and insert") << QStringList{"text:ac", "Left", "text:b"} << "abc";
        QTest::newRow("home, delete") << QStringList{"text:xab", "Home", "Delete"} << "ab";
        QTest::newRow("end after home") << QStringList{"text:ab", "Home", "End", "text:c"} << "abc";
        QTest::newRow("right stops at the end")
            << QStringList{"text:ab", "Right", "Right", "text:c"} << "abc";
        QTest::newRow("delete at the end") << QStringList{"text:ab", "Delete"} << "ab";
        QTest::newRow("tab types nothing") << QStringList{"text:a", "Tab", "text:b"} << "ab";
        // The e and its combining accent are two code units but one grapheme. Left steps over the
        // x, then a single Backspace removes both units and leaves "x".
        QTest::newRow("a whole grapheme")
            << QStringList{"text:e\u0301x", "Left", "Backspace"} << "x";
        // The emoji is two UTF-16 units; removing just one would leave half a surrogate pair
        // behind the a.
        QTest::newRow("surrogate pair") << QStringList{"text:a\U0001F600", "Backspace"} << "a";
    }
    void editingKeys()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, text);
        CanvasFixture f;
        placeCaret(f, {200, 300});
        for (const QString& step : steps)
            press(f.canvas, step);
        // The text is readable as a stroke only after the label has ended.
        QTest::keyClick(f.canvas, Qt::Key_Return);
        QCOMPARE(f.strokes().size(), 1);
        QCOMPARE(f.strokes()[0].shape->text, text);
    }

    void nothingTypedLeavesNothing()
    {
        CanvasFixture f;
        // Draws and undoes a stroke to put one entry on the redo stack. A newly committed stroke
        // would empty that stack, so the entry shows whether one was made.
        f.draw({{50, 50}});
        f.canvas->undo();
        placeCaret(f, {200, 300});
        // Spaces alone count as nothing typed.
        QTest::keyClicks(f.canvas, "   ");
        QTest::keyClick(f.canvas, Qt::Key_Return);
        QVERIFY(f.strokes().isEmpty());
        QCOMPARE(Probe::redoStack(*f.canvas).size(), 1); // no new stroke: redo still works
    }

    void armedTextTool()
    {
        CanvasFixture f;
        int dismissed = 0;
        f.canvas->onDismiss = [&] {
            ++dismissed;
        };
        // T twice, Esc and choosing a tool all take the armed tool back.
        QTest::keyClick(f.canvas, Qt::Key_T);
        // The same key arms and disarms, so the second press takes the tool back without a click.
        QTest::keyClick(f.canvas, Qt::Key_T);
        QVERIFY(!f.canvas->isTextArmed());
        QTest::keyClick(f.canvas, Qt::Key_T);
        QTest::keyClick(f.canvas, Qt::Key_Escape);
        QVERIFY(!f.canvas->isTextArmed());
        QCOMPARE(dismissed, 0);
        QTest::keyClick(f.canvas, Qt::Key_T);
        QTest::keyClick(f.canvas, Qt::Key_2);
        QVERIFY(!f.canvas->isTextArmed());
        QCOMPARE(Probe::tool(*f.canvas).kind, CanvasTool::Kind::eraser);
        // With the eraser chosen, a label takes the chosen pen's colour.
        f.canvas->selectPen(3);
        // Choosing the eraser leaves pen 3 remembered as the pen, and that is where the label gets
        // its colour.
        f.canvas->selectEraser();
        placeCaret(f, {300, 300});
        QTest::keyClicks(f.canvas, "x");
        QTest::keyClick(f.canvas, Qt::Key_Return);
        QCOMPARE(f.strokes().size(), 1);
        QCOMPARE(f.strokes()[0].pen.color, f.canvas->penPalette()[3].color);
        // The drag after the label's click erased nothing, and the eraser still works.
        Probe::erase(*f.canvas, {305, 300});
        // The erasing point is 5 to the right of the label's start and on its line, so it meets
        // the "x" and removes the stroke as a whole.
        QVERIFY(f.strokes().isEmpty());
    }

    void inputMethod()
    {
        CanvasFixture f;
        QVERIFY(!imQuery(f.canvas, Qt::ImEnabled).toBool());
        placeCaret(f, {200, 300});
        QVERIFY(imQuery(f.canvas, Qt::ImEnabled).toBool());
        // The composition shows inline; the input method places its window at the caret.
        sendInputMethod(f.canvas, "ni", "");
        // Composed text belongs to the open label only.
        QVERIFY(f.strokes().isEmpty());
        const QRectF caret = imQuery(f.canvas, Qt::ImCursorRectangle).toRectF();
        // The caret stands behind the "ni" and so right of the click at x = 200, and its height
        // spans the clicked y of 300.
        QVERIFY(caret.left() > 200 && caret.top() < 300 && caret.bottom() > 300);
        // The surrounding text holds committed characters only, so an open composition is left out
        // of it.
        QCOMPARE(imQuery(f.canvas, Qt::ImSurroundingText).toString(), QString());
        // The committed character takes the place of the composition, which the empty preedit
        // ends.
        sendInputMethod(f.canvas, "", "你");
        sendInputMethod(f.canvas, "hao", "");
        const QRectF later = imQuery(f.canvas, Qt::ImCursorRectangle).toRectF();
        // One committed character plus "hao" reaches further right than "ni" did, so the caret
        // rectangle follows both kinds of text.
        QVERIFY(later.left() > caret.left());
        sendInputMethod(f.canvas, "", "好");
        QCOMPARE(imQuery(f.canvas, Qt::ImSurroundingText).toString(), QStringLiteral("你好"));
        // Counted in UTF-16 units from the start of the label; each of these characters is one
        // unit.
        QCOMPARE(imQuery(f.canvas, Qt::ImCursorPosition).toInt(), 2);
        // A commit that replaces the character before the caret.
        sendInputMethod(f.canvas, "", "们", -1, 1);
        // The range -1, 1 covers the second character alone, so the first stays and the text is
        // still two characters long.
        QCOMPARE(imQuery(f.canvas, Qt::ImSurroundingText).toString(), QStringLiteral("你们"));
        QTest::keyClicks(f.canvas, "!");
        // A composition still open when the label ends is kept as shown.
        sendInputMethod(f.canvas, "ma", "");
        // The click is well away from the label and ends it. The result joins the two committed
        // characters, the "!" and the unfinished "ma".
        QTest::mouseClick(f.canvas, Qt::LeftButton, {}, QPoint(700, 600));
        QCOMPARE(f.strokes().size(), 1);
        QCOMPARE(f.strokes()[0].shape->text, QStringLiteral("你们!ma"));
        QVERIFY(!imQuery(f.canvas, Qt::ImEnabled).toBool());
        // Outside a label the input method gets nothing in.
        sendInputMethod(f.canvas, "", "x");
        QCOMPARE(f.strokes().size(), 1);
    }

    void clickInsideMovesTheCaret()
    {
        CanvasFixture f;
        placeCaret(f, {200, 300});
        QTest::keyClicks(f.canvas, "abcdef");
        // Rebuilds the layout the canvas should be using, so the click can be aimed without fixed
        // pixel values that depend on the font. 4 is the default pen's width and 1 the untouched
        // brush scale.
        const TextLabelLayout layout("abcdef", InkShape::labelFontSize(4, 1), {200, 300});
        // cursorX(3) is the caret position after three characters, between c and d. It is rounded
        // because mouse events here take whole pixels.
        const QPoint between(int(std::lround(layout.cursorX(3))), 300);
        QTest::mouseClick(f.canvas, Qt::LeftButton, {}, between);
        // A click within the text keeps the label open, unlike the click elsewhere in
        // howALabelEnds().
        QVERIFY(f.canvas->isEditingLabel());
        QTest::keyClicks(f.canvas, "X");
        QTest::keyClick(f.canvas, Qt::Key_Return);
        QCOMPARE(f.strokes()[0].shape->text, QStringLiteral("abcXdef"));
    }

    void sizeFollowsTheBrush()
    {
        CanvasFixture f;
        placeCaret(f, {200, 300});
        QTest::keyClicks(f.canvas, "big");
        // Up stays a brush key while typing; it changes the size and adds no text.
        QTest::keyClick(f.canvas, Qt::Key_Up);
        QTest::keyClick(f.canvas, Qt::Key_Up);
        QTest::keyClick(f.canvas, Qt::Key_Return);
        // Two presses apply the step twice, starting from a scale of 1.
        const double scale = CanvasView::thickerBrushScale(CanvasView::thickerBrushScale(1));
        QCOMPARE(f.canvas->brushScale, scale);
        // The letters were typed before the scale changed, so the whole label must take the size
        // in force when it ends.
        QCOMPARE(f.strokes()[0].shape->fontSize, InkShape::labelFontSize(4, scale));
        // Without this the test would also pass if thickerBrushScale() returned its argument
        // unchanged.
        QVERIFY(f.strokes()[0].shape->fontSize > InkShape::labelFontSize(4, 1));
    }

    void labelIsAStroke()
    {
        CanvasFixture f;
        f.draw({{100, 100}, {150, 120}});
        placeCaret(f, {300, 400});
        // typeText() is used because keyClicks() cannot send the non-ASCII character.
        typeText(f.canvas, QStringLiteral("Word 字"));
        QTest::keyClick(f.canvas, Qt::Key_Return);
        QCOMPARE(f.strokes().size(), 2);
        // Measures the label with the font size the stroke really got, so the erasing points below
        // follow the text's true width.
        const TextLabelLayout layout("Word 字", f.strokes()[1].shape->fontSize, {300, 400});
        // Erasing near the last glyph removes the label; well right of it nothing goes.
        const double right = layout.lineRect().right();
        Probe::erase(*f.canvas, {right + 30, 400});
        QCOMPARE(f.strokes().size(), 2);
        // Bounds the eraser's reach: 30 to the right of the line misses, while 10 below it, close
        // to the last glyph, still hits. The pen stroke near (100, 100) must survive.
        Probe::erase(*f.canvas, {right - 4, layout.lineRect().bottom() + 10});
        QCOMPARE(f.strokes().size(), 1);
        // Undo and redo: a new label after an undo empties the redo stack.
        placeCaret(f, {300, 600});
        QTest::keyClicks(f.canvas, "two");
        QTest::keyClick(f.canvas, Qt::Key_Return);
        f.canvas->undo();
        QCOMPARE(f.strokes().size(), 1);
        f.canvas->redo();
        QCOMPARE(f.strokes().last().shape->text, QStringLiteral("two"));
        // Leaves "two" on the redo stack, so the next label has something to empty.
        f.canvas->undo();
        placeCaret(f, {300, 700});
        QTest::keyClicks(f.canvas, "three");
        QTest::keyClick(f.canvas, Qt::Key_Return);
        QVERIFY(Probe::redoStack(*f.canvas).isEmpty());
        // Clearing while typing drops the label being typed as well.
        placeCaret(f, {600, 700});
        QTest::keyClicks(f.canvas, "four");
        // Two strokes, the first drawn one and "three", and one open label are present here. All
        // must go, and the open label must not be committed afterwards.
        f.canvas->clearInk();
        QVERIFY(!f.canvas->isEditingLabel());
        QVERIFY(f.strokes().isEmpty());
        QVERIFY(!f.canvas->testAttribute(Qt::WA_InputMethodEnabled));
    }

    void labelPixels()
    {
        CanvasFixture f;
        // This image is kept through the whole test and receives only the regions the canvas asks
        // to repaint, as a window would.
        QImage screen = Probe::blankScreen(*f.canvas);
        Probe::paint(*f.canvas, screen, QRegion(f.canvas->rect())); // the first exposure
        // Discards what is still pending after the full paint, so the next paintPending() covers
        // only changes made from here on.
        Probe::takeRepaintRegion(*f.canvas);
        placeCaret(f, {200, 300});
        Probe::paintPending(*f.canvas, screen);
        // The caret alone shows at the click.
        QVERIFY(qAlpha(screen.pixel(200, 300)) > 0);
        QTest::keyClicks(f.canvas, "HELLO");
        Probe::paintPending(*f.canvas, screen);
        // Starts at the clicked x and reaches 30 above and below the clicked y, enough to take in
        // the line of text.
        const QRect area(200, 270, 200, 60);
        int painted = 0;
        // Counts pixels that are fully opaque and exactly the pen's colour. Blended glyph edges
        // fail that test, so the limit of 100 is low enough not to depend on one font.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                painted += qAlpha(screen.pixel(x, y)) == 255 &&
                           screen.pixelColor(x, y) == f.canvas->penPalette()[0].color;
        QVERIFY2(painted > 100, qPrintable(QString::number(painted)));
        // The partial repaints must add up to a full paint. A repaint region that is too small
        // would leave old pixels in the kept image and show up here.
        QCOMPARE(screen, Probe::paintFromScratch(*f.canvas));
        QTest::keyClick(f.canvas, Qt::Key_Return);
        // Ending the label takes the caret away, so its place has to be repainted too.
        Probe::paintPending(*f.canvas, screen);
        QCOMPARE(screen, Probe::paintFromScratch(*f.canvas));
        // Hidden, it is not painted; undone, it is gone.
        auto blankArea = [&] {
            // Reads the kept image by reference, so the answer is current only after
            // paintPending() has been called.
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    if (qAlpha(screen.pixel(x, y)) != 0)
                        return false;
            return true;
        };
        f.canvas->setInkVisible(false);
        Probe::paintPending(*f.canvas, screen);
        QVERIFY(blankArea());
        f.canvas->setInkVisible(true);
        Probe::paintPending(*f.canvas, screen);
        // Proves that the blank result before it came from hiding the ink and not from a lost
        // label.
        QVERIFY(!blankArea());
        f.canvas->undo();
        Probe::paintPending(*f.canvas, screen);
        QVERIFY(blankArea());
        QCOMPARE(screen, Probe::paintFromScratch(*f.canvas));
    }
};

QTEST_MAIN(TestCanvasText)
#include "tst_canvastext.moc"
