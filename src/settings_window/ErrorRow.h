#pragma once

#include <QWidget>

#include <optional>

class QLabel;

namespace quillo {

// A warning triangle and a message in red, shown only while there is a message.
class ErrorRow final : public QWidget {
    Q_OBJECT
public:
    explicit ErrorRow(QWidget* parent = nullptr);
    void setMessage(const std::optional<QString>& message);
    QLabel* text() const { return m_text; }

private:
    QLabel* m_icon;
    QLabel* m_text;
};

} // namespace quillo
