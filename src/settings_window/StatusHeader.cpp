/*
 * Shows whether annotation is running, a button that toggles it, a reminder sentence and any
 * notices from the model. The model's changed signal drives one refresh(), which updates the parts
 * that depend on it; the button only calls the model's toggleDrawing callback and leaves the new
 * look to that refresh. The reminder is a small rich-text document painted by its own widget:
 * rebuild() composes the sentence, and heights are measured on a clone and cached by width until
 * the next rebuild.
 */
#include "StatusHeader.h"

#include "ErrorRow.h"
#include "FormStyle.h"
#include "ProminentButton.h"
#include "overlay/SystemColors.h"
#include "shell/AppModel.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <cmath>

namespace quillo {

namespace {

// Names the picture inside the document: addResource() files it under this URL and the image
// format asks for the same text, so the two must match.
const QUrl trayIconUrl(QStringLiteral("quillo-resource:tray-icon"));

// The filled circle of the state line.
class StateDot final : public QWidget {
public:
    explicit StateDot(QWidget* parent) : QWidget(parent) { setFixedSize(8, 8); }
    void setColor(const QColor& color)
    {
        m_color = color;
        update();
    }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_color;
};

} // namespace

ReminderText::ReminderText(QWidget* parent) : QWidget(parent)
{
    // With no margin the document's height is that of the text alone, and its left edge lines up
    // with the widget's.
    m_document.setDocumentMargin(0);
    m_document.setUndoRedoEnabled(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    rebuild();
}

void ReminderText::setHotKeyText(const QString& hotKeyText)
{
    // refresh() calls this on each model change, so an unchanged text must not cost a rebuild and
    // a new layout.
    if (hotKeyText == m_hotKeyText)
        return;
    m_hotKeyText = hotKeyText;
    rebuild();
}

void ReminderText::setHasTray(bool hasTray)
{
    if (hasTray == m_hasTray)
        return;
    m_hasTray = hasTray;
    rebuild();
}

void ReminderText::rebuild()
{
    const QFont font = form::calloutFont();
    const qreal dpr = devicePixelRatioF();
    // As tall as the font's ascent, so on the baseline the icon reaches about as high as the
    // letters.
    const int iconSize = QFontMetrics(font).ascent();
    m_document.clear();
    m_document.setDefaultFont(font);
    QTextCursor cursor(&m_document);
    QTextCharFormat plain;
    plain.setFont(font);
    plain.setForeground(colors::secondaryLabel());
    QTextCharFormat semibold = plain;
    semibold.setFontWeight(QFont::DemiBold);

    if (m_hasTray) {
        cursor.insertText(QStringLiteral("关掉这个窗口后，Quillo 仍会在系统托盘（"), plain);
        // Drawn for its size: the tray's own picture reads as a "no" sign this small.
        m_document.addResource(QTextDocument::ImageResource, trayIconUrl,
                               form::inlineTrayIcon(iconSize, dpr, colors::label()).toImage());
        // The explicit size is in logical pixels, so a picture drawn for a dense screen isn't laid
        // out larger than the text.
        QTextImageFormat image;
        image.setName(trayIconUrl.toString());
        image.setWidth(iconSize);
        image.setHeight(iconSize);
        image.setVerticalAlignment(QTextCharFormat::AlignBaseline);
        cursor.insertImage(image);
        cursor.insertText(QStringLiteral("）里运行。随时按 "), plain);
    } else {
        // No tray to point at: closing leaves the window in the taskbar.
        cursor.insertText(QStringLiteral("关掉这个窗口后，Quillo 仍会在任务栏里运行。随时按 "),
                          plain);
    }
    cursor.insertText(m_hotKeyText, semibold);
    cursor.insertText(QStringLiteral(" 开始标注，按 Esc 结束。"), plain);

    // A text width of -1 turns wrapping off, for the case where the widget has no width yet.
    m_document.setTextWidth(width() > 0 ? width() : -1);
    // Heights measured for the old text or font no longer hold; they are dropped before
    // updateGeometry() has the layout ask again.
    m_heights.clear();
    updateGeometry();
    update();
}

QStringList ReminderText::semiboldRuns() const
{
    QStringList runs;
    for (QTextBlock block = m_document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // rebuild() gives DemiBold to the hot key, so that is the text collected here.
            if (fragment.isValid() && fragment.charFormat().fontWeight() >= QFont::DemiBold)
                runs << fragment.text();
        }
    }
    return runs;
}

int ReminderText::heightForWidth(int width) const
{
    if (const auto known = m_heights.constFind(width); known != m_heights.constEnd())
        return *known;
    // Measured on a clone, as setTextWidth() on m_document would rewrap the text being painted
    // each time a new width is tried out.
    std::unique_ptr<QTextDocument> measure(m_document.clone());
    measure->setTextWidth(width);
    // Rounded up, so 31.2 becomes 32 and the last line keeps its bottom edge.
    const int height = static_cast<int>(std::ceil(measure->size().height()));
    m_heights.insert(width, height);
    return height;
}

QSize ReminderText::sizeHint() const
{
    return {400, heightForWidth(400)};
}

QSize ReminderText::minimumSizeHint() const
{
    return {120, heightForWidth(120)};
}

void ReminderText::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_document.setTextWidth(width());
}

