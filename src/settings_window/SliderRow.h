#pragma once

#include "Binding.h"

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QSlider;

namespace quillo {

// A labelled slider that stores only multiples of its step and shows the value as text.
class SliderRow final : public QWidget {
    Q_OBJECT
public:
    SliderRow(QString title, Binding<double> value, double lower, double upper, double step,
              std::function<QString(double)> format, QWidget* parent = nullptr);

    const QString title;
    const double lower;
    const double upper;
    const double step;

    // The stepped write: step x round(x / step), halves away from zero.
    void writeSteppedValue(double x);
    static double stepped(double x, double step);

    // Where the slider stands for a value, and the value a slider position means.
    int positionForValue(double value) const;
    double valueForPosition(int position) const;

    QSlider* slider() const { return m_slider; }
    QLabel* valueLabel() const { return m_valueLabel; }
    void refresh();

    static constexpr int positions = 1000;

private:
    Binding<double> m_value;
    std::function<QString(double)> m_format;
    QSlider* m_slider;
    QLabel* m_valueLabel;
};

} // namespace quillo
