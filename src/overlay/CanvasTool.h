#pragma once

#include "Pen.h"

namespace quillo {

// What a press on the canvas does. `pen` is meaningful for the pen and the laser only.
struct CanvasTool {
    enum class Kind { pen, laser, eraser, snapshot };

    Kind kind = Kind::pen;
    Pen pen;

    static CanvasTool penTool(const Pen& p) { return {Kind::pen, p}; }
    static CanvasTool laserTool(const Pen& p) { return {Kind::laser, p}; }
    static CanvasTool eraserTool() { return {Kind::eraser, {}}; }
    static CanvasTool snapshotTool() { return {Kind::snapshot, {}}; }

    bool isPen() const { return kind == Kind::pen; }
    bool isLaser() const { return kind == Kind::laser; }
    bool isEraser() const { return kind == Kind::eraser; }
    bool isSnapshot() const { return kind == Kind::snapshot; }

    bool operator==(const CanvasTool& other) const
    {
        if (kind != other.kind)
            return false;
        return (kind != Kind::pen && kind != Kind::laser) || pen == other.pen;
    }
};

} // namespace quillo
