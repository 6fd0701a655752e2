#pragma once

#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include <memory>

class QPainter;

namespace quillo {

// One line of a typed label, laid out in the label font: what painting, the caret, the
// input method's cursor rectangle and the eraser's samples all measure.
class TextLabelLayout {
public:
    // `anchor` is the left end of the line, vertically centred; `formats` mark the input
    // method's preedit within `text`.
    TextLabelLayout(const QString& text, double fontSize, QPointF anchor,
                    const QList<QTextLayout::FormatRange>& formats = {});
    ~TextLabelLayout();

    static QFont font(double fontSize);

    const QString& text() const { return m_text; }
    // The line box: the caret's height, from the left end of the text.
    QRectF lineRect() const { return m_lineRect; }
    // Everything the glyphs can paint, antialiasing aside.
    QRectF inkBounds() const { return m_inkBounds; }
    // The x of the caret before the character at `index` (0 to the text's length).
    double cursorX(int index) const;
    // The caret position nearest to `x`.
    int cursorAt(double x) const;
    void draw(QPainter& painter, const QColor& color) const;
    // Points over each visible character's cell, at most 8 points apart, and the corners of
    // the ink bounds; the anchor alone for a label without visible characters.
    QList<QPointF> samples() const;

private:
    QString m_text;
    QPointF m_anchor;
    std::unique_ptr<QTextLayout> m_layout;
    QRectF m_lineRect;
    QRectF m_inkBounds;
};

} // namespace quillo
