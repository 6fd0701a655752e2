#pragma once

#include <QMainWindow>
#include <QObject>
#include <QPointer>

#include <functional>

class QMenuBar;

namespace quillo {

class AppModel;
class MainView;
class MainWindowController;

// The settings window. Closing only hides it (or minimises it while it keeps a taskbar entry).
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(MainWindowController& controller);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    MainWindowController& m_controller;
};

class MainWindowController final : public QObject {
    Q_OBJECT
public:
    explicit MainWindowController(AppModel& model);
    ~MainWindowController() override;

    std::function<void(bool)> onVisibilityChange;

    // Refreshes the login-item status, reports visibility and brings the window to the front.
    void show();
    QWidget* window() const;
    MainView* mainView() const { return m_view; }

    // Installs the application's main menu on the window (takes ownership).
    void setMainMenu(QMenuBar* menu);
    // While on, closing minimises the window so its taskbar entry stays.
    void setKeepsTaskbarEntry(bool keeps);
    // A withdrawn window has no taskbar entry: maps it minimised (iconic) when it is not on
    // screen. Restoring it from the taskbar shows it as show() does.
    void keepInTaskbar();
    bool keepsTaskbarEntry() const { return m_keepsTaskbarEntry; }

    static constexpr const char* frameAutosaveName = "QuilloMainWindow";
    static constexpr QSize defaultContentSize{580, 720};
    static constexpr QSize minimumContentSize{520, 420};
    // Where the window's frame is kept: beside the settings file.
    static QString frameSettingsPath();

private:
    friend class MainWindow;
    void windowDidBecomeKey();
    void windowDidResignKey();
    void windowWillClose();
    void windowWasRestored();
    void saveFrame();
    bool restoreFrame();

    AppModel& m_model;
    MainWindow* m_window;
    MainView* m_view;
    bool m_keepsTaskbarEntry = false;
    bool m_closedToTaskbar = false;
};

} // namespace quillo
