// Undo and redo of alpha changes. Each record holds the alpha of one rectangle
// before and after a change, compressed; the oldest records are forgotten once
// their stored bytes together exceed a 64 MiB budget.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "editing/alpha_codec.h"
#include "engine/pixel_rect.h"

struct Document;
// Defined with Document (editing/document.h).
inline void NotePixelsChanged(Document& doc);

struct HistoryRecord {
    PixelRect rect;
    CompressedAlpha before;  // alpha of rect before the change
    CompressedAlpha after;   // and after it
};

constexpr uint64_t kHistoryBudgetBytes = 67108864;  // 64 MiB of stored (compressed) bytes over all records

// Alpha of every pixel in rect (which must lie inside the image), row by row.
// Empty for an invalid document, an empty rectangle or when memory runs out.
std::vector<uint8_t> SnapshotAlpha(const Document& doc, const PixelRect& rect);
// Writes alpha back; does nothing unless the document is valid, rect is
// non-empty and alpha holds exactly its area in bytes.
void WriteAlpha(Document& doc, const PixelRect& rect, const std::vector<uint8_t>& alpha);

// The compressed alpha of rect read straight from the image's pixels, strips
// in parallel, without a plain copy of the whole rectangle. False for an
// invalid document, a rect not inside the image, or when memory runs out.
bool CaptureAlpha(const Document& doc, const PixelRect& rect, CompressedAlpha& out);
// Decodes a captured plane straight into the image's alpha; does nothing
// unless the document is valid and the plane has rect's size inside the
// image. Allocates nothing.
void WriteCapturedAlpha(Document& doc, const PixelRect& rect, const CompressedAlpha& alpha);

class EditHistory;
// The end of RecordAlphaEdit: captures rect's alpha after the edit and pushes
// it with `before`. When memory runs out, writes `before` back (the edit is
// not kept), leaves the history as it was and returns false.
bool CommitAlphaEdit(EditHistory& history, Document& doc, const PixelRect& rect, CompressedAlpha& before);

// Makes an alpha edit of rect undoable: captures rect's alpha, runs edit(),
// captures it again and pushes the pair. When memory runs out at any point the
// edit is not kept: the alpha is put back, the history is as it was, and the
// result is false.
template <typename Edit>
bool RecordAlphaEdit(EditHistory& history, Document& doc, const PixelRect& rect, Edit&& edit) {
    CompressedAlpha before;
    if (!CaptureAlpha(doc, rect, before)) return false;
    try {
        edit();
        NotePixelsChanged(doc);
    } catch (const std::bad_alloc&) {
        WriteCapturedAlpha(doc, rect, before);
        return false;
    }
    return CommitAlphaEdit(history, doc, rect, before);
}

class EditHistory {
public:
    // Compresses both lists and pushes them as PushCaptured does. Lists whose
    // length is not rect's area, or an empty rect, change nothing (false).
    bool Push(const PixelRect& rect, std::vector<uint8_t> before, std::vector<uint8_t> after);
    // Drops the redo tail, appends, then trims to the budget; the planes must
    // have rect's size. Either all of it happens (true, both planes taken over),
    // or nothing does (false, both planes left with the caller), which is what
    // a failed allocation gives.
    bool PushCaptured(const PixelRect& rect, CompressedAlpha&& before, CompressedAlpha&& after);
    // Forgets the oldest records while the stored total exceeds the budget.
    void TrimToBudget();
    // The budget in stored bytes, kHistoryBudgetBytes unless set; a smaller one
    // lets a test push steps out of reach without a huge image. Trims at once.
    void SetBudget(uint64_t bytes);
    uint64_t Budget() const { return budget_; }
    // Each returns whether the position moved; the alpha is written into doc.
    bool Undo(Document& doc);
    bool Redo(Document& doc);
    bool CanUndo() const { return position_ > 0; }
    bool CanRedo() const { return position_ < records_.size(); }
    void Clear();

    // Records 0..Position()-1 are applied.
    uint64_t Position() const { return position_; }
    // Stored (compressed) bytes of all records; the status line shows it in KiB.
    uint64_t TotalBytes() const { return totalBytes_; }
    size_t RecordCount() const { return records_.size(); }
    const std::vector<HistoryRecord>& Records() const { return records_; }

private:
    std::vector<HistoryRecord> records_;  // oldest first
    uint64_t position_ = 0;
    uint64_t totalBytes_ = 0;
    uint64_t budget_ = kHistoryBudgetBytes;
};
