/*
 * Reads the process's arguments into a CommandLine value; it neither prints nor exits itself. One
 * table, actionOptions, feeds the parser, the help text and both conversions between a
 * RemoteAction and its name, so they share one spelling. parseCommandLine tests in a fixed order:
 * parse errors, help, version, stray arguments, then the number of actions. The first test that
 * applies settles the outcome, and exitStatus stays unset when the process should carry on.
 */
#include "CommandLine.h"

#include "LoginItemLaunch.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>

namespace quillo {

namespace {

// One row per action. The name is stored without dashes, and the description is UTF-8, so it has
// to be decoded with fromUtf8, not as Latin-1.
struct ActionOption {
    RemoteAction action;
    const char* name;
    const char* description;
};

// In the order of the help text.
constexpr ActionOption actionOptions[] = {
    {RemoteAction::toggle, "toggle", "开始标注；正在标注时结束标注"},
    {RemoteAction::snapshot, "snapshot", "开始标注并直接选择截图区域"},
    {RemoteAction::laser, "laser", "开始标注（或在标注中）换成激光笔"},
    {RemoteAction::pointer, "pointer", "开始标注（或在标注中）换成指针模式"},
    {RemoteAction::clear, "clear", "清除正在进行的标注中的笔迹"},
    {RemoteAction::undo, "undo", "撤销上一笔"},
    {RemoteAction::settings, "settings", "打开设置窗口"},
    {RemoteAction::quit, "quit", "退出正在运行的 Quillo"},
};

QString usageLine(const QString& program)
{
    return QStringLiteral("用法：%1 [选项]\n").arg(program);
}

QString helpText(const QString& program)
{
    QString text = usageLine(program);
    text += QStringLiteral("Quillo：在屏幕上画标注、用激光笔指示、截取区域。\n"
                           "不带选项时启动 Quillo；已经在运行时打开它的设置窗口。\n"
                           "动作选项交给这个桌面会话里正在运行的 Quillo；"
                           "--toggle、--snapshot、--laser、--pointer 和 --settings "
                           "在没有运行时先启动它。\n\n选项：\n");
    // Pads the names to 16 columns: "-h, --help" has 10 characters and gets six spaces. A longer
    // name is not cut; it pushes its description to the right.
    const auto row = [&text](const QString& names, const QString& description) {
        text += QStringLiteral("  %1%2\n").arg(names.leftJustified(16), description);
    };
    row(QStringLiteral("-h, --help"), QStringLiteral("显示这份说明"));
    row(QStringLiteral("-v, --version"), QStringLiteral("显示版本"));
    for (const ActionOption& option : actionOptions)
        row(QStringLiteral("--") + QLatin1String(option.name),
            QString::fromUtf8(option.description));
    text += QStringLiteral("\n退出状态：0 完成；1 Quillo 没有在运行（--clear、--undo、--quit）"
                           "或没有图形会话；2 选项有误。\n");
    return text;
}

} // namespace

// A value that has no row in actionOptions gives an empty string.
QString remoteActionName(RemoteAction action)
{
    for (const ActionOption& option : actionOptions) {
        if (option.action == action)
            return QLatin1String(option.name);
    }
    return {};
}

// The match is exact and case-sensitive: "undo" is found, while "Undo" and "--undo" give nullopt.
std::optional<RemoteAction> remoteActionFromName(QStringView name)
{
    for (const ActionOption& option : actionOptions) {
        if (name == QLatin1String(option.name))
            return option.action;
    }
    return std::nullopt;
}

bool remoteActionStartsQuillo(RemoteAction action)
{
    switch (action) {
    case RemoteAction::clear:
    case RemoteAction::undo:
    case RemoteAction::quit:
        return false;
    // A new enum value lands here and counts as one that starts Quillo. The help text states the
    // same split in words, so change both together.
    default:
        return true;
    }
}

CommandLine parseCommandLine(const QStringList& arguments, const QString& version)
{
    const QString program =
        arguments.isEmpty() ? QStringLiteral("quillo") : QFileInfo(arguments.first()).fileName();
    CommandLine result;

    QCommandLineParser parser;
    // Qt's own "-platform xcb" style options are accepted as well as "--platform xcb".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, {});
    const QCommandLineOption showVersion({QStringLiteral("v"), QStringLiteral("version")}, {});
    parser.addOption(help);
    parser.addOption(showVersion);
    for (const ActionOption& option : actionOptions)
        parser.addOption(QCommandLineOption(QLatin1String(option.name)));

    // Kept out of the help: the autostart entry's marker, and options that Qt's
    // application object reads itself from the same argument list.
    const auto hidden = [&parser](const QString& name, bool takesValue) {
        QCommandLineOption option(name);
        if (takesValue)
            option.setValueName(QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    };
    // Option names are given to Qt without dashes, hence mid(2).
    hidden(QString::fromLatin1(loginItemLaunchArgument).mid(2), false);
    // These must be declared as taking a value. Otherwise "xcb" in "--platform xcb" would be left
    // over as a positional argument and be refused below.
    for (const char* name : {"platform", "display", "style", "stylesheet", "session",
                             "platformtheme", "qwindowgeometry", "qwindowtitle"})
        hidden(QLatin1String(name), true);
    hidden(QStringLiteral("reverse"), false);

    const QString usage =
        usageLine(program) + QStringLiteral("“%1 --help”列出所有选项。\n").arg(program);
    // parse() just reports failure, whereas QCommandLineParser::process() would print and end the
    // process itself.
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        // An unknown name comes without its dashes, so they are put back by length: "x" is shown
        // as "-x", "foo" as "--foo". Failures without an unknown name, such as an option lacking
        // its value, use Qt's own text.
        if (!unknown.isEmpty())
            result.standardError =
                QStringLiteral("%1：未知的选项“%2%3”。\n")
                    .arg(program,
                         unknown.first().size() == 1 ? QStringLiteral("-") : QStringLiteral("--"),
                         unknown.first());
        else
            result.standardError = QStringLiteral("%1：%2\n").arg(program, parser.errorText());
        result.standardError += usage;
        result.exitStatus = 2;
        return result;
    }
    // Help is tested before version and stray arguments, so "--help --version extra" prints the
    // help with status 0.
    if (parser.isSet(help)) {
        result.standardOutput = helpText(program);
        result.exitStatus = 0;
        return result;
    }
    if (parser.isSet(showVersion)) {
        result.standardOutput = QStringLiteral("Quillo %1\n").arg(version);
        result.exitStatus = 0;
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        result.standardError = QStringLiteral("%1：多余的参数“%2”。\n")
                                   .arg(program, parser.positionalArguments().first()) +
                               usage;
        result.exitStatus = 2;
        return result;
    }
    QStringList given;
    // Goes through the table, not the command line, so an action given twice counts once and the
    // message lists actions in table order.
    for (const ActionOption& option : actionOptions) {
        if (parser.isSet(QLatin1String(option.name))) {
            given << QStringLiteral("--") + QLatin1String(option.name);
            result.action = option.action;
        }
    }
    // With "--undo --toggle" the loop leaves undo in result.action, as the later row; it is
    // cleared so that a refused command line carries no action.
    if (given.size() > 1) {
        result.action.reset();
        result.standardError =
            QStringLiteral("%1：一次只能给一个动作（%2）。\n").arg(program, given.join(u'、')) +
            usage;
        result.exitStatus = 2;
    }
    return result;
}

} // namespace quillo
