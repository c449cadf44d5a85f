// The real main window, driven in-process through its messages.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/tests/shell_fixture.h"
#include "chrome/theme.h"
#include "i18n/string_table.h"
#include "test_support/test_images.h"

namespace {

// Creates the real main window in-process, drives it with messages and reads the outcome back from
// the AppState, its canvas and panel, and the message queue. Each test gets a fresh AppState whose
// message box and open hook only record, so nothing blocks on a dialog. A test normally calls
// Create first, then GiveImage if it needs a document, and then sends messages whose effect is
// complete when Send returns. Worker results are mostly imitated with NewResult payloads carrying
// chosen generation numbers; one test submits to the real worker and has to pump until its answer
// comes in.
bool PumpUntil(const std::function<bool()>& done, DWORD boundMs = 20000) {
    return PumpMessagesUntil(done, boundMs);
}

// The condition is true from the start and the bound is zero, so this does not wait for messages
// that are yet to come. It serves to clear what is already queued.
void PumpPending() {
    PumpUntil([] { return true; }, 0);
}

// Pixels are four bytes each with alpha last, so the walk reads bytes 3, 7, 11 and so on. A 5 x 3
// image of 60 bytes gives 15 values in pixel order, which tests compare as a whole.
std::vector<uint8_t> AlphaOf(const RgbaImage& image) {
    std::vector<uint8_t> alpha;
    for (size_t i = 3; i < image.pixels.size(); i += 4) alpha.push_back(image.pixels[i]);
    return alpha;
}

// Hands out a raw heap object that travels as the LPARAM of a result message. No test deletes it
// after sending or posting, so ownership goes to the window with the message, whether the window
// accepts the result or discards it.
RemovalResult* NewResult(uint64_t generation, bool apply, size_t maskSize, float value = 0.5f) {
    auto* result = new RemovalResult;
    result->generation = generation;
    result->apply = apply;
    result->mask.assign(maskSize, value);
    return result;
}

// A dropped file list as the shell builds it: DROPFILES then wide names, double-null ended.
HDROP MakeDrop(const std::vector<std::wstring>& paths) {
    // Starts at one for the extra null that ends the list; each name then adds its own terminator.
    // Names of 2 and 3 characters need 1 + 3 + 4 = 8 wide characters.
    size_t chars = 1;
    for (const auto& p : paths) chars += p.size() + 1;
    // GHND asks for movable, zeroed memory. Movable means the handle has to be locked to get a
    // pointer, and zeroed means the header fields not set below read as 0.
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
    // pFiles is a byte offset from the start of the header to the first name. The names follow the
    // header directly, so the offset is the header's own size, and fWide tells the reader that
    // they are wide characters.
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    auto* names = reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(header) + sizeof(DROPFILES));
    for (const auto& p : paths) {
        std::memcpy(names, p.c_str(), (p.size() + 1) * sizeof(wchar_t));
        names += p.size() + 1;
    }
    *names = 0;
    GlobalUnlock(memory);
    // The handle is not freed here: under the WM_DROPFILES contract the receiver releases the
    // memory with DragFinish.
    return static_cast<HDROP>(memory);
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        app_ = std::make_unique<AppState>();
        app_->instance = GetModuleHandleW(nullptr);
        app_->messageBox = [this](HWND, const std::wstring& text, const std::wstring& caption, UINT type) {
            boxes_.push_back({text, caption, type});
            return IDOK;
        };
        app_->hooks.openImageFile = [this](const std::wstring& path) { opened_.push_back(path); };
        // The class belongs to the process and TearDown does not unregister it, so registering
        // must also succeed for the second and later tests.
        ASSERT_TRUE(RegisterMainWindowClass(app_->instance));
    }

    // The order matters: the window goes first, while the AppState it works on still exists, and
    // the state is released last. IsWindow skips windows a test has already destroyed. A quit
    // message left in the queue would otherwise leak into the next test on this thread.
    void TearDown() override {
        if (window_ && IsWindow(window_)) DestroyWindow(window_);
        PumpPending();  // takes the quit message WM_DESTROY posted
        app_.reset();
    }

    void Create() {
        window_ = CreateMainWindow(*app_, 1000, 760);
        ASSERT_NE(window_, nullptr);
        // Left hidden: every test drives it by messages, and a mapped window costs
        // Wine's X11 driver seconds to take down.
        PumpPending();
    }

    // A valid document without going through the open flow.
    void GiveImage(RgbaImage image = RedOnBlue()) {
        // The copy into sourcePixels must come before the move on the next line, which leaves the
        // local image without its pixels. Source and working pixels therefore start out equal.
        app_->document.sourcePixels = image.pixels;
        app_->document.image = std::move(image);
        SyncPanelState(*app_);
    }

    // The window belongs to the calling thread, so SendMessageW runs its window procedure directly
    // and returns its answer. Checks can follow at once without pumping.
    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return SendMessageW(window_, message, wParam, lParam);
    }

    struct Box {
        std::wstring text, caption;
        UINT type;
    };
    std::unique_ptr<AppState> app_;
    HWND window_ = nullptr;
    std::vector<Box> boxes_;
    std::vector<std::wstring> opened_;
};

