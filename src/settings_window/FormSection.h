#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace quillo {

// The rounded box that holds a section's rows, with hairlines between visible rows.
class FormGroup final : public QWidget {
    Q_OBJECT
public:
    explicit FormGroup(QWidget* parent = nullptr);
    void addRow(QWidget* row);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_layout;
};

// One section of the grouped form: optional header, the rows, optional footer.
class FormSection : public QWidget {
    Q_OBJECT
public:
    explicit FormSection(const QString& header = {}, const QString& footer = {},
                         QWidget* parent = nullptr);

    // A row laid out with the form's insets; hidden rows take no space and no separator.
    void addRow(QWidget* row);
    // A labelled row: the title at the leading edge, the content at the trailing edge.
    QWidget* addLabelledRow(const QString& title, QWidget* content);

    QLabel* headerLabel() const { return m_header; }
    QLabel* footerLabel() const { return m_footer; }
    FormGroup* group() const { return m_group; }

private:
    QLabel* m_header = nullptr;
    QLabel* m_footer = nullptr;
    FormGroup* m_group;
};

} // namespace quillo
