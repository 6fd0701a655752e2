/*
 * Builds the form section for start-up, taskbar and snapshot-folder settings and keeps its rows in
 * step with AppModel. User input goes to the model, either as a changed copy of the whole config
 * or through the login-item call, and refresh() reads the values back into the rows. refresh()
 * runs on the model's changed signal, directly after a login-item request and once at the end of
 * the constructor.
 */
#include "GeneralSection.h"

#include "ErrorRow.h"
#include "FormStyle.h"
#include "ToggleSwitch.h"
#include "overlay/SnapshotFolder.h"
#include "overlay/SystemColors.h"
#include "platform/Platform.h"
#include "shell/AppModel.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

namespace quillo {

GeneralSection::GeneralSection(AppModel& model, QWidget* parent)
    : FormSection(QStringLiteral("通用"), QString(), parent), m_model(model)
{
    m_launchAtLogin = new ToggleRow(QStringLiteral("开机时自动启动"), QString(), this);
    addRow(m_launchAtLogin);
    connect(m_launchAtLogin, &ToggleRow::toggledByUser, this, [this](bool on) {
        m_model.setLaunchAtLogin(on);
        // The switch shows the outcome, not the request.
        refresh();
    });

    // refresh() shows this row only while the login item waits for the user's approval.
    m_approvalRow = new QWidget(this);
    auto* approvalLayout = new QHBoxLayout(m_approvalRow);
    approvalLayout->setContentsMargins(0, 0, 0, 0);
    auto* approvalText =
        form::secondaryLabel(QStringLiteral("还需要在“系统设置 › 通用 › 登录项”里允许 Quillo。"),
                             form::calloutFont(), m_approvalRow);
    approvalText->setWordWrap(true);
    approvalLayout->addWidget(approvalText, 1);
    auto* approvalButton = new QPushButton(QStringLiteral("打开登录项设置"), m_approvalRow);
    approvalLayout->addWidget(approvalButton);
    connect(approvalButton, &QPushButton::clicked, this,
            [] { platform::current().loginItems().openLoginItemSettings(); });
    addRow(m_approvalRow);

    m_errorRow = new ErrorRow(this);
    addRow(m_errorRow);

    m_showWindow = new ToggleRow(QStringLiteral("打开 Quillo 时显示此窗口"), QString(), this);
    addRow(m_showWindow);
    connect(m_showWindow, &ToggleRow::toggledByUser, this, [this](bool on) {
        // Starts from the model's current config, so settings this row doesn't own keep their
        // values.
        AppConfig config = m_model.config();
        config.showWindowOnLaunch = on;
        m_model.setConfig(config);
    });

    m_taskbar =
        new ToggleRow(QStringLiteral("在任务栏中显示图标"),
                      QStringLiteral("关闭后，窗口关上时 Quillo 只在系统托盘显示图标。"), this);
    addRow(m_taskbar);
    connect(m_taskbar, &ToggleRow::toggledByUser, this, [this](bool on) {
        AppConfig config = m_model.config();
        config.showDockIcon = on;
        m_model.setConfig(config);
    });

    auto* folderRow = new QWidget(this);
    auto* folderLayout = new QHBoxLayout(folderRow);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    folderLayout->setSpacing(10);
    m_folderLabel = form::secondaryLabel(abbreviatedSnapshotFolder(), form::bodyFont(), folderRow);
    // A folder name may contain characters such as < or &, which automatic format detection could
    // take for markup.
    m_folderLabel->setTextFormat(Qt::PlainText);
    m_openFolder = new QPushButton(QStringLiteral("在文件管理器中打开"), folderRow);
    connect(m_openFolder, &QPushButton::clicked, this, &GeneralSection::openSnapshotFolder);
    folderLayout->addWidget(m_folderLabel, 0, Qt::AlignVCenter);
    folderLayout->addWidget(m_openFolder, 0, Qt::AlignVCenter);
    addLabelledRow(QStringLiteral("截图保存到"), folderRow);

    connect(&m_model, &AppModel::changed, this, &GeneralSection::refresh);
    // Must come after all rows are built: refresh() follows the row pointers, which have no
    // default values.
    refresh();
}

void GeneralSection::openSnapshotFolder()
{
    const QString folder = snapshotFolder();
    // Creates missing parent folders too and changes nothing if the folder exists, so it can be
    // opened even before anything was saved there.
    QDir().mkpath(folder);
    platform::current().urlOpener().openUrl(QUrl::fromLocalFile(folder));
}

void GeneralSection::refresh()
{
    using Status = AppModel::LoginItemStatus;
    const Status status = m_model.launchAtLoginStatus();
    // A pending approval counts as on, with the approval row telling what is still missing; any
    // other status but enabled shows as off.
    m_launchAtLogin->showValue(status == Status::enabled || status == Status::requiresApproval);
    m_launchAtLogin->toggle()->setEnabled(m_model.canLaunchAtLogin);
    m_launchAtLogin->titleLabel()->setEnabled(m_model.canLaunchAtLogin);
    m_approvalRow->setVisible(status == Status::requiresApproval);

    const std::optional<QString>& error = m_model.launchAtLoginError();
    m_errorRow->setMessage(error);

    const AppConfig& config = m_model.config();
    m_showWindow->showValue(config.showWindowOnLaunch);
    m_taskbar->showValue(config.showDockIcon);
    m_folderLabel->setText(abbreviatedSnapshotFolder());
    // The group paints the hairlines between visible rows, so it must repaint when a row was shown
    // or hidden above.
    group()->update();
}

QLabel* GeneralSection::loginErrorText() const
{
    return m_errorRow->text();
}

} // namespace quillo
