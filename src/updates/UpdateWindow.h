#pragma once

#include "Updater.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace quillo::updater {

// The updater's one window: the progress and outcome of a check, or a release found.
class UpdateWindow final : public QWidget {
    Q_OBJECT
public:
    enum class Stage { checking, upToDate, failed, updateFound };

    explicit UpdateWindow(QWidget* parent = nullptr);

    void showChecking();
    void showUpToDate(const QString& currentVersion);
    void showFailure(const QString& reason);
    void showUpdate(const UpdateItem& update, const QString& currentVersion);

    Stage stage() const { return m_stage; }
    QString titleText() const;
    QString detailText() const;
    QString notesText() const;

Q_SIGNALS:
    void openReleasePageRequested();
    // The user closed the window, by any means.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showAnswer(Stage stage, const QString& title, const QString& detail);
    void present();

    Stage m_stage = Stage::checking;
    QLabel* m_title;
    QLabel* m_detail;
    QProgressBar* m_busy;
    QPlainTextEdit* m_notes;
    QPushButton* m_dismiss;
    QPushButton* m_openReleasePage;
};

} // namespace quillo::updater
