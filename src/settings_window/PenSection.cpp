/*
 * Edits the pen and laser settings held in the model's config. Each control writes by copying the
 * whole config, changing one field and handing it back through setConfig(); configChanged then
 * brings the controls up to date through refresh(). The colour well doesn't apply a choice itself:
 * a picked colour goes out as a signal, and the swatch changes only when refresh() calls
 * setColor().
 */
#include "PenSection.h"

#include "SliderRow.h"
#include "overlay/SystemColors.h"
#include "shell/AppModel.h"

#include <QColorDialog>
#include <QPainter>
#include <QPainterPath>

namespace quillo {

namespace {

QString wholeNumber(double value)
{
    return QString::asprintf("%.0f", value);
}

QString seconds(double value)
{
    return QString::asprintf("%.1f 秒", value);
}

} // namespace

ColorWell::ColorWell(QWidget* parent) : QPushButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QPushButton::clicked, this, &ColorWell::openDialog);
}

void ColorWell::setColor(const QColor& color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

void ColorWell::openDialog()
{
    // Created on first use and then reused. The title is taken from the accessible name at that
    // moment, so the name must be set before the first click.
    if (!m_dialog) {
        m_dialog = new QColorDialog(this);
        m_dialog->setWindowTitle(accessibleName());
        m_dialog->setOption(QColorDialog::ShowAlphaChannel, false);
        connect(m_dialog, &QColorDialog::colorSelected, this, &ColorWell::colorPicked);
    }
    // Set at each opening, so a colour left over from a cancelled choice doesn't come back.
    m_dialog->setCurrentColor(m_color);
    m_dialog->open();
}

void ColorWell::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel outline on whole pixels: a 44 by 24 button gets a 43
    // by 23 frame.
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath frame;
    frame.addRoundedRect(outer, 6, 6);
    p.fillPath(frame, colors::controlBackground());
    if (hasFocus()) {
        QPainterPath ring;
        ring.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        p.strokePath(ring, QPen(colors::controlAccent(), 2));
    } else {
        p.strokePath(frame, QPen(isDown() ? colors::controlAccent() : colors::controlBorder(), 1));
    }
    QPainterPath swatch;
    swatch.addRoundedRect(outer.adjusted(3.5, 3.5, -3.5, -3.5), 3.5, 3.5);
    QColor opaque = m_color;
    opaque.setAlpha(255);
    p.fillPath(swatch, opaque);
    p.strokePath(swatch, QPen(colors::withAlpha(Qt::black, 0.15), 1));
}

PenSection::PenSection(AppModel& model, QWidget* parent)
    : FormSection(QStringLiteral("画笔"), QString(), parent), m_model(model)
{
    // Builds a slider binding from a pointer to a config field, so the three rows share one read
    // and write path. The bindings capture this and must not outlive the section; the rows that
    // hold them are its children.
    auto member = [this](double AppConfig::*field) {
        return Binding<double>{[this, field] { return m_model.config().*field; },
                               [this, field](double value) {
                                   AppConfig config = m_model.config();
                                   config.*field = value;
                                   m_model.setConfig(config);
                               }};
    };
    m_penWidth = new SliderRow(QStringLiteral("默认笔粗细"), member(&AppConfig::defaultPenWidth), 1,
                               8, 1, wholeNumber, this);
    m_laserWidth = new SliderRow(QStringLiteral("激光笔粗细"), member(&AppConfig::laserWidth), 2,
                                 16, 1, wholeNumber, this);
    // From the left end, one arrow-key step is lround(0.1 / 2.8 * 1000) = 36 positions, which
    // reads as 0.3008 and is stored as three steps of 0.1.
    m_laserDuration =
        new SliderRow(QStringLiteral("激光笔停留时间"), member(&AppConfig::laserDuration), 0.2, 3.0,
                      0.1, seconds, this);
    addRow(m_penWidth);
    addRow(m_laserWidth);
    addRow(m_laserDuration);

    m_colorWell = new ColorWell(this);
    m_colorWell->setAccessibleName(QStringLiteral("激光笔颜色"));
    addLabelledRow(QStringLiteral("激光笔颜色"), m_colorWell);
    connect(m_colorWell, &ColorWell::colorPicked, this, &PenSection::setLaserColor);

    connect(&m_model, &AppModel::configChanged, this, &PenSection::refresh);
    refresh();
}

QColor PenSection::laserColor() const
{
    return colorFromHex(m_model.config().laserColorHex).value_or(colors::systemRed());
}

void PenSection::setLaserColor(const QColor& color)
{
    const std::optional<QString> text = hexString(color);
    if (!text)
        return;
    AppConfig config = m_model.config();
    config.laserColorHex = *text;
    m_model.setConfig(config);
}

void PenSection::refresh()
{
    m_penWidth->refresh();
    m_laserWidth->refresh();
    m_laserDuration->refresh();
    m_colorWell->setColor(laserColor());
}

} // namespace quillo
