#include "editing/edit_history.h"

#include <new>
#include <utility>

#include "editing/document.h"

namespace {

bool RectInside(const PixelRect& r, const RgbaImage& image) {
    return !IsEmptyRect(r) && r.x0 >= 0 && r.y0 >= 0 && r.x1 <= image.width && r.y1 <= image.height;
}

uint64_t RecordBytes(const HistoryRecord& record) { return record.before.size() + record.after.size(); }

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
    uint8_t* out = alpha.data();
    for (int32_t y = rect.y0; y < rect.y1; ++y) {
        const uint8_t* p = image.pixels.data() + size_t(y) * stride + size_t(rect.x0) * 4 + 3;
        for (int32_t x = rect.x0; x < rect.x1; ++x, p += 4) *out++ = *p;
    }
    return alpha;
}

void WriteAlpha(Document& doc, const PixelRect& rect, const std::vector<uint8_t>& alpha) {
    RgbaImage& image = doc.image;
    if (!IsValidImage(image) || !RectInside(rect, image) || alpha.size() != uint64_t(RectArea(rect))) return;
    const size_t stride = size_t(image.width) * 4;
    const uint8_t* in = alpha.data();
    for (int32_t y = rect.y0; y < rect.y1; ++y) {
        uint8_t* p = image.pixels.data() + size_t(y) * stride + size_t(rect.x0) * 4 + 3;
        for (int32_t x = rect.x0; x < rect.x1; ++x, p += 4) *p = *in++;
    }
}

std::vector<uint8_t> CropAlpha(const std::vector<uint8_t>& wholeAlpha, int32_t width, int32_t height,
                               const PixelRect& rect) {
    if (width <= 0 || height <= 0 || wholeAlpha.size() != uint64_t(width) * uint64_t(height) ||
        IsEmptyRect(rect) || rect.x0 < 0 || rect.y0 < 0 || rect.x1 > width || rect.y1 > height) {
        return {};
    }
    std::vector<uint8_t> part;
    try {
        part.reserve(size_t(RectArea(rect)));
    } catch (const std::bad_alloc&) {
        return {};
    }
    for (int32_t y = rect.y0; y < rect.y1; ++y) {
        const uint8_t* row = wholeAlpha.data() + size_t(y) * size_t(width);
        part.insert(part.end(), row + rect.x0, row + rect.x1);
    }
    return part;
}

void PushStrokeRecord(EditHistory& history, const Document& doc, const std::vector<uint8_t>& startAlpha,
                      const PixelRect& strokeRect) {
    const RgbaImage& image = doc.image;
    if (!IsValidImage(image)) return;
    const PixelRect rect = ClipRect(strokeRect, image.width, image.height);
    if (IsEmptyRect(rect) || startAlpha.size() != uint64_t(PixelCount(image))) return;
    std::vector<uint8_t> before = CropAlpha(startAlpha, image.width, image.height, rect);
    std::vector<uint8_t> after = SnapshotAlpha(doc, rect);
    if (before.size() != uint64_t(RectArea(rect)) || after.size() != before.size()) {
        history.Clear();  // out of memory: the stroke stays, but older steps would no longer fit
        return;
    }
    history.Push(rect, std::move(before), std::move(after));
}

void EditHistory::Push(const PixelRect& rect, std::vector<uint8_t> before, std::vector<uint8_t> after) {
    if (IsEmptyRect(rect) || before.size() != after.size()) return;
    while (records_.size() > position_) {
        totalBytes_ -= RecordBytes(records_.back());
        records_.pop_back();
    }
    HistoryRecord record{rect, std::move(before), std::move(after)};
    const uint64_t bytes = RecordBytes(record);
    try {
        records_.push_back(std::move(record));
    } catch (const std::bad_alloc&) {
        // Without this step the older records no longer lead back from the
        // current image, so undoing them would produce a mix of states.
        Clear();
        return;
    }
    totalBytes_ += bytes;
    position_ = records_.size();
    TrimToBudget();
}

void EditHistory::TrimToBudget() {
    while (totalBytes_ > kHistoryBudgetBytes && !records_.empty()) {
        totalBytes_ -= RecordBytes(records_.front());
        records_.pop_front();
        if (position_ > 0) --position_;
    }
}

bool EditHistory::Undo(Document& doc) {
    if (position_ == 0) return false;
    --position_;
    const HistoryRecord& record = records_[size_t(position_)];
    WriteAlpha(doc, record.rect, record.before);
    return true;
}

bool EditHistory::Redo(Document& doc) {
    if (position_ >= records_.size()) return false;
    const HistoryRecord& record = records_[size_t(position_)];
    WriteAlpha(doc, record.rect, record.after);
    ++position_;
    return true;
}

void EditHistory::Clear() {
    records_.clear();
    position_ = 0;
    totalBytes_ = 0;
}
