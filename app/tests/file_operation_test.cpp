// Open and export run off the UI thread: while a test holds the operation on
// its thread, the window answers messages, shows the operation in the status
// line, keeps the document as it was and refuses what would change it.
#include <windows.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

#include "app/file_operation.h"
#include "app/main_window.h"
#include "app/tests/shell_fixture.h"
#include "engine/image_io.h"
#include "test_support/test_images.h"

namespace {

// Runs an open or an export on its own thread, stops it at a chosen stage and checks what the
// window does meanwhile. The fixture hands the gate to the app as holdFileOperation, so the
// operation's thread blocks in Hold while the test's thread pumps messages until Reached is true.
// A test closes the gate before it starts an operation, makes its checks, then opens it and pumps
// until the operation ends. The gate must be open again before the window is torn down.
class OperationGate {
public:
    // The operation's thread waits here at the chosen stage until Open; the
    // test's thread is woken, as it waits for messages.
    void Hold(bool workDone) {
        // Held from the flag to the wait, so Open can't slip in between: the wait gives the mutex
        // up only as this thread goes to sleep on cv_.
        std::unique_lock<std::mutex> lock(mutex_);
        if (workDone != atEnd_) return;
        reached_ = true;
        // WM_NULL does nothing by itself; it only ends the test thread's wait for messages, so
        // that Reached is asked again.
        PostThreadMessageW(testThread_, WM_NULL, 0, 0);
        cv_.wait(lock, [this] { return open_; });
    }
    void HoldAtEnd() { atEnd_ = true; }
    bool Reached() {
        std::lock_guard<std::mutex> lock(mutex_);
        return reached_;
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }
    // Clears reached_ as well, so that a second operation in the same test is waited for afresh
    // and not taken as held because the first one was.
    void Close() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = false;
        reached_ = false;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    const DWORD testThread_ = GetCurrentThreadId();
    bool atEnd_ = false;
    bool reached_ = false;
    bool open_ = false;
};

class FileOperationTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The lambda runs on the operation's thread and reaches gate_ through this, so the fixture
        // has to outlive that thread.
        app_->holdFileOperation = [this](bool workDone) { gate_.Hold(workDone); };
        gate_.Open();  // until a test closes it
    }
    void TearDown() override {
        gate_.Open();  // the window's end waits for the operation's thread
        ShellTest::TearDown();
    }
    // A message posted now is handled while the operation is still held.
    void ExpectWindowAnswers() {
        // Compared with the theme at the start, so it works from light or dark. The busy check
        // afterwards shows that the toggle was handled during the operation and not after it.
        const bool dark = app_->darkTheme;
        PostMessageW(window_, WM_COMMAND, CmdToggleTheme, 0);
        EXPECT_TRUE(PumpMessagesUntil([&] { return app_->darkTheme != dark; }));
        EXPECT_TRUE(FileOperationBusy(*app_)) << "still held";
    }
    // An id with no button on the panel reads as disabled.
    bool Enabled(PanelItemId id) const {
        for (const PanelButton& b : app_->panel.buttons)
            if (b.id == ToInt(id)) return app_->panel.IsEnabled(b);
        return false;
    }

    OperationGate gate_;
};

TEST_F(FileOperationTest, AnExportRunsWhileTheWindowAnswersAndClosingWaitsForIt) {
    StopWorker();
    OpenImage(RedBlockOnBlue(), L"cat.png");
    CommitRemovalMask(*app_, SoftMask(35, 0.5f));
    gate_.Close();
    dialogAnswer_ = TempPath(L"cat-nobg.png");
    Send(WM_COMMAND, CmdExport);
    ASSERT_TRUE(PumpMessagesUntil([&] { return gate_.Reached(); }));

    EXPECT_EQ(app_->panel.statusText.find(L"Exporting cat-nobg.png... 0%  |  "), 0u) << app_->panel.statusText;
    for (PanelItemId id : {PanelItemId::OpenButton, PanelItemId::ExportButton, PanelItemId::CloseButton,
                           PanelItemId::RevertButton, PanelItemId::UndoButton, PanelItemId::AutoRemoveButton})
        EXPECT_FALSE(Enabled(id)) << ToInt(id);
    EXPECT_TRUE(Enabled(PanelItemId::ThemeButton));
    EXPECT_TRUE(app_->canvas.EditingLocked());
    const std::vector<uint8_t> edited = Alpha();
    const uint64_t generation = app_->document.requestGeneration;
    Send(WM_COMMAND, CmdUndo);
    Send(WM_COMMAND, CmdClose);
    Action(PanelItemId::AutoRemoveButton);
    EXPECT_EQ(Alpha(), edited) << "what would change the document waits";
    EXPECT_TRUE(DocumentHasImage(*app_));
    EXPECT_EQ(app_->document.requestGeneration, generation);
    ExpectWindowAnswers();

    // The close is put off, not dropped: once the gate opens, the window goes while messages are
    // pumped, with no second WM_CLOSE from the test.
    Send(WM_CLOSE);
    EXPECT_TRUE(IsWindow(window_)) << "the export ends first";
    EXPECT_TRUE(boxes_.empty());
    gate_.Open();
    ASSERT_TRUE(PumpMessagesUntil([&] { return !IsWindow(window_); })) << "then the window closes";
    EXPECT_TRUE(boxes_.empty()) << "the exported edits leave nothing to ask about";
    RgbaImage written;
    std::vector<uint8_t> source;
    std::string error;
    ASSERT_TRUE(LoadImageFile(dialogAnswer_, written, source, error)) << error;
    // Byte 3 is the first pixel's alpha: the mask's 0.5 of 255 is 127.5, rounded up to 128.
    EXPECT_EQ(written.pixels[3], 128);
}

