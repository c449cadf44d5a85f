// The undo bookkeeping of one brush stroke without a copy of the whole image:
// before a dab first touches a 64 x 64 tile, that tile's alpha is saved. At the
// end, the record's `before` comes from the saved tiles where the stroke went
// and from the image elsewhere in its rectangle (pixels no dab touched did not
// change), so the record equals one made from a snapshot taken at the start.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "editing/brush_engine.h"
#include "editing/document.h"
#include "editing/edit_history.h"
#include "engine/pixel_rect.h"

class StrokeRecorder {
public:
    static constexpr int32_t kTileSide = 64;

    // Starts a stroke on doc, forgetting any earlier one.
    void Begin(const Document& doc);
    // StampDab and StampSegment of the brush engine, saving first the tiles
    // each dab will touch. A dab whose tiles cannot be saved (no memory) is
    // left out, so every changed pixel can still be put back.
    void StampDab(Document& doc, float cx, float cy, const BrushParams& brush, BrushMode mode, PixelRect& dirty);
    void StampSegment(Document& doc, float xA, float yA, float xB, float yB, const BrushParams& brush,
                      BrushMode mode, PixelRect& dirty);
    // Ends the stroke: pushes before / after of strokeRect (the union of its dab
    // rectangles) clipped to the image, also when no alpha changed, so the
    // stroke still drops the redo tail. Nothing to record (an empty clipped
    // rectangle, another document) is not a failure. False when the record
    // cannot be made for want of memory: then the stroke's pixels are put back
    // as they were and the history is unchanged. Forgets the stroke either way.
    bool Finish(EditHistory& history, Document& doc, const PixelRect& strokeRect);
    // Forgets the stroke and its saved tiles.
    void Reset();

    bool Active() const { return width_ > 0; }
    size_t SavedTileCount() const { return tiles_.size(); }

private:
    using Tile = std::array<uint8_t, size_t(kTileSide) * kTileSide>;

    // Saves the not yet saved tiles box covers; false when memory runs out.
    bool SaveTiles(const Document& doc, const PixelRect& box);
    bool SameImage(const Document& doc) const;
    void RestoreTiles(Document& doc) const;
    // The start alpha of rect, compressed.
    bool CaptureStartAlpha(const Document& doc, const PixelRect& rect, CompressedAlpha& out) const;

    int32_t width_ = 0;  // of the image at Begin; 0 when no stroke is under way
    int32_t height_ = 0;
    int32_t tilesX_ = 0;
    std::vector<int32_t> slot_;  // per tile, row by row: index into tiles_, or -1
    std::vector<std::unique_ptr<Tile>> tiles_;  // each row by row with a stride of kTileSide
};
