#include "editing/edit_history.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "editing/brush_engine.h"
#include "editing/document.h"

namespace {

// Red on blue with every alpha distinct, so a misplaced byte shows.
Document MakeDocument(int32_t width, int32_t height) {
    Document doc;
    doc.image.width = width;
    doc.image.height = height;
    doc.image.pixels.resize(size_t(width) * height * 4);
    for (int32_t i = 0; i < width * height; ++i) {
        uint8_t* p = &doc.image.pixels[size_t(i) * 4];
        const bool red = i % width < 2;
        p[0] = red ? 250 : 5;
        p[1] = 40;
        p[2] = red ? 0 : 240;
        p[3] = uint8_t(10 + i * 3);
    }
    doc.sourcePixels = doc.image.pixels;
    return doc;
}

std::vector<uint8_t> Bytes(size_t n, uint8_t value) { return std::vector<uint8_t>(n, value); }

TEST(SnapshotAlpha, ReadsTheRectangleRowByRow) {
    const Document doc = MakeDocument(5, 3);
    // Alpha of pixel i is 10 + 3i; rect columns 1..3, rows 1..2.
    const std::vector<uint8_t> expected = {28, 31, 34, 43, 46, 49};
    EXPECT_EQ(SnapshotAlpha(doc, {1, 1, 4, 3}), expected);
    EXPECT_EQ(SnapshotAlpha(doc, {0, 0, 5, 3}).size(), 15u);
}

TEST(SnapshotAlpha, EmptyForEmptyOutsideOrInvalid) {
    Document doc = MakeDocument(5, 3);
    EXPECT_TRUE(SnapshotAlpha(doc, {2, 1, 2, 3}).empty());
    EXPECT_TRUE(SnapshotAlpha(doc, {3, 0, 6, 3}).empty());
    EXPECT_TRUE(SnapshotAlpha(doc, {-1, 0, 2, 3}).empty());
    doc.image.pixels.pop_back();
    EXPECT_TRUE(SnapshotAlpha(doc, {0, 0, 1, 1}).empty());
}

TEST(WriteAlpha, WritesOnlyAlphaInsideTheRectangle) {
    Document doc = MakeDocument(5, 3);
    const std::vector<uint8_t> original = doc.image.pixels;
    WriteAlpha(doc, {1, 1, 4, 3}, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(SnapshotAlpha(doc, {1, 1, 4, 3}), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    for (size_t i = 0; i < original.size(); ++i) {
        const size_t pixel = i / 4;
        const int32_t x = int32_t(pixel % 5);
        const int32_t y = int32_t(pixel / 5);
        const bool written = i % 4 == 3 && x >= 1 && x < 4 && y >= 1;
        if (!written) {
            EXPECT_EQ(doc.image.pixels[i], original[i]) << "byte " << i;
        }
    }
}

TEST(WriteAlpha, IgnoresSizeMismatchAndBadRectangles) {
    Document doc = MakeDocument(5, 3);
    const std::vector<uint8_t> original = doc.image.pixels;
    WriteAlpha(doc, {1, 1, 4, 3}, {1, 2, 3, 4, 5});
    WriteAlpha(doc, {1, 1, 4, 3}, {1, 2, 3, 4, 5, 6, 7});
    WriteAlpha(doc, {4, 2, 6, 3}, {1, 2});
    WriteAlpha(doc, {2, 2, 2, 3}, {});
    EXPECT_EQ(doc.image.pixels, original);
}

TEST(EditHistory, UndoRedoAtTheEnds) {
    Document doc = MakeDocument(5, 3);
    EditHistory history;
    EXPECT_FALSE(history.Undo(doc));
    EXPECT_FALSE(history.Redo(doc));

    history.Push({0, 0, 2, 1}, {7, 8}, {70, 80});
    EXPECT_FALSE(history.Redo(doc));
    EXPECT_TRUE(history.Undo(doc));
    EXPECT_EQ(SnapshotAlpha(doc, {0, 0, 2, 1}), (std::vector<uint8_t>{7, 8}));
    EXPECT_FALSE(history.Undo(doc));
    EXPECT_EQ(history.Position(), 0u);
    EXPECT_TRUE(history.CanRedo());
    EXPECT_TRUE(history.Redo(doc));
    EXPECT_EQ(SnapshotAlpha(doc, {0, 0, 2, 1}), (std::vector<uint8_t>{70, 80}));
    EXPECT_TRUE(history.CanUndo());
    EXPECT_FALSE(history.CanRedo());
}

TEST(EditHistory, PushDropsTheRedoTail) {
    Document doc = MakeDocument(5, 3);
    EditHistory history;
    history.Push({0, 0, 1, 1}, {1}, {2});                    // A
    history.Push({1, 0, 3, 1}, {3, 4}, {5, 6});              // B
    ASSERT_TRUE(history.Undo(doc));
    history.Push({0, 2, 3, 3}, {7, 8, 9}, {10, 11, 12});     // C
    ASSERT_EQ(history.RecordCount(), 2u);
    EXPECT_EQ(history.Position(), 2u);
    EXPECT_EQ(history.Records()[0].after, (std::vector<uint8_t>{2}));
    EXPECT_EQ(history.Records()[1].after, (std::vector<uint8_t>{10, 11, 12}));
    EXPECT_EQ(history.TotalBytes(), 2u + 6u);
    EXPECT_FALSE(history.CanRedo());
}

TEST(EditHistory, DiscardedPushChangesNothing) {
    Document doc = MakeDocument(5, 3);
    EditHistory history;
    history.Push({0, 0, 1, 1}, {1}, {2});
    history.Push({1, 0, 2, 1}, {3}, {4});
    ASSERT_TRUE(history.Undo(doc));
    history.Push({0, 0, 0, 1}, {}, {});          // empty rectangle
    history.Push({0, 0, 2, 1}, {1, 2}, {3});     // lists differ in length
    EXPECT_EQ(history.RecordCount(), 2u);        // the redo tail survives both
    EXPECT_EQ(history.Position(), 1u);
    EXPECT_EQ(history.TotalBytes(), 4u);
    EXPECT_TRUE(history.CanRedo());
}

TEST(EditHistory, ClearForgetsEverything) {
    EditHistory history;
    history.Push({0, 0, 1, 1}, {1}, {2});
    history.Push({0, 0, 1, 1}, {1}, {2});
    history.Clear();
    EXPECT_FALSE(history.CanUndo());
    EXPECT_FALSE(history.CanRedo());
    EXPECT_EQ(history.TotalBytes(), 0u);
    EXPECT_EQ(history.RecordCount(), 0u);
}

TEST(EditHistory, UndoOnAResizedDocumentStillMovesThePosition) {
    Document doc = MakeDocument(5, 3);
    EditHistory history;
    history.Push({0, 0, 5, 3}, Bytes(15, 1), Bytes(15, 2));
    Document other = MakeDocument(3, 2);
    const std::vector<uint8_t> original = other.image.pixels;
    EXPECT_TRUE(history.Undo(other));
    EXPECT_EQ(other.image.pixels, original);
    EXPECT_EQ(history.Position(), 0u);
}

// Budget: 67,108,864 bytes over before + after of all records, oldest dropped first.
TEST(EditHistory, BudgetTrimsTheOldestRecords) {
    struct Case {
        const char* name;
        std::vector<size_t> listBytes;  // per pushed record, each of before and after
        size_t keptRecords;
        uint64_t totalBytes;
    };
    const Case cases[] = {
        {"three 4000 x 3000 whole-image records", {12000000, 12000000, 12000000}, 2, 48000000},
        {"exactly the budget is kept", {16777216, 16777216}, 2, 67108864},
        {"one byte over drops the oldest", {16777216, 16777216, 1}, 2, 33554434},
        {"a record of 33,554,432 pixels fits alone", {33554432}, 1, 67108864},
        {"one larger than the budget empties the history", {1000, 33554433}, 0, 0},
    };
    for (const Case& c : cases) {
        EditHistory history;
        for (size_t n : c.listBytes) history.Push({0, 0, int32_t(n), 1}, Bytes(n, 1), Bytes(n, 2));
        EXPECT_EQ(history.RecordCount(), c.keptRecords) << c.name;
        EXPECT_EQ(history.Position(), c.keptRecords) << c.name;
        EXPECT_EQ(history.TotalBytes(), c.totalBytes) << c.name;
    }
}

TEST(EditHistory, StrokeRecordCoversTheClippedStrokeAndUndoesExactly) {
    Document doc = MakeDocument(9, 7);
    const std::vector<uint8_t> original = doc.image.pixels;
    EditHistory history;
    const std::vector<uint8_t> start = SnapshotAlpha(doc, {0, 0, 9, 7});
    PixelRect dirty;
    StampSegment(doc, 1.0f, 1.0f, 7.5f, 2.0f, BrushParams{2.5f, 0.5f}, BrushMode::Erase, dirty);
    dirty = UnionRect(dirty, {-4, -4, 1, 1});  // rectangles may reach past the image
    PushStrokeRecord(history, doc, start, dirty);
    ASSERT_EQ(history.RecordCount(), 1u);
    const HistoryRecord& record = history.Records()[0];
    EXPECT_EQ(record.rect, ClipRect(dirty, 9, 7));
    EXPECT_EQ(record.before, CropAlpha(start, 9, 7, record.rect));
    EXPECT_EQ(record.after, SnapshotAlpha(doc, record.rect));
    const std::vector<uint8_t> edited = doc.image.pixels;

    ASSERT_TRUE(history.Undo(doc));
    EXPECT_EQ(doc.image.pixels, original);
    ASSERT_TRUE(history.Redo(doc));
    EXPECT_EQ(doc.image.pixels, edited);
}

TEST(EditHistory, StrokeOverTransparentPixelsStillDropsTheRedoTail) {
    Document doc = MakeDocument(9, 7);
    for (size_t i = 3; i < doc.image.pixels.size(); i += 4) doc.image.pixels[i] = 0;
    EditHistory history;
    history.Push({0, 0, 1, 1}, {0}, {0});
    history.Push({0, 0, 1, 1}, {0}, {0});
    ASSERT_TRUE(history.Undo(doc));
    const std::vector<uint8_t> start = SnapshotAlpha(doc, {0, 0, 9, 7});
    PixelRect dirty;
    StampDab(doc, 4.0f, 3.0f, BrushParams{2.0f, 1.0f}, BrushMode::Erase, dirty);
    PushStrokeRecord(history, doc, start, dirty);
    EXPECT_EQ(history.RecordCount(), 2u);
    EXPECT_FALSE(history.CanRedo());
    EXPECT_EQ(history.Records()[1].before, history.Records()[1].after);
}

TEST(EditHistory, StrokeRecordNeedsAFittingStartSnapshot) {
    Document doc = MakeDocument(9, 7);
    EditHistory history;
    PushStrokeRecord(history, doc, Bytes(9 * 7 - 1, 0), {1, 1, 3, 3});
    PushStrokeRecord(history, doc, Bytes(9 * 7, 0), {10, 1, 13, 3});  // wholly outside
    PushStrokeRecord(history, doc, Bytes(9 * 7, 0), {});
    EXPECT_EQ(history.RecordCount(), 0u);
}

}  // namespace
