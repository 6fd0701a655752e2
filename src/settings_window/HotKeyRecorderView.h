#pragma once

#include "settings/AppConfig.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;

namespace quillo {

// The field that shows the hot key and, after a click, records the next combination.
// Keys are read by position (the X keycode), so a recorded "A" is the A key on any layout.
class HotKeyRecorderView final : public QWidget {
    Q_OBJECT
public:
    explicit HotKeyRecorderView(QWidget* parent = nullptr);

    const std::optional<AppConfig::HotKey>& hotKey() const { return m_hotKey; }
    void setHotKey(const std::optional<AppConfig::HotKey>& hotKey);

    std::function<void(const AppConfig::HotKey&)> onRecord;
    std::function<void(bool)> onRecordingChange;

    bool isRecording() const { return m_isRecording; }
    // The one place that changes the recording state; reports nothing by itself.
    void setRecording(bool recording);

    Qt::KeyboardModifiers heldModifiers() const { return m_heldModifiers; }
    const std::optional<QString>& message() const { return m_message; }
    // What the field shows right now.
    QString displayedText() const;
    // The value the field reports to assistive technology.
    std::optional<QString> accessibleValue() const;

    // Shows an error text for 1.6 seconds.
    void showMessage(const QString& text);
    // Qt modifiers as the held-modifier text: "Ctrl+Alt+Shift+Super+" for the ones held.
    static QString symbols(Qt::KeyboardModifiers flags);

    QSize sizeHint() const override { return {168, 28}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void record(QKeyEvent* event);
    void flagsChanged(QKeyEvent* event, bool pressed);
    void endRecordingFromView();
    void reportRecording(bool recording);

    std::optional<AppConfig::HotKey> m_hotKey;
    bool m_isRecording = false;
    Qt::KeyboardModifiers m_heldModifiers;
    std::optional<QString> m_message;
};

} // namespace quillo