TEST_F(MainWindowTest, CreationBuildsTheWindowCanvasThemeAndWorker) {
    Create();
    wchar_t text[64] = {};
    GetClassNameW(window_, text, 64);
    EXPECT_STREQ(text, L"QuillfenMain");
    GetWindowTextW(window_, text, 64);
    EXPECT_STREQ(text, L"Quillfen 1.2.8");
    LONG_PTR style = GetWindowLongPtrW(window_, GWL_STYLE);
    // Masking first and comparing with the full mask requires every listed style bit to be set,
    // while other bits, such as visibility, stay out of the comparison.
    EXPECT_EQ(style & (WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN);
    EXPECT_TRUE(GetWindowLongPtrW(window_, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    EXPECT_NE(GetClassLongPtrW(window_, GCLP_HICON), 0) << "icon resource 1";
    EXPECT_NE(GetClassLongPtrW(window_, GCLP_HICONSM), 0);

    EXPECT_EQ(app_->mainWindow, window_);
    ASSERT_NE(app_->canvas.Window(), nullptr);
    EXPECT_EQ(GetParent(app_->canvas.Window()), window_);
    EXPECT_EQ(GetWindowLongPtrW(app_->canvas.Window(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0)
        << "drops on the canvas must reach the main window";
    EXPECT_TRUE(app_->worker.IsRunning());
    EXPECT_FALSE(app_->darkTheme);
    EXPECT_EQ(std::memcmp(&app_->panel.palette, &LightPalette(), sizeof(ThemePalette)), 0);
    EXPECT_EQ(app_->panel.statusText, StringTable::Lookup("status.noImage"));
    EXPECT_FALSE(app_->panel.hasImage);

    // The first layout placed the canvas where the panel says.
    RECT canvas{};
    GetWindowRect(app_->canvas.Window(), &canvas);
    // GetWindowRect answers in screen coordinates, but the panel's canvasRect is in client
    // coordinates of the main window. The call converts both corners at once by treating the RECT
    // as two POINTs.
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&canvas), 2);
    const PixelRect& expected = app_->panel.canvasRect;
    EXPECT_FALSE(IsEmptyRect(expected));
    EXPECT_EQ(canvas.left, expected.x0);
    EXPECT_EQ(canvas.top, expected.y0);
    EXPECT_EQ(canvas.right, expected.x1);
    EXPECT_EQ(canvas.bottom, expected.y1);
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(MainWindowTest, MinimumTrackingSizeAt96DpiStaysInsideTheWorkArea) {
    Create();
    // The 760 and 720 expected below are sizes for 96 DPI, so the test stops here on a display
    // with another scale.
    ASSERT_EQ(GetDpiForWindow(window_), 96u);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    MINMAXINFO info{};
    info.ptMaxSize = {1234, 567};
    EXPECT_EQ(Send(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info)), 0);
    // The minimum is capped by the work area so that the window can still fit on a small screen: a
    // work area 700 high would give 700 instead of 720.
    EXPECT_EQ(info.ptMinTrackSize.x, std::min<LONG>(760, work.right - work.left));
    EXPECT_EQ(info.ptMinTrackSize.y, std::min<LONG>(720, work.bottom - work.top));
    EXPECT_EQ(info.ptMaxSize.x, 1234) << "other fields untouched";

    // And the system enforces it on a resize.
    SetWindowPos(window_, nullptr, 0, 0, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    RECT frame{};
    // The 300 x 200 request is below the minimum in both directions, so the frame must come out at
    // exactly the limits reported above.
    GetWindowRect(window_, &frame);
    EXPECT_EQ(frame.right - frame.left, info.ptMinTrackSize.x);
    EXPECT_EQ(frame.bottom - frame.top, info.ptMinTrackSize.y);
}

TEST_F(MainWindowTest, AltShowsTheSourceUntilReleaseOrDeactivation) {
    Create();
    EXPECT_EQ(Send(WM_SYSKEYDOWN, VK_MENU, 0x20380001), 0);
    EXPECT_TRUE(app_->altDown);
    EXPECT_TRUE(app_->canvas.ShowSource());
    EXPECT_EQ(Send(WM_SYSKEYUP, VK_MENU, 0xC0380001), 0);
    EXPECT_FALSE(app_->altDown);
    EXPECT_FALSE(app_->canvas.ShowSource());

    // Switching away while Alt is held ends the view; the late release changes nothing.
    Send(WM_SYSKEYDOWN, VK_MENU, 0x20380001);
    // Activation is sent first to show that the message alone does not end the source view; only
    // the FALSE form, losing activation, does.
    Send(WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_TRUE(app_->canvas.ShowSource()) << "activation keeps it";
    Send(WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_FALSE(app_->altDown);
    EXPECT_FALSE(app_->canvas.ShowSource());
    Send(WM_SYSKEYUP, VK_MENU, 0xC0380001);
    EXPECT_FALSE(app_->altDown);
    EXPECT_FALSE(app_->canvas.ShowSource());

    // Another system key is not the source view.
    Send(WM_SYSKEYDOWN, 'K', 0x20250001);
    EXPECT_FALSE(app_->altDown);
    EXPECT_FALSE(app_->canvas.ShowSource());
}

TEST_F(MainWindowTest, OfThreeDroppedFilesOnlyTheFirstIsOpened) {
    Create();
    // The three names differ in folder-independent parts and the first contains a space, so a
    // reader that split at spaces or picked the wrong entry would show up in the recorded path.
    HDROP drop = MakeDrop({L"C:\\photos\\first shot.png", L"C:\\photos\\second.jpg", L"C:\\photos\\third.bmp"});
    EXPECT_EQ(Send(WM_DROPFILES, reinterpret_cast<WPARAM>(drop)), 0);
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0], L"C:\\photos\\first shot.png");
}

TEST_F(MainWindowTest, PreviewResultIsShownOnlyForTheWantedPreviewAndSize) {
    Create();
    GiveImage();
    // The mask must hold one value per pixel, and the test image is 5 x 3.
    const size_t pixels = 15;
    struct Case {
        const char* what;
        bool hasImage;
        uint64_t generation;
        bool apply;
        size_t maskSize;
        bool shown;
    };
    // Each refused row breaks one condition of the accepted first row, except the last, which has
    // no image at all. That row has to stay last because it empties the document image and no
    // later pass puts one back.
    const Case cases[] = {
        {"current preview", true, 4, false, pixels, true},
        {"older preview", true, 3, false, pixels, false},
        {"apply result on the preview message", true, 4, true, pixels, false},
        {"mask of another size", true, 4, false, pixels - 1, false},
        {"no image", false, 4, false, 0, false},
    };
    for (const Case& c : cases) {
        // Clearing comes before the generations are set, because it also forgets which preview is
        // wanted. Setting 4 afterwards makes each row start from the same state.
        ClearPreview(*app_);
        if (!c.hasImage) app_->document.image = RgbaImage{};
        app_->document.previewGeneration = 4;
        app_->document.requestGeneration = 4;
        Send(WM_APP_PREVIEW_RESULT, 0, reinterpret_cast<LPARAM>(NewResult(c.generation, c.apply, c.maskSize)));
        EXPECT_EQ(!app_->document.previewMask.empty(), c.shown) << c.what;
        EXPECT_EQ(app_->canvas.ShownMask() != nullptr, c.shown) << c.what;
        if (c.shown) {
            // Comparing addresses shows that the canvas borrows the document's mask instead of
            // keeping a copy, so the mask must outlive its time on the canvas.
            EXPECT_EQ(app_->canvas.ShownMask(), &app_->document.previewMask);
            // rfind with start position 0 can match only at the beginning, so this is a prefix
            // test: more text may follow the preview label.
            EXPECT_EQ(app_->panel.statusText.rfind(StringTable::Lookup("status.preview"), 0), 0u) << c.what;
            EXPECT_EQ(AlphaOf(app_->document.image), AlphaOf(RedOnBlue())) << "a preview changes no pixel";
        }
    }
    EXPECT_EQ(Send(WM_APP_PREVIEW_RESULT, 0, 0), 0) << "null payload";

    // ClearPreview drops it and any preview still in flight.
    GiveImage();
    app_->document.previewGeneration = 9;
    Send(WM_APP_PREVIEW_RESULT, 0, reinterpret_cast<LPARAM>(NewResult(9, false, pixels)));
    ASSERT_FALSE(app_->document.previewMask.empty());
    ClearPreview(*app_);
    EXPECT_TRUE(app_->document.previewMask.empty());
    EXPECT_EQ(app_->canvas.ShownMask(), nullptr);
    EXPECT_EQ(app_->panel.statusText.find(StringTable::Lookup("status.preview")), std::wstring::npos);
    // Same generation, size and kind as the result accepted a moment ago. It is refused now
    // because ClearPreview drops the wanted generation along with the mask.
    Send(WM_APP_PREVIEW_RESULT, 0, reinterpret_cast<LPARAM>(NewResult(9, false, pixels)));
    EXPECT_TRUE(app_->document.previewMask.empty());
}

TEST_F(MainWindowTest, ApplyResultIsCommittedOnlyForTheApplyInTheWorkerOfThisDocument) {
    Create();
    GiveImage();
    const std::vector<uint8_t> original = AlphaOf(app_->document.image);
    // inFlight holds the generation of the apply being computed, and 0 means none. A result lands
    // only when its generation equals this number, not the newer requestGeneration set on the next
    // line.
    app_->applies.inFlight = 7;
    app_->document.requestGeneration = 9;  // later requests (previews) do not make it stale

    Send(WM_APP_APPLY_RESULT, 0, reinterpret_cast<LPARAM>(NewResult(6, true, 15)));
    Send(WM_APP_APPLY_RESULT, 0, reinterpret_cast<LPARAM>(NewResult(7, false, 15)));
    Send(WM_APP_APPLY_RESULT, 0, 0);
    EXPECT_EQ(AlphaOf(app_->document.image), original) << "another apply, a preview, null";
    EXPECT_FALSE(app_->document.history.CanUndo());

    // Still accepted after ClearPreview, which leaves the applies alone.
    ClearPreview(*app_);
    // A mask value of 1 removes a pixel completely, so all 15 alpha values become 0 whatever they
    // were before.
    Send(WM_APP_APPLY_RESULT, 0, reinterpret_cast<LPARAM>(NewResult(7, true, 15, 1.0f)));
    EXPECT_EQ(AlphaOf(app_->document.image), std::vector<uint8_t>(15, 0));
    EXPECT_TRUE(app_->panel.canUndo);
    EXPECT_EQ(app_->applies.inFlight, 0u);

    // One of the wrong size changes nothing and is done with.
    app_->applies.inFlight = 10;
    // 14 values do not fit 15 pixels. The record count stays at the 1 left by the earlier commit,
    // yet inFlight still returns to 0, since otherwise the document would go on waiting for an
    // apply that has already answered.
    Send(WM_APP_APPLY_RESULT, 0, reinterpret_cast<LPARAM>(NewResult(10, true, 14)));
    EXPECT_EQ(app_->document.history.RecordCount(), 1u);
    EXPECT_EQ(app_->applies.inFlight, 0u);

    // A result computed for the previous image must not land on a new one of the same size.
    GiveImage();
    // Without clearing, the undo record of the earlier commit would still be there and the last
    // check could not tell whether the retired result had landed.
    app_->document.history.Clear();
    app_->applies.inFlight = 11;
    app_->document.previewGeneration = 12;
    // Both results sent next match the generations set above and the size of the new image, so
    // retiring is the only thing that keeps them out. The apply mask of 1.0 would wipe every alpha
    // value if it got through.
    RetireResultsInFlight(*app_);
    Send(WM_APP_APPLY_RESULT, 0, reinterpret_cast<LPARAM>(NewResult(11, true, 15, 1.0f)));
    Send(WM_APP_PREVIEW_RESULT, 0, reinterpret_cast<LPARAM>(NewResult(12, false, 15)));
    EXPECT_EQ(AlphaOf(app_->document.image), original);
    EXPECT_TRUE(app_->document.previewMask.empty());
    EXPECT_FALSE(app_->document.history.CanUndo());
}

TEST_F(MainWindowTest, CommitRemovalMaskIsOneUndoStepOnAlphaOnly) {
    Create();
    GiveImage();
    const RgbaImage before = app_->document.image;
    SoftMask mask(15);
    // A ramp from 0 for the first pixel to 1 for the last, in steps of 1/14, so that kept, partly
    // removed and fully removed pixels are all covered.
    for (size_t i = 0; i < mask.size(); ++i) mask[i] = float(i) / 14.0f;

    CommitRemovalMask(*app_, mask);
    const RgbaImage& image = app_->document.image;
    for (size_t i = 0; i < 15; ++i) {
        float a = before.pixels[i * 4 + 3];
        // New alpha is the old one times the kept share, rounded to nearest by adding a half and
        // cutting. With alpha 255 and a mask value of 0.5 that is 127.5 + 0.5 = 128.
        EXPECT_EQ(image.pixels[i * 4 + 3], uint8_t(int(a * std::max(0.0f, 1.0f - mask[i]) + 0.5f))) << i;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(image.pixels[i * 4 + k], before.pixels[i * 4 + k]) << i;
    }
    // A copy is needed because image is a reference to the live document, whose alpha the undo and
    // redo below rewrite.
    const std::vector<uint8_t> committed = AlphaOf(image);
    EXPECT_EQ(app_->document.history.RecordCount(), 1u);
    EXPECT_TRUE(app_->panel.canUndo);
    EXPECT_FALSE(app_->panel.canRedo);

    ASSERT_TRUE(app_->document.history.Undo(app_->document));
    EXPECT_EQ(AlphaOf(app_->document.image), AlphaOf(before));
    ASSERT_TRUE(app_->document.history.Redo(app_->document));
    EXPECT_EQ(AlphaOf(app_->document.image), committed);

    // A new commit after an undo drops the redo tail.
    app_->document.history.Undo(app_->document);
    CommitRemovalMask(*app_, SoftMask(15, 0.25f));
    // The undone record is replaced, not kept beside the new one, so the count is 1 and not 2.
    EXPECT_EQ(app_->document.history.RecordCount(), 1u);
    EXPECT_FALSE(app_->panel.canRedo);

    // Wrong size, or no image: nothing changes.
    const std::vector<uint8_t> now = AlphaOf(app_->document.image);
    CommitRemovalMask(*app_, SoftMask(16, 1.0f));
    CommitRemovalMask(*app_, SoftMask());
    EXPECT_EQ(AlphaOf(app_->document.image), now);
    EXPECT_EQ(app_->document.history.RecordCount(), 1u);
}

TEST_F(MainWindowTest, RealWorkerPreviewReachesTheWindow) {
    Create();
    // 5 x 3 opaque blue with a two-pixel red subject in the middle row.
    RgbaImage image = SolidImage(5, 3, {10, 20, 200, 255});
    // The right and bottom edges are exclusive: x runs over 1 and 2 and y is 1 only, which gives
    // pixels 6 and 7 of the 15.
    FillRect(image, 1, 1, 3, 2, {220, 20, 30, 255});
    GiveImage(image);
    RemovalRequest request;
    // The worker gets its own immutable copy, so it can read the pixels while the document on this
    // thread stays free to change.
    request.image = std::make_shared<const RgbaImage>(app_->document.image);
    request.params.cleanup = false;  // the two-pixel subject is not a speck here
    request.featherRadius = 0;
    request.generation = ++app_->document.requestGeneration;
    // Has to be set before the request is submitted, because the window discards a preview whose
    // generation is not the wanted one.
    app_->document.previewGeneration = request.generation;
    app_->worker.Submit(std::move(request));
    ASSERT_TRUE(PumpUntil([&] { return !app_->document.previewMask.empty(); }));
    const SoftMask& mask = app_->document.previewMask;
    ASSERT_EQ(mask.size(), 15u);
    EXPECT_EQ(mask[0], 1.0f) << "the blue border is background";
    // Mask values lie row by row, so the index is y * width + x; here 1 * 5 + 1 = 6.
    EXPECT_EQ(mask[1 * 5 + 1], 0.0f) << "the red subject is kept";
    EXPECT_EQ(mask[1 * 5 + 2], 0.0f);
    EXPECT_EQ(mask[1 * 5 + 3], 1.0f);
}

TEST(ResultMessages, PreviewAndApplyResultsHaveTheirOwnNumbers) {
    // WM_APP is 0x8000, and the two results take the next two numbers. Separate numbers let the
    // window tell them apart, and the window also rejects a payload whose apply flag does not fit
    // its message.
    EXPECT_EQ(WM_APP_PREVIEW_RESULT, 0x8001u);
    EXPECT_EQ(WM_APP_APPLY_RESULT, 0x8002u);
    RemovalResult result;
    EXPECT_EQ(ResultMessage(result), WM_APP_PREVIEW_RESULT);
    result.apply = true;
    EXPECT_EQ(ResultMessage(result), WM_APP_APPLY_RESULT);
}

TEST_F(MainWindowTest, DestroyJoinsTheWorkerAndFreesQueuedResults) {
    Create();
    // Posted and not sent: nothing pumps before the window is destroyed, so both results are still
    // queued at that moment and the destruction has to deal with them.
    PostMessageW(window_, WM_APP_APPLY_RESULT, 0, reinterpret_cast<LPARAM>(NewResult(1, true, 15)));
    PostMessageW(window_, WM_APP_PREVIEW_RESULT, 0, reinterpret_cast<LPARAM>(NewResult(1, false, 15)));
    ASSERT_TRUE(app_->worker.IsRunning());
    DestroyWindow(window_);
    EXPECT_FALSE(app_->worker.IsRunning());
    EXPECT_EQ(app_->mainWindow, nullptr);
    // What is left in the queue is the quit request, and no result.
    MSG msg;
    bool quit = false;
    // The null window filter also returns messages that belong to no window, which is needed to
    // see WM_QUIT. PeekMessageW returns true for it, unlike GetMessageW, so the loop runs until
    // the queue is empty.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        EXPECT_NE(msg.message, WM_APP_PREVIEW_RESULT);
        EXPECT_NE(msg.message, WM_APP_APPLY_RESULT);
        if (msg.message == WM_QUIT) {
            quit = true;
            EXPECT_EQ(msg.wParam, 0u);
        }
    }
    EXPECT_TRUE(quit);
}

TEST_F(MainWindowTest, AWorkerThatCannotStartIsReportedAndNoWindowRemains) {
    // Forces the failure before creation begins. window_ stays null throughout, so TearDown has no
    // window to destroy.
    app_->worker.Stop();  // a stopped worker refuses to start
    EXPECT_EQ(CreateMainWindow(*app_, 1000, 760), nullptr);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, StringTable::Lookup("dialog.workerFailed"));
    EXPECT_NE(boxes_[0].text, L"dialog.workerFailed");
    EXPECT_TRUE(boxes_[0].type & MB_ICONERROR);
    EXPECT_EQ(app_->mainWindow, nullptr);
    MSG msg;
    // A quit message left behind by the failed creation would end a message loop started later on
    // this thread.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) << "nothing is left to quit";
}

TEST_F(MainWindowTest, ThemeTogglesBothWaysAndStartsLight) {
    Create();
    RgbaImage image = RedOnBlue();
    // Starting at the first alpha byte and stepping 8 bytes clears every second pixel, 8 of the
    // 15, so the checkerboard drawn beneath is part of the comparison.
    for (size_t i = 3; i < image.pixels.size(); i += 8) image.pixels[i] = 0;  // let the checkerboard through
    GiveImage(image);
    app_->canvas.AttachDocument(&app_->document);
    std::vector<uint32_t> light, dark, again;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(app_->canvas.RenderToPixels(light, w, h));

    ToggleTheme(*app_);
    ASSERT_TRUE(app_->canvas.RenderToPixels(dark, w, h));
    EXPECT_NE(dark, light) << "the canvas follows the theme";
    EXPECT_TRUE(app_->darkTheme);
    EXPECT_EQ(std::memcmp(&app_->panel.palette, &DarkPalette(), sizeof(ThemePalette)), 0);
    ToggleTheme(*app_);
    EXPECT_FALSE(app_->darkTheme);
    EXPECT_EQ(std::memcmp(&app_->panel.palette, &LightPalette(), sizeof(ThemePalette)), 0);
    ASSERT_TRUE(app_->canvas.RenderToPixels(again, w, h));
    EXPECT_EQ(again, light) << "back to exactly the light canvas, checkerboard included";
    // Detached before the AppState that holds the document is replaced below.
    app_->canvas.AttachDocument(nullptr);

    // A new window starts light whatever the last one ended with.
    ToggleTheme(*app_);
    // The window must be gone before its AppState is replaced, and its quit message taken before
    // the next window is made.
    DestroyWindow(window_);
    PumpPending();
    app_ = std::make_unique<AppState>();
    app_->instance = GetModuleHandleW(nullptr);
    // Preset to dark on purpose: creation has to reset the flag and not merely rely on its
    // default.
    app_->darkTheme = true;
    Create();
    EXPECT_FALSE(app_->darkTheme);
    EXPECT_EQ(std::memcmp(&app_->panel.palette, &LightPalette(), sizeof(ThemePalette)), 0);
}

TEST_F(MainWindowTest, MessagesReachTheirHooks) {
    Create();
    std::vector<std::pair<WPARAM, LPARAM>> commands;
    int previews = 0;
    std::vector<std::pair<int, float>> actions;
    // The hooks are assigned after the window exists, so the window must look them up when a
    // message arrives and not keep copies from its creation.
    app_->hooks.command = [&](WPARAM w, LPARAM l) { commands.push_back({w, l}); };
    app_->hooks.submitPreview = [&] { ++previews; };
    app_->hooks.panelAction = [&](int id, float value) { actions.push_back({id, value}); };

    EXPECT_EQ(Send(WM_COMMAND, 104, 0), 0);
    EXPECT_EQ(Send(WM_TIMER, 2), 0);
    EXPECT_EQ(Send(WM_TIMER, kPreviewTimerId), 0);
    app_->panel.onAction(6, 0.0f);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].first, 104u);
    EXPECT_EQ(previews, 1) << "only timer 1 is the preview timer";
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].first, 6);
    // Answering 1 tells the system that the background is taken care of, so it is not erased
    // separately before painting.
    EXPECT_EQ(Send(WM_ERASEBKGND), 1);
}