TEST_F(FileOperationTest, AnOpenKeepsTheDocumentUntilTheNewImageIsDecodedAndAFailedOneKeepsItForGood) {
    StopWorker();
    OpenImage(RedBlockOnBlue(), L"first.png");
    const std::wstring second = WriteImage(L"second.png", SolidImage(3, 2, {1, 2, 3, 255}));
    gate_.Close();
    app_->hooks.openImageFile(second);
    ASSERT_TRUE(PumpMessagesUntil([&] { return gate_.Reached(); }));
    EXPECT_EQ(app_->panel.statusText.find(L"Opening second.png...  |  "), 0u) << app_->panel.statusText;
    EXPECT_EQ(app_->document.image.width, 7) << "the open document is untouched";
    EXPECT_EQ(app_->document.filePath, TempPath(L"first.png"));
    EXPECT_EQ(app_->canvas.AttachedDocument(), &app_->document);
    app_->hooks.openImageFile(TempPath(L"first.png"));  // a second open while one runs is ignored
    ExpectWindowAnswers();
    gate_.Open();
    WaitForFileOperation();
    // Width 3 and the second path also show that the ignored request for first.png wasn't kept for
    // later.
    EXPECT_EQ(app_->document.image.width, 3);
    EXPECT_EQ(app_->document.filePath, second);
    EXPECT_EQ(app_->panel.statusText.find(L"Opening"), std::wstring::npos);
    // The canvas's display copy came built with the decode, before any paint.
    EXPECT_TRUE(app_->canvas.BitmapDirty());
    std::vector<uint8_t> display(app_->document.image.pixels.size());
    BuildAllDisplayPixels({&app_->document.image, nullptr, nullptr, false}, display);
    EXPECT_EQ(app_->canvas.UploadBuffer(), display);

    const std::wstring broken = TempPath(L"broken.png");
    // Plain text under a .png name. The temporary stream closes at the end of the statement, so
    // the file is complete before it is opened.
    std::ofstream(broken.c_str(), std::ios::binary) << "no picture";
    gate_.Close();
    app_->hooks.openImageFile(broken);
    ASSERT_TRUE(PumpMessagesUntil([&] { return gate_.Reached(); }));
    gate_.Open();
    WaitForFileOperation();
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, L"Open failed");
    EXPECT_EQ(boxes_[0].text, L"Unsupported image format");
    EXPECT_EQ(app_->document.filePath, second);
    EXPECT_EQ(app_->document.image.width, 3);
}

TEST_F(FileOperationTest, AShutdownDuringAnOperationIsRefused) {
    StopWorker();
    OpenImage(RedBlockOnBlue());
    gate_.Close();
    dialogAnswer_ = TempPath(L"out.png");
    Send(WM_COMMAND, CmdExport);
    ASSERT_TRUE(PumpMessagesUntil([&] { return gate_.Reached(); }));
    // FALSE tells Windows that the session can't end now; the same message gives TRUE once the
    // operation is over.
    EXPECT_EQ(Send(WM_QUERYENDSESSION, 0, 0), FALSE);
    gate_.Open();
    WaitForFileOperation();
    EXPECT_EQ(Send(WM_QUERYENDSESSION, 0, 0), TRUE);
}

TEST_F(FileOperationTest, TheExportReportsItsProgressInTheStatusLine) {
    StopWorker();
    // Large enough for the writer to report on the way: 1 %, 2 %, ... of its rows.
    RgbaImage photo = SolidImage(2400, 1600, {10, 40, 220, 255});
    // A step of 7 over 4-byte pixels touches channels 0, 3, 2 and 1 in turn. The product keeps its
    // low 8 bits: i = 21 gives 273, stored as 17.
    for (size_t i = 0; i < photo.pixels.size(); i += 7) photo.pixels[i] = uint8_t(i * 13);
    OpenImage(photo, L"big.png");
    std::vector<int> seen;
    // Held at the start, the writer would have no progress to report; held at the end, 100 % can
    // be read while the operation still exists.
    gate_.HoldAtEnd();
    gate_.Close();
    dialogAnswer_ = TempPath(L"big-nobg.png");
    Send(WM_COMMAND, CmdExport);
    // Message by message, so that every figure the status line took is seen.
    const ULONGLONG deadline = GetTickCount64() + 20000;
    // Both are needed: the thread may reach the gate before its last figure has been handled here.
    while (!(gate_.Reached() && app_->operation && app_->operation->percent == 100)) {
        ASSERT_LT(GetTickCount64(), deadline);
        // Wakes after a second even without a message, so that the deadline is tested again.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&msg);
            // The operation is null when none runs. Repeats are dropped: figures 0, 0, 1, 1, 2
            // leave 0, 1, 2 in seen.
            if (app_->operation && (seen.empty() || seen.back() != app_->operation->percent))
                seen.push_back(app_->operation->percent);
        }
    }
    EXPECT_EQ(app_->panel.statusText.find(L"Exporting big-nobg.png... 100%  |  "), 0u) << app_->panel.statusText;
    EXPECT_GE(seen.size(), 3u) << "a first figure, some on the way, and 100";
    ExpectWindowAnswers();
    gate_.Open();
    WaitForFileOperation();
    EXPECT_EQ(app_->panel.statusText.find(L"Exporting"), std::wstring::npos);
}

}  // namespace
