/*
 * Shows, hides, minimises and remembers the settings window. The window turns Qt events into calls
 * on its controller, which updates the model, stores the geometry and reports through
 * onVisibilityChange whether the user has the window open. A close doesn't destroy the window: it
 * ends in hide() or showMinimized(), and m_closedToTaskbar records that a minimised window counts
 * as closed, so bringing it back can be reported as an opening. The geometry is read once at
 * construction and written on moves, resizes and closes.
 */
#include "MainWindowController.h"

#include "MainView.h"
#include "shell/AppModel.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QWindow>

namespace quillo {

MainWindow::MainWindow(MainWindowController& controller) : m_controller(controller)
{
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The window object lives for the whole run; closing only takes it off the screen.
    event->ignore();
    m_controller.windowWillClose();
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            m_controller.windowDidBecomeKey();
        else
            m_controller.windowDidResignKey();
    } else if (event->type() == QEvent::WindowStateChange && !isMinimized()) {
        // Reached by any state change that leaves the window unminimised, maximising included;
        // windowWasRestored() picks out the ones that undo a close.
        m_controller.windowWasRestored();
    }
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    // Enter presses the focused button, as Space does: outside dialogs Qt's push buttons
    // leave Enter to their parent, which is here.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Keypad Enter carries KeypadModifier, so that bit is masked out; Shift+Enter or Ctrl+Enter
    // still goes to the base class.
    if (enter && !(event->modifiers() & ~Qt::KeypadModifier)) {
        if (auto* button = qobject_cast<QAbstractButton*>(focusWidget());
            button && button->isEnabled() && button->isVisible()) {
            button->animateClick();
            event->accept();
            return;
        }
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    m_controller.saveFrame();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    m_controller.saveFrame();
}

MainWindowController::MainWindowController(AppModel& model)
    : m_model(model), m_window(new MainWindow(*this)), m_view(new MainView(model, m_window))
{
    m_window->setWindowTitle(QStringLiteral("Quillo"));
    m_window->setCentralWidget(m_view);
    m_window->setMinimumSize(minimumContentSize);
    // Without saved geometry, or when Qt rejects the saved bytes, the window gets the default size
    // in the middle of the primary screen's usable area. Moves and resizes made here are not
    // stored, as saveFrame() ignores a window that isn't visible yet.
    if (!restoreFrame()) {
        QRect frame(QPoint(0, 0), defaultContentSize);
        if (QScreen* screen = QGuiApplication::primaryScreen())
            frame.moveCenter(screen->availableGeometry().center());
        m_window->setGeometry(frame);
    }
}

MainWindowController::~MainWindowController()
{
    // The window has no Qt parent, so it is deleted here and takes its children, the view and the
    // menu bar, with it.
    delete m_window;
}

QWidget* MainWindowController::window() const
{
    return m_window;
}

QString MainWindowController::frameSettingsPath()
{
    return QFileInfo(AppConfig::filePath()).absolutePath() + QStringLiteral("/window-frames.ini");
}

bool MainWindowController::restoreFrame()
{
    QSettings settings(frameSettingsPath(), QSettings::IniFormat);
    const QByteArray saved = settings.value(QLatin1String(frameAutosaveName)).toByteArray();
    return !saved.isEmpty() && m_window->restoreGeometry(saved);
}

void MainWindowController::saveFrame()
{
    // Only frames the user sees are worth keeping; a minimised one would restore badly.
    if (!m_window->isVisible() || m_window->isMinimized())
        return;
    QSettings settings(frameSettingsPath(), QSettings::IniFormat);
    settings.setValue(QLatin1String(frameAutosaveName), m_window->saveGeometry());
    settings.sync();
}

void MainWindowController::show()
{
    m_model.refreshLaunchAtLoginStatus();
    // Cleared before showNormal(), whose state change would otherwise reach windowWasRestored()
    // and report the same opening twice.
    m_closedToTaskbar = false;
    if (auto callback = onVisibilityChange)
        callback(true);
    if (m_window->isMinimized())
        m_window->showNormal();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void MainWindowController::setMainMenu(QMenuBar* menu)
{
    m_window->setMenuBar(menu);
}

void MainWindowController::setKeepsTaskbarEntry(bool keeps)
{
    m_keepsTaskbarEntry = keeps;
    // A window parked in the taskbar is withdrawn once the entry is no longer wanted. Turning the
    // setting on changes nothing until the next close.
    if (!keeps && m_closedToTaskbar) {
        m_closedToTaskbar = false;
        m_window->hide();
    }
}

void MainWindowController::keepInTaskbar()
{
    // Qt counts a minimised window as visible, so one already in the taskbar is left alone too.
    if (m_window->isVisible())
        return;
    m_closedToTaskbar = true;
    m_window->showMinimized();
}

void MainWindowController::windowDidBecomeKey()
{
    m_model.refreshLaunchAtLoginStatus();
}

void MainWindowController::windowDidResignKey()
{
    m_model.setIsRecordingHotKey(false);
}

void MainWindowController::windowWillClose()
{
    m_model.setIsRecordingHotKey(false);
    // Saved while the window is still on screen; after hide() or showMinimized() saveFrame() would
    // skip it.
    saveFrame();
    if (m_keepsTaskbarEntry) {
        m_closedToTaskbar = true;
        m_window->showMinimized();
    } else {
        m_window->hide();
    }
    if (auto callback = onVisibilityChange)
        callback(false);
}

void MainWindowController::windowWasRestored()
{
    // Brought back from the taskbar entry that closing left.
    if (!m_closedToTaskbar)
        return;
    m_closedToTaskbar = false;
    if (auto callback = onVisibilityChange)
        callback(true);
}

} // namespace quillo
