#pragma once

#include <QList>
#include <QRectF>

#include <algorithm>

namespace quillo {

// Which buttons go in which row when no row may be wider than `limit` (in order; a button
// wider than the limit on its own gets a row of its own).
inline QList<QList<qsizetype>> toolbarRows(const QList<double>& widths, double gap, double limit)
{
    QList<QList<qsizetype>> rows;
    double rowWidth = 0;
    for (qsizetype i = 0; i < widths.size(); ++i) {
        if (rows.isEmpty() || rowWidth + gap + widths[i] > limit) {
            rows.append(QList<qsizetype>());
            rowWidth = widths[i];
        } else {
            rowWidth += gap + widths[i];
        }
        rows.last().append(i);
    }
    return rows;
}

// Lays a toolbar's buttons out in rows standing on `bottom`, each row right-aligned at
// `right`: one row when it is no wider than `maxRowWidth` (the usual case), else as few
// rows as keep every button within that width, about equally long, in order with the
// last row lowest. Buttons are `height` high and `gap` apart in both directions.
inline QList<QRectF> layOutToolbarRows(const QList<double>& widths, double gap, double height,
                                       double maxRowWidth, double right, double bottom)
{
    QList<QList<qsizetype>> rows = toolbarRows(widths, gap, maxRowWidth);
    if (rows.size() > 1) {
        // The same number of rows, filled evenly rather than the last one left short.
        double total = gap * double(widths.size() - 1);
        for (double w : widths)
            total += w;
        const qsizetype count = rows.size();
        for (double limit = total / double(count); limit < maxRowWidth; limit += 4) {
            auto even = toolbarRows(widths, gap, limit);
            if (even.size() <= count) {
                rows = std::move(even);
                break;
            }
        }
    }
    QList<QRectF> rects(widths.size());
    double top = bottom - height;
    for (qsizetype r = rows.size() - 1; r >= 0; --r) {
        double total = gap * double(rows[r].size() - 1);
        for (qsizetype i : rows[r])
            total += widths[i];
        double x = right - total;
        for (qsizetype i : rows[r]) {
            rects[i] = QRectF(x, top, widths[i], height);
            x += widths[i] + gap;
        }
        top -= height + gap;
    }
    return rects;
}

} // namespace quillo
