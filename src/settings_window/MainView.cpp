/*
 * Stacks the settings sections from top to bottom in one vertically scrolling page. The sections
 * share the AppModel passed in and are built as children of a content widget, which is handed to
 * the scroll area last.
 */
#include "MainView.h"

#include "AboutSection.h"
#include "CursorStyleSection.h"
#include "GeneralSection.h"
#include "PenSection.h"
#include "ShortcutSection.h"
#include "StatusHeader.h"
#include "overlay/SystemColors.h"

#include <QVBoxLayout>

namespace quillo {

MainView::MainView(AppModel& model, QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("MainView"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes from control to control; the form itself would be a stop with nothing to
    // show. It scrolls to whichever control takes the focus.
    setFocusPolicy(Qt::NoFocus);

    // Has no parent yet; setWidget() below gives it to the scroll area, which then owns it.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("MainViewContent"));
    // A plain child widget doesn't fill its background by default, so the palette colour set below
    // would not show without this.
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, colors::windowBackground());
    content->setPalette(palette);

    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 18, 20, 20);
    layout->setSpacing(20);

    auto* headerSection = new FormSection(QString(), QString(), content);
    m_header = new StatusHeader(model, headerSection);
    headerSection->addRow(m_header);
    layout->addWidget(headerSection);

    m_shortcuts = new ShortcutSection(model, ShortcutSection::standardOverlayKeys(), content);
    layout->addWidget(m_shortcuts);
    m_cursorStyles = new CursorStyleSection(model, content);
    layout->addWidget(m_cursorStyles);
    m_pen = new PenSection(model, content);
    layout->addWidget(m_pen);
    m_general = new GeneralSection(model, content);
    layout->addWidget(m_general);
    m_about = new AboutSection(model, content);
    layout->addWidget(m_about);
    // Takes up spare height, so the sections stay together at the top of a tall window.
    layout->addStretch(1);

    // QScrollArea needs the content's layout to be in place before this call.
    setWidget(content);
}

} // namespace quillo
