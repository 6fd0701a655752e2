/*
 * Lays out and paints the boxes of the settings form. A section stacks an optional header, a
 * rounded group and an optional footer; its rows all go into the group's layout. The group's
 * paintEvent() walks that same layout to find where separators belong, so they follow the rows as
 * these are added or hidden.
 */
#include "FormSection.h"

#include "FormStyle.h"
#include "overlay/SystemColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quillo {

namespace {
constexpr int rowInsetX = 14;
constexpr int rowInsetY = 9;
constexpr qreal cornerRadius = 8;
} // namespace

FormGroup::FormGroup(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 2, 0, 2);
    m_layout->setSpacing(0);
    // Maximum makes the size hint the upper limit, so spare height does not stretch the rows.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void FormGroup::addRow(QWidget* row)
{
    // This replaces margins the row had. With the insets inside the row and no layout spacing,
    // row->y() is exactly where two rows meet.
    row->setContentsMargins(rowInsetX, rowInsetY, rowInsetX, rowInsetY);
    m_layout->addWidget(row);
}

void FormGroup::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so the 1-wide outline is not cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, cornerRadius, cornerRadius);
    p.fillPath(path, colors::controlBackground());
    p.setPen(QPen(colors::withAlpha(colors::label(), 0.1), 1));
    p.drawPath(path);

    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(colors::withAlpha(colors::label(), 0.09), 1));
    bool first = true;
    for (int i = 0; i < m_layout->count(); ++i) {
        QWidget* row = m_layout->itemAt(i)->widget();
        // isHidden() tells whether the row itself was hidden, whatever its parents' state. With
        // the middle of three rows hidden, one line remains, at the top of the third.
        if (!row || row->isHidden())
            continue;
        if (!first)
            p.drawLine(rowInsetX, row->y(), width() - rowInsetX, row->y());
        first = false;
    }
}

FormSection::FormSection(const QString& header, const QString& footer, QWidget* parent)
    : QWidget(parent), m_group(new FormGroup(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // An empty text gets no label, so it takes up no spacing either.
    if (!header.isEmpty()) {
        m_header = new QLabel(header, this);
        m_header->setFont(form::withWeight(form::bodyFont(), QFont::DemiBold));
        m_header->setContentsMargins(rowInsetX / 2, 0, 0, 0);
        layout->addWidget(m_header);
    }
    layout->addWidget(m_group);
    if (!footer.isEmpty()) {
        m_footer = form::secondaryLabel(footer, form::footnoteFont(), this);
        m_footer->setWordWrap(true);
        m_footer->setContentsMargins(rowInsetX / 2, 0, rowInsetX / 2, 0);
        layout->addWidget(m_footer);
    }
}

void FormSection::addRow(QWidget* row)
{
    m_group->addRow(row);
}

QWidget* FormSection::addLabelledRow(const QString& title, QWidget* content)
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(title, row);
    label->setFont(form::bodyFont());
    layout->addWidget(label);
    layout->addStretch(1);
    layout->addWidget(content);
    addRow(row);
    // The whole row is returned, so a caller can hide title and content together.
    return row;
}

} // namespace quillo
