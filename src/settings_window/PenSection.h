#pragma once

#include "FormSection.h"

#include <QColor>
#include <QPushButton>

class QColorDialog;

namespace quillo {

class AppModel;
class SliderRow;

// A button showing a colour; clicking it opens a colour dialog without opacity.
class ColorWell final : public QPushButton {
    Q_OBJECT
public:
    explicit ColorWell(QWidget* parent = nullptr);
    void setColor(const QColor& color);
    QColor color() const { return m_color; }
    QSize sizeHint() const override { return {44, 24}; }

    // Opens the dialog; the choice arrives through colorPicked.
    void openDialog();
    QColorDialog* dialog() const { return m_dialog; }

Q_SIGNALS:
    void colorPicked(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    QColorDialog* m_dialog = nullptr;
};

// Default pen width, laser width, duration and colour.
class PenSection final : public FormSection {
    Q_OBJECT
public:
    explicit PenSection(AppModel& model, QWidget* parent = nullptr);

    SliderRow* penWidthRow() const { return m_penWidth; }
    SliderRow* laserWidthRow() const { return m_laserWidth; }
    SliderRow* laserDurationRow() const { return m_laserDuration; }
    ColorWell* laserColorWell() const { return m_colorWell; }

    // The colour binding: the stored text as a colour, system red when it doesn't parse.
    QColor laserColor() const;
    // Stores the colour's text form; a colour without one changes nothing.
    void setLaserColor(const QColor& color);

    void refresh();

private:
    AppModel& m_model;
    SliderRow* m_penWidth;
    SliderRow* m_laserWidth;
    SliderRow* m_laserDuration;
    ColorWell* m_colorWell;
};

} // namespace quillo
