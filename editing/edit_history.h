// Undo and redo of alpha changes. Each record holds the alpha bytes of one
// rectangle before and after a change; the oldest records are forgotten once
// all of them together exceed a 64 MiB budget.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "engine/pixel_rect.h"

struct Document;

struct HistoryRecord {
    PixelRect rect;
    std::vector<uint8_t> before;  // alpha of rect row by row, before the change
    std::vector<uint8_t> after;   // and after it
};

constexpr uint64_t kHistoryBudgetBytes = 67108864;  // 64 MiB over before + after of all records

// Alpha of every pixel in rect (which must lie inside the image), row by row.
// Empty for an invalid document, an empty rectangle or when memory runs out.
std::vector<uint8_t> SnapshotAlpha(const Document& doc, const PixelRect& rect);
// Writes alpha back; does nothing unless the document is valid, rect is
// non-empty and alpha holds exactly its area in bytes.
void WriteAlpha(Document& doc, const PixelRect& rect, const std::vector<uint8_t>& alpha);

// The part of a whole-image alpha snapshot (width * height bytes) inside rect,
// in record order. Empty when the snapshot does not fit the rectangle.
std::vector<uint8_t> CropAlpha(const std::vector<uint8_t>& wholeAlpha, int32_t width, int32_t height,
                               const PixelRect& rect);

class EditHistory;
// Ends a brush stroke: clips the union of its dab rectangles to the image and,
// when that is non-empty and startAlpha (the whole image's alpha when the
// stroke began) still fits the image, pushes before/after of that rectangle.
// Pushed even when no alpha changed, so the stroke still drops the redo tail.
void PushStrokeRecord(EditHistory& history, const Document& doc, const std::vector<uint8_t>& startAlpha,
                      const PixelRect& strokeRect);

class EditHistory {
public:
    // Takes over both lists. Drops the redo tail, appends, then trims to the
    // budget. An empty rect or lists of different length change nothing.
    void Push(const PixelRect& rect, std::vector<uint8_t> before, std::vector<uint8_t> after);
    // Forgets the oldest records while the total exceeds the budget.
    void TrimToBudget();
    // Each returns whether the position moved; the alpha is written into doc.
    bool Undo(Document& doc);
    bool Redo(Document& doc);
    bool CanUndo() const { return position_ > 0; }
    bool CanRedo() const { return position_ < records_.size(); }
    void Clear();

    // Records 0..Position()-1 are applied.
    uint64_t Position() const { return position_; }
    // Bytes held by all records (the status line shows it in KiB).
    uint64_t TotalBytes() const { return totalBytes_; }
    size_t RecordCount() const { return records_.size(); }
    const std::deque<HistoryRecord>& Records() const { return records_; }

private:
    std::deque<HistoryRecord> records_;  // oldest first
    uint64_t position_ = 0;
    uint64_t totalBytes_ = 0;
};
