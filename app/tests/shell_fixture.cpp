/*
 * Runs the shell's real window inside a test and lets the test play the user, the dialogs and the
 * worker. SetUp builds an AppState, binds the hooks, then replaces the message box and file
 * dialogs with lambdas that log the call and return the test's prepared answer. Helpers drive the
 * window through messages and hooks, and PumpMessagesUntil runs the queue until the file operation
 * has ended. TearDown destroys the window before the state it was created with.
 */
#include "app/tests/shell_fixture.h"

#include "app/commands.h"
#include "app/main_window.h"
#include "engine/image_io.h"
#include "i18n/string_table.h"
#include "test_support/test_images.h"

// The queue is emptied before done() is asked, so a bound of 0 with a condition that already holds
// still dispatches what is pending and returns without waiting.
bool PumpMessagesUntil(const std::function<bool()>& done, DWORD boundMs) {
    ULONGLONG deadline = GetTickCount64() + boundMs;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done()) return true;
        ULONGLONG now = GetTickCount64();
        if (now >= deadline) return false;
        // Here now is below deadline, so the unsigned difference can't wrap. Any new input ends
        // the wait early and done() is asked again.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(deadline - now), QS_ALLINPUT);
    }
}

RgbaImage RedBlockOnBlue() {
    RgbaImage image = SolidImage(7, 5, {10, 40, 220, 255});
    FillRect(image, 2, 1, 5, 4, {230, 30, 20, 255});
    return image;
}

void ShellTest::SetUp() {
    app_ = std::make_unique<AppState>();
    app_->instance = GetModuleHandleW(nullptr);
    app_->settingsPath = TempPath(L"Quillfen.ini");
    InstallShellHooks(*app_);
    app_->messageBox = [this](HWND, const std::wstring& text, const std::wstring& caption, UINT type) {
        boxes_.push_back({text, caption, type});
        return boxAnswer_;
    };
    // The request is logged before it is answered, so the log keeps the name the shell proposed,
    // and cancelled dialogs are logged too.
    auto answer = [this](std::vector<FileDialogRequest>& log, FileDialogRequest& request) {
        log.push_back(request);
        if (dialogAnswer_.empty()) return false;
        request.fileName = dialogAnswer_;
        return true;
    };
    app_->fileDialogs.open = [this, answer](HWND, FileDialogRequest& request) { return answer(openDialogs_, request); };
    app_->fileDialogs.save = [this, answer](HWND, FileDialogRequest& request) { return answer(saveDialogs_, request); };
    ASSERT_TRUE(RegisterMainWindowClass(app_->instance));
    window_ = CreateMainWindow(*app_, 1000, 760);
    ASSERT_NE(window_, nullptr);
    PumpMessagesUntil([] { return true; }, 0);
}

void ShellTest::TearDown() {
    // A test may have closed the window itself, hence IsWindow.
    if (window_ && IsWindow(window_)) DestroyWindow(window_);
    PumpMessagesUntil([] { return true; }, 0);  // the quit message WM_DESTROY posted
    app_.reset();
}

void ShellTest::StopWorker() { app_->worker.Stop(); }

std::wstring ShellTest::WriteImage(const std::wstring& name, const RgbaImage& image) {
    std::wstring path = TempPath(name);
    std::string error;
    EXPECT_TRUE(SavePng(path, image, error)) << error;
    return path;
}

void ShellTest::OpenImage(const RgbaImage& image, const std::wstring& name) {
    OpenPath(WriteImage(name, image));
    ASSERT_TRUE(DocumentHasImage(*app_));
}

void ShellTest::OpenPath(const std::wstring& path) {
    app_->hooks.openImageFile(path);
    WaitForFileOperation();
}

void ShellTest::WaitForFileOperation() {
    ASSERT_TRUE(PumpMessagesUntil([this] { return !FileOperationBusy(*app_); }));
}

void ShellTest::Command(int id) {
    Send(WM_COMMAND, WPARAM(id));
    WaitForFileOperation();
}

void ShellTest::DeliverResult(uint64_t generation, bool apply, float value) {
    auto* result = new RemovalResult;
    result->generation = generation;
    result->apply = apply;
    // One mask value per pixel of the current image, so an image must be open first.
    result->mask.assign(size_t(PixelCount(app_->document.image)), value);
    Send(apply ? WM_APP_APPLY_RESULT : WM_APP_PREVIEW_RESULT, 0, reinterpret_cast<LPARAM>(result));
}

void ShellTest::ShowPreview(float value) {
    Action(PanelItemId::ToleranceSlider);
    FireTimer();
    // The generation is read after the timer has fired, so the result carries the number current
    // at that moment.
    DeliverResult(app_->document.previewGeneration, false, value);
    ASSERT_FALSE(app_->document.previewMask.empty());
}

void ShellTest::DragSlider(PanelItemId id, int moves) {
    const PanelSlider* slider = app_->panel.FindSlider(ToInt(id));
    ASSERT_NE(slider, nullptr);
    ASSERT_TRUE(slider->visible);
    PixelRect r = slider->rect;
    int y = (r.y0 + r.y1) / 2;
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.x0 + 1, y));
    ASSERT_EQ(app_->panel.dragSliderId, ToInt(id));
    // The last move lands where the button is released. With x0 = 10, x1 = 110 and 4 moves, x runs
    // 35, 60, 84, 109.
    for (int i = 1; i <= moves; ++i)
        Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(r.x0 + 1 + (RectWidth(r) - 2) * i / moves, y));
    Send(WM_LBUTTONUP, 0, MAKELPARAM(r.x1 - 1, y));
}

std::vector<uint8_t> ShellTest::Alpha() const {
    std::vector<uint8_t> alpha;
    const auto& pixels = app_->document.image.pixels;
    for (size_t i = 3; i < pixels.size(); i += 4) alpha.push_back(pixels[i]);
    return alpha;
}

bool ShellTest::StatusShowsPreview() const {
    return app_->panel.statusText.find(StringTable::Lookup("status.preview")) != std::wstring::npos;
}
