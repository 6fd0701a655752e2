/*
 * Implements a focusable field that shows a hot key and records a new one from key events. A
 * click, Space or Enter calls setRecording(true), which succeeds only if the field gets the focus.
 * While recording, event() claims the keys and keyPressEvent() sends modifiers to flagsChanged()
 * and other keys to record(). An accepted combination goes to onRecord and ends the recording, as
 * do Esc alone, a second click and loss of focus. setRecording() doesn't call the callback
 * directly, so the view's own paths call reportRecording() after it.
 */
#include "HotKeyRecorderView.h"

#include "overlay/SystemColors.h"
#include "platform/KeyPositions.h"
#include "platform/Platform.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace quillo {

namespace {

const QString toolTipText = QStringLiteral("点击后按下新的快捷键，按 Esc 取消");
const QString accessibleLabel = QStringLiteral("开始或结束标注的快捷键");
const QString promptText = QStringLiteral("请按下新的快捷键");
const QString unsupportedKeyText = QStringLiteral("只支持字母、数字和 F1–F12");
const QString missingModifierText = QStringLiteral("请同时按住 Super、Alt 或 Ctrl");

// Other flags, such as the keypad one, are masked out so they can't affect the tests for held
// modifiers.
constexpr Qt::KeyboardModifiers recordedModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// The modifier a modifier key stands for; nullopt for any other key.
std::optional<Qt::KeyboardModifier> modifierOfKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
        return Qt::ShiftModifier;
    case Qt::Key_Control:
        return Qt::ControlModifier;
    case Qt::Key_Alt:
        return Qt::AltModifier;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return Qt::MetaModifier;
    // These have no recordable flag but are still modifier keys: NoModifier sends them to
    // flagsChanged(), whereas nullopt would send them to record() as a finished combination.
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return Qt::NoModifier;
    default:
        return std::nullopt;
    }
}

// Presents the field to assistive technology as a button whose value is the current hot key.
class RecorderAccessible final : public QAccessibleWidget {
public:
    explicit RecorderAccessible(HotKeyRecorderView* view)
        : QAccessibleWidget(view, QAccessible::Button, accessibleLabel)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value) {
            auto* view = static_cast<HotKeyRecorderView*>(widget());
            return view->accessibleValue().value_or(QString());
        }
        return QAccessibleWidget::text(t);
    }
};

// Qt asks installed factories by class name; returning nullptr leaves other objects to the
// remaining factories.
QAccessibleInterface* recorderAccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String(HotKeyRecorderView::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new RecorderAccessible(static_cast<HotKeyRecorderView*>(object));
    return nullptr;
}

} // namespace

HotKeyRecorderView::HotKeyRecorderView(QWidget* parent) : QWidget(parent)
{
    // A function-local static installs the factory once, however many fields are created.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(recorderAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);

    setToolTip(toolTipText);
    setAccessibleName(accessibleLabel);
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab like any control; Space or Enter then starts recording.
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
}

void HotKeyRecorderView::setHotKey(const std::optional<AppConfig::HotKey>& hotKey)
{
    // An equal value stops here, so a form refresh causes neither a repaint nor a value-change
    // event for screen readers.
    if (m_hotKey == hotKey)
        return;
    m_hotKey = hotKey;
    update();
    QAccessibleValueChangeEvent change(this, accessibleValue().value_or(QString()));
    QAccessible::updateAccessibility(&change);
}

std::optional<QString> HotKeyRecorderView::accessibleValue() const
{
    if (!m_hotKey)
        return std::nullopt;
    return m_hotKey->displayText();
}

QString HotKeyRecorderView::symbols(Qt::KeyboardModifiers flags)
{
    // The config names modifiers differently from Qt: Alt maps to optionMask and Meta to
    // commandMask.
    uint32_t mask = 0;
    if (flags & Qt::ControlModifier)
        mask |= AppConfig::HotKey::controlMask;
    if (flags & Qt::AltModifier)
        mask |= AppConfig::HotKey::optionMask;
    if (flags & Qt::ShiftModifier)
        mask |= AppConfig::HotKey::shiftMask;
    if (flags & Qt::MetaModifier)
        mask |= AppConfig::HotKey::commandMask;
    return AppConfig::HotKey::modifierSymbols(mask);
}

