#pragma once

#include "settings/AppConfig.h"

#include <QAbstractButton>
#include <QImage>

#include <functional>

namespace quillo {

// One clickable cursor style: a preview on a gradient box and a one-line caption.
class CursorStyleTile final : public QAbstractButton {
    Q_OBJECT
public:
    CursorStyleTile(AppConfig::CursorStyle style, QWidget* parent = nullptr);

    const AppConfig::CursorStyle style;
    void setPenWidth(double penWidth);
    double penWidth() const { return m_penWidth; }
    void setSelected(bool selected);
    bool isSelected() const { return m_isSelected; }
    std::function<void()> select;

    static QString displayName(AppConfig::CursorStyle style);
    // The preview as drawn, at the given pixel ratio.
    QImage previewImage(qreal dpr) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int boxHeight = 64;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    int captionHeight() const;

    double m_penWidth = 4;
    bool m_isSelected = false;
};

} // namespace quillo