TEST_F(MainWindowTest, CancelModeEndsAPressAndReleasesTheCapture) {
    Create();
    // Press and drag are set by hand instead of through mouse messages. An id of 0 means that
    // nothing is pressed or dragged.
    app_->panel.pressedId = ToInt(PanelItemId::OpenButton);
    app_->panel.dragSliderId = ToInt(PanelItemId::ToleranceSlider);
    SetCapture(window_);
    EXPECT_EQ(Send(WM_CANCELMODE), 0);
    EXPECT_EQ(app_->panel.pressedId, 0);
    EXPECT_EQ(app_->panel.dragSliderId, 0);
    EXPECT_NE(GetCapture(), window_);
}

TEST_F(MainWindowTest, DpiChangeMovesToTheSuggestedRectangleAndRelaysOut) {
    Create();
    RECT suggested{40, 30, 40 + 1100, 30 + 820};
    // The DPI stays at 96, so the scale does not change and the outcome depends only on the
    // suggested rectangle. Its 1100 x 820 lies above the minimum tracking size.
    EXPECT_EQ(Send(WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&suggested)), 0);
    RECT frame{};
    GetWindowRect(window_, &frame);
    EXPECT_EQ(frame.left, 40);
    EXPECT_EQ(frame.top, 30);
    EXPECT_EQ(frame.right - frame.left, 1100);
    EXPECT_EQ(frame.bottom - frame.top, 820);
    RECT client{};
    GetClientRect(window_, &client);
    RECT canvas{};
    GetWindowRect(app_->canvas.Window(), &canvas);
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&canvas), 2);
    EXPECT_EQ(canvas.right, app_->panel.canvasRect.x1);
    EXPECT_EQ(canvas.bottom, app_->panel.canvasRect.y1);
    EXPECT_LE(app_->panel.canvasRect.y1, client.bottom);
}

