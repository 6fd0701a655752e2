/*
 * Checks the text that tells a user what works in a Wayland session, and the hot key in the
 * notation of sway's configuration. Each test fills a WaylandSession by hand, so no compositor is
 * needed, and looks for fragments of the text returned by waylandNoticeText(). Fragments that must
 * be absent matter as much as those that must be present, because advice for one desktop would
 * mislead on another. The result is optional and is checked before it is read.
 */
#include "shell/WaylandNotice.h"

#include <QTest>

using namespace quillo;

class TestWaylandNotice : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void outsideWaylandNothing()
    {
        // A default session is not marked as Wayland, so there is no text at all, rather than an
        // empty one.
        QVERIFY(!waylandNoticeText({}, WaylandHotKey::none, AppConfig::HotKey{}));
    }

    // Each feature says whether it works and, where not, what to do.
    void perFeature_data()
    {
        QTest::addColumn<bool>("portal");
        QTest::addColumn<bool>("pointer");
        QTest::addColumn<bool>("layers");
        // Carries a WaylandHotKey as an int; perFeature() casts it back.
        QTest::addColumn<int>("hotKey");
        QTest::addColumn<QStringList>("says");
        QTest::addColumn<QStringList>("doesNotSay");
        // Everything works here except the hot key, which nobody provides. The text must therefore
        // offer the line for sway's configuration, and the word for "not available" may not occur
        // anywhere in it.
        QTest::newRow("sway: portal, virtual pointer, layer shell, nobody for the hot key")
            << true << true << true << int(WaylandHotKey::none)
            << QStringList{QStringLiteral("bindsym Shift+Mod4+g exec quillo --toggle"),
                           QStringLiteral("区域截图：可用"),
                           QStringLiteral("激光笔滚动：X11 和 Wayland 应用都可以"),
                           QStringLiteral("标注时的按键（Esc、1–8、Ctrl+Z、文字标注等）：可用"),
                           QStringLiteral("文字标注也可以用输入法"),
                           QStringLiteral("穿透模式：点击可以到达 X11 和 Wayland 应用")}
            << QStringList{QStringLiteral("不可用"), QStringLiteral("只对 X11 应用有效"),
                           QStringLiteral("只能到达 X11 应用"),
                           QStringLiteral("不一定到达 Quillo")};
        // The desktop supplies the shortcut, so the sway line must not appear. The missing virtual
        // pointer limits scrolling only; clicks still reach both kinds of application because
        // layer shell is there.
        QTest::newRow("KDE: the desktop's shortcut, no virtual pointer")
            << true << false << true << int(WaylandHotKey::fromDesktop)
            << QStringList{QStringLiteral("快捷键：可用，由桌面的快捷键服务提供"),
                           QStringLiteral("只对 X11 应用有效（混成器不提供虚拟指针协议）"),
                           QStringLiteral("穿透模式：点击可以到达 X11 和 Wayland 应用")}
            << QStringList{QStringLiteral("bindsym")};
        // The missing layer shell shows in two places: keys may not arrive while annotating, for
        // which the command-line actions are named, and clicks in pass-through mode reach X11
        // applications only.
        QTest::newRow("GNOME without the shortcut yet, no portal, no layer shell")
            << false << false << false << int(WaylandHotKey::gnomeOffered)
            << QStringList{QStringLiteral("加入 GNOME 的快捷键"),
                           QStringLiteral("区域截图：不可用"), QStringLiteral("xdg-desktop-portal"),
                           QStringLiteral("标注时的按键（Esc、1–8、Ctrl+Z 等）：不一定到达 Quillo"
                                          "（混成器不提供 layer-shell 协议）"),
                           QStringLiteral("quillo --toggle、--undo、--clear"),
                           QStringLiteral("穿透模式：点击只能到达 X11 应用"),
                           QStringLiteral("请先结束标注")}
            << QStringList{QStringLiteral("bindsym"), QStringLiteral("：可用，通过混成器的 layer-shell")};
        // Once the shortcut exists, the text names it as working and no longer offers to add it.
        QTest::newRow("GNOME with its custom shortcut")
            << true << false << false << int(WaylandHotKey::gnomeShortcut)
            << QStringList{QStringLiteral("快捷键：可用，由 GNOME 的自定义快捷键")}
            << QStringList{QStringLiteral("加入 GNOME 的快捷键")};
    }
    void perFeature()
    {
        QFETCH(bool, portal);
        QFETCH(bool, pointer);
        QFETCH(bool, layers);
        QFETCH(int, hotKey);
        QFETCH(QStringList, says);
        QFETCH(QStringList, doesNotSay);
        platform::WaylandSession session;
        // The two problem texts stay unset, so a missing feature is explained by the general
        // reason that the compositor does not offer the protocol.
        session.isWayland = true;
        session.snapshotPortal = portal;
        session.virtualPointer = pointer;
        session.layerShell = layers;
        const auto text =
            waylandNoticeText(session, static_cast<WaylandHotKey>(hotKey), AppConfig::HotKey{});
        QVERIFY(text);
        // A failed check prints the missing fragment together with the whole text, which shows at
        // once what was said instead.
        for (const QString& part : says)
            QVERIFY2(text->contains(part), qPrintable(part + QStringLiteral(" not in:\n") + *text));
        for (const QString& part : doesNotSay)
            QVERIFY2(!text->contains(part), qPrintable(part + QStringLiteral(" in:\n") + *text));
    }

    void whyThereIsNoVirtualPointer()
    {
        platform::WaylandSession session;
        session.isWayland = true;
        // A specific problem takes the place of the general reason inside the parentheses.
        session.virtualPointerProblem = QStringLiteral("无法连接 Wayland 混成器");
        const auto text = waylandNoticeText(session, WaylandHotKey::none, AppConfig::HotKey{});
        // The && keeps the text from being read when there is none.
        QVERIFY(text &&
                text->contains(QStringLiteral("只对 X11 应用有效（无法连接 Wayland 混成器）")));
    }

    void whyThereIsNoLayerShell()
    {
        platform::WaylandSession session;
        session.isWayland = true;
        // One cause has to be named twice, once for the keys and once for pass-through mode, since
        // both depend on layer shell.
        session.layerShellProblem = QStringLiteral("无法连接 Wayland 混成器");
        const auto text = waylandNoticeText(session, WaylandHotKey::none, AppConfig::HotKey{});
        QVERIFY(text);
        QVERIFY(text->contains(QStringLiteral("不一定到达 Quillo（无法连接 Wayland 混成器）")));
        QVERIFY(text->contains(QStringLiteral("不让混成器知道画布可以穿透，无法连接 Wayland 混成器）")));
    }

    void swayNotation_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("modifiers");
        QTest::addColumn<QString>("expected");
        QTest::newRow("default") << QStringLiteral("G")
                                 << QStringList{QStringLiteral("command"), QStringLiteral("shift")}
                                 << QStringLiteral("Shift+Mod4+g");
        // The output order is fixed as Ctrl, Mod1, Shift, Mod4 and does not follow the list, which
        // starts with command. Here option is written as Mod1 and command as Mod4.
        QTest::newRow("every modifier")
            << QStringLiteral("A")
            << QStringList{QStringLiteral("command"), QStringLiteral("shift"),
                           QStringLiteral("option"), QStringLiteral("control")}
            << QStringLiteral("Ctrl+Mod1+Shift+Mod4+a");
        // Single letters are lowered, as in the rows above, but a named key such as F5 keeps its
        // spelling.
        QTest::newRow("a named key")
            << QStringLiteral("F5") << QStringList{QStringLiteral("control")}
            << QStringLiteral("Ctrl+F5");
    }
    void swayNotation()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, modifiers);
        QFETCH(QString, expected);
        AppConfig::HotKey hotKey;
        hotKey.key = key;
        hotKey.modifierKeys = modifiers;
        QCOMPARE(swayCombination(hotKey), expected);
    }
};

QTEST_GUILESS_MAIN(TestWaylandNotice)
#include "tst_WaylandNotice.moc"
