#include "AppDelegate.h"

#include "MenuKeys.h"
#include "overlay/CanvasView.h"
#include "overlay/OverlayWindowController.h"
#include "settings_window/MainWindowController.h"
#include "updates/UpdateController.h"

#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSpacerItem>
#include <QWidget>

namespace quillo {

namespace {

const QString idleSymbol = QStringLiteral("pencil.tip.crop.circle");
const QString drawingSymbol = QStringLiteral("pencil.tip.crop.circle.fill");
const QString updateSymbol = QStringLiteral("pencil.tip.crop.circle.badge.arrow.forward");

// The installed symbolic icon of each symbol, by which panels can recolour the icon.
QString themedIconName(const QString& symbol)
{
    if (symbol == drawingSymbol)
        return QStringLiteral("org.quillo.Quillo-drawing-symbolic");
    if (symbol == updateSymbol)
        return QStringLiteral("org.quillo.Quillo-update-symbolic");
    return QStringLiteral("org.quillo.Quillo-symbolic");
}

// Quillo's own drawings stand in for the symbol images, by the same names; they go to the
// tray with the themed icon's name.
QIcon symbolImage(const QString& name)
{
    const QString path = QStringLiteral(":/icons/") + name + QStringLiteral(".svg");
    if (!QFile::exists(path))
        return {};
    return namedTrayIcon(themedIconName(name), QIcon(path));
}

QAction* addItem(QMenu* menu, const QString& title, QObject* receiver, std::function<void()> action,
                 const QKeySequence& keys = {})
{
    QAction* item = menu->addAction(title);
    if (!keys.isEmpty()) {
        item->setShortcut(keys);
        item->setShortcutVisibleInContextMenu(true);
    }
    QObject::connect(item, &QAction::triggered, receiver,
                     [action = std::move(action)] { action(); });
    return item;
}

// The standard editing commands go to whatever text field has the focus.
void sendToFocusWidget(const char* slot)
{
    QWidget* widget = QApplication::focusWidget();
    if (!widget)
        return;
    const QByteArray signature = QByteArray(slot) + "()";
    if (widget->metaObject()->indexOfMethod(signature.constData()) >= 0)
        QMetaObject::invokeMethod(widget, slot);
}

} // namespace

void AppDelegate::configureStatusItem()
{
    m_statusItem = m_makeTray ? m_makeTray() : std::make_unique<SystemTrayStatus>();
    QPointer<AppDelegate> weak(this);
    m_statusItem->onAvailabilityChange = [weak] {
        if (weak)
            weak->trayAvailabilityDidChange();
    };
    trayAvailabilityDidChange();
    buildStatusMenu();
    m_statusItem->setMenu(m_statusMenu.get());
    refreshStatusIcon();
    refreshMenu();
}

void AppDelegate::buildStatusMenu()
{
    // Built once and changed in place: a tray's exported menu keeps every menu it was
    // ever handed, so a new one per refresh would grow without end.
    m_statusMenu = std::make_unique<QMenu>();
    QMenu* m = m_statusMenu.get();
    StatusMenuItems& items = m_statusMenuItems;
    items.update = addItem(m, QString(), this, [this] { checkForUpdates(); });
    items.updateSeparator = m->addSeparator();
    items.toggle = addItem(m, QString(), this, [this] { toggleOverlay(); });
    addItem(
        m, QStringLiteral("撤销"), this, [this] { undo(); }, commandShortcut(Qt::Key_Z));
    addItem(m, QStringLiteral("清空"), this, [this] { clear(); });
    addItem(
        m, QStringLiteral("笔变细"), this, [this] { makeBrushThinner(); },
        commandShortcut(Qt::Key_BracketLeft));
    addItem(
        m, QStringLiteral("笔变粗"), this, [this] { makeBrushThicker(); },
        commandShortcut(Qt::Key_BracketRight));
    m->addSeparator();
    addItem(m, QStringLiteral("鼠标穿透"), this, [this] { togglePointerMode(); });
    addItem(m, QStringLiteral("区域截图"), this, [this] { snapshotRegion(); });
    addItem(m, QStringLiteral("激光笔"), this, [this] { selectLaserPen(); });
    m->addSeparator();
    addItem(
        m, QStringLiteral("设置…"), this, [this] { showMainWindow(); },
        commandShortcut(Qt::Key_Comma));
    items.check = addItem(m, QStringLiteral("检查更新…"), this, [this] { checkForUpdates(); });
    items.version = m->addAction(QString());
    items.version->setEnabled(false);
    m->addSeparator();
    addItem(
        m, QStringLiteral("退出 Quillo"), this, [this] { quit(); }, commandShortcut(Qt::Key_Q));
}

void AppDelegate::refreshStatusIcon()
{
    if (!m_statusItem)
        return;

    // The model holds the update controller's available version, copied on each change.
    const bool updateAvailable = m_model.availableUpdate().has_value();
    QString name = updateAvailable ? updateSymbol : m_overlay ? drawingSymbol : idleSymbol;
    QIcon icon = symbolImage(name);
    if (icon.isNull()) {
        name = idleSymbol;
        icon = symbolImage(name);
    }
    if (icon.isNull())
        name.clear();
    m_statusItem->setSymbol(name, icon);

    if (updateAvailable)
        m_statusItem->setToolTip(QStringLiteral("Quillo - 有新版本"));
    else if (m_overlay)
        m_statusItem->setToolTip(QStringLiteral("Quillo - 正在标注"));
    else
        m_statusItem->setToolTip(QStringLiteral("Quillo - ") +
                                 m_model.config().hotKey.displayText() +
                                 QStringLiteral(" 开始标注"));
}

namespace {

// Changes an item only where it differs: every change is sent to the tray again.
void setText(QAction* item, const QString& text)
{
    if (item->text() != text)
        item->setText(text);
}

void setVisible(QAction* item, bool visible)
{
    if (item->isVisible() != visible)
        item->setVisible(visible);
}

} // namespace

void AppDelegate::refreshMenu()
{
    if (!m_statusItem || !m_statusMenu)
        return;

    const StatusMenuItems& items = m_statusMenuItems;
    const auto& version = m_model.availableUpdate();
    setVisible(items.update, version.has_value());
    setVisible(items.updateSeparator, version.has_value());
    if (version)
        setText(items.update, QStringLiteral("更新到 ") + *version + QStringLiteral("…"));

    // The global hot key is shown as text in the shortcut column (after the tab), in the
    // notation the rest of Quillo uses; a key sequence would be written by each tray host
    // in its own way, and would make the combination a shortcut of the menu as well.
    const QString title = m_overlay ? QStringLiteral("结束标注") : QStringLiteral("开始标注");
    setText(items.toggle, title + u'\t' + m_model.config().hotKey.displayText());

    setVisible(items.check, m_model.canCheckForUpdates);
    setText(items.version, QStringLiteral("版本 ") + UpdateController::currentVersion());
}

std::unique_ptr<QMenuBar> AppDelegate::makeMainMenu()
{
    auto bar = std::make_unique<QMenuBar>();

    QMenu* app = bar->addMenu(QStringLiteral("Quillo"));
    addItem(app, QStringLiteral("关于 Quillo"), this, [this] { showAboutBox(); });
    app->addSeparator();
    addItem(
        app, QStringLiteral("设置…"), this, [this] { showMainWindow(); },
        commandShortcut(Qt::Key_Comma));
    if (m_model.canCheckForUpdates)
        addItem(app, QStringLiteral("检查更新…"), this, [this] { checkForUpdates(); });
    app->addSeparator();
    addItem(
        app, QStringLiteral("隐藏 Quillo"), this,
        [this] {
            if (m_mainWindowController && m_mainWindowController->window())
                m_mainWindowController->window()->showMinimized();
        },
        commandShortcut(Qt::Key_H));
    // A window manager has no "other applications" to hide or show.
    QAction* hideOthers = app->addAction(QStringLiteral("隐藏其他"));
    hideOthers->setShortcut(
        QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_H)));
    hideOthers->setEnabled(false);
    app->addAction(QStringLiteral("全部显示"))->setEnabled(false);
    app->addSeparator();
    addItem(
        app, QStringLiteral("退出 Quillo"), this, [this] { quit(); }, commandShortcut(Qt::Key_Q));

    QMenu* edit = bar->addMenu(QStringLiteral("编辑"));
    addItem(
        edit, QStringLiteral("剪切"), this, [] { sendToFocusWidget("cut"); },
        commandShortcut(Qt::Key_X));
    addItem(
        edit, QStringLiteral("拷贝"), this, [] { sendToFocusWidget("copy"); },
        commandShortcut(Qt::Key_C));
    addItem(
        edit, QStringLiteral("粘贴"), this, [] { sendToFocusWidget("paste"); },
        commandShortcut(Qt::Key_V));
    addItem(
        edit, QStringLiteral("全选"), this, [] { sendToFocusWidget("selectAll"); },
        commandShortcut(Qt::Key_A));

    QMenu* window = bar->addMenu(QStringLiteral("窗口"));
    addItem(
        window, QStringLiteral("关闭"), this,
        [] {
            if (QWidget* active = QApplication::activeWindow())
                active->close();
        },
        commandShortcut(Qt::Key_W));
    addItem(
        window, QStringLiteral("最小化"), this,
        [] {
            if (QWidget* active = QApplication::activeWindow())
                active->showMinimized();
        },
        commandShortcut(Qt::Key_M));

    return bar;
}