void ReminderText::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Colours and font are written into the text formats and the icon, so the document must be
    // composed anew when either changes.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        rebuild();
}

void ReminderText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    m_document.drawContents(&p, QRectF(rect()));
}

StatusHeader::StatusHeader(AppModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(14);

    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(60, 60);
    m_icon->setScaledContents(true);
    m_icon->setAccessibleName(QString());
    m_icon->setPixmap(form::applicationIcon().pixmap(QSize(60, 60), devicePixelRatioF()));
    row->addWidget(m_icon, 0, Qt::AlignVCenter);

    auto* names = new QVBoxLayout;
    names->setSpacing(5);
    auto* name = new QLabel(QStringLiteral("Quillo"), this);
    name->setFont(form::title2Font());
    names->addWidget(name);
    auto* stateLine = new QHBoxLayout;
    stateLine->setSpacing(6);
    m_dot = new StateDot(this);
    m_stateText = form::secondaryLabel(QString(), form::calloutFont(), this);
    stateLine->addWidget(m_dot, 0, Qt::AlignVCenter);
    stateLine->addWidget(m_stateText, 0, Qt::AlignVCenter);
    stateLine->addStretch(1);
    names->addLayout(stateLine);
    row->addLayout(names);
    row->addStretch(1);

    m_button = new QPushButton(this);
    m_button->setMinimumWidth(72);
    setProminent(m_button, true, true);
    row->addWidget(m_button, 0, Qt::AlignVCenter);
    column->addLayout(row);

    m_reminder = new ReminderText(this);
    column->addWidget(m_reminder);

    m_noticeRow = new QWidget(this);
    auto* noticeLayout = new QHBoxLayout(m_noticeRow);
    noticeLayout->setContentsMargins(0, 0, 0, 0);
    noticeLayout->setSpacing(6);
    m_noticeIcon = new QLabel(m_noticeRow);
    m_noticeText = new QLabel(m_noticeRow);
    // Plain text keeps a notice that contains angle brackets from being read as markup.
    m_noticeText->setTextFormat(Qt::PlainText);
    m_noticeText->setWordWrap(true);
    m_noticeText->setFont(form::calloutFont());
    noticeLayout->addWidget(m_noticeIcon, 0, Qt::AlignTop);
    noticeLayout->addWidget(m_noticeText, 1);
    column->addWidget(m_noticeRow);

    m_waylandText = new QLabel(this);
    m_waylandText->setTextFormat(Qt::PlainText);
    m_waylandText->setWordWrap(true);
    m_waylandText->setFont(form::calloutFont());
    m_waylandText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_waylandText);

    m_problemRow = new ErrorRow(this);
    column->addWidget(m_problemRow);

    // The callback is looked up at each click, so it may be set after this header is built; while
    // it is unset, a click does nothing. The local copy stays alive even if the model's callback
    // is replaced during the call.
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (auto callback = m_model.toggleDrawing)
            callback();
    });
    connect(&m_model, &AppModel::changed, this, &StatusHeader::refresh);
    refresh();
}

QColor StatusHeader::dotColor() const
{
    // m_dot is held as a plain widget because StateDot exists only in this source file; the cast
    // holds as the constructor puts nothing else there.
    return static_cast<StateDot*>(m_dot)->color();
}

void StatusHeader::refresh()
{
    const bool drawing = m_model.isDrawing();
    static_cast<StateDot*>(m_dot)->setColor(drawing ? colors::systemOrange()
                                                    : colors::systemGreen());
    // Set before the dot's accessible name, which is built from this label's text.
    m_stateText->setText(drawing ? QStringLiteral("正在标注") : QStringLiteral("正在运行"));
    // The dot says the same as the text beside it, also to assistive technology.
    m_dot->setAccessibleName(QStringLiteral("状态：") + m_stateText->text());
    m_button->setText(drawing ? QStringLiteral("结束标注") : QStringLiteral("开始标注"));
    m_reminder->setHotKeyText(m_model.config().hotKey.displayText());
    m_reminder->setHasTray(m_model.hasTray());

    const std::optional<QString>& notice = m_model.desktopNotice();
    // With no notice the old text and icon stay in place, out of sight, as the row is hidden
    // below.
    if (notice) {
        m_noticeText->setText(*notice);
        form::setForeground(m_noticeText, colors::secondaryLabel());
        m_noticeIcon->setPixmap(
            form::exclamationTriangle(colors::systemOrange(), 13, devicePixelRatioF()));
    }
    m_noticeRow->setVisible(notice.has_value());
    const std::optional<QString>& wayland = m_model.waylandNotice();
    if (wayland) {
        m_waylandText->setText(*wayland);
        form::setForeground(m_waylandText, colors::secondaryLabel());
    }
    m_waylandText->setVisible(wayland.has_value());
    m_problemRow->setMessage(m_model.userNotice());
}

} // namespace quillo
