// Strokes, clicks, pans and zoom driven through real mouse and key messages.
#include <gtest/gtest.h>

#include "canvas/cursors.h"
#include "canvas/tests/canvas_test_support_win.h"

namespace {

// A 40 x 20 opaque image in a 300 x 100 canvas: zoom 5, offset (50, 0), so
// image x = (client x - 50) / 5 and image y = client y / 5.
class CanvasInput : public ::testing::Test {
protected:
    // The fit takes the smaller of 300 / 40 = 7.5 and 100 / 20 = 5, and half of the spare 100
    // pixels of width becomes the x offset of 50. The assertions stop a test early if this
    // geometry, on which the coordinates below depend, ever changes.
    void SetUp() override {
        SetImage(doc, SolidImage(40, 20, {255, 0, 0, 255}));
        host.canvas.SetHistory(&doc.history);
        host.canvas.SetBrush({3.0f, 1.0f});
        host.canvas.onStrokeBegin = [this] { ++strokeBegins; };
        host.canvas.onEdited = [this] { ++edits; };
        host.canvas.onViewChanged = [this] { ++viewChanges; };
        host.canvas.onPointerEnter = [this] { ++enters; };
        host.canvas.onWandClick = [this](int32_t x, int32_t y) { wandClicks.push_back({x, y}); };
        host.canvas.AttachDocument(&doc);
        ASSERT_FLOAT_EQ(host.canvas.Zoom(), 5.0f);
        ASSERT_FLOAT_EQ(host.canvas.OffsetX(), 50.0f);
        // Attaching fits the image and so reports a view change; counting starts afresh here.
        viewChanges = 0;
    }

    uint8_t Alpha(int32_t x, int32_t y) const { return doc.image.pixels[(size_t(y) * 40 + size_t(x)) * 4 + 3]; }
    bool AllOpaque() const {
        for (size_t i = 3; i < doc.image.pixels.size(); i += 4) {
            if (doc.image.pixels[i] != 255) return false;
        }
        return true;
    }

