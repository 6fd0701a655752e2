/*
 * Shows one tile for each cursor style and ties them to the shared config. A click sends a changed
 * config to the model and leaves the tiles alone. They are marked by refresh(), which runs on
 * AppModel::configChanged, so changes made elsewhere show up in the same way.
 */
#include "CursorStyleSection.h"

#include "CursorStyleTile.h"
#include "shell/AppModel.h"

#include <QHBoxLayout>

namespace quillo {

CursorStyleSection::CursorStyleSection(AppModel& model, QWidget* parent)
    : FormSection(
          QStringLiteral("鼠标样式"),
          QStringLiteral("画笔模式下鼠标显示成的样子。激光笔、橡皮擦和截图有各自固定的样式。"),
          parent),
      m_model(model)
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(10);
    for (AppConfig::CursorStyle style : AppConfig::allCursorStyles()) {
        auto* tile = new CursorStyleTile(style, row);
        tile->select = [this, style] {
            // Edit a full copy, so the other settings go back as they were.
            AppConfig config = m_model.config();
            config.cursorStyle = style;
            m_model.setConfig(config);
        };
        layout->addWidget(tile, 1);
        m_tiles.append(tile);
    }
    addRow(row);
    connect(&m_model, &AppModel::configChanged, this, &CursorStyleSection::refresh);
    refresh();
}

void CursorStyleSection::refresh()
{
    const AppConfig& config = m_model.config();
    for (CursorStyleTile* tile : m_tiles) {
        tile->setPenWidth(config.defaultPenWidth);
        tile->setSelected(tile->style == config.cursorStyle);
        tile->update();
    }
}

} // namespace quillo
