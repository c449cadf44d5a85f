/*
 * Paints strokes through StrokeRecorder and checks the pixels and the history records they leave.
 * The main test repeats each random stroke with the plain stamping functions on a copy of the
 * document and builds the expected record from a snapshot of the whole image, then compares both
 * histories down to the compressed bytes. A stroke runs as Begin, one dab, any segments, then
 * Finish with the union of the dirty rectangles; Paint does all but the last step. The remaining
 * tests cover rectangles at and beyond the image edge, the redo tail, the number of saved tiles
 * and a document swapped before Finish.
 */
#include "editing/stroke_recorder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "editing/tests/test_planes.h"

namespace {

// Red on blue; alpha from a plane given by the test.
Document MakeDocument(int32_t width, int32_t height, const std::vector<uint8_t>& alpha) {
    Document doc;
    doc.image.width = width;
    doc.image.height = height;
    doc.image.pixels.resize(size_t(width) * height * 4);
    for (size_t i = 0; i < size_t(width) * height; ++i) {
        uint8_t* p = &doc.image.pixels[i * 4];
        // Integer division: at width 150 columns 0 to 49 are red, and below width 3 none are.
        const bool red = int32_t(i % size_t(width)) < width / 3;
        p[0] = red ? 220 : 10;
        p[1] = uint8_t(i * 7);
        p[2] = red ? 20 : 230;
        p[3] = alpha[i];
    }
    doc.sourcePixels = doc.image.pixels;
    // Inverts the source alpha of pixels 0, 2, 4 and so on. As 255 is odd, a value never equals
    // its inverse, so image and source differ there and a Restore stroke has something to bring
    // back.
    for (size_t i = 3; i < doc.sourcePixels.size(); i += 8) doc.sourcePixels[i] = uint8_t(255 - doc.sourcePixels[i]);
    return doc;
}

std::vector<uint8_t> WholeAlpha(const Document& doc) {
    return SnapshotAlpha(doc, {0, 0, doc.image.width, doc.image.height});
}

// The part of a whole-image plane inside rect.
std::vector<uint8_t> Crop(const std::vector<uint8_t>& whole, int32_t width, const PixelRect& rect) {
    std::vector<uint8_t> part;
    for (int32_t y = rect.y0; y < rect.y1; ++y) {
        // The rectangle is half-open and must already lie inside the image. At width 10, columns 2
        // to 5 of row 1 are the bytes 12, 13 and 14.
        part.insert(part.end(), whole.begin() + (size_t(y) * width + rect.x0),
                    whole.begin() + (size_t(y) * width + rect.x1));
    }
    return part;
}

// points needs at least one x, y pair, since Paint reads the first pair unconditionally.
struct Stroke {
    std::vector<float> points;  // x0, y0, x1, y1, ...: a click, then one segment per further point
    BrushParams brush;
    BrushMode mode;
};

// Paints the stroke through the recorder; returns the union of its dab rectangles.
PixelRect Paint(StrokeRecorder& recorder, Document& doc, const Stroke& s) {
    PixelRect strokeRect{};
    // Has to come first, because stamps without it are ignored. The stroke is left open for the
    // caller to finish.
    recorder.Begin(doc);
    PixelRect dirty{};
    recorder.StampDab(doc, s.points[0], s.points[1], s.brush, s.mode, dirty);
    strokeRect = UnionRect(strokeRect, dirty);
    // One point gives no segment; three points give two, each starting where the previous one
    // ended.
    for (size_t i = 2; i + 1 < s.points.size(); i += 2) {
        dirty = {};
        recorder.StampSegment(doc, s.points[i - 2], s.points[i - 1], s.points[i], s.points[i + 1], s.brush, s.mode,
                              dirty);
        strokeRect = UnionRect(strokeRect, dirty);
    }
    return strokeRect;
}

// The record a snapshot of the whole image at the stroke's start gives.
void PushReference(EditHistory& history, const Document& doc, const std::vector<uint8_t>& start,
                   const PixelRect& strokeRect) {
    // Crop and SnapshotAlpha need a rectangle within the image, while strokes may run past its
    // edges.
    const PixelRect rect = ClipRect(strokeRect, doc.image.width, doc.image.height);
    // A stroke that misses the image leaves no record, which is also what Finish is expected to
    // do.
    if (IsEmptyRect(rect)) return;
    ASSERT_TRUE(history.Push(rect, Crop(start, doc.image.width, rect), SnapshotAlpha(doc, rect)));
}

// Compares the stored form, strip by strip, which is stricter than comparing decompressed planes.
// The strip counts are asserted because the loop indexes both lists.
void ExpectSamePlane(const CompressedAlpha& a, const CompressedAlpha& b) {
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    ASSERT_EQ(a.strips.size(), b.strips.size());
    for (size_t i = 0; i < a.strips.size(); ++i) {
        EXPECT_EQ(a.strips[i].rows, b.strips[i].rows);
        EXPECT_EQ(a.strips[i].raw, b.strips[i].raw);
        EXPECT_EQ(a.strips[i].bytes, b.strips[i].bytes);
    }
    EXPECT_EQ(a.storedBytes, b.storedBytes);
}

void ExpectSameRecords(const EditHistory& got, const EditHistory& want) {
    ASSERT_EQ(got.RecordCount(), want.RecordCount());
    EXPECT_EQ(got.TotalBytes(), want.TotalBytes());
    for (size_t i = 0; i < got.RecordCount(); ++i) {
        const HistoryRecord& g = got.Records()[i];
        const HistoryRecord& w = want.Records()[i];
        EXPECT_EQ(g.rect, w.rect);
        ExpectSamePlane(g.before, w.before);
        ExpectSamePlane(g.after, w.after);
    }
}

// Mixed alpha: transparent and opaque areas, a soft band and some noise.
std::vector<uint8_t> MixedAlpha(int32_t w, int32_t h, uint64_t seed) {
    std::vector<uint8_t> alpha = CutOutPlane(w, h, int(seed % 3));
    const std::vector<uint8_t> noise = NoisePlane(w, h, seed);
    for (size_t i = 0; i < alpha.size(); ++i) {
        // Replaces rows 3, 10, 17 and so on with noise, so strips of both compressible and
        // incompressible rows occur.
        if ((i / size_t(w)) % 7 == 3) alpha[i] = noise[i];
    }
    return alpha;
}

TEST(StrokeRecorder, RecordsEqualThoseOfAWholeImageSnapshotOnRandomStrokes) {
    // The fixed seed repeats the same trials on each run, so the traced trial number identifies a
    // failing case.
    std::mt19937 rng(20240611);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    for (int trial = 0; trial < 120; ++trial) {
        // Sizes go down to 1 x 1 and are mostly no multiple of the tile size, so partial tiles at
        // the right and bottom edges are covered.
        const int32_t w = 1 + int32_t(rng() % 260);
        const int32_t h = 1 + int32_t(rng() % 190);
        SCOPED_TRACE(::testing::Message() << "trial " << trial << ", " << w << " x " << h);
        Document doc = MakeDocument(w, h, MixedAlpha(w, h, trial));
        // Copied before any painting, so both strokes start from the same image and source.
        Document reference = doc;
        Stroke s;
        s.brush = {uniform(0.3f, 45.0f), uniform(0.0f, 1.0f)};
        s.mode = rng() % 3 == 0 ? BrushMode::Restore : BrushMode::Erase;
        const int points = 1 + int(rng() % 8);
        for (int i = 0; i < points; ++i) {
            // Points up to 80 pixels outside the image on every side.
            s.points.push_back(uniform(-80.0f, float(w) + 80.0f));
            s.points.push_back(uniform(-80.0f, float(h) + 80.0f));
        }
        const std::vector<uint8_t> start = WholeAlpha(doc);
        EditHistory history;
        EditHistory want;
        // An older record below, so the push has something to keep.
        ASSERT_TRUE(history.Push({0, 0, 1, 1}, {1}, {2}));
        // The same older record goes into both histories, or their counts and total bytes could
        // not match.
        ASSERT_TRUE(want.Push({0, 0, 1, 1}, {1}, {2}));

        StrokeRecorder recorder;
        const PixelRect strokeRect = Paint(recorder, doc, s);
        // Must be true even when the stroke missed the image: having nothing to record is no
        // failure.
        ASSERT_TRUE(recorder.Finish(history, doc, strokeRect));
        EXPECT_FALSE(recorder.Active());

        // The same dabs without the recorder, and the record of the old way.
        PixelRect referenceRect{};
        PixelRect dirty{};
        StampDab(reference, s.points[0], s.points[1], s.brush, s.mode, dirty);
        referenceRect = UnionRect(referenceRect, dirty);
        for (size_t i = 2; i + 1 < s.points.size(); i += 2) {
            dirty = {};
            StampSegment(reference, s.points[i - 2], s.points[i - 1], s.points[i], s.points[i + 1], s.brush, s.mode,
                         dirty);
            referenceRect = UnionRect(referenceRect, dirty);
        }
        // Asserted, because comparing records makes sense only once rectangle and pixels agree.
        ASSERT_EQ(strokeRect, referenceRect);
        ASSERT_EQ(doc.image.pixels, reference.image.pixels);
        PushReference(want, reference, start, referenceRect);
        ExpectSameRecords(history, want);

        // A stroke outside the image leaves just the older record, and Undo would then take back
        // that one instead.
        if (history.RecordCount() == 2) {
            ASSERT_TRUE(history.Undo(doc));
            EXPECT_EQ(WholeAlpha(doc), start);
            ASSERT_TRUE(history.Redo(doc));
            EXPECT_EQ(doc.image.pixels, reference.image.pixels);
        }
    }
}

TEST(StrokeRecorder, EdgeCasesOfTheStrokeRectangle) {
    struct Case {
        const char* name;
        Stroke stroke;
        // Depends on the clipped rectangle, not on changed pixels. The click at x = -2.6 with
        // radius 3 reaches 0.4, so its box takes in column 0, but that column's centre at 0.5 is
        // 3.1 away; a record is still expected.
        bool recorded;
    };
    const Case cases[] = {
        {"starts outside and moves in", {{-20.0f, 30.0f, 40.0f, 30.0f}, {5.0f, 0.5f}, BrushMode::Erase}, true},
        {"crosses the image corner to corner", {{-9.0f, -9.0f, 160.0f, 110.0f}, {7.0f, 1.0f}, BrushMode::Erase}, true},
        {"runs along the bottom edge", {{0.0f, 100.5f, 150.0f, 100.5f}, {2.0f, 0.3f}, BrushMode::Restore}, true},
        // The box reaches the image while no pixel centre is within the radius.
        {"box overlaps, circle does not", {{-2.6f, 10.0f}, {3.0f, 1.0f}, BrushMode::Erase}, true},
        {"far outside", {{-100.0f, -100.0f, -60.0f, 300.0f}, {3.0f, 1.0f}, BrushMode::Erase}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document doc = MakeDocument(150, 101, MixedAlpha(150, 101, 3));
        const std::vector<uint8_t> start = WholeAlpha(doc);
        EditHistory history;
        StrokeRecorder recorder;
        const PixelRect strokeRect = Paint(recorder, doc, c.stroke);
        EXPECT_TRUE(recorder.Finish(history, doc, strokeRect));
        ASSERT_EQ(history.RecordCount(), c.recorded ? 1u : 0u);
        if (!c.recorded) {
            EXPECT_EQ(WholeAlpha(doc), start);
            continue;
        }
        const HistoryRecord& r = history.Records()[0];
        EXPECT_EQ(r.rect, ClipRect(strokeRect, 150, 101));
        EXPECT_EQ(DecompressAlpha(r.before), Crop(start, 150, r.rect));
        EXPECT_EQ(DecompressAlpha(r.after), SnapshotAlpha(doc, r.rect));
    }
}

TEST(StrokeRecorder, ErasingOnlyTransparentPixelsStillDropsTheRedoTail) {
    Document doc = MakeDocument(90, 70, std::vector<uint8_t>(90 * 70, 0));
    EditHistory history;
    // Zero to zero, so the Undo below leaves the image fully transparent.
    ASSERT_TRUE(history.Push({0, 0, 1, 1}, {0}, {0}));
    ASSERT_TRUE(history.Push({0, 0, 1, 1}, {0}, {0}));
    ASSERT_TRUE(history.Undo(doc));
    StrokeRecorder recorder;
    const PixelRect strokeRect = Paint(recorder, doc, {{40.0f, 30.0f, 75.0f, 50.0f}, {9.0f, 1.0f}, BrushMode::Erase});
    ASSERT_TRUE(recorder.Finish(history, doc, strokeRect));
    // One record dropped and one added gives 2 again, so CanRedo has to show that the tail is
    // gone.
    EXPECT_EQ(history.RecordCount(), 2u);
    EXPECT_FALSE(history.CanRedo());
    // Equal planes: the record is kept although the stroke changed no alpha.
    EXPECT_EQ(DecompressAlpha(history.Records()[1].before), DecompressAlpha(history.Records()[1].after));
}

TEST(StrokeRecorder, SavesOnlyTheTilesTheDabsTouch) {
    // 1000 x 1000: 16 x 16 tiles of 64 pixels. A radius-10 dab at (100, 100)
    // has the box 90..111 in both directions: tiles 1 of each, one tile.
    Document doc = MakeDocument(1000, 1000, std::vector<uint8_t>(1000 * 1000, 255));
    StrokeRecorder recorder;
    recorder.Begin(doc);
    PixelRect dirty{};
    recorder.StampDab(doc, 100.0f, 100.0f, {10.0f, 0.5f}, BrushMode::Erase, dirty);
    EXPECT_EQ(recorder.SavedTileCount(), 1u);
    // Along row 100 to x = 300: box columns 90..311, tiles 1 to 4.
    recorder.StampSegment(doc, 100.0f, 100.0f, 300.0f, 100.0f, {10.0f, 0.5f}, BrushMode::Erase, dirty);
    // The dab had already saved tile 1, so the segment adds three.
    EXPECT_EQ(recorder.SavedTileCount(), 4u);
    // A long diagonal saves the tiles along it, not its bounding box.
    recorder.StampSegment(doc, 0.0f, 0.0f, 999.0f, 999.0f, {10.0f, 0.5f}, BrushMode::Erase, dirty);
    // The diagonal passes 16 tiles and 15 tile corners, with at most two neighbours touched at
    // each: 46, plus two left over from the row.
    EXPECT_LT(recorder.SavedTileCount(), 64u);  // of 256
    EditHistory history;
    EXPECT_TRUE(recorder.Finish(history, doc, dirty));
    EXPECT_EQ(recorder.SavedTileCount(), 0u);
    EXPECT_EQ(history.RecordCount(), 1u);
}

TEST(StrokeRecorder, AnotherDocumentAtTheEndRecordsNothing) {
    Document doc = MakeDocument(50, 40, std::vector<uint8_t>(50 * 40, 255));
    StrokeRecorder recorder;
    const PixelRect strokeRect = Paint(recorder, doc, {{10.0f, 10.0f}, {4.0f, 1.0f}, BrushMode::Erase});
    // Width and height are swapped but the pixel count is 2000 in both, so comparing buffer sizes
    // alone would not notice the change.
    Document other = MakeDocument(40, 50, std::vector<uint8_t>(40 * 50, 255));
    EditHistory history;
    EXPECT_TRUE(recorder.Finish(history, other, strokeRect));
    EXPECT_EQ(history.RecordCount(), 0u);
    // Without Begin nothing is stamped: every change must be undoable.
    PixelRect dirty{};
    // The Finish above closed the stroke even though it recorded nothing.
    recorder.StampDab(doc, 10.0f, 10.0f, {4.0f, 1.0f}, BrushMode::Erase, dirty);
    EXPECT_TRUE(IsEmptyRect(dirty));
}

}  // namespace
