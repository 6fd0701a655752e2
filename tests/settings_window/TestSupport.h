#pragma once

#include "settings/AppConfig.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace quillo::test {

// A private home and config folder for the whole test run; set before anything reads them.
class TestHome {
public:
    TestHome()
    {
        qputenv("HOME", m_dir.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/config")).toLocal8Bit());
        qunsetenv("XDG_PICTURES_DIR");
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// What the settings file holds now.
inline std::optional<AppConfig> storedConfig()
{
    QFile file(AppConfig::filePath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return AppConfig::decode(file.readAll());
}

// X keycodes (evdev + 8) of the keys the tests press.
namespace xkey {
constexpr quint32 escape = 9;
constexpr quint32 digit1 = 10;
constexpr quint32 tab = 23;
constexpr quint32 q = 24;
constexpr quint32 a = 38;
constexpr quint32 g = 42;
constexpr quint32 leftShift = 50;
constexpr quint32 leftAlt = 64;
constexpr quint32 space = 65;
constexpr quint32 f5 = 71;
constexpr quint32 leftControl = 37;
constexpr quint32 leftSuper = 133;
} // namespace xkey

// Delivers a key press the way the application does: shortcuts get their chance first.
inline void pressKey(QWidget* window, quint32 scanCode, int key, Qt::KeyboardModifiers mods,
                     const QString& text = {})
{
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    if (qt_sendShortcutOverrideEvent(target, 0, key, mods, text))
        return;
    QKeyEvent press(QEvent::KeyPress, key, mods, scanCode, 0, 0, text);
    QApplication::sendEvent(target, &press);
}

inline void releaseKey(QWidget* window, quint32 scanCode, int key, Qt::KeyboardModifiers mods)
{
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    QKeyEvent release(QEvent::KeyRelease, key, mods, scanCode, 0, 0, QString());
    QApplication::sendEvent(target, &release);
}

} // namespace quillo::test