void HotKeyRecorderView::setRecording(bool recording)
{
    // The form pushes its flag on each refresh; a repeated value must not go on, or it would wipe
    // the held modifiers and the message in the middle of a recording.
    if (recording == m_isRecording)
        return;
    m_isRecording = recording;
    m_heldModifiers = {};
    m_message.reset();
    if (recording) {
        const bool canFocus = isVisible() && window()->isVisible();
        if (canFocus)
            setFocus(Qt::OtherFocusReason);
        // Without the focus, no key would arrive and no focus-out would end the recording, so the
        // start is undone. The window's focus widget is compared, not hasFocus(), because the
        // latter is false while the window is inactive.
        if (!canFocus || window()->focusWidget() != this) {
            setRecording(false);
            // Reported from the event loop: this may run inside the shared flag's own change
            // notification, which must finish before the flag is turned back.
            QMetaObject::invokeMethod(
                this, [this] { reportRecording(false); }, Qt::QueuedConnection);
            return;
        }
    }
    update();
}

void HotKeyRecorderView::endRecordingFromView()
{
    // The state changes before the report, so a receiver that pushes the flag straight back finds
    // nothing left to change.
    setRecording(false);
    reportRecording(false);
}

void HotKeyRecorderView::reportRecording(bool recording)
{
    // A copy: the receiver may replace the callback while it runs.
    if (auto callback = onRecordingChange)
        callback(recording);
}

void HotKeyRecorderView::showMessage(const QString& text)
{
    m_message = text;
    update();
    platform::current().timers().singleShot(1.6, this, [this, text] {
        // Clears only the text this timer was started for, so a different message shown in the
        // meantime stays up.
        if (m_message == text) {
            m_message.reset();
            update();
        }
    });
}

QString HotKeyRecorderView::displayedText() const
{
    // A message hides the held modifiers, and those replace the prompt: holding Ctrl and Shift
    // shows "Ctrl+Shift+ …". Outside recording the stored hot key shows, or nothing if there is
    // none.
    if (m_message)
        return *m_message;
    if (m_isRecording) {
        const QString held = symbols(m_heldModifiers);
        return held.isEmpty() ? promptText : held + QStringLiteral(" …");
    }
    return m_hotKey ? m_hotKey->displayText() : QString();
}

bool HotKeyRecorderView::event(QEvent* event)
{
    if (m_isRecording) {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Claim every key, so menu shortcuts don't fire while recording.
            event->accept();
            return true;
        case QEvent::KeyPress:
            // Before QWidget::event, which would take Tab for focus moves.
            keyPressEvent(static_cast<QKeyEvent*>(event));
            return true;
        default:
            break;
        }
    }
    return QWidget::event(event);
}

void HotKeyRecorderView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    if (m_isRecording) {
        endRecordingFromView();
    } else {
        setRecording(true);
        // Reports the resulting state rather than true, because setRecording() may have refused to
        // start.
        reportRecording(m_isRecording);
    }
}

