// A real main window with the shell's hooks bound, for the tests of the
// preview requests, the document flows and the commands. Message boxes and
// file dialogs are answered by the test; images are written to a private
// temporary folder and opened through the real open flow.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "test_support/temp_folder.h"

struct RecordedBox {
    std::wstring text;
    std::wstring caption;
    UINT type = 0;
};

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Requests then stay in the worker's slot and results come only from the test.
    void StopWorker();
    // Writes image as a PNG named name in the temporary folder; returns its path.
    std::wstring WriteImage(const std::wstring& name, const RgbaImage& image);
    // Writes image and opens it through the hook a dropped file takes.
    void OpenImage(const RgbaImage& image, const std::wstring& name = L"picture.png");
    // Opens path as a dropped file would and waits for the open to end.
    void OpenPath(const std::wstring& path);
    // Runs messages until the open or export under way has ended.
    void WaitForFileOperation();
    // Sends a command and waits for a file operation it may have started.
    void Command(int id);
    std::wstring TempPath(const std::wstring& name) const { return temp_.Wide(name); }

    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return SendMessageW(window_, message, wParam, lParam);
    }
    void Action(PanelItemId id) { app_->panel.onAction(ToInt(id), 0.0f); }
    void FireTimer() { Send(WM_TIMER, kPreviewTimerId); }
    // Whether the preview timer was pending; stops it.
    bool TakeTimer() { return KillTimer(window_, kPreviewTimerId) != FALSE; }
    // A mask as the worker would post it, delivered now.
    void DeliverResult(uint64_t generation, bool apply, float value);
    // Asks for a preview (through the timer) and shows its result with value everywhere.
    void ShowPreview(float value);
    // A press at the slider's left end, moves along it, the release at its right end.
    void DragSlider(PanelItemId id, int moves);

    std::vector<uint8_t> Alpha() const;
    bool StatusShowsPreview() const;

    std::unique_ptr<AppState> app_;
    HWND window_ = nullptr;
    TempFolder temp_;
    std::wstring folder_ = temp_.Wide();
    std::vector<RecordedBox> boxes_;
    int boxAnswer_ = IDOK;
    std::vector<FileDialogRequest> openDialogs_;
    std::vector<FileDialogRequest> saveDialogs_;
    std::wstring dialogAnswer_;  // empty: the user cancels
};

// Runs this thread's messages until done() holds or boundMs pass, waiting for
// messages rather than sleeping.
bool PumpMessagesUntil(const std::function<bool()>& done, DWORD boundMs = 20000);

// 7 x 5, blue border with a red block inside, opaque: what removal is for.
RgbaImage RedBlockOnBlue();
