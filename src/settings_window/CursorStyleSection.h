#pragma once

#include "FormSection.h"

#include <QList>

namespace quillo {

class AppModel;
class CursorStyleTile;

// The five pen-mode cursor styles side by side; a click stores one.
class CursorStyleSection final : public FormSection {
    Q_OBJECT
public:
    explicit CursorStyleSection(AppModel& model, QWidget* parent = nullptr);

    const QList<CursorStyleTile*>& tiles() const { return m_tiles; }
    void refresh();

private:
    AppModel& m_model;
    QList<CursorStyleTile*> m_tiles;
};

} // namespace quillo
