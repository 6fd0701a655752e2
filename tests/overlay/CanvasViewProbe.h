#pragma once

#include "overlay/CanvasView.h"
#include "overlay/WindowFramePainter.h"

#include <QImage>
#include <QPainter>

namespace quillo {

// Reaches the canvas's internals for tests and benchmarks.
struct CanvasViewProbe {
    using Mode = CanvasView::LaserInteractionMode::Kind;

    static QList<InkStroke>& strokes(CanvasView& c) { return c.strokes; }
    static QList<InkStroke>& redoStack(CanvasView& c) { return c.redoStack; }
    static std::optional<InkStroke>& currentStroke(CanvasView& c) { return c.currentStroke; }
    static const CanvasTool& tool(const CanvasView& c) { return c.tool; }
    static const AppConfig& config(const CanvasView& c) { return c.config; }
    static const QList<ToolbarItem>& toolbarItems(CanvasView& c)
    {
        c.rebuildToolbarItems();
        return c.toolbarItems;
    }
    static QRectF toolbarFrame(CanvasView& c) { return c.toolbarFrame(); }
    static QRectF buttonRect(CanvasView& c, const QString& label)
    {
        return c.toolbarButtonRect(label);
    }
    static const std::optional<QString>& hovered(const CanvasView& c)
    {
        return c.hoveredToolbarLabel;
    }
    static const std::optional<QString>& pressed(const CanvasView& c)
    {
        return c.pressedToolbarLabel;
    }
    static const std::optional<QString>& flashed(const CanvasView& c)
    {
        return c.flashedToolbarLabel;
    }
    static const std::optional<QRectF>& snapshotRect(const CanvasView& c) { return c.snapshotRect; }
    static Mode laserMode(const CanvasView& c) { return c.laserInteractionMode.kind; }
    static double sharedLaserAlpha(const CanvasView& c, double t) { return c.sharedLaserAlpha(t); }
    static const std::optional<double>& laserFadeStartAt(const CanvasView& c)
    {
        return c.laserFadeStartAt;
    }
    static bool hasFadeTimer(const CanvasView& c) { return c.laserFadeTimer != nullptr; }
    // Tiles of laser coverage kept for fading trails.
    static qsizetype laserMaskTiles(const CanvasView& c)
    {
        qsizetype n = 0;
        for (const LaserTrailMasks& m : c.m_laserMasks)
            n += m.tileCount();
        return n;
    }
    static void postScroll(CanvasView& c, double d) { c.postScroll(d); }
    static void erase(CanvasView& c, QPointF p) { c.erase(p); }
    static void saveSnapshot(CanvasView& c, const QRectF& r) { c.saveSnapshot(r); }

    // Direct tool handling, as the event handlers call it.
    static void down(CanvasView& c, QPointF p, double pressure = 1) { c.mouseDown(p, pressure); }
    static void downWith(CanvasView& c, QPointF p, Qt::KeyboardModifiers modifiers)
    {
        c.mouseDown(p, 1, modifiers);
    }
    static void drag(CanvasView& c, QPointF p) { c.mouseDragged(p); }
    static void up(CanvasView& c, QPointF p) { c.mouseUp(p); }
    static void hover(CanvasView& c, QPointF p) { c.updateHoveredButton(p); }
    static void exit(CanvasView& c) { c.mouseExited(); }
    static void fadeTick(CanvasView& c) { c.handleLaserFadeTimer(); }
    // Everything painted again from the strokes, as after a change of size.
    static void invalidateInkLayer(CanvasView& c)
    {
        c.m_inkLayer.invalidate();
        c.requestFullRepaint();
    }

    static const CanvasInkLayer& inkLayer(const CanvasView& c) { return c.m_inkLayer; }
    // Puts back a layer saved earlier, its image already unshared so that the next
    // change does not pay for a copy of it.
    static void restoreInkLayer(CanvasView& c, const CanvasInkLayer& saved)
    {
        c.m_inkLayer = saved;
        const_cast<QImage&>(c.m_inkLayer.image()).detach();
    }

    // What has been asked to repaint since the last paint, taken.
    static QRegion takeRepaintRegion(CanvasView& c)
    {
        QRegion r = c.m_pendingRepaint;
        c.m_pendingRepaint = QRegion();
        return r;
    }
    // The canvas's own paint of `region` onto `target`, as a frame straight to the window
    // does it (a paint event paints as much, on the whole of its image).
    static void paint(CanvasView& c, QImage& target, const QRegion& region)
    {
        paintInPart(target, region,
                    [&c, &region](QPainter& painter) { c.paintRegion(painter, region); });
    }
    // Paints what was asked for until nothing more is: what the screen shows.
    static void paintPending(CanvasView& c, QImage& target)
    {
        for (int round = 0; round < 8; ++round) {
            const QRegion r = takeRepaintRegion(c);
            if (r.isEmpty())
                return;
            paint(c, target, r);
        }
    }
    // Frame pacing: what the canvas has handed to the window system for painting, taken and
    // painted as its paint event would (the screen at that frame).
    static bool paintPresented(CanvasView& c, QImage& target)
    {
        const QRegion r = c.m_presented;
        c.m_presented = QRegion();
        c.m_pendingRepaint = c.m_frameRegion;
        if (r.isEmpty())
            return false;
        paint(c, target, r);
        return true;
    }
    static bool frameWaiting(const CanvasView& c) { return c.m_frameScheduled; }
    static double frameInterval(const CanvasView& c) { return c.frameInterval(); }

    // The plain drawing pass, nothing cached, into a new image.
    static QImage paintFromScratch(CanvasView& c)
    {
        QImage image(c.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        c.paintFromScratch(painter);
        return image;
    }
    static QImage blankScreen(const CanvasView& c)
    {
        QImage image(c.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    }
};

} // namespace quillo
