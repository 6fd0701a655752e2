/*
 * Translates one hot key into two menu forms by testing its modifier bits one at a time, so the
 * bit values of either side need not match. The functions keep no state and can be called in any
 * order.
 */
#include "MenuKeys.h"

namespace quillo {

MenuKeyEquivalent toggleItemKeyEquivalent(const AppConfig::HotKey& hotKey)
{
    using H = AppConfig::HotKey;
    // The Shift and Command default applies only when no modifier is set at all; a hot key with
    // just Control yields controlFlag alone.
    const uint32_t modifiers = hotKey.modifiersValue();
    uint32_t mask = 0;
    if (modifiers == 0) {
        mask = MenuKeyEquivalent::shiftFlag | MenuKeyEquivalent::commandFlag;
    } else {
        if (modifiers & H::controlMask)
            mask |= MenuKeyEquivalent::controlFlag;
        if (modifiers & H::optionMask)
            mask |= MenuKeyEquivalent::optionFlag;
        if (modifiers & H::shiftMask)
            mask |= MenuKeyEquivalent::shiftFlag;
        if (modifiers & H::commandMask)
            mask |= MenuKeyEquivalent::commandFlag;
    }
    return {hotKey.menuKeyEquivalent(), mask};
}

QKeySequence hotKeySequence(const AppConfig::HotKey& hotKey)
{
    using H = AppConfig::HotKey;
    const uint32_t mask = hotKey.effectiveModifierMask();
    Qt::KeyboardModifiers modifiers;
    if (mask & H::controlMask)
        modifiers |= Qt::ControlModifier;
    if (mask & H::optionMask)
        modifiers |= Qt::AltModifier;
    if (mask & H::shiftMask)
        modifiers |= Qt::ShiftModifier;
    if (mask & H::commandMask)
        modifiers |= Qt::MetaModifier;

    // The key actually grabbed: an unknown name falls back to the G position.
    const QString name = H::keyForKeyCode(hotKey.effectiveKeyCode()).value_or(QStringLiteral("G"));
    Qt::Key key = Qt::Key_G;
    // The length test comes first so that the letter "F" is taken as a letter, not as a function
    // key without a number. "F5" gives Key_F1 + 5 - 1, which is Key_F5; a longer name not starting
    // with F leaves Key_G.
    if (name.size() == 1)
        key = Qt::Key(name.at(0).unicode()); // Qt's letter and digit keys are their ASCII codes
    else if (name.startsWith(u'F'))
        key = Qt::Key(Qt::Key_F1 + name.mid(1).toInt() - 1);
    return QKeySequence(QKeyCombination(modifiers, key));
}

QKeySequence commandShortcut(Qt::Key key)
{
    return QKeySequence(QKeyCombination(Qt::ControlModifier, key));
}

} // namespace quillo
