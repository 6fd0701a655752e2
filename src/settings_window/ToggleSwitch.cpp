/*
 * Paints an on/off switch by hand over QAbstractButton and sets it beside a title and optional
 * description in a form row. The base button holds the checked, enabled and focus state, which
 * paintEvent() reads afresh on each paint. Mouse clicks, Space and the Enter keys end in the
 * clicked signal, which the row passes on as toggledByUser; showValue() uses setChecked(), which
 * does not emit clicked, so values set from code are not reported back.
 */
#include "ToggleSwitch.h"

#include "FormStyle.h"
#include "overlay/SystemColors.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace quillo {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Focus comes by Tab and not by mouse, so clicking the switch does not bring up the focus
    // ring.
    setFocusPolicy(Qt::TabFocus);
}

QSize ToggleSwitch::sizeHint() const
{
    return {38, 22};
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At the 38 by 22 size hint the track is 36 by 20 with radius 10. The knob is then 16 wide,
    // with its left edge at 3 when off and at 19 when on.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    QColor fill = isChecked() ? colors::controlAccent() : colors::withAlpha(colors::label(), 0.16);
    if (!isEnabled())
        fill = colors::withAlpha(fill, fill.alphaF() * 0.45);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, radius, radius);

    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    QColor knobColor = Qt::white;
    if (!isEnabled())
        knobColor = colors::withAlpha(knobColor, 0.7);
    p.setPen(QPen(colors::withAlpha(Qt::black, 0.12), 0.5));
    p.setBrush(knobColor);
    p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (hasFocus()) {
        // In the text colour: an accent ring would vanish on the switched-on accent track.
        p.setPen(QPen(colors::withAlpha(colors::label(), 0.75), 1.5));
        p.setBrush(Qt::NoBrush);
        const QRectF ring = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        p.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }
}

void ToggleSwitch::keyPressEvent(QKeyEvent* event)
{
    // QAbstractButton reacts to Space but not to Enter. The keypad's Enter carries KeypadModifier,
    // so that one is let through while Ctrl+Enter and the like go to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(event->modifiers() & ~Qt::KeypadModifier)) {
        event->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

ToggleRow::ToggleRow(const QString& title, const QString& description, QWidget* parent)
    : QWidget(parent), m_title(new QLabel(title, this)), m_toggle(new ToggleSwitch(this))
{
    m_title->setFont(form::bodyFont());
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(m_title);
    if (!description.isEmpty()) {
        m_description = form::secondaryLabel(description, form::footnoteFont(), this);
        m_description->setWordWrap(true);
        texts->addWidget(m_description);
    }
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addLayout(texts, 1);
    layout->addWidget(m_toggle, 0, Qt::AlignVCenter);
    m_toggle->setAccessibleName(title);
    connect(m_toggle, &QAbstractButton::clicked, this, &ToggleRow::toggledByUser);
}

void ToggleRow::showValue(bool on)
{
    if (m_toggle->isChecked() != on)
        m_toggle->setChecked(on);
}

} // namespace quillo
