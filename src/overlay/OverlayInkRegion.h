#pragma once

#include <QImage>
#include <QRegion>

namespace quillo {

// Where a transparent rendering shows anything: the tiles of `tile` x `tile` logical pixels
// that hold at least one pixel with some alpha. Antialiased edges are kept, so the region
// errs on the side of showing a little more than the ink.
QRegion inkRegion(const QImage& rendering, int tile = 4);

} // namespace quillo