void AppDelegate::showAboutBox()
{
    QWidget* parent = m_mainWindowController ? m_mainWindowController->window() : nullptr;
    QMessageBox box(parent);
    box.setWindowTitle(QStringLiteral("关于 Quillo"));
    box.setTextFormat(Qt::RichText);
    box.setText(QStringLiteral("<b>Quillo</b><p>版本 %1</p><p>屏幕标注</p>")
                    .arg(UpdateController::currentVersion().toHtmlEscaped()));
    box.setIconPixmap(QApplication::windowIcon().pixmap(QSize(64, 64), box.devicePixelRatioF()));
    box.setStandardButtons(QMessageBox::Ok);
    // A message box sizes itself to its text alone, so a short text leaves the title cut
    // off in the title bar: the box is made wide enough for the title and its buttons.
    const int titleWidth = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar"))
                               .horizontalAdvance(box.windowTitle());
    const int wanted = std::max(aboutBoxMinimumWidth, titleWidth + 160);
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    m_aboutBox = &box;
    box.exec();
    m_aboutBox = nullptr;
}

void AppDelegate::undo()
{
    if (m_overlay && m_overlay->canvas())
        m_overlay->canvas()->undo();
}

void AppDelegate::clear()
{
    if (m_overlay && m_overlay->canvas())
        m_overlay->canvas()->clearInk();
}

