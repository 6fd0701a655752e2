#pragma once

#include "WaylandKeys.h"

#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace quillo::platform {
class Timer;
}

namespace quillo::platform::wayland {

// Surfaces of Quillo's own in the compositor's overlay layer (the wlroots layer-shell
// protocol), on a Wayland connection of its own beside XWayland's: the compositor gives
// such a surface its keyboard and shows it above every window, where XWayland can do
// neither for an X11 window of ours. Events are read in Qt's event loop.
class LayerShell : public QObject {
    Q_OBJECT

public:
    // Connects to `displayName` (nullptr: WAYLAND_DISPLAY). nullptr, with the reason in
    // words for the user in `whyNot`, when the compositor offers no layer shell.
    static std::unique_ptr<LayerShell> connect(const char* displayName = nullptr,
                                               QString* whyNot = nullptr);
    ~LayerShell() override;

    // The keyboard: a tiny transparent surface that takes the compositor's keyboard focus
    // and lets the pointer through. Each key is passed on as Qt would report it, with
    // repeats as the compositor asks for them; keys still down when the focus goes are
    // passed on as released.
    using KeyHandler = std::function<void(const KeyInput&)>;
    bool holdKeyboard(KeyHandler onKey);
    void releaseKeyboard();
    bool holdsKeyboard() const;
    // The keyboard focus has come to the surface.
    bool hasKeyboardFocus() const { return m_focused; }
    // Modifiers held while the surface has the focus (the X server sees none then).
    Qt::KeyboardModifiers heldModifiers() const;

    // A picture over each output that lets every click through. `paint` fills one
    // output's picture: `layoutRect` is where the output lies in the compositor's layout
    // (XWayland's coordinates), the picture has `scale` pixels per unit of it and starts
    // transparent.
    using PicturePainter = std::function<void(QImage& picture, const QRect& layoutRect, int scale)>;
    bool showPicture(PicturePainter paint);
    void repaintPicture();
    void hidePicture();
    bool showsPicture() const;
    // Outputs shown with a picture, painted at least once.
    int picturesOnScreen() const;

    // Waits until the compositor has handled everything sent so far.
    bool sync();
    bool isConnected() const;

    struct Connection;

private:
    explicit LayerShell(std::unique_ptr<Connection> connection);
    void readEvents();
    void flush();
    void onKey(uint32_t key, bool pressed);
    void stopRepeat();
    void keyboardLost();
    bool makeKeySurface();

    std::unique_ptr<Connection> d;
    QSocketNotifier* m_notifier = nullptr;
    KeyHandler m_onKey;
    bool m_focused = false;
    uint32_t m_repeatKey = 0;
    std::vector<uint32_t> m_down; // keys pressed on our surface and not released yet
    std::unique_ptr<Timer> m_repeatTimer;
    std::unique_ptr<Timer> m_retakeTimer;
    int m_retakesLeft = 0;

    friend struct Connection;
};

} // namespace quillo::platform::wayland
