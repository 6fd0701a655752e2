#pragma once

#include <QAbstractButton>

class QLabel;

namespace quillo {

// An on/off switch drawn like the desktop's settings switches.
class ToggleSwitch final : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// A form row: a title (and an optional smaller description under it) and a switch.
class ToggleRow final : public QWidget {
    Q_OBJECT
public:
    explicit ToggleRow(const QString& title, const QString& description = {},
                       QWidget* parent = nullptr);
    ToggleSwitch* toggle() const { return m_toggle; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* descriptionLabel() const { return m_description; }

    // Shows `on` without reporting it as a user change.
    void showValue(bool on);

Q_SIGNALS:
    // Only the user's clicks, never showValue().
    void toggledByUser(bool on);

private:
    QLabel* m_title;
    QLabel* m_description = nullptr;
    ToggleSwitch* m_toggle;
};

} // namespace quillo
