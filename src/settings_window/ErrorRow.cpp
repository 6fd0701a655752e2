/*
 * Pairs an icon with wrapping red text and hides the whole row when there is no message.
 */
#include "ErrorRow.h"

#include "FormStyle.h"
#include "overlay/SystemColors.h"

#include <QHBoxLayout>
#include <QLabel>

namespace quillo {

ErrorRow::ErrorRow(QWidget* parent)
    : QWidget(parent), m_icon(new QLabel(this)), m_text(new QLabel(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // Plain text, so a message containing "<" is shown literally and not read as markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFont(form::calloutFont());
    m_text->setWordWrap(true);
    layout->addWidget(m_icon, 0, Qt::AlignTop);
    layout->addWidget(m_text, 1);
}

void ErrorRow::setMessage(const std::optional<QString>& message)
{
    if (message) {
        const QColor red = colors::systemRed();
        form::setForeground(m_text, red);
        m_text->setText(*message);
        m_icon->setPixmap(form::exclamationTriangle(red, 13, devicePixelRatioF()));
    }
    // Only nullopt hides the row; an empty string still shows the icon.
    setVisible(message.has_value());
}

} // namespace quillo
