#pragma once

#include "ErrorRow.h"
#include "FormSection.h"

class QLabel;
class QPushButton;

namespace quillo {

class AppModel;
class ToggleRow;

// Launch at login, start-up and taskbar options, and where snapshots go.
class GeneralSection final : public FormSection {
    Q_OBJECT
public:
    explicit GeneralSection(AppModel& model, QWidget* parent = nullptr);

    ToggleRow* launchAtLoginRow() const { return m_launchAtLogin; }
    QWidget* approvalRow() const { return m_approvalRow; }
    QWidget* loginErrorRow() const { return m_errorRow; }
    QLabel* loginErrorText() const;
    ToggleRow* showWindowRow() const { return m_showWindow; }
    ToggleRow* taskbarRow() const { return m_taskbar; }
    QLabel* snapshotFolderLabel() const { return m_folderLabel; }
    QPushButton* openFolderButton() const { return m_openFolder; }

    // Creates the snapshot folder (failures ignored) and asks the desktop to open it.
    static void openSnapshotFolder();

    void refresh();

private:
    AppModel& m_model;
    ToggleRow* m_launchAtLogin;
    QWidget* m_approvalRow;
    ErrorRow* m_errorRow;
    ToggleRow* m_showWindow;
    ToggleRow* m_taskbar;
    QLabel* m_folderLabel;
    QPushButton* m_openFolder;
};

} // namespace quillo
