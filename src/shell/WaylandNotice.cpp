/*
 * Puts together the text that tells a user what works in a Wayland session. The session's
 * capability flags and the hot key state each choose their own wording independently, and the
 * chosen lines are joined with newlines. With a listed hot key state the result has six lines: a
 * heading, one each for hot key, snapshot and scrolling, and two that both depend on layer-shell.
 */
#include "WaylandNotice.h"

#include <QStringList>

namespace quillo {

// Modifiers come in a fixed order, whatever order they were pressed in. Control and option with
// the key "F5" give "Ctrl+Mod1+F5".
QString swayCombination(const AppConfig::HotKey& combination)
{
    QStringList parts;
    const uint32_t mask = combination.effectiveModifierMask();
    // The modifier bits of the key table: control, option, shift, command.
    if (mask & AppConfig::HotKey::controlMask)
        parts << QStringLiteral("Ctrl");
    // Sway knows Alt as Mod1 and, further down, the logo key as Mod4.
    if (mask & AppConfig::HotKey::optionMask)
        parts << QStringLiteral("Mod1");
    if (mask & AppConfig::HotKey::shiftMask)
        parts << QStringLiteral("Shift");
    if (mask & AppConfig::HotKey::commandMask)
        parts << QStringLiteral("Mod4");
    // Only single characters are lowered, so "G" becomes "g" while a longer name such as "F5"
    // keeps its spelling.
    QString key = combination.key;
    if (key.size() == 1)
        key = key.toLower();
    parts << key;
    return parts.join(QLatin1Char('+'));
}

std::optional<QString> waylandNoticeText(const platform::WaylandSession& session,
                                         WaylandHotKey hotKey, const AppConfig::HotKey& combination)
{
    if (!session.isWayland)
        return std::nullopt;
    QStringList lines;
    lines << QStringLiteral("这是 Wayland 会话，Quillo 通过 XWayland 运行：");
    // There is no default case: a value added to the enum needs its own case here, or the notice
    // has no hot key line.
    switch (hotKey) {
    case WaylandHotKey::fromDesktop:
        lines << QStringLiteral("• 快捷键：可用，由桌面的快捷键服务提供。");
        break;
    case WaylandHotKey::gnomeShortcut:
        lines << QStringLiteral(
            "• 快捷键：可用，由 GNOME 的自定义快捷键（运行 quillo --toggle）提供。");
        break;
    case WaylandHotKey::gnomeOffered:
        lines << QStringLiteral(
            "• 快捷键：Quillo 不能自己抓取按键；请在“快捷键”一节把它加入 GNOME "
            "的快捷键，或在 GNOME 的键盘设置里添加运行 quillo --toggle 的自定义快捷键。");
        break;
    // The one case that uses the combination, so the user can copy a bindsym line with their own
    // keys in it.
    case WaylandHotKey::none:
        lines << QStringLiteral(
                     "• 快捷键：这个桌面没有 Quillo 能用的全局快捷键服务；请在桌面的快捷键设置里"
                     "把组合绑定到命令 quillo --toggle（sway：bindsym %1 exec quillo --toggle）。")
                     .arg(swayCombination(combination));
        break;
    }
    if (session.snapshotPortal) {
        lines << QStringLiteral("• 区域截图：可用，通过桌面的截图门户。");
    } else {
        lines << QStringLiteral(
            "• 区域截图：不可用，这个会话没有截图门户（xdg-desktop-portal 的 Screenshot "
            "接口）；请安装与桌面相配的 xdg-desktop-portal 后端（如 "
            "xdg-desktop-portal-gnome、-kde 或 -wlr）。");
    }
    if (session.virtualPointer) {
        lines << QStringLiteral("• 激光笔滚动：X11 和 Wayland 应用都可以，通过混成器的虚拟指针。");
    } else {
        // The session's own explanation goes first; the general one stands in when it is empty, so
        // the brackets in the line are never empty.
        QString why = session.virtualPointerProblem;
        if (why.isEmpty())
            why = QStringLiteral("混成器不提供虚拟指针协议");
        lines << QStringLiteral(
                     "• 激光笔滚动：只对 X11 应用有效（%1）；要滚动 Wayland 应用，请先结束标注。")
                     .arg(why);
    }
    // Keyboard input and click-through both hang on this one flag, so their lines change together,
    // and without it both give the same reason.
    if (session.layerShell) {
        lines << QStringLiteral(
            "• 标注时的按键（Esc、1–8、Ctrl+Z、文字标注等）：可用，通过混成器的 layer-shell "
            "接口取得键盘，文字标注也可以用输入法；桌面自己的快捷键照常有效。");
        lines << QStringLiteral(
            "• 穿透模式：点击可以到达 X11 和 Wayland 应用，墨迹由混成器的 layer-shell 表面显示。");
    } else {
        QString why = session.layerShellProblem;
        if (why.isEmpty())
            why = QStringLiteral("混成器不提供 layer-shell 协议");
        lines << QStringLiteral(
                     "• 标注时的按键（Esc、1–8、Ctrl+Z 等）：不一定到达 Quillo（%1），"
                     "按键会送到有焦点的 Wayland 应用；请用画布上的工具栏，或在桌面的快捷键设置里"
                     "绑定 quillo --toggle、--undo、--clear。")
                     .arg(why);
        lines << QStringLiteral(
                     "• 穿透模式：点击只能到达 X11 应用，到不了 Wayland 应用（XWayland "
                     "不让混成器知道画布可以穿透，%1）；要操作 Wayland 应用，请先结束标注。")
                     .arg(why);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace quillo
