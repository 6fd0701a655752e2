/*
 * Shapes one unwrapped line of text once, in the constructor, and answers later questions from
 * that result. The constructor places the layout in the caller's coordinates and derives the line
 * box and ink bounds from it; the caret queries, drawing and sampling then read the same layout,
 * so they agree on where each character is. A new text, size or anchor needs a new object.
 */
#include "TextLabelLayout.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <cmath>

namespace quillo {

TextLabelLayout::TextLabelLayout(const QString& text, double fontSize, QPointF anchor,
                                 const QList<QTextLayout::FormatRange>& formats)
    : m_text(text), m_anchor(anchor)
{
    const QFont f = font(fontSize);
    m_layout = std::make_unique<QTextLayout>(text, f);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    m_layout->setTextOption(option);
    m_layout->setFormats(formats);
    m_layout->setCacheEnabled(true);
    m_layout->beginLayout();
    QTextLine line = m_layout->createLine();
    // Keeps the line's own height to ascent plus descent, the height computed below for centring.
    line.setLeadingIncluded(false);
    line.setPosition(QPointF(0, 0));
    m_layout->endLayout();

    const QFontMetricsF metrics(f);
    const double height = metrics.ascent() + metrics.descent();
    // Centres the line on the anchor: with y 100 and a height of 20, the top is 90.
    const QPointF topLeft(anchor.x(), anchor.y() - height / 2);
    m_layout->setPosition(topLeft);
    // An empty text has no width, so the box stays at least 1 wide.
    m_lineRect = QRectF(topLeft, QSizeF(std::max(line.naturalTextWidth(), 1.0), height));
    // Glyphs may reach past their advance (italics, accents) and past ascent and descent,
    // the more so those that come from a fallback font.
    m_inkBounds = m_lineRect;
    for (const QGlyphRun& run : m_layout->glyphRuns())
        m_inkBounds = m_inkBounds.united(run.boundingRect().translated(topLeft));
}

TextLabelLayout::~TextLabelLayout() = default;

QFont TextLabelLayout::font(double fontSize)
{
    QFont f = QGuiApplication::font();
    // Pixel sizes must be above zero, so 0.4, which rounds to 0, becomes 1.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(fontSize))));
    f.setWeight(QFont::Medium);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

double TextLabelLayout::cursorX(int index) const
{
    const QTextLine line = m_layout->lineAt(0);
    return m_layout->position().x() + line.cursorToX(std::clamp(index, 0, int(m_text.size())));
}

int TextLabelLayout::cursorAt(double x) const
{
    return m_layout->lineAt(0).xToCursor(x - m_layout->position().x());
}

void TextLabelLayout::draw(QPainter& painter, const QColor& color) const
{
    if (m_text.isEmpty())
        return;
    painter.setPen(color);
    painter.setBrush(Qt::NoBrush);
    // No offset here: the layout's position already holds the top left corner, and adding it again
    // would shift the text twice.
    m_layout->draw(&painter, QPointF(0, 0));
}

QList<QPointF> TextLabelLayout::samples() const
{
    QList<QPointF> points;
    const double top = m_lineRect.top(), height = m_lineRect.height();
    // A height of 20 gives 3 rows, hence 4 lines of points about 6.7 apart.
    const int rows = std::max(1, static_cast<int>(std::ceil(height / 8)));
    // Steps by grapheme, so a letter and its combining accent share one cell.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, m_text);
    qsizetype start = 0;
    while (graphemes.toNextBoundary() != -1) {
        const qsizetype end = graphemes.position();
        const QString piece = m_text.mid(start, end - start);
        const bool visible = !piece.trimmed().isEmpty();
        if (visible) {
            const double x0 = cursorX(int(start)), x1 = cursorX(int(end));
            // In right-to-left text the end lies left of the start, hence the minimum and the
            // absolute value.
            const double left = std::min(x0, x1), width = std::abs(x1 - x0);
            const int columns = std::max(1, static_cast<int>(std::ceil(width / 8)));
            for (int r = 0; r <= rows; ++r)
                for (int c = 0; c <= columns; ++c)
                    points.append(QPointF(left + width * c / columns, top + height * r / rows));
        }
        start = end;
    }
    if (points.isEmpty()) {
        points.append(m_anchor);
    } else {
        points.append(m_inkBounds.topLeft());
        points.append(m_inkBounds.bottomRight());
    }
    return points;
}

} // namespace quillo
