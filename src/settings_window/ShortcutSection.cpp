/*
 * Lays out the hot key recorder, its error, the desktop's own shortcut and two read-only tables of
 * overlay keys. The tables are built once in the constructor, while the rows above them are
 * refilled by refresh() whenever one of five model signals arrives. Recording state and the hot
 * key live in the model: the recorder reaches them through the callbacks set here, and changes
 * come back to it through refresh().
 */
#include "ShortcutSection.h"

#include "ErrorRow.h"
#include "FormStyle.h"
#include "HotKeyRecorder.h"
#include "KeyCap.h"
#include "overlay/SystemColors.h"
#include "shell/AppModel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillo {

namespace {

// A lightly filled, rounded card that sets its content apart within the row.
class KeyCard final : public QWidget {
public:
    explicit KeyCard(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = colors::label();
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.fillPath(shape, colors::withAlpha(ink, 0.03));
        p.strokePath(shape, QPen(colors::withAlpha(ink, 0.10), 1));
    }
};

} // namespace

// Several caps in one entry are alternatives for the same action, as Ctrl+Shift+Z and Ctrl+Y are
// for redo; a combination stays one string. The constructor shows this list as it stands, unlike
// the standard keys, which its caller passes in.
QList<MoreOverlayKey> ShortcutSection::moreOverlayKeys()
{
    return {
        {{QStringLiteral("Ctrl+Shift+Z"), QStringLiteral("Ctrl+Y")}, QStringLiteral("重做")},
        {{QStringLiteral("Shift")}, QStringLiteral("拖动画直线")},
        {{QStringLiteral("Ctrl")}, QStringLiteral("拖动画矩形")},
        {{QStringLiteral("Ctrl+Shift")}, QStringLiteral("拖动画箭头")},
        {{QStringLiteral("Tab")}, QStringLiteral("按住拖动画椭圆")},
        {{QStringLiteral("T")}, QStringLiteral("点击处输入文字")},
        {{QStringLiteral("W")}, QStringLiteral("白板 / 收起")},
        {{QStringLiteral("K")}, QStringLiteral("黑板 / 收起")},
    };
}

// When this list is passed to the constructor, its order is the reading order on screen, as the
// grid fills row by row: 1 and 2 share the first row, the bracket keys and Esc the fifth.
QList<OverlayKey> ShortcutSection::standardOverlayKeys()
{
    return {
        {QStringLiteral("1"), QStringLiteral("画笔")},
        {QStringLiteral("2"), QStringLiteral("橡皮擦")},
        {QStringLiteral("3"), QStringLiteral("撤销")},
        {QStringLiteral("4"), QStringLiteral("清空")},
        {QStringLiteral("5"), QStringLiteral("区域截图")},
        {QStringLiteral("6"), QStringLiteral("隐藏 / 显示墨迹")},
        {QStringLiteral("7"), QStringLiteral("鼠标穿透")},
        {QStringLiteral("8"), QStringLiteral("激光笔")},
        {QStringLiteral("[  ]"), QStringLiteral("笔变细 / 变粗")},
        {QStringLiteral("Esc"), QStringLiteral("结束标注")},
    };
}

