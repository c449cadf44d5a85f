/*
 * Records alpha edits as before and after planes for a rectangle, then undoes and redoes them and
 * compares the document's bytes. SnapshotAlpha and WriteAlpha move plain bytes, while CaptureAlpha
 * and WriteCapturedAlpha do the same with compressed planes, the form in which the history keeps
 * its records. The history holds a list of records and a position: undo moves the position back,
 * redo moves it forward, and a new push cuts off what lies after it. The total of stored bytes is
 * held to a budget by dropping the oldest records.
 */
#include "editing/edit_history.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "editing/document.h"
#include "editing/tests/test_planes.h"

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
        // Steps of 3 do not repeat a byte value within 256 pixels, even after wrapping, so the
        // small images used here have no two equal alphas.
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
    // The right and bottom edges are excluded, so {1, 1, 4, 3} is 3 columns by 2 rows. Its first
    // pixel is number 6, with alpha 10 + 18 = 28.
    EXPECT_EQ(SnapshotAlpha(doc, {1, 1, 4, 3}), expected);
    EXPECT_EQ(SnapshotAlpha(doc, {0, 0, 5, 3}).size(), 15u);
}

// A rectangle that sticks out is refused whole, not clipped, because a shorter list would no
// longer match the rectangle it was asked for. One missing pixel byte makes the document invalid
// even for a rectangle that does not touch it.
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
        // No upper limit on y is needed, as the rectangle reaches the last of the 3 rows.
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
    // The two bytes do fill this 2 x 1 rectangle, so it is the right edge at 6, past the width of
    // 5, that makes the write fail.
    WriteAlpha(doc, {4, 2, 6, 3}, {1, 2});
    WriteAlpha(doc, {2, 2, 2, 3}, {});
    EXPECT_EQ(doc.image.pixels, original);
}

TEST(EditHistory, UndoRedoAtTheEnds) {
    Document doc = MakeDocument(5, 3);
    EditHistory history;
    EXPECT_FALSE(history.Undo(doc));
    EXPECT_FALSE(history.Redo(doc));

    // Push takes the lists as given and does not compare them with the document, whose alphas here
    // are 10 and 13. Undo therefore writes 7 and 8.
    history.Push({0, 0, 2, 1}, {7, 8}, {70, 80});
    EXPECT_FALSE(history.Redo(doc));
    EXPECT_TRUE(history.Undo(doc));
    EXPECT_EQ(SnapshotAlpha(doc, {0, 0, 2, 1}), (std::vector<uint8_t>{7, 8}));
    EXPECT_FALSE(history.Undo(doc));
    // The position counts the records now applied: 0 after undoing the single one, with the record
    // itself kept for redo.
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
    // Steps back over B, which makes it the redo tail that the next push has to drop.
    ASSERT_TRUE(history.Undo(doc));
    history.Push({0, 2, 3, 3}, {7, 8, 9}, {10, 11, 12});     // C
    ASSERT_EQ(history.RecordCount(), 2u);
    EXPECT_EQ(history.Position(), 2u);
    EXPECT_EQ(DecompressAlpha(history.Records()[0].after), (std::vector<uint8_t>{2}));
    EXPECT_EQ(DecompressAlpha(history.Records()[1].after), (std::vector<uint8_t>{10, 11, 12}));
    // A keeps 1 + 1 bytes and C 3 + 3. The 4 bytes of B must leave the total together with its
    // record.
    EXPECT_EQ(history.TotalBytes(), 2u + 6u);
    EXPECT_FALSE(history.CanRedo());
}

