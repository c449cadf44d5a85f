// Every allocation of an edit and its record failing in turn: the document
// and the history must stay consistent, whichever one fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "editing/edit_history.h"
#include "editing/stroke_recorder.h"
#include "editing/tests/allocation_failure.h"
#include "editing/tests/test_planes.h"

namespace {

// Bound for the countdown loops. They end at the first pass in which no failure fires; the bound
// keeps the run finite if every pass reports one.
constexpr int64_t kMaxAllocations = 100000;

Document MakeDocument(int32_t width, int32_t height) {
    Document doc;
    doc.image.width = width;
    doc.image.height = height;
    doc.image.pixels.resize(size_t(width) * height * 4);
    const std::vector<uint8_t> alpha = CutOutPlane(width, height, 1);
    for (size_t i = 0; i < alpha.size(); ++i) {
        doc.image.pixels[i * 4] = 200;
        doc.image.pixels[i * 4 + 2] = 30;
        doc.image.pixels[i * 4 + 3] = alpha[i];
    }
    doc.sourcePixels = doc.image.pixels;
    return doc;
}

// Compares counters, not record contents: a failed push that dropped the redo tail or moved the
// position shows up here.
struct HistoryState {
    size_t records;
    uint64_t position;
    uint64_t totalBytes;
    bool operator==(const HistoryState&) const = default;
};

HistoryState StateOf(const EditHistory& h) { return {h.RecordCount(), h.Position(), h.TotalBytes()}; }

// A history with two records and a redo step, so a push has a tail to drop.
EditHistory OlderSteps(Document& doc) {
    EditHistory history;
    EXPECT_TRUE(history.Push({0, 0, 2, 1}, {1, 2}, {3, 4}));
    EXPECT_TRUE(history.Push({0, 0, 2, 1}, {3, 4}, {5, 6}));
    // Leaves two records at position 1. Undo also writes to doc, so the tests that compare pixels
    // copy them after this call.
    EXPECT_TRUE(history.Undo(doc));
    return history;
}

TEST(MemoryFailure, AWholeImageEditIsEitherRecordedOrNotMade) {
    int64_t failures = 0;
    // Each pass rebuilds the document and the history and lets a later allocation fail, so no pass
    // inherits state from the one before.
    for (int64_t countdown = 0; countdown < kMaxAllocations; ++countdown) {
        Document doc = MakeDocument(301, 203);
        EditHistory history = OlderSteps(doc);
        const std::vector<uint8_t> start = doc.image.pixels;
        const HistoryState before = StateOf(history);
        const PixelRect whole{0, 0, 301, 203};
        // Built before the failure scope, so its own allocation is not among those counted.
        const std::vector<uint8_t> cutOut = CutOutPlane(301, 203, 2);
        bool recorded;
        bool fired;
        {
            ScopedAllocationFailure failure(countdown);
            recorded = RecordAlphaEdit(history, doc, whole, [&] { WriteAlpha(doc, whole, cutOut); });
            // Must be read in here: the object ends with this block, and the checks below then
            // allocate normally.
            fired = failure.Fired();
        }
        // The countdown went past the last allocation of the edit, so this pass ran undisturbed
        // and has to succeed.
        if (!fired) {
            EXPECT_TRUE(recorded);
            break;
        }
        ++failures;
        SCOPED_TRACE(::testing::Message() << "allocation " << countdown << " failed");
        if (recorded) {
            const std::vector<uint8_t> edited = doc.image.pixels;
            // The push drops the redo record and adds its own: 2 - 1 + 1 = 2.
            EXPECT_EQ(history.RecordCount(), 2u);
            ASSERT_TRUE(history.Undo(doc));
            EXPECT_EQ(doc.image.pixels, start);
            ASSERT_TRUE(history.Redo(doc));
            EXPECT_EQ(doc.image.pixels, edited);
        } else {
            EXPECT_EQ(doc.image.pixels, start);
            EXPECT_TRUE(StateOf(history) == before);
            EXPECT_TRUE(history.CanRedo());
        }
    }
    // Without this the test would also pass if no failure was ever injected.
    EXPECT_GT(failures, 3);
}

TEST(MemoryFailure, APushThatFailsChangesNothing) {
    int64_t failures = 0;
    for (int64_t countdown = 0; countdown < kMaxAllocations; ++countdown) {
        Document doc = MakeDocument(40, 30);
        EditHistory history = OlderSteps(doc);
        const HistoryState before = StateOf(history);
        std::vector<uint8_t> noise = NoisePlane(40, 30, 1);
        std::vector<uint8_t> cutOut = CutOutPlane(40, 30, 0);
        bool pushed;
        bool fired;
        {
            ScopedAllocationFailure failure(countdown);
            // Both planes are moved from, so they are built anew in each pass. Each holds 40 * 30
            // = 1200 bytes, one per pixel of the rectangle.
            pushed = history.Push({0, 0, 40, 30}, std::move(noise), std::move(cutOut));
            fired = failure.Fired();
        }
        if (!fired) break;
        ++failures;
        if (!pushed) {
            EXPECT_TRUE(StateOf(history) == before) << "allocation " << countdown;
        } else {
            // The push can succeed although an allocation failed; the new record then stands in
            // place of the redo record.
            EXPECT_EQ(history.RecordCount(), 2u) << "allocation " << countdown;
        }
    }
    EXPECT_GT(failures, 3);
}

TEST(MemoryFailure, AStrokeIsEitherRecordedOrTakenBack) {
    int64_t failures = 0;
    for (int64_t countdown = 0; countdown < kMaxAllocations; ++countdown) {
        Document doc = MakeDocument(203, 157);
        EditHistory history = OlderSteps(doc);
        const std::vector<uint8_t> start = doc.image.pixels;
        const HistoryState before = StateOf(history);
        const BrushParams brush{11.0f, 0.4f};
        bool finished;
        bool fired;
        {
            ScopedAllocationFailure failure(countdown);
            // The recorder lives inside the scope, so the failure can hit Begin, a dab, a segment
            // or Finish.
            StrokeRecorder recorder;
            recorder.Begin(doc);
            PixelRect strokeRect{};
            recorder.StampDab(doc, -5.0f, 20.0f, brush, BrushMode::Erase, strokeRect);
            recorder.StampSegment(doc, -5.0f, 20.0f, 150.0f, 90.0f, brush, BrushMode::Erase, strokeRect);
            recorder.StampSegment(doc, 150.0f, 90.0f, 60.0f, 150.0f, brush, BrushMode::Erase, strokeRect);
            finished = recorder.Finish(history, doc, strokeRect);
            fired = failure.Fired();
        }
        if (!fired) {
            EXPECT_TRUE(finished);
            break;
        }
        ++failures;
        SCOPED_TRACE(::testing::Message() << "allocation " << countdown << " failed");
        // The record count is 2 with or without the new record, so the position decides:
        // OlderSteps leaves it at 1 and a push makes it 2. A true result with nothing recorded
        // belongs in the other branch.
        if (finished && history.Position() == 2u) {
            // Whatever was painted is covered by the record.
            const std::vector<uint8_t> painted = doc.image.pixels;
            ASSERT_TRUE(history.Undo(doc));
            EXPECT_EQ(doc.image.pixels, start);
            ASSERT_TRUE(history.Redo(doc));
            EXPECT_EQ(doc.image.pixels, painted);
        } else {
            // Not recorded: nothing may have changed.
            EXPECT_EQ(doc.image.pixels, start);
            EXPECT_TRUE(StateOf(history) == before);
        }
    }
    EXPECT_GT(failures, 3);
}

}  // namespace
