#pragma once

#include "ToolbarItem.h"

#include <QFont>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <limits>
#include <optional>

namespace quillo {

class CanvasView;

// The content of the floating toolbar of pointer mode: one row of the canvas toolbar's
// buttons without the pass-through button, in an orange frame. It never takes the focus:
// hover works while another application is active.
class PointerToolbarView : public QWidget {
    Q_OBJECT

public:
    using Item = ToolbarItem;

    explicit PointerToolbarView(CanvasView* canvas, QWidget* parent = nullptr);

    // The 16 labels, in order.
    static QStringList labels();
    // 38 for swatches and arrows, else the label's text width + 24 rounded up, at least 48.
    static double buttonWidth(const QString& label) { return toolbarButtonWidth(label); }
    static QFont buttonFont() { return toolbarFont(); }

    // One row, or more where it would be wider than `maxWidth`.
    QSize preferredSize(double maxWidth = std::numeric_limits<double>::infinity()) const;
    void rebuildItems(const QRectF& in);
    std::function<void()> action(const QString& label);
    void flashButton(const QString& label);

    const QList<Item>& items() const { return m_items; }
    const std::optional<QString>& hoveredLabel() const { return m_hoveredLabel; }
    const std::optional<QString>& pressedLabel() const { return m_pressedLabel; }
    const std::optional<QString>& flashedLabel() const { return m_flashedLabel; }
    CanvasView* canvas() const;

    static constexpr double flashSeconds = 0.14;
    static constexpr double height = 54;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void drawButton(QPainter& p, const QString& title, const QRectF& rect);
    QList<Item> layOut(const QRectF& in);

    QPointer<CanvasView> m_canvas;
    QList<Item> m_items;
    std::optional<QString> m_hoveredLabel;
    std::optional<QString> m_pressedLabel;
    std::optional<QString> m_flashedLabel;
    std::function<void()> m_pendingAction;
};

} // namespace quillo