void AppDelegate::makeBrushThinner()
{
    if (!m_overlay || !m_overlay->canvas())
        return;
    CanvasView* canvas = m_overlay->canvas();
    canvas->brushScale = CanvasView::thinnerBrushScale(canvas->brushScale);
    canvas->refreshCursor();
    canvas->update();
}

void AppDelegate::makeBrushThicker()
{
    if (!m_overlay || !m_overlay->canvas())
        return;
    CanvasView* canvas = m_overlay->canvas();
    canvas->brushScale = CanvasView::thickerBrushScale(canvas->brushScale);
    canvas->refreshCursor();
    canvas->update();
}

void AppDelegate::togglePointerMode()
{
    if (m_overlay && m_overlay->canvas())
        m_overlay->canvas()->togglePointerMode();
}

void AppDelegate::snapshotRegion()
{
    if (OverlayWindowController* overlay = ensureOverlay()) {
        if (CanvasView* canvas = overlay->canvas())
            canvas->beginSnapshotSelection();
    }
}

void AppDelegate::selectLaserPen()
{
    if (OverlayWindowController* overlay = ensureOverlay()) {
        if (CanvasView* canvas = overlay->canvas())
            canvas->selectLaserPen();
    }
}

void AppDelegate::checkForUpdates()
{
    // Nothing to bring forward on Linux: the checker raises its own window.
    if (m_updates && m_updates->hasController())
        m_updates->checkForUpdates();
}

} // namespace quillo