    CanvasHost host{300, 100};
    Document doc;
    int strokeBegins = 0, edits = 0, viewChanges = 0, enters = 0;
    std::vector<std::pair<int32_t, int32_t>> wandClicks;
};

// Drives whole drags through messages and checks the record's rectangle, its alpha before and
// after, and undo. A record is pushed when the touched rectangle is not empty, whether or not a
// pixel changed, which is why the third case still expects one while the fourth expects none.
TEST_F(CanvasInput, EachStrokeIsOneRecordOfItsClippedRectangle) {
    struct StrokeCase {
        const char* name;
        int32_t fromX, fromY, toX, toY;
        PixelRect record;  // empty: nothing pushed
    };
    const StrokeCase cases[] = {
        // image (10, 10) to (20, 10): boxes 7..13+1 and 17..23+1 in x.
        {"inside", 100, 50, 150, 50, {7, 7, 24, 14}},
        // image (-8, 10) to (6, 10): the part outside is clipped away.
        {"starts outside", 10, 50, 80, 50, {0, 7, 10, 14}},
        // image (-2.6, 10): the box reaches the image but no pixel centre is within the radius.
        {"box overlaps, circle does not", 37, 50, 37, 50, {0, 7, 2, 14}},
        // image (-10, 10): the dab's box lies wholly outside.
        {"far outside", 0, 50, 0, 50, {}},
    };
    for (const StrokeCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetImage(doc, SolidImage(40, 20, {255, 0, 0, 255}));
        // The pixels were replaced behind the canvas's back, so its display copy has to be
        // rebuilt.
        host.canvas.InvalidateImage();
        strokeBegins = edits = 0;
        host.LeftDown(c.fromX, c.fromY);
        EXPECT_TRUE(host.canvas.Stroking());
        EXPECT_EQ(GetCapture(), host.Canvas());
        host.Move((c.fromX + c.toX) / 2, c.fromY, MK_LBUTTON);
        // Releasing the button stamps nothing, so a move must reach the end point first.
        host.Move(c.toX, c.toY, MK_LBUTTON);
        host.LeftUp(c.toX, c.toY);
        EXPECT_FALSE(host.canvas.Stroking());
        EXPECT_NE(GetCapture(), host.Canvas());
        EXPECT_EQ(strokeBegins, 1);
        // The edit callback fires once per stroke, even for one that leaves no record.
        EXPECT_EQ(edits, 1);
        if (IsEmptyRect(c.record)) {
            EXPECT_EQ(doc.history.RecordCount(), 0u);
            EXPECT_TRUE(AllOpaque());
            continue;
        }
        ASSERT_EQ(doc.history.RecordCount(), 1u);
        const HistoryRecord& r = doc.history.Records().front();
        EXPECT_TRUE(r.rect == c.record) << r.rect.x0 << "," << r.rect.y0 << "," << r.rect.x1 << "," << r.rect.y1;
        // The image was opaque before the stroke, so the saved alpha is 255 for each pixel of the
        // rectangle.
        EXPECT_EQ(DecompressAlpha(r.before), std::vector<uint8_t>(size_t(RectArea(c.record)), 255));
        EXPECT_EQ(DecompressAlpha(r.after), SnapshotAlpha(doc, c.record));
        // Nothing outside the record changed.
        for (int32_t y = 0; y < 20; ++y) {
            for (int32_t x = 0; x < 40; ++x) {
                const bool inside = x >= c.record.x0 && x < c.record.x1 && y >= c.record.y0 && y < c.record.y1;
                if (!inside) {
                    ASSERT_EQ(Alpha(x, y), 255) << x << "," << y;
                }
            }
        }
        EXPECT_TRUE(doc.history.Undo(doc));
        EXPECT_TRUE(AllOpaque());
    }
}

// Client (100, 50) is image (10, 10), the centre of the dab. Erasing and restoring the same spot
// must leave two records, since each press and release is a stroke of its own.
TEST_F(CanvasInput, EraseAndRestoreFollowTheTool) {
    host.LeftDown(100, 50);
    host.LeftUp(100, 50);
    EXPECT_EQ(Alpha(10, 10), 0);
    host.canvas.SetPointerMode(PointerMode::Restore);
    host.LeftDown(100, 50);
    host.LeftUp(100, 50);
    EXPECT_EQ(Alpha(10, 10), 255);
    EXPECT_EQ(doc.history.RecordCount(), 2u);
}

// Truncation goes towards zero, so -0.4 becomes 0 and a click just left of the image still reports
// column 0, while -1.2 becomes -1. Column 49 lies past the width of 40 and is passed on all the
// same.
TEST_F(CanvasInput, WandReportsTruncatedUnclampedPixels) {
    host.canvas.SetPointerMode(PointerMode::Wand);
    host.LeftDown(48, 63);  // image (-0.4, 12.6)
    host.LeftUp(48, 63);
    host.LeftDown(44, 25);  // image (-1.2, 5)
    host.LeftUp(44, 25);
    host.LeftDown(299, 99);  // image (49.8, 19.8), beyond the right edge
    host.LeftUp(299, 99);
    const std::vector<std::pair<int32_t, int32_t>> expected = {{0, 12}, {-1, 5}, {49, 19}};
    EXPECT_EQ(wandClicks, expected);
    EXPECT_EQ(strokeBegins, 0);
    EXPECT_EQ(doc.history.RecordCount(), 0u);
    EXPECT_TRUE(AllOpaque());
}

// The space bar matters only when the button goes down; after that the pan runs until the button
// is released. The drag from (100, 50) to (150, 30) adds (50, -20) to the starting offset (50, 0).
TEST_F(CanvasInput, SpaceBarPansWithoutErasing) {
    host.Key(WM_KEYDOWN, VK_SPACE);
    host.LeftDown(100, 50);
    EXPECT_TRUE(host.canvas.Panning());
    host.Move(130, 40, MK_LBUTTON);
    host.Key(WM_KEYUP, VK_SPACE);  // releasing the space bar does not end the drag
    host.Move(150, 30, MK_LBUTTON);
    EXPECT_TRUE(host.canvas.Panning());
    host.LeftUp(150, 30);
    EXPECT_FALSE(host.canvas.Panning());
    EXPECT_FLOAT_EQ(host.canvas.OffsetX(), 100.0f);
    EXPECT_FLOAT_EQ(host.canvas.OffsetY(), -20.0f);
    EXPECT_FLOAT_EQ(host.canvas.Zoom(), 5.0f);
    // A pan redraws the canvas but does not call the view callback.
    EXPECT_EQ(viewChanges, 0);
    EXPECT_EQ(strokeBegins, 0);
    EXPECT_TRUE(AllOpaque());
    // With the space bar up again, a drag erases.
    host.LeftDown(150, 50);
    host.LeftUp(150, 50);
    EXPECT_EQ(strokeBegins, 1);
}

// The middle button pans whatever the tool. Each round starts from the offset the last one left,
// so the expected x grows by 10 a time.
TEST_F(CanvasInput, MiddleButtonAndHandToolPan) {
    float expectedX = 50.0f;
    for (PointerMode tool : {PointerMode::Erase, PointerMode::Restore, PointerMode::Wand, PointerMode::Pan}) {
        SCOPED_TRACE(int(tool));
        host.canvas.SetPointerMode(tool);
        host.MiddleDown(100, 50);
        host.Move(110, 45, MK_MBUTTON);
        host.MiddleUp(110, 45);
        expectedX += 10.0f;
        EXPECT_FLOAT_EQ(host.canvas.OffsetX(), expectedX);
        host.Move(200, 45);  // after the release, moves no longer pan
        EXPECT_FLOAT_EQ(host.canvas.OffsetX(), expectedX);
    }
    host.LeftDown(100, 50);  // Hand tool: the left button pans too
    host.Move(90, 55, MK_LBUTTON);
    host.LeftUp(90, 55);
    EXPECT_FLOAT_EQ(host.canvas.OffsetX(), expectedX - 10.0f);
    // Four middle drags moved y by -5 each and the left drag by +5, which makes -15.
    EXPECT_FLOAT_EQ(host.canvas.OffsetY(), -15.0f);
    EXPECT_EQ(viewChanges, 0);
    EXPECT_TRUE(AllOpaque());
    EXPECT_TRUE(wandClicks.empty());
}

// Mouse moves check panning before stroking, so while the middle button is down the stroke stays
// open but stamps nothing. The single record therefore holds only the first dab.
TEST_F(CanvasInput, MiddlePanPausesAStrokeWithoutEndingIt) {
    host.LeftDown(100, 50);
    host.MiddleDown(100, 50);
    host.Move(150, 50, MK_LBUTTON | MK_MBUTTON);  // pans only
    EXPECT_EQ(Alpha(20, 10), 255);
    host.MiddleUp(150, 50);
    EXPECT_TRUE(host.canvas.Stroking());
    // Releasing the middle button must not give up the capture, or the stroke would be ended by
    // the capture change.
    EXPECT_EQ(GetCapture(), host.Canvas());
    host.LeftUp(150, 50);
    EXPECT_EQ(doc.history.RecordCount(), 1u);
    EXPECT_EQ(edits, 1);
}

// ReleaseCapture sends WM_CAPTURECHANGED before it returns, so the stroke is already closed and
// recorded at the next line.
TEST_F(CanvasInput, LostCaptureEndsTheStroke) {
    host.LeftDown(100, 50);
    host.Move(120, 50, MK_LBUTTON);
    ReleaseCapture();  // as when another window takes the mouse mid-drag
    EXPECT_FALSE(host.canvas.Stroking());
    EXPECT_EQ(doc.history.RecordCount(), 1u);
    EXPECT_EQ(edits, 1);
    // Client x 200 is image x 30, well away from the part already erased.
    host.Move(200, 50);  // no button: nothing more is painted
    EXPECT_EQ(Alpha(30, 10), 255);
}

// One notch multiplies the zoom by 1.1. The image point under the mouse, (10, 8), has to stay put,
// so the offsets become 100 - 10 * 5.5 = 45 and 40 - 8 * 5.5 = -4.
TEST_F(CanvasInput, WheelZoomsAboutTheMouse) {
    host.Wheel(100, 40, 120);
    EXPECT_FLOAT_EQ(host.canvas.Zoom(), 5.5f);
    EXPECT_NEAR(host.canvas.OffsetX(), 100.0f - 50.0f / 5.0f * 5.5f, 1e-3f);
    EXPECT_NEAR(host.canvas.OffsetY(), 40.0f - 40.0f / 5.0f * 5.5f, 1e-3f);
    // A delta of -1 undoes the whole step made by +120, so here the direction counts and not the
    // size.
    host.Wheel(100, 40, -1);
    EXPECT_NEAR(host.canvas.Zoom(), 5.0f, 1e-5f);
    EXPECT_EQ(viewChanges, 2);
}

TEST_F(CanvasInput, ViewCommandsAndResizing) {
    host.canvas.ZoomTo(200.0f);
    EXPECT_NEAR(host.canvas.Zoom(), 2.0f, 1e-6f);
    host.canvas.ZoomToActualSize();
    EXPECT_EQ(host.canvas.Zoom(), 1.0f);
    // Actual size centres the image: (300 - 40) / 2 = 130 and (100 - 20) / 2 = 40.
    EXPECT_EQ(host.canvas.OffsetX(), 130.0f);
    EXPECT_EQ(host.canvas.OffsetY(), 40.0f);
    host.canvas.FitToWindow();
    // One report per command: ZoomTo works through ZoomAt and leaves the reporting to it.
    EXPECT_EQ(viewChanges, 3);
    // Resizing keeps the view; a fit into a zero-width client does nothing.
    host.ResizeCanvas(0, 100);
    host.canvas.FitToWindow();
    EXPECT_EQ(viewChanges, 3);
    EXPECT_FLOAT_EQ(host.canvas.Zoom(), 5.0f);
    EXPECT_FLOAT_EQ(host.canvas.OffsetX(), 50.0f);
    host.ResizeCanvas(600, 400);
    EXPECT_FLOAT_EQ(host.canvas.Zoom(), 5.0f);
    EXPECT_FLOAT_EQ(host.canvas.OffsetX(), 50.0f);
}

// The first message carries the new DPI in wParam. The second carries none, so the canvas asks the
// window itself and the 144 is replaced by the real value.
TEST_F(CanvasInput, DpiChangeKeepsTheView) {
    SendMessageW(host.Canvas(), WM_DPICHANGED, MAKEWPARAM(144, 144), 0);
    EXPECT_EQ(host.canvas.Dpi(), 144u);
    EXPECT_FLOAT_EQ(host.canvas.Zoom(), 5.0f);
    EXPECT_FLOAT_EQ(host.canvas.OffsetX(), 50.0f);
    SendMessageW(host.Canvas(), WM_DPICHANGED_AFTERPARENT, 0, 0);
    EXPECT_EQ(host.canvas.Dpi(), GetDpiForWindow(host.Canvas()));
    EXPECT_EQ(viewChanges, 0);
}

// The first move sets the inside flag and asks for a leave message; only that message clears the
// flag, so later moves in the same visit stay silent.
TEST_F(CanvasInput, PointerEnterOncePerVisit) {
    host.Move(10, 10);
    host.Move(20, 10);
    EXPECT_EQ(enters, 1);
    EXPECT_TRUE(host.canvas.PointerInside());
    SendMessageW(host.Canvas(), WM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(host.canvas.PointerInside());
    host.Move(30, 10);
    EXPECT_EQ(enters, 2);
}

TEST_F(CanvasInput, CursorFollowsDocumentAndTool) {
    auto cursorAfterSetCursor = [&] {
        // GetCursor is read straight after the message, before real mouse movement can change the
        // cursor.
        SendMessageW(host.Canvas(), WM_SETCURSOR, WPARAM(host.Canvas()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        return GetCursor();
    };
    EXPECT_EQ(cursorAfterSetCursor(), nullptr);  // Erase: the brush circle stands in
    host.canvas.SetPointerMode(PointerMode::Wand);
    EXPECT_EQ(cursorAfterSetCursor(), nullptr);
    host.canvas.SetPointerMode(PointerMode::Pan);
    // Repeats the canvas's own fallback, so the test also holds where the embedded picture cannot
    // be loaded.
    const HCURSOR hand = HandCursor() ? HandCursor() : LoadCursorW(nullptr, IDC_HAND);
    EXPECT_EQ(cursorAfterSetCursor(), hand);
    // The Hand tool is still selected here, but having no document takes precedence.
    host.canvas.AttachDocument(nullptr);
    EXPECT_EQ(cursorAfterSetCursor(), LoadCursorW(nullptr, IDC_ARROW));
}

TEST_F(CanvasInput, WithoutADocumentClicksOnlyTakeFocusAndCapture) {
    host.canvas.AttachDocument(nullptr);
    const float zoom = host.canvas.Zoom();
    // Pan is left out because panning starts before the document is checked and so works without
    // one.
    for (PointerMode tool : {PointerMode::Erase, PointerMode::Restore, PointerMode::Wand}) {
        host.canvas.SetPointerMode(tool);
        host.LeftDown(100, 50);
        EXPECT_EQ(GetCapture(), host.Canvas());
        EXPECT_FALSE(host.canvas.Stroking());
        host.Move(120, 50, MK_LBUTTON);
        host.LeftUp(120, 50);
    }
    host.Wheel(100, 50, 120);
    host.canvas.FitToWindow();
    host.canvas.ZoomTo(400.0f);
    EXPECT_EQ(host.canvas.Zoom(), zoom);
    // The counters only ever go up, so a sum of 0 means that none of the callbacks ran.
    EXPECT_EQ(strokeBegins + edits + viewChanges, 0);
    EXPECT_TRUE(wandClicks.empty());
    EXPECT_TRUE(AllOpaque());
}

// Stamping edits the document's pixels directly and history is consulted only when the stroke
// ends, so without one the erase stays and the edit is still reported, but it cannot be undone.
TEST_F(CanvasInput, StrokeWithoutHistoryStillEdits) {
    host.canvas.SetHistory(nullptr);
    host.LeftDown(100, 50);
    host.LeftUp(100, 50);
    EXPECT_EQ(Alpha(10, 10), 0);
    EXPECT_EQ(doc.history.RecordCount(), 0u);
    EXPECT_EQ(edits, 1);
}

}  // namespace
