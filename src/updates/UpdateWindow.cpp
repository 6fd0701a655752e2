/*
 * Presents a check in one window that is switched from stage to stage in place. Each show method
 * sets the texts and the visibility of the widgets that differ between stages before calling
 * present(), so stages can follow one another in any order. The window takes no decisions itself:
 * the dismiss button and Escape go through close() to closeEvent(), which emits closed(), and the
 * other button is passed on as openReleasePageRequested().
 */
#include "UpdateWindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace quillo::updater {

// Qt::Window makes this a top-level window even with a parent. The child widgets belong to it and
// are deleted with it.
UpdateWindow::UpdateWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), m_title(new QLabel(this)), m_detail(new QLabel(this)),
      m_busy(new QProgressBar(this)), m_notes(new QPlainTextEdit(this)),
      m_dismiss(new QPushButton(this)),
      m_openReleasePage(new QPushButton(QStringLiteral("打开下载页面"), this))
{
    setWindowTitle(QStringLiteral("软件更新"));
    setObjectName(QStringLiteral("QuilloUpdateWindow"));
    setMinimumWidth(420);

    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    m_title->setFont(titleFont);
    m_title->setObjectName(QStringLiteral("title"));
    // Feed texts are shown as they are, never interpreted as markup.
    m_title->setTextFormat(Qt::PlainText);
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setWordWrap(true);
    m_detail->setObjectName(QStringLiteral("detail"));
    // An empty range makes the bar a moving busy indicator, as the progress is not known.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_notes->setReadOnly(true);
    m_notes->setObjectName(QStringLiteral("notes"));
    m_notes->setMinimumHeight(120);
    m_dismiss->setObjectName(QStringLiteral("dismiss"));
    m_openReleasePage->setObjectName(QStringLiteral("openReleasePage"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_dismiss);
    buttons->addWidget(m_openReleasePage);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(m_detail);
    layout->addWidget(m_busy);
    layout->addWidget(m_notes, 1);
    layout->addLayout(buttons);

    connect(m_dismiss, &QPushButton::clicked, this, &QWidget::close);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            &QWidget::close);
    connect(m_openReleasePage, &QPushButton::clicked, this,
            &UpdateWindow::openReleasePageRequested);
}

void UpdateWindow::showChecking()
{
    m_stage = Stage::checking;
    m_title->setText(QStringLiteral("正在检查更新…"));
    // Cleared as well as hidden, because detailText() returns the label's text even while it is
    // hidden.
    m_detail->clear();
    m_detail->hide();
    m_busy->show();
    m_notes->hide();
    // The button merely closes the window; stopping the check is left to whoever receives
    // closed().
    m_dismiss->setText(QStringLiteral("取消"));
    m_openReleasePage->hide();
    present();
}

void UpdateWindow::showUpToDate(const QString& currentVersion)
{
    showAnswer(Stage::upToDate, QStringLiteral("已是最新版本"),
               QStringLiteral("Quillo %1 是目前的最新版本。").arg(currentVersion));
}

void UpdateWindow::showFailure(const QString& reason)
{
    showAnswer(Stage::failed, QStringLiteral("检查更新失败"), reason);
}

// The end of a check without a release to offer: a title, a line of detail and "好".
void UpdateWindow::showAnswer(Stage stage, const QString& title, const QString& detail)
{
    m_stage = stage;
    m_title->setText(title);
    m_detail->setText(detail);
    m_detail->show();
    m_busy->hide();
    m_notes->hide();
    m_dismiss->setText(QStringLiteral("好"));
    m_openReleasePage->hide();
    present();
}

void UpdateWindow::showUpdate(const UpdateItem& update, const QString& currentVersion)
{
    m_stage = Stage::updateFound;
    m_title->setText(QStringLiteral("Quillo %1 现已推出").arg(update.displayVersionString));
    QString detail = QStringLiteral("你现在使用的是 %1。").arg(currentVersion);
    // The date is filled into its own piece of text, so a "%1" inside the version text is not
    // taken for a placeholder.
    if (!update.date.isEmpty())
        detail += QStringLiteral("\n发布日期：%1").arg(update.date);
    m_detail->setText(detail);
    m_detail->show();
    m_busy->hide();
    m_notes->setPlainText(update.notes);
    m_notes->setVisible(!update.notes.isEmpty());
    m_dismiss->setText(QStringLiteral("以后再说"));
    m_openReleasePage->show();
    m_openReleasePage->setDefault(true);
    present();
}

QString UpdateWindow::titleText() const
{
    return m_title->text();
}

QString UpdateWindow::detailText() const
{
    return m_detail->text();
}

QString UpdateWindow::notesText() const
{
    // Notes of an earlier release stay in the hidden editor, so they are not reported. isHidden()
    // looks at the editor's own state; isVisible() would also be false whenever the window itself
    // is closed.
    return m_notes->isHidden() ? QString() : m_notes->toPlainText();
}

// The signal goes out while the close event is still being handled, so a receiver must not delete
// the window on the spot; deleteLater() is the way.
void UpdateWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    QWidget::closeEvent(event);
    Q_EMIT closed();
}

void UpdateWindow::present()
{
    // Fits the window to the widgets now shown, so it has to follow the changes of text and
    // visibility. Raising and activating also bring forward a window that was already open.
    adjustSize();
    show();
    raise();
    activateWindow();
}

} // namespace quillo::updater