void HotKeyRecorderView::keyPressEvent(QKeyEvent* event)
{
    if (!m_isRecording) {
        // The field works as a button from the keyboard.
        const int key = event->key();
        // Enter on the keypad passes as plain too, since the keypad flag is not among the recorded
        // modifiers.
        const bool plain = !(event->modifiers() & recordedModifiers);
        if (plain && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
            event->accept();
            setRecording(true);
            reportRecording(m_isRecording);
            return;
        }
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (modifierOfKey(event->key()))
        flagsChanged(event, true);
    else
        record(event);
}

void HotKeyRecorderView::keyReleaseEvent(QKeyEvent* event)
{
    if (!m_isRecording) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    event->accept();
    if (modifierOfKey(event->key()))
        flagsChanged(event, false);
}

void HotKeyRecorderView::flagsChanged(QKeyEvent* event, bool pressed)
{
    // Whether the event's state already counts the key itself differs between platforms,
    // so the key's own modifier is added or removed explicitly.
    Qt::KeyboardModifiers flags = event->modifiers() & recordedModifiers;
    // With Ctrl held, a press of Shift may arrive with Ctrl alone or with Ctrl and Shift in the
    // event; adding Shift gives the same result for both. Lock keys add nothing.
    const Qt::KeyboardModifier own = modifierOfKey(event->key()).value_or(Qt::NoModifier);
    if (pressed)
        flags |= own;
    else
        flags &= ~Qt::KeyboardModifiers(own);
    // Only a newly held modifier starts a new attempt and clears a refusal; letting go of
    // the keys of a refused combination must leave its message readable.
    if (flags & ~m_heldModifiers)
        m_message.reset();
    m_heldModifiers = flags;
    update();
}

void HotKeyRecorderView::record(QKeyEvent* event)
{
    const Qt::KeyboardModifiers flags = event->modifiers() & recordedModifiers;
    const std::optional<uint32_t> keyCode =
        platform::virtualKeyCodeFromX11(event->nativeScanCode());

    // Esc cancels only on its own; with a modifier it goes through the key lookup below. An
    // unmapped key is nullopt and so never equals escape.
    if (keyCode == platform::keycodes::escape && flags == Qt::NoModifier) {
        endRecordingFromView();
        return;
    }
    const std::optional<QString> key =
        keyCode ? AppConfig::HotKey::keyForKeyCode(*keyCode) : std::nullopt;
    // Both refusals return without ending the recording, so another combination can be tried at
    // once.
    if (!key) {
        showMessage(unsupportedKeyText);
        return;
    }
    // Shift alone is not enough, because Shift with a letter is ordinary typing.
    if (!(flags & (Qt::MetaModifier | Qt::AltModifier | Qt::ControlModifier))) {
        showMessage(missingModifierText);
        return;
    }
    AppConfig::HotKey hotKey;
    hotKey.key = *key;
    hotKey.modifierKeys.clear();
    // Names are added in a fixed order, whatever order the keys were pressed in: Ctrl+Shift+A
    // gives "shift", "control".
    if (flags & Qt::MetaModifier)
        hotKey.modifierKeys << QStringLiteral("command");
    if (flags & Qt::ShiftModifier)
        hotKey.modifierKeys << QStringLiteral("shift");
    if (flags & Qt::AltModifier)
        hotKey.modifierKeys << QStringLiteral("option");
    if (flags & Qt::ControlModifier)
        hotKey.modifierKeys << QStringLiteral("control");
    // The field doesn't store the new key itself; it shows it once setHotKey() brings it in. The
    // callback is copied for the same reason as in reportRecording().
    if (auto callback = onRecord)
        callback(hotKey);
    endRecordingFromView();
}

void HotKeyRecorderView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void HotKeyRecorderView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
    if (m_isRecording)
        endRecordingFromView();
}

void HotKeyRecorderView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by 1; the thin idle edge lies on pixel centres, so it is drawn crisp, not as two
    // half-covered lines that fade into the fill.
    const qreal inset = m_isRecording ? 1.0 : 1.5;
    // At a scale of 1 and a height of 28, the idle edge runs from 1.5 to 26.5 and its 1-wide pen
    // fills whole pixels. The 2-wide recording pen does so at an inset of 1, covering 0 to 2.
    const QRectF frame = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(frame, 6, 6);
    if (m_isRecording) {
        p.fillPath(path, colors::withAlpha(colors::controlAccent(), 0.12));
        p.strokePath(path, QPen(colors::controlAccent(), 2));
    } else if (hasFocus()) {
        // Focused for the keyboard: the accent edge, without the tint of recording.
        p.fillPath(path, colors::controlBackground());
        // Needs its own path: the 2-wide pen on the idle inset of 1.5 would cover 0.5 to 2.5 and
        // blur.
        QPainterPath ring;
        ring.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        p.strokePath(ring, QPen(colors::controlAccent(), 2));
    } else {
        p.fillPath(path, colors::controlBackground());
        // Not the separator colour: in dark palettes that is all but the fill's own.
        p.strokePath(path, QPen(colors::controlBorder(), 1));
    }

    QFont font = this->font();
    QColor color;
    // Tests in the same order as displayedText(), so font and colour match the text that is drawn.
    if (m_message) {
        font.setPixelSize(12);
        font.setWeight(QFont::Normal);
        color = colors::systemRed();
    } else if (m_isRecording) {
        font.setPixelSize(12);
        font.setWeight(QFont::Normal);
        color = colors::secondaryLabel();
    } else {
        font.setPixelSize(14);
        font.setWeight(QFont::Medium);
        color = colors::label();
    }
    p.setFont(font);
    p.setPen(color);
    p.drawText(rect(), Qt::AlignCenter, displayedText());
}

} // namespace quillo
