/*
 * Paints brush dabs straight into the image while keeping enough old alpha to undo or take back
 * the whole stroke. Begin sizes a tile index for the image, and each dab sends its box through
 * SaveTiles before painting. Finish rebuilds the starting alpha from saved tiles and current
 * pixels, pushes it with the present alpha, then resets. Between Begin and Finish alpha must
 * change only through this recorder, because a tile without a saved copy is taken as unchanged.
 */
#include "editing/stroke_recorder.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace {

constexpr int32_t kSide = StrokeRecorder::kTileSide;

}  // namespace

void StrokeRecorder::Begin(const Document& doc) {
    Reset();
    if (!IsValidImage(doc.image)) return;
    // Rounds up so a partial tile at the edge gets a slot: a width of 130 gives (130 + 63) / 64 =
    // 3 tiles, the last only 2 pixels wide.
    const int32_t tilesX = (doc.image.width + kSide - 1) / kSide;
    const int32_t tilesY = (doc.image.height + kSide - 1) / kSide;
    try {
        slot_.assign(size_t(tilesX) * size_t(tilesY), -1);
    } catch (const std::bad_alloc&) {
        return;  // stays inactive: no dab of this stroke will be stamped
    }
    // Set only after the index exists, since Active() goes by width_.
    width_ = doc.image.width;
    height_ = doc.image.height;
    tilesX_ = tilesX;
}

void StrokeRecorder::Reset() {
    width_ = 0;
    height_ = 0;
    tilesX_ = 0;
    slot_.clear();
    tiles_.clear();
}

// Guards the slot and row arithmetic of the other methods. Only the size is compared, so a stroke
// on another image needs its own Begin.
bool StrokeRecorder::SameImage(const Document& doc) const {
    return Active() && IsValidImage(doc.image) && doc.image.width == width_ && doc.image.height == height_;
}

// box must be non-empty and inside the image. Its right and bottom edges are exclusive, hence the
// - 1: columns 60 to 128 cover tiles 0 and 1, not 2.
bool StrokeRecorder::SaveTiles(const Document& doc, const PixelRect& box) {
    if (!SameImage(doc)) return false;
    const size_t stride = size_t(width_) * 4;
    for (int32_t ty = box.y0 / kSide; ty <= (box.y1 - 1) / kSide; ++ty) {
        for (int32_t tx = box.x0 / kSide; tx <= (box.x1 - 1) / kSide; ++tx) {
            int32_t& slot = slot_[size_t(ty) * size_t(tilesX_) + size_t(tx)];
            // The first copy holds the alpha from the start of the stroke; saving again would
            // replace it with painted values.
            if (slot >= 0) continue;
            try {
                tiles_.push_back(std::make_unique<Tile>());
            } catch (const std::bad_alloc&) {
                return false;
            }
            Tile& tile = *tiles_.back();
            const int32_t x0 = tx * kSide, y0 = ty * kSide;
            // Edge tiles are read only as far as the image goes, but their rows stay kSide apart
            // in the tile.
            const int32_t x1 = std::min(width_, x0 + kSide), y1 = std::min(height_, y0 + kSide);
            for (int32_t y = y0; y < y1; ++y) {
                ReadRgbaAlpha(doc.image.pixels.data() + size_t(y) * stride + size_t(x0) * 4, x1 - x0,
                              tile.data() + size_t(y - y0) * kSide);
            }
            // Assigned last, so a slot never points to an unfilled tile. If a later tile of the
            // box fails, those already saved remain valid because the dab has not painted yet.
            slot = int32_t(tiles_.size() - 1);
        }
    }
    return true;
}

void StrokeRecorder::StampDab(Document& doc, float cx, float cy, const BrushParams& brush, BrushMode mode,
                              PixelRect& dirty) {
    // DabBox gives the same box the brush engine changes, so the saved tiles cover every pixel of
    // the dab. A skipped dab leaves dirty as it was.
    const PixelRect box = DabBox(doc, cx, cy, brush);
    if (IsEmptyRect(box) || !SaveTiles(doc, box)) return;
    ::StampDab(doc, cx, cy, brush, mode, dirty);
}

