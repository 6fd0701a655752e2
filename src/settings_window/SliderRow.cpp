#include "SliderRow.h"

#include "FormStyle.h"
#include "overlay/SystemColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

// Scrolling the form must not change a setting that happens to pass under the pointer: the
// wheel moves the slider only once the user has put the focus on it.
class FormSlider final : public QSlider {
public:
    explicit FormSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent)
    {
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        if (!hasFocus()) {
            event->ignore(); // goes on to the scrolling form
            return;
        }
        QSlider::wheelEvent(event);
    }
};

} // namespace

SliderRow::SliderRow(QString title_, Binding<double> value, double lower_, double upper_,
                     double step_, std::function<QString(double)> format, QWidget* parent)
    : QWidget(parent), title(std::move(title_)), lower(lower_), upper(upper_), step(step_),
      m_value(std::move(value)), m_format(std::move(format)), m_slider(new FormSlider(this)),
      m_valueLabel(new QLabel(this))
{
    auto* label = new QLabel(title, this);
    label->setFont(form::bodyFont());
    // A continuous slider: fine integer positions over the range.
    m_slider->setRange(0, positions);
    m_slider->setSingleStep(
        std::max(1, static_cast<int>(std::lround(step / (upper - lower) * positions))));
    m_slider->setPageStep(m_slider->singleStep() * 2);
    m_slider->setFixedWidth(200);
    m_slider->setAccessibleName(title);
    m_valueLabel->setFont(form::bodyFont());
    form::setForeground(m_valueLabel, colors::secondaryLabel());
    m_valueLabel->setFixedWidth(48);
    m_valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(label);
    layout->addStretch(1);
    layout->addWidget(m_slider, 0, Qt::AlignVCenter);
    layout->addWidget(m_valueLabel, 0, Qt::AlignVCenter);

    connect(m_slider, &QSlider::valueChanged, this,
            [this](int position) { writeSteppedValue(valueForPosition(position)); });
    // A drag leaves the slider where the hand put it; on release it settles on the value.
    connect(m_slider, &QSlider::sliderReleased, this, &SliderRow::refresh);
    refresh();
}

double SliderRow::stepped(double x, double step)
{
    // std::round takes halves away from zero.
    return step * std::round(x / step);
}

void SliderRow::writeSteppedValue(double x)
{
    m_value.write(stepped(x, step));
}

int SliderRow::positionForValue(double value) const
{
    const double fraction = std::isfinite(value) ? (value - lower) / (upper - lower) : 0.0;
    return static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * positions));
}

double SliderRow::valueForPosition(int position) const
{
    return lower + (upper - lower) * position / positions;
}

void SliderRow::refresh()
{
    const double value = m_value();
    m_valueLabel->setText(m_format(value));
    if (!m_slider->isSliderDown()) {
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(positionForValue(value));
    }
}

} // namespace quillo