// The colour at (x, y) of what PaintMainWindow draws for a client of width x height.
COLORREF PaintedPixel(AppState& app, int width, int height, int x, int y) {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    // Made from the screen DC, since a new memory DC holds a one-pixel monochrome bitmap and a
    // bitmap compatible with that would lose the colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    PaintMainWindow(app, memory, width, height);
    COLORREF colour = GetPixel(memory, x, y);
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return colour;
}

TEST_F(MainWindowTest, PaintShowsTheChromeInTheCurrentTheme) {
    Create();
    // Pixels can be read from the window's own DC only where it is visible, so this test shows the
    // window that Create leaves hidden.
    ShowWindow(window_, SW_SHOWNORMAL);
    RECT client{};
    GetClientRect(window_, &client);
    const PixelRect& status = app_->panel.statusRect;
    ASSERT_FALSE(IsEmptyRect(status));
    // A spot of the status strip that holds no text.
    const int x = status.x1 - 3, y = status.y1 - 2;
    for (bool dark : {false, true}) {
        if (app_->darkTheme != dark) ToggleTheme(*app_);
        // Delivers any pending paint immediately, so the pixel read next already has the colours
        // of the theme just chosen.
        UpdateWindow(window_);
        HDC dc = GetDC(window_);
        COLORREF onScreen = GetPixel(dc, x, y);
        ReleaseDC(window_, dc);
        EXPECT_EQ(onScreen, PaintedPixel(*app_, client.right, client.bottom, x, y)) << dark;
        EXPECT_EQ(onScreen, (dark ? DarkPalette() : LightPalette()).surface) << dark;
    }
}

TEST_F(MainWindowTest, SyncPanelStateCopiesFlagsAndBrush) {
    Create();
    app_->panel.sizeValue = 57;
    app_->panel.hardnessValue = 25;
    GiveImage();
    EXPECT_TRUE(app_->panel.hasImage);
    EXPECT_FALSE(app_->panel.canUndo);
    EXPECT_FLOAT_EQ(app_->canvas.Brush().radius, 57.0f);
    EXPECT_FLOAT_EQ(app_->canvas.Brush().hardness, 0.25f);
    // Leaves 59 bytes where 5 x 3 pixels need 60, although width and height still look valid.
    app_->document.image.pixels.pop_back();  // a short buffer is no image
    SyncPanelState(*app_);
    EXPECT_FALSE(app_->panel.hasImage);
}

}  // namespace
