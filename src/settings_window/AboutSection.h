#pragma once

#include "FormSection.h"

class QLabel;
class QPushButton;

namespace quillo {

class AppModel;

// The version, the update button when updates are possible, and quitting.
class AboutSection final : public FormSection {
    Q_OBJECT
public:
    explicit AboutSection(AppModel& model, QWidget* parent = nullptr);

    QLabel* versionLabel() const { return m_version; }
    QPushButton* updateButton() const { return m_update; }
    QPushButton* quitButton() const { return m_quit; }

    void refresh();

private:
    AppModel& m_model;
    QLabel* m_version;
    QPushButton* m_update;
    QPushButton* m_quit;
};

} // namespace quillo
