/*
 * Puts the version text, an update button and a quit button in one form row. The constructor
 * builds the widgets once; refresh() then sets their texts and decides whether the update button
 * shows, first directly and later on AppModel::changed. Clicks go out through the model's callback
 * or to the application.
 */
#include "AboutSection.h"

#include "FormStyle.h"
#include "ProminentButton.h"
#include "shell/AppModel.h"
#include "updates/UpdateController.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace quillo {

AboutSection::AboutSection(AppModel& model, QWidget* parent)
    : FormSection(QString(), QString(), parent), m_model(model)
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    m_version = form::secondaryLabel(QString(), form::bodyFont(), row);
    m_version->setTextFormat(Qt::PlainText);
    layout->addWidget(m_version);
    layout->addStretch(1);
    m_update = new QPushButton(row);
    layout->addWidget(m_update);
    m_quit = new QPushButton(QStringLiteral("退出 Quillo"), row);
    layout->addWidget(m_quit);
    addRow(row);

    connect(m_update, &QPushButton::clicked, this, [this] {
        // Call a copy, so the running callback survives if the model's own is replaced meanwhile.
        if (auto callback = m_model.checkForUpdates)
            callback();
    });
    // Queued, so the button finishes handling its click before quit() runs.
    connect(m_quit, &QPushButton::clicked, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    connect(&m_model, &AppModel::changed, this, &AboutSection::refresh);
    refresh();
}

void AboutSection::refresh()
{
    m_version->setText(QStringLiteral("版本 ") + UpdateController::currentVersion());
    // A found update comes first, so its button shows even when canCheckForUpdates is false.
    if (const std::optional<QString>& update = m_model.availableUpdate()) {
        m_update->setText(QStringLiteral("更新到 ") + *update + QStringLiteral("…"));
        setProminent(m_update, true);
        m_update->setVisible(true);
    } else if (m_model.canCheckForUpdates) {
        m_update->setText(QStringLiteral("检查更新…"));
        setProminent(m_update, false);
        m_update->setVisible(true);
    } else {
        m_update->setVisible(false);
    }
}

} // namespace quillo
