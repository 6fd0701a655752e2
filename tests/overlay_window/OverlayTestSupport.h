#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>

// Keeps every test away from the real home and pictures folders.
struct PrivateHome {
    QTemporaryDir dir;
    PrivateHome()
    {
        qputenv("HOME", dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
        qputenv("XDG_PICTURES_DIR", (dir.path() + "/Pictures").toUtf8());
    }
};

// Mouse events delivered straight to a widget, as the window system would after hit-testing.
inline void sendMouse(QWidget* widget, QEvent::Type type, QPointF at,
                      Qt::MouseButtons held = Qt::NoButton)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    if (type == QEvent::MouseButtonPress)
        held = Qt::LeftButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// A left-button drag through the given points.
inline void drag(QWidget* widget, const QList<QPointF>& points)
{
    sendMouse(widget, QEvent::MouseButtonPress, points.first());
    for (const QPointF& p : points)
        sendMouse(widget, QEvent::MouseMove, p, Qt::LeftButton);
    sendMouse(widget, QEvent::MouseButtonRelease, points.last());
}

inline void click(QWidget* widget, QPointF press, QPointF release)
{
    sendMouse(widget, QEvent::MouseButtonPress, press);
    sendMouse(widget, QEvent::MouseButtonRelease, release);
}

inline void click(QWidget* widget, QPointF at)
{
    click(widget, at, at);
}

// Runs the deletions that widgets defer until their event handler has returned.
inline void runDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Whether a widget that may have been deleted is still on screen.
inline bool isShown(const QPointer<QWidget>& widget)
{
    const QWidget* w = widget.data();
    return w && w->isVisible();
}
