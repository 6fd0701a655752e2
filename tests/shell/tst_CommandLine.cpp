/*
 * Checks how a command line becomes either an exit status with text to print or an action to carry
 * out. A table pairs argument lists with the expected status, action and fragments of the two
 * output texts, and a single runner parses each row and compares all four. A second test walks the
 * list of actions itself, checking that names and values convert both ways and which actions start
 * Quillo.
 */
#include "shell/CommandLine.h"

#include <QTest>

using quillo::CommandLine;
using quillo::RemoteAction;

Q_DECLARE_METATYPE(std::optional<RemoteAction>)
Q_DECLARE_METATYPE(std::optional<int>)

class CommandLineTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The columns "out" and "err" hold fragments, not whole texts. An empty fragment demands that
    // the stream stays empty.
    void arguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<std::optional<int>>("exitStatus");
        QTest::addColumn<std::optional<RemoteAction>>("action");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        // An empty exit status means that the program goes on running. Both values are typed
        // variables because a row's data must have exactly the type of its column, which a bare
        // std::nullopt does not.
        const std::optional<int> runs;
        const std::optional<RemoteAction> none;
        QTest::newRow("plain start") << QStringList{} << runs << none << ""
                                     << "";
        QTest::newRow("login item") << QStringList{"--login-item"} << runs << none << ""
                                    << "";
        QTest::newRow("help") << QStringList{"--help"} << std::optional<int>(0) << none
                              << "用法：quillo [选项]"
                              << "";
        QTest::newRow("short help")
            << QStringList{"-h"} << std::optional<int>(0) << none << "--snapshot"
            << "";
        QTest::newRow("version") << QStringList{"--version"} << std::optional<int>(0) << none
                                 << "Quillo 1.2.3\n"
                                 << "";
        // The action comes first here, yet help still ends the run with status 0 and the action is
        // dropped.
        QTest::newRow("help wins over an action")
            << QStringList{"--toggle", "--help"} << std::optional<int>(0) << none << "用法"
            << "";
        QTest::newRow("unknown option")
            << QStringList{"--frobnicate"} << std::optional<int>(2) << none << ""
            << "未知的选项“--frobnicate”";
        QTest::newRow("unknown short option")
            << QStringList{"-x"} << std::optional<int>(2) << none << ""
            << "未知的选项“-x”";
        QTest::newRow("stray argument")
            << QStringList{"file.png"} << std::optional<int>(2) << none << ""
            << "多余的参数";
        QTest::newRow("two actions")
            << QStringList{"--toggle", "--quit"} << std::optional<int>(2) << none << ""
            << "一次只能给一个动作";
        // Neither "-platform" nor its value "xcb" may count as a mistake, although "-x" and
        // "file.png" do in the rows above, and the action after them must still be found.
        QTest::newRow("Qt's own option, one dash")
            << QStringList{"-platform", "xcb", "--laser"} << runs
            << std::optional<RemoteAction>(RemoteAction::laser) << ""
            << "";
        // An action added to the list gets its row from here, so its option must be "--" followed
        // by its name.
        for (const RemoteAction action : quillo::allRemoteActions) {
            const QString name = quillo::remoteActionName(action);
            QTest::newRow(qPrintable(name))
                << QStringList{"--" + name} << runs << std::optional<RemoteAction>(action) << ""
                << "";
        }
    }
    void arguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(std::optional<int>, exitStatus);
        QFETCH(std::optional<RemoteAction>, action);
        QFETCH(QString, out);
        QFETCH(QString, err);
        // The parser expects the program's path as the first entry, as in
        // QCoreApplication::arguments(). The version given here is the one that the "version" row
        // looks for.
        const CommandLine parsed =
            quillo::parseCommandLine(QStringList{"/usr/bin/quillo"} + arguments, "1.2.3");
        QCOMPARE(parsed.exitStatus, exitStatus);
        QCOMPARE(parsed.action, action);
        // Any text contains the empty string, so an expected silence needs a check of its own.
        if (out.isEmpty())
            QVERIFY(parsed.standardOutput.isEmpty());
        else
            QVERIFY2(parsed.standardOutput.contains(out), qPrintable(parsed.standardOutput));
        if (err.isEmpty()) {
            QVERIFY(parsed.standardError.isEmpty());
        } else {
            QVERIFY2(parsed.standardError.contains(err), qPrintable(parsed.standardError));
            // A mistake is followed by the usage.
            QVERIFY(parsed.standardError.contains(QStringLiteral("用法：quillo [选项]")));
        }
    }

    void actionsStartQuilloOnlyWhereThatMakesSense()
    {
        QStringList starting;
        for (const RemoteAction action : quillo::allRemoteActions) {
            QCOMPARE(quillo::remoteActionFromName(quillo::remoteActionName(action)), action);
            if (quillo::remoteActionStartsQuillo(action))
                starting << quillo::remoteActionName(action);
        }
        // The names are gathered in the order of allRemoteActions, so reordering that list changes
        // this expectation too.
        QCOMPARE(starting, (QStringList{"toggle", "snapshot", "laser", "pointer", "settings"}));
        QVERIFY(!quillo::remoteActionFromName(u"reopen"));
    }
};

QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_CommandLine.moc"
