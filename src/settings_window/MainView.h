#pragma once

#include <QScrollArea>

namespace quillo {

class AppModel;
class AboutSection;
class CursorStyleSection;
class GeneralSection;
class PenSection;
class ShortcutSection;
class StatusHeader;

// The settings form: every section, top to bottom, in one scrolling column.
class MainView final : public QScrollArea {
    Q_OBJECT
public:
    explicit MainView(AppModel& model, QWidget* parent = nullptr);

    // The smallest size the form can be laid out in.
    static constexpr QSize minimumFormSize{520, 420};

    StatusHeader* statusHeader() const { return m_header; }
    ShortcutSection* shortcutSection() const { return m_shortcuts; }
    CursorStyleSection* cursorStyleSection() const { return m_cursorStyles; }
    PenSection* penSection() const { return m_pen; }
    GeneralSection* generalSection() const { return m_general; }
    AboutSection* aboutSection() const { return m_about; }

private:
    StatusHeader* m_header;
    ShortcutSection* m_shortcuts;
    CursorStyleSection* m_cursorStyles;
    PenSection* m_pen;
    GeneralSection* m_general;
    AboutSection* m_about;
};

} // namespace quillo
