#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace quillo {

// The borderless, translucent top-level window that lies over all screens and holds the
// canvas. It bypasses the window manager so that it stays above panels and full-screen
// windows on every desktop, and it takes the keyboard although it has no title bar.
class OverlayWindow : public QWidget {
    Q_OBJECT

public:
    explicit OverlayWindow(const QRect& frame, QWidget* parent = nullptr);

    // A picture of the desktop painted under the canvas: without a compositor the
    // transparent parts of the window would otherwise show black.
    void setFrozenBackground(std::optional<QImage> image);
    const std::optional<QImage>& frozenBackground() const { return m_frozenBackground; }

    // The child that fills the window. It may clear what it paints over, so the frozen
    // background is laid under each of its paints afterwards.
    void setContent(QWidget* content);
    // What the content alone paints, without the background.
    QImage renderContentOnly();
    // The same on `painter`, in window coordinates.
    void renderContentOnly(QPainter& painter);

    // Where the window was before it was parked off the screens to wait for the next
    // showing (mapped, and shown as far as Qt knows); nullopt when it is not parked.
    const std::optional<QRect>& parkedFrom() const { return m_parkedFrom; }
    void setParkedFrom(std::optional<QRect> frame) { m_parkedFrom = frame; }

    // Told when the window is being closed (not when it is merely hidden).
    std::function<void()> onWillClose;

protected:
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<QImage> m_frozenBackground;
    QPointer<QWidget> m_content;
    std::optional<QRect> m_parkedFrom;
    bool m_contentOnly = false;
};

} // namespace quillo
