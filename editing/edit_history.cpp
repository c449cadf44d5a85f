/*
 * Reads and writes the alpha of image rectangles and keeps compressed before/after pairs as a list
 * that can be walked both ways. A recorded edit captures its rectangle, changes pixels, then goes
 * through CommitAlphaEdit to PushCaptured, which drops the redo tail, appends and trims. Undo and
 * Redo move position_ by one and decode a plane into the pixels. records_, position_ and
 * totalBytes_ must change together, since trimming and redo rely on their agreement.
 */
#include "editing/edit_history.h"

#include <algorithm>
#include <new>
#include <utility>

#include "editing/document.h"

namespace {

// Right and bottom edges are exclusive, so x1 may equal the width: columns 90 to 100 fit an image
// 100 wide. The pointer arithmetic below relies on this check.
bool RectInside(const PixelRect& r, const RgbaImage& image) {
    return !IsEmptyRect(r) && r.x0 >= 0 && r.y0 >= 0 && r.x1 <= image.width && r.y1 <= image.height;
}

bool PlaneFitsRect(const CompressedAlpha& plane, const PixelRect& rect) {
    return !IsEmptyRect(rect) && plane.width == rect.x1 - rect.x0 && plane.height == rect.y1 - rect.y0;
}

// PushCaptured caches this sum in the plane, so removing a record later subtracts exactly what
// adding it counted.
uint64_t StoredBytes(const CompressedAlpha& plane) {
    uint64_t bytes = 0;
    for (const AlphaStrip& strip : plane.strips) bytes += strip.bytes.size();
    return bytes;
}

uint64_t RecordBytes(const HistoryRecord& record) {
    return record.before.storedBytes + record.after.storedBytes;
}

}  // namespace

std::vector<uint8_t> SnapshotAlpha(const Document& doc, const PixelRect& rect) {
    const RgbaImage& image = doc.image;
    if (!IsValidImage(image) || !RectInside(rect, image)) return {};
    std::vector<uint8_t> alpha;
    try {
        alpha.resize(size_t(RectArea(rect)));
    } catch (const std::bad_alloc&) {
        return {};
    }
    const size_t stride = size_t(image.width) * 4;
    const int32_t width = rect.x1 - rect.x0;
    uint8_t* out = alpha.data();
    // The output is packed with no gap between rows, the layout WriteAlpha expects back.
    for (int32_t y = rect.y0; y < rect.y1; ++y, out += width) {
        ReadRgbaAlpha(image.pixels.data() + size_t(y) * stride + size_t(rect.x0) * 4, width, out);
    }
    return alpha;
}

void WriteAlpha(Document& doc, const PixelRect& rect, const std::vector<uint8_t>& alpha) {
    RgbaImage& image = doc.image;
    if (!IsValidImage(image) || !RectInside(rect, image) || alpha.size() != uint64_t(RectArea(rect))) return;
    // Counted only once the checks have passed, so a rejected call does not make the shared
    // snapshot stale.
    NotePixelsChanged(doc);
    const size_t stride = size_t(image.width) * 4;
    const uint8_t* in = alpha.data();
    for (int32_t y = rect.y0; y < rect.y1; ++y) {
        // The final 3 selects the alpha byte. In an image 10 wide, a rect starting at (2, 1)
        // begins at 1 * 40 + 2 * 4 + 3 = 51.
        uint8_t* p = image.pixels.data() + size_t(y) * stride + size_t(rect.x0) * 4 + 3;
        for (int32_t x = rect.x0; x < rect.x1; ++x, p += 4) *p = *in++;
    }
}

bool CaptureAlpha(const Document& doc, const PixelRect& rect, CompressedAlpha& out) {
    const RgbaImage& image = doc.image;
    if (!IsValidImage(image) || !RectInside(rect, image)) {
        out = CompressedAlpha{};
        return false;
    }
    const size_t stride = size_t(image.width) * 4;
    const uint8_t* origin = image.pixels.data() + size_t(rect.y0) * stride + size_t(rect.x0) * 4;
    const int32_t width = rect.x1 - rect.x0;
    // The function object holding the gatherer may itself need memory.
    try {
        return CompressAlphaRows(
            width, rect.y1 - rect.y0,
            [origin, stride, width](int32_t y0, int32_t y1, uint8_t* scratch) {
                uint8_t* dst = scratch;
                // y0 and y1 count from the top of rect, because origin already includes rect.y0.
                // Each call fills only the scratch buffer it is given and just reads the pixels.
                for (int32_t y = y0; y < y1; ++y, dst += width) ReadRgbaAlpha(origin + size_t(y) * stride, width, dst);
                return static_cast<const uint8_t*>(scratch);
            },
            out);
    } catch (const std::bad_alloc&) {
        out = CompressedAlpha{};
        return false;
    }
}

