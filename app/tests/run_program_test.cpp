// The start-up sequence from the entry point to the end of the message loop.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"

namespace {

// Runs the whole program once through RunProgram and records which hooks are called in which
// order. The accelerator hook posts WM_CLOSE, which waits in the queue until the message loop
// starts and then ends it, so the call returns instead of blocking.
TEST(RunProgram, StartsInOrderRunsTheLoopAndEndsWithTheQuitCode) {
    auto app = std::make_unique<AppState>();
    std::vector<std::string> steps;
    app->hooks.loadRecentFiles = [&] {
        // The window pointer must still be null here, which proves that the list is loaded before
        // the window is created.
        steps.push_back(app->mainWindow ? "recent after window" : "recent");
    };
    app->hooks.openImageFile = [&](const std::wstring&) { steps.push_back("open"); };
    app->hooks.createAccelerators = [&]() -> HACCEL {
        // The opposite check: by now the window must exist and be visible.
        steps.push_back(IsWindowVisible(app->mainWindow) ? "accelerators" : "accelerators before show");
        // The loop that follows runs until the window is gone.
        PostMessageW(app->mainWindow, WM_CLOSE, 0, 0);
        ACCEL accel{FVIRTKEY | FCONTROL, 'O', 101};
        return CreateAcceleratorTableW(&accel, 1);
    };

    int code = RunProgram(*app, GetModuleHandleW(nullptr), L"", SW_SHOWNORMAL);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(steps, (std::vector<std::string>{"recent", "accelerators"})) << "an empty tail opens nothing";
    EXPECT_EQ(app->instance, GetModuleHandleW(nullptr));
    EXPECT_EQ(app->mainWindow, nullptr);
    EXPECT_FALSE(app->worker.IsRunning());
    EXPECT_FALSE(app->dataFolder.empty());
    EXPECT_EQ(app->settingsPath, app->dataFolder + L"\\Quillfen.ini");
}

}  // namespace