TEST(EditHistory, DiscardedPushChangesNothing) {
    Document doc = MakeDocument(5, 3);
    EditHistory history;
    history.Push({0, 0, 1, 1}, {1}, {2});
    history.Push({1, 0, 2, 1}, {3}, {4});
    // Leaves one record applied and one waiting for redo, so a refused push that had already cut
    // the tail would be noticed.
    ASSERT_TRUE(history.Undo(doc));
    EXPECT_FALSE(history.Push({0, 0, 0, 1}, {}, {}));            // empty rectangle
    EXPECT_FALSE(history.Push({0, 0, 2, 1}, {1, 2}, {3}));       // lists differ in length
    EXPECT_FALSE(history.Push({0, 0, 2, 1}, {1, 2, 3}, {4, 5, 6}));  // lists do not fill the rectangle
    CompressedAlpha wrongSize;
    ASSERT_TRUE(CompressAlpha(Bytes(6, 1).data(), 3, 2, wrongSize));
    // Copied before the original is moved from in the call below. Both planes hold 6 bytes, as the
    // 2 x 3 rectangle needs, so the shape alone is wrong.
    CompressedAlpha alsoWrong = wrongSize;
    EXPECT_FALSE(history.PushCaptured({0, 0, 2, 3}, std::move(wrongSize), std::move(alsoWrong)));  // 3 x 2, not 2 x 3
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

// The 5 x 3 record does not fit a 3 x 2 document, so no pixel is written. Undo still returns true,
// because its result says that there was a step to take, not that pixels changed.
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

// Budget: 67,108,864 stored bytes over before + after of all records, oldest
// dropped first. Noise is stored as it is, so its stored size is its length.
TEST(EditHistory, BudgetTrimsTheOldestRecords) {
    struct Size {
        int32_t width, height;
    };
    struct Case {
        const char* name;
        std::vector<Size> records;  // the rectangle of each pushed record
        size_t keptRecords;
        uint64_t totalBytes;
    };
    const Case cases[] = {
        {"three 4000 x 3000 whole-image records of noise", {{4000, 3000}, {4000, 3000}, {4000, 3000}}, 2, 48000000},
        {"exactly the budget is kept", {{4096, 4096}, {4096, 4096}}, 2, 67108864},
        {"one byte over drops the oldest", {{4096, 4096}, {4096, 4096}, {1, 1}}, 2, 33554434},
        {"a record of 33,554,432 pixels of noise fits alone", {{8192, 4096}}, 1, 67108864},
        {"a record that still does not fit empties the history", {{40, 25}, {2761, 12153}}, 0, 0},
    };
    // Made once at the size of the largest case, and each record takes as many bytes from it as it
    // needs. A larger case would need a larger plane here.
    const std::vector<uint8_t> noise = NoisePlane(2761, 12153, 5);
    for (const Case& c : cases) {
        EditHistory history;
        for (const Size& size : c.records) {
            const std::ptrdiff_t n = std::ptrdiff_t(size.width) * size.height;
            std::vector<uint8_t> before(noise.begin(), noise.begin() + n);
            // Read from the back, so the after list differs from the before list but is still
            // noise that does not shrink.
            std::vector<uint8_t> after(noise.rbegin(), noise.rbegin() + n);
            // True means the record was accepted. In the last case it is then trimmed away at
            // once, and the push still reports true.
            EXPECT_TRUE(history.Push({0, 0, size.width, size.height}, std::move(before), std::move(after))) << c.name;
        }
        EXPECT_EQ(history.RecordCount(), c.keptRecords) << c.name;
        EXPECT_EQ(history.Position(), c.keptRecords) << c.name;
        EXPECT_EQ(history.TotalBytes(), c.totalBytes) << c.name;
        EXPECT_EQ(history.CanUndo(), c.keptRecords > 0) << c.name;
    }
}

uint64_t RecordStoredBytes(const HistoryRecord& r) { return r.before.storedBytes + r.after.storedBytes; }

TEST(EditHistory, BudgetCountsStoredBytes) {
    // 40 whole-image steps of a 2000 x 1500 cut-out: 240 MB as plain alpha,
    // a small part of the budget as stored.
    const int32_t w = 2000, h = 1500;
    const std::vector<uint8_t> cutOutA = CutOutPlane(w, h, 0);
    const std::vector<uint8_t> cutOutB = CutOutPlane(w, h, 2);
    EditHistory history;
    uint64_t sum = 0;
    for (int i = 0; i < 40; ++i) {
        // Alternates the two planes so that each step begins with the alpha the previous one ended
        // with, as real edits do.
        ASSERT_TRUE(history.Push({0, 0, w, h}, i % 2 ? cutOutB : cutOutA, i % 2 ? cutOutA : cutOutB));
        // Reads the newest record right after its push. The sum equals the history's total only
        // while nothing is trimmed, which the count of 40 confirms.
        sum += RecordStoredBytes(history.Records().back());
    }
    EXPECT_EQ(history.RecordCount(), 40u);
    EXPECT_EQ(history.TotalBytes(), sum);
    EXPECT_LT(sum, kHistoryBudgetBytes / 4);

    // Noise pushed on top, sized to leave room for about half of the cut-outs:
    // the oldest go until the stored total fits.
    const int32_t noiseRows = int32_t((kHistoryBudgetBytes - sum / 2) / 2 / 4096);
    const uint64_t noiseBytes = 2 * uint64_t(4096) * uint64_t(noiseRows);
    ASSERT_TRUE(history.Push({0, 0, 4096, noiseRows}, NoisePlane(4096, noiseRows, 6), NoisePlane(4096, noiseRows, 7)));
    EXPECT_LE(history.TotalBytes(), kHistoryBudgetBytes);
    const size_t kept = history.RecordCount();
    // Half of the 40 cut-outs plus the noise record makes about 21. The limits leave room for
    // rounding and for small changes in how well the cut-outs compress.
    ASSERT_GE(kept, 15u);
    ASSERT_LE(kept, 26u);
    uint64_t keptSum = 0;
    for (const HistoryRecord& r : history.Records()) keptSum += RecordStoredBytes(r);
    EXPECT_EQ(history.TotalBytes(), keptSum);
    EXPECT_EQ(RecordStoredBytes(history.Records().back()), noiseBytes);
    // One more of the dropped cut-outs would not have fitted.
    const uint64_t oneMore = RecordStoredBytes(history.Records().front());
    // Together with the budget check above, this shows that trimming stops as soon as the total
    // fits.
    EXPECT_GT(keptSum + oneMore, kHistoryBudgetBytes);
    EXPECT_EQ(history.Position(), kept);
}

TEST(EditHistory, UndoAndRedoOfWholeImageRecordsAreExact) {
    Document doc;
    doc.image.width = 641;
    doc.image.height = 479;
    doc.image.pixels.assign(size_t(641) * 479 * 4, 0);
    const std::vector<uint8_t> cutOut = CutOutPlane(641, 479, 1);
    const std::vector<uint8_t> noise = NoisePlane(641, 479, 8);
    // Puts the noise in as the starting alpha, before the copy below is taken, so undo has to
    // bring back every one of these bytes.
    WriteAlpha(doc, {0, 0, 641, 479}, noise);
    for (size_t i = 0; i < doc.image.pixels.size(); i += 4) doc.image.pixels[i] = uint8_t(i / 4);  // red ramp
    const std::vector<uint8_t> start = doc.image.pixels;
    EditHistory history;
    // The callback makes the edit itself. The alpha must be captured once before it runs and once
    // after, which the comparison with the plain record below confirms.
    ASSERT_TRUE(RecordAlphaEdit(history, doc, {0, 0, 641, 479}, [&] { WriteAlpha(doc, {0, 0, 641, 479}, cutOut); }));
    const std::vector<uint8_t> edited = doc.image.pixels;
    EXPECT_EQ(SnapshotAlpha(doc, {0, 0, 641, 479}), cutOut);
    ASSERT_TRUE(history.Undo(doc));
    // Compares all bytes, so the red ramp would reveal an undo that touched colours as well as
    // alpha.
    EXPECT_EQ(doc.image.pixels, start);
    ASSERT_TRUE(history.Redo(doc));
    EXPECT_EQ(doc.image.pixels, edited);
    // The same record as pushing the plain lists.
    EditHistory plain;
    // Nothing is applied to a document here. Pushing the known planes directly must store the same
    // bytes as capturing them from the image around an edit.
    ASSERT_TRUE(plain.Push({0, 0, 641, 479}, noise, cutOut));
    EXPECT_EQ(plain.TotalBytes(), history.TotalBytes());
    EXPECT_EQ(DecompressAlpha(plain.Records()[0].before), DecompressAlpha(history.Records()[0].before));
    EXPECT_EQ(DecompressAlpha(plain.Records()[0].after), DecompressAlpha(history.Records()[0].after));
}

TEST(CaptureAlpha, ReadsTheRectangleOrNothing) {
    const Document doc = MakeDocument(5, 3);
    CompressedAlpha coded;
    ASSERT_TRUE(CaptureAlpha(doc, {1, 1, 4, 3}, coded));
    EXPECT_EQ(DecompressAlpha(coded), (std::vector<uint8_t>{28, 31, 34, 43, 46, 49}));
    EXPECT_FALSE(CaptureAlpha(doc, {3, 0, 6, 3}, coded));
    EXPECT_FALSE(CaptureAlpha(doc, {2, 1, 2, 3}, coded));
    // The first capture had filled this plane. A failed capture has to leave it empty, so that old
    // alpha cannot be mistaken for the new rectangle's.
    EXPECT_TRUE(coded.strips.empty());
}

TEST(WriteAlpha, CompressedPlaneWritesOnlyAlphaInsideTheRectangle) {
    Document doc = MakeDocument(5, 3);
    const std::vector<uint8_t> original = doc.image.pixels;
    CompressedAlpha coded;
    ASSERT_TRUE(CompressAlpha(std::vector<uint8_t>{1, 2, 3, 4, 5, 6}.data(), 3, 2, coded));
    // The plane is 3 x 2, so the byte counts agree and only the width and height tell that it does
    // not belong here.
    WriteCapturedAlpha(doc, {0, 0, 2, 3}, coded);  // 2 x 3: the wrong shape
    WriteCapturedAlpha(doc, {3, 1, 6, 3}, coded);  // past the right edge
    EXPECT_EQ(doc.image.pixels, original);
    // Copied after the two ignored writes, so both documents begin equal and the compressed route
    // can be compared with the plain one over the whole image.
    Document copy = doc;
    WriteCapturedAlpha(doc, {1, 1, 4, 3}, coded);
    WriteAlpha(copy, {1, 1, 4, 3}, std::vector<uint8_t>{1, 2, 3, 4, 5, 6});
    EXPECT_EQ(doc.image.pixels, copy.image.pixels);
}

}  // namespace
