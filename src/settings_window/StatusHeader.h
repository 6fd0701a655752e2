#pragma once

#include <QHash>
#include <QTextDocument>
#include <QWidget>

class QLabel;
class QPushButton;

namespace quillo {

class AppModel;
class ErrorRow;

// One paragraph of text that wraps to the width it gets, with the tray icon inline.
class ReminderText final : public QWidget {
    Q_OBJECT
public:
    explicit ReminderText(QWidget* parent = nullptr);
    void setHotKeyText(const QString& hotKeyText);
    // With a tray the text points at its icon; without one, at the taskbar entry.
    void setHasTray(bool hasTray);
    // The text as shown; the inline icon is U+FFFC.
    QString plainText() const { return m_document.toPlainText(); }
    // The runs written in the semibold weight.
    QStringList semiboldRuns() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuild();

    QTextDocument m_document;
    QString m_hotKeyText;
    bool m_hasTray = true;
    // Heights already laid out, by width; the text is laid out once per width.
    mutable QHash<int, int> m_heights;
};

// Dot with the state, the start/end button and the reminder of how to use Quillo.
class StatusHeader final : public QWidget {
    Q_OBJECT
public:
    explicit StatusHeader(AppModel& model, QWidget* parent = nullptr);

    QLabel* stateText() const { return m_stateText; }
    QColor dotColor() const;
    QPushButton* toggleButton() const { return m_button; }
    ReminderText* reminder() const { return m_reminder; }
    QWidget* noticeRow() const { return m_noticeRow; }
    QLabel* noticeText() const { return m_noticeText; }
    // In a Wayland session: what works there, feature by feature.
    QLabel* waylandText() const { return m_waylandText; }
    // The last problem Quillo told of (a snapshot that was not saved, ...).
    ErrorRow* problemRow() const { return m_problemRow; }

    void refresh();

private:
    AppModel& m_model;
    QLabel* m_icon;
    QWidget* m_dot;
    QLabel* m_stateText;
    QPushButton* m_button;
    ReminderText* m_reminder;
    QWidget* m_noticeRow;
    QLabel* m_noticeIcon;
    QLabel* m_noticeText;
    QLabel* m_waylandText;
    ErrorRow* m_problemRow;
};

} // namespace quillo