void WriteCapturedAlpha(Document& doc, const PixelRect& rect, const CompressedAlpha& alpha) {
    RgbaImage& image = doc.image;
    if (!IsValidImage(image) || !RectInside(rect, image) || !PlaneFitsRect(alpha, rect)) return;
    NotePixelsChanged(doc);
    const size_t stride = size_t(image.width) * 4;
    uint8_t* origin = image.pixels.data() + size_t(rect.y0) * stride + size_t(rect.x0) * 4 + 3;
    // The step of 4 lands on alpha bytes alone, leaving colour untouched; stride skips the part of
    // each image row outside rect.
    DecompressAlphaInto(alpha, origin, stride, 4);
}

// `before` must have been captured from this same rect ahead of the edit. The std::move calls only
// cast: the planes are emptied when PushCaptured builds its record, after its last point of
// failure.
bool CommitAlphaEdit(EditHistory& history, Document& doc, const PixelRect& rect, CompressedAlpha& before) {
    CompressedAlpha after;
    // A failed push leaves both planes here, so `before` can still take the edit back.
    if (!CaptureAlpha(doc, rect, after) || !history.PushCaptured(rect, std::move(before), std::move(after))) {
        WriteCapturedAlpha(doc, rect, before);
        return false;
    }
    return true;
}

// Both planes are coded before the history is touched, so a failure in either leaves the records
// and the redo tail as they were.
bool EditHistory::Push(const PixelRect& rect, std::vector<uint8_t> before, std::vector<uint8_t> after) {
    const uint64_t area = uint64_t(RectArea(rect));
    if (area == 0 || before.size() != area || after.size() != area) return false;
    const int32_t width = rect.x1 - rect.x0;
    const int32_t height = rect.y1 - rect.y0;
    CompressedAlpha codedBefore;
    CompressedAlpha codedAfter;
    if (!CompressAlpha(before.data(), width, height, codedBefore)) return false;
    before = {};
    if (!CompressAlpha(after.data(), width, height, codedAfter)) return false;
    after = {};
    return PushCaptured(rect, std::move(codedBefore), std::move(codedAfter));
}

bool EditHistory::PushCaptured(const PixelRect& rect, CompressedAlpha&& before, CompressedAlpha&& after) {
    if (!PlaneFitsRect(before, rect) || !PlaneFitsRect(after, rect)) return false;
    // The one allocation comes first, so a failure changes nothing; with the
    // room there, dropping the tail and appending cannot fail.
    if (position_ >= records_.capacity()) {
        try {
            // Once the tail is gone the size equals position_, so that is what capacity is
            // compared with. With 16 slots full and position_ 10, six records are dropped and no
            // memory is needed; with position_ 16, room grows to 32.
            records_.reserve(std::max<size_t>(16, records_.capacity() * 2));
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    while (records_.size() > position_) {
        totalBytes_ -= RecordBytes(records_.back());
        records_.pop_back();
    }
    // The sizes must be set before the planes move into the record, as RecordBytes reads them from
    // there.
    before.storedBytes = StoredBytes(before);
    after.storedBytes = StoredBytes(after);
    records_.push_back(HistoryRecord{rect, std::move(before), std::move(after)});
    totalBytes_ += RecordBytes(records_.back());
    position_ = records_.size();
    TrimToBudget();
    return true;
}

// Drops from the oldest end until the total fits. With a budget of 100 and records of 60, 30 and
// 40 bytes, the total of 130 falls to 70 by dropping the first, and position_ goes from 3 to 2. A
// record larger than the whole budget is dropped as well, even if just pushed.
void EditHistory::TrimToBudget() {
    size_t drop = 0;
    while (totalBytes_ > budget_ && drop < records_.size()) {
        totalBytes_ -= RecordBytes(records_[drop]);
        ++drop;
    }
    if (drop == 0) return;
    records_.erase(records_.begin(), records_.begin() + std::ptrdiff_t(drop));
    // position_ is unsigned; the minimum stops it from wrapping below zero.
    position_ -= std::min<uint64_t>(position_, drop);
}

void EditHistory::SetBudget(uint64_t bytes) {
    budget_ = bytes;
    TrimToBudget();
}

// Steps back first, because position_ is one past the last applied record: at position 3 it writes
// records_[2].before. doc must be the image the records were made from.
bool EditHistory::Undo(Document& doc) {
    if (position_ == 0) return false;
    --position_;
    const HistoryRecord& record = records_[size_t(position_)];
    WriteCapturedAlpha(doc, record.rect, record.before);
    return true;
}

// Mirrors Undo: position_ already names the next record to apply, so it is read before the step
// forward.
bool EditHistory::Redo(Document& doc) {
    if (position_ >= records_.size()) return false;
    const HistoryRecord& record = records_[size_t(position_)];
    WriteCapturedAlpha(doc, record.rect, record.after);
    ++position_;
    return true;
}

// Position and total are reset with the records; the budget stays as set.
void EditHistory::Clear() {
    records_.clear();
    position_ = 0;
    totalBytes_ = 0;
}