ShortcutSection::ShortcutSection(AppModel& model, QList<OverlayKey> overlayKeys, QWidget* parent)
    : FormSection(QStringLiteral("快捷键"),
                  QStringLiteral("点击快捷键后按下新的组合即可修改，需要包含 Super、Alt 或 Ctrl。"),
                  parent),
      m_model(model), m_overlayKeys(std::move(overlayKeys))
{
    m_recorder = new HotKeyRecorder(this);
    auto* recorderRow = new QWidget(this);
    auto* rowLayout = new QHBoxLayout(recorderRow);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("开始 / 结束标注"), recorderRow);
    title->setFont(form::bodyFont());
    rowLayout->addWidget(title);
    rowLayout->addStretch(1);
    rowLayout->addWidget(m_recorder);
    addRow(recorderRow);

    m_errorRow = new ErrorRow(this);
    addRow(m_errorRow);

    // Where the desktop holds the combination (KDE, the portal, a GNOME custom shortcut).
    m_desktopRow = new QWidget(this);
    auto* desktopLayout = new QHBoxLayout(m_desktopRow);
    desktopLayout->setContentsMargins(0, 0, 0, 0);
    m_desktopNote = form::secondaryLabel(QString(), form::calloutFont(), m_desktopRow);
    m_desktopNote->setWordWrap(true);
    desktopLayout->addWidget(m_desktopNote, 1);
    m_desktopShortcutButton = new QPushButton(m_desktopRow);
    m_desktopShortcutButton->setObjectName(QStringLiteral("desktopShortcutButton"));
    // One button serves both directions; refresh() words it as add or remove from
    // hasDesktopShortcut().
    connect(m_desktopShortcutButton, &QPushButton::clicked, this,
            [this] { m_model.toggleDesktopShortcut(); });
    desktopLayout->addWidget(m_desktopShortcutButton, 0, Qt::AlignVCenter);
    addRow(m_desktopRow);

    m_keyList = new QWidget(this);
    auto* listLayout = new QVBoxLayout(m_keyList);
    listLayout->setContentsMargins(0, 4, 0, 4);
    listLayout->setSpacing(10);
    listLayout->addWidget(form::secondaryLabel(QStringLiteral("标注时可以直接按这些键"),
                                               form::calloutFont(), m_keyList));
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(8);
    for (qsizetype i = 0; i < m_overlayKeys.size(); ++i) {
        const OverlayKey& entry = m_overlayKeys.at(i);
        auto* cell = new QWidget(m_keyList);
        // The object name lets a cell be looked up by its key, which works best while keys are
        // unique in the list.
        cell->setObjectName(entry.key);
        auto* cellLayout = new QHBoxLayout(cell);
        cellLayout->setContentsMargins(0, 0, 0, 0);
        cellLayout->setSpacing(8);
        cellLayout->addWidget(new KeyCap(entry.key, cell), 0, Qt::AlignVCenter);
        auto* action = new QLabel(entry.action, cell);
        action->setFont(form::bodyFont());
        cellLayout->addWidget(action, 0, Qt::AlignVCenter);
        cellLayout->addStretch(1);
        // Two cells to a row: entry 5 goes to row 5 / 2 = 2, column 5 % 2 = 1. An odd count leaves
        // the last right-hand place empty.
        grid->addWidget(cell, static_cast<int>(i / 2), static_cast<int>(i % 2), Qt::AlignLeading);
    }
    for (int column = 0; column < 2; ++column) {
        // Equal stretch shares the spare width between the two columns, and the 10-pixel minimum
        // keeps a column from vanishing when it has no cells.
        grid->setColumnMinimumWidth(column, 10);
        grid->setColumnStretch(column, 1);
    }
    listLayout->addLayout(grid);
    addRow(m_keyList);

    m_moreKeys = new QWidget(this);
    auto* moreRow = new QVBoxLayout(m_moreKeys);
    moreRow->setContentsMargins(0, 4, 0, 4);
    auto* card = new KeyCard(m_moreKeys);
    moreRow->addWidget(card);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(12, 10, 12, 12);
    cardLayout->setSpacing(10);
    cardLayout->addWidget(
        form::secondaryLabel(QStringLiteral("更多按键"), form::calloutFont(), card));
    auto* moreGrid = new QGridLayout;
    moreGrid->setContentsMargins(0, 0, 0, 0);
    moreGrid->setVerticalSpacing(8);
    const QList<MoreOverlayKey> more = moreOverlayKeys();
    for (qsizetype i = 0; i < more.size(); ++i) {
        const MoreOverlayKey& entry = more.at(i);
        auto* cell = new QWidget(card);
        // Alternatives are joined with a space, so the redo cell is named "Ctrl+Shift+Z Ctrl+Y".
        cell->setObjectName(entry.keys.join(QLatin1Char(' ')));
        auto* cellLayout = new QHBoxLayout(cell);
        cellLayout->setContentsMargins(0, 0, 0, 0);
        cellLayout->setSpacing(4);
        for (const QString& key : entry.keys)
            cellLayout->addWidget(new KeyCap(key, cell), 0, Qt::AlignVCenter);
        // Adds to the layout's own spacing of 4, so the text stands 8 from the last cap, as in the
        // list above, while the caps stay 4 apart.
        cellLayout->addSpacing(4);
        auto* action = new QLabel(entry.action, cell);
        action->setFont(form::bodyFont());
        cellLayout->addWidget(action, 0, Qt::AlignVCenter);
        cellLayout->addStretch(1);
        moreGrid->addWidget(cell, static_cast<int>(i / 2), static_cast<int>(i % 2),
                            Qt::AlignLeading);
    }
    for (int column = 0; column < 2; ++column) {
        moreGrid->setColumnMinimumWidth(column, 10);
        moreGrid->setColumnStretch(column, 1);
    }
    cardLayout->addLayout(moreGrid);
    addRow(m_moreKeys);

    // Recording is a flag in the model, not in the recorder, so the window controller can end it
    // when the window loses focus or closes.
    m_recorder->isRecording = {[this] { return m_model.isRecordingHotKey(); },
                               [this](bool on) {
                                   m_model.setIsRecordingHotKey(on);
                               }};
    // Only the hot key is replaced in a copy of the current config, so the other settings go back
    // as they were.
    m_recorder->onRecord = [this](const AppConfig::HotKey& hotKey) {
        AppConfig config = m_model.config();
        config.hotKey = hotKey;
        m_model.setConfig(config);
    };

    connect(&m_model, &AppModel::configChanged, this, &ShortcutSection::refresh);
    connect(&m_model, &AppModel::isRecordingHotKeyChanged, this, &ShortcutSection::refresh);
    connect(&m_model, &AppModel::hotKeyErrorChanged, this, &ShortcutSection::refresh);
    connect(&m_model, &AppModel::desktopHotKeyNoteChanged, this, &ShortcutSection::refresh);
    connect(&m_model, &AppModel::desktopShortcutChanged, this, &ShortcutSection::refresh);
    // The first fill runs last, when the recorder's callbacks are set and each widget that
    // refresh() touches exists.
    refresh();
}

void ShortcutSection::refresh()
{
    m_recorder->hotKey = m_model.config().hotKey;
    m_recorder->updateView();

    const std::optional<QString>& error = m_model.hotKeyError();
    m_errorRow->setMessage(error);

    const std::optional<QString>& note = m_model.desktopHotKeyNote();
    // With no note the text is emptied as well as hidden, so an old note doesn't linger in the
    // label.
    m_desktopNote->setText(note.value_or(QString()));
    m_desktopNote->setVisible(note.has_value());
    m_desktopShortcutButton->setText(m_model.hasDesktopShortcut()
                                         ? QStringLiteral("从系统快捷键中移除")
                                         : QStringLiteral("添加到系统快捷键"));
    m_desktopShortcutButton->setVisible(m_model.offersDesktopShortcut());
    // The row shows when at least one of its two parts does: the note alone, the button alone, or
    // both. With neither it is hidden whole, rather than left as an empty row.
    m_desktopRow->setVisible(note.has_value() || m_model.offersDesktopShortcut());
    group()->update();
}

QLabel* ShortcutSection::errorText() const
{
    return m_errorRow->text();
}

} // namespace quillo