void StrokeRecorder::StampSegment(Document& doc, float xA, float yA, float xB, float yB, const BrushParams& brush,
                                  BrushMode mode, PixelRect& dirty) {
    // Tiles are saved dab by dab, so a long diagonal stores those near its path rather than its
    // whole bounding box.
    ForEachSegmentDab(doc, xA, yA, xB, yB, brush,
                      [&](float cx, float cy) { StampDab(doc, cx, cy, brush, mode, dirty); });
}

void StrokeRecorder::RestoreTiles(Document& doc) const {
    if (!SameImage(doc)) return;
    const size_t stride = size_t(width_) * 4;
    for (size_t i = 0; i < slot_.size(); ++i) {
        if (slot_[i] < 0) continue;
        const Tile& tile = *tiles_[size_t(slot_[i])];
        // Turns the slot index back into a tile corner: with 3 tiles per row, index 7 is column 1,
        // row 2, so the corner is (64, 128).
        const int32_t x0 = int32_t(i % size_t(tilesX_)) * kSide, y0 = int32_t(i / size_t(tilesX_)) * kSide;
        const int32_t x1 = std::min(width_, x0 + kSide), y1 = std::min(height_, y0 + kSide);
        for (int32_t y = y0; y < y1; ++y) {
            uint8_t* p = doc.image.pixels.data() + size_t(y) * stride + size_t(x0) * 4 + 3;
            const uint8_t* in = tile.data() + size_t(y - y0) * kSide;
            for (int32_t x = 0; x < x1 - x0; ++x) p[size_t(x) * 4] = in[x];
        }
    }
}

// Expects a non-empty rect inside the image and a stroke that SameImage has confirmed, as it
// checks neither.
bool StrokeRecorder::CaptureStartAlpha(const Document& doc, const PixelRect& rect, CompressedAlpha& out) const {
    const size_t stride = size_t(width_) * 4;
    const int32_t width = rect.x1 - rect.x0;
    // The function object holding the gatherer may itself need memory.
    try {
        return CompressAlphaRows(
            width, rect.y1 - rect.y0,
            [&](int32_t r0, int32_t r1, uint8_t* scratch) {
                uint8_t* dst = scratch;
                for (int32_t y = rect.y0 + r0; y < rect.y0 + r1; ++y, dst += width) {
                    // The whole row comes from the image first; saved tiles then overwrite the
                    // parts that may have been painted.
                    ReadRgbaAlpha(doc.image.pixels.data() + size_t(y) * stride + size_t(rect.x0) * 4, width, dst);
                    // Where a dab went, the alpha as it was before the first one.
                    const int32_t ty = y / kSide;
                    for (int32_t tx = rect.x0 / kSide; tx <= (rect.x1 - 1) / kSide; ++tx) {
                        const int32_t slot = slot_[size_t(ty) * size_t(tilesX_) + size_t(tx)];
                        if (slot < 0) continue;
                        // Keeps the overlap of tile and rect. For columns 50 to 140, tile 0
                        // supplies 14 bytes from its column 50, and tile 1 supplies 64 bytes
                        // placed at offset 14.
                        const int32_t x0 = std::max(rect.x0, tx * kSide), x1 = std::min(rect.x1, tx * kSide + kSide);
                        const uint8_t* saved = tiles_[size_t(slot)]->data() + size_t(y - ty * kSide) * kSide;
                        std::memcpy(dst + (x0 - rect.x0), saved + (x0 - tx * kSide), size_t(x1 - x0));
                    }
                }
                return static_cast<const uint8_t*>(scratch);
            },
            out);
    } catch (const std::bad_alloc&) {
        out = CompressedAlpha{};
        return false;
    }
}

bool StrokeRecorder::Finish(EditHistory& history, Document& doc, const PixelRect& strokeRect) {
    if (!SameImage(doc)) {
        Reset();
        return true;
    }
    const PixelRect rect = ClipRect(strokeRect, width_, height_);
    bool recorded = true;
    if (!IsEmptyRect(rect)) {
        CompressedAlpha before;
        CompressedAlpha after;
        // Stops at the first failure. PushCaptured takes both planes or changes nothing, so
        // restoring the pixels is all that is left to do.
        recorded = CaptureStartAlpha(doc, rect, before) && CaptureAlpha(doc, rect, after) &&
                   history.PushCaptured(rect, std::move(before), std::move(after));
        if (!recorded) RestoreTiles(doc);
    }
    // Must follow RestoreTiles, which needs the saved tiles and the size that this clears.
    Reset();
    return recorded;
}
