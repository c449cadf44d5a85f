// Shortcuts and commands on the real main window: the accelerator table as the
// message loop translates it, the dispatch of every id, and the operations
// behind them.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>

#include "app/commands.h"
#include "app/main_window.h"
#include "app/settings_file.h"
#include "app/tests/shell_fixture.h"
#include "chrome/menus.h"
#include "i18n/language_files.h"
#include "i18n/string_table.h"

namespace {

// Drives the main window with posted keys, WM_COMMAND ids and panel actions, then checks the
// panel, canvas, document and settings that result. The shortcut test collects ids in a hook,
// while the other tests look at what the commands did. Tests that show a preview or request a
// removal stop the worker before they open an image. The menu tests swap the popup call for a
// recorder and take it out again before the base fixture is torn down.
class CommandsTest : public ShellTest {
protected:
    // Posts a key press to the canvas and runs the loop as the program does:
    // the accelerator table for the main window first, then dispatch.
    void PressOnCanvas(WORD key, bool ctrl, HACCEL table) {
        // A posted WM_KEYDOWN carries no modifiers. TranslateAcceleratorW reads Ctrl from the
        // thread's key state, so the high bit (0x80, key down) is set there first.
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        keys[VK_CONTROL] = ctrl ? 0x80 : 0;
        keys[VK_LCONTROL] = keys[VK_CONTROL];
        SetKeyboardState(keys);
        PostMessageW(app_->canvas.Window(), WM_KEYDOWN, key, 1);
        // The lParam of a real release: repeat count 1, with bits 30 and 31 set for "was down" and
        // "going up".
        PostMessageW(app_->canvas.Window(), WM_KEYUP, key, LPARAM(0xC0000001));
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // A translated key has already been sent to the main window as WM_COMMAND. Dispatching
            // it too would let the canvas handle the same press a second time.
            if (TranslateAcceleratorW(window_, table, &msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // Ctrl is released only after the queue is empty, because the state is read at
        // translation. Left down, it would turn the next plain key into a Ctrl shortcut.
        keys[VK_CONTROL] = keys[VK_LCONTROL] = 0;
        SetKeyboardState(keys);
    }
};

TEST_F(CommandsTest, EveryShortcutReachesItsCommandWhileTheCanvasHasTheFocus) {
    struct Case {
        bool ctrl;
        WORD key;
        int command;
    };
    // Same order as kShortcutTable, since the loop below compares entry i with entry i. E and W
    // appear with and without Ctrl under different ids, so the modifier has to decide between
    // them.
    const Case cases[] = {
        {true, 'O', 101}, {true, 'S', 102}, {true, 'E', 102}, {true, 'W', 115}, {true, 'Z', 107},
        {true, 'Y', 108}, {false, 'E', 109}, {false, 'R', 110}, {false, 'W', 111}, {false, 'H', 112},
        {false, VK_OEM_4, 103}, {false, VK_OEM_6, 104}, {true, '0', 105}, {true, '1', 106},
        {true, VK_RETURN, 117}, {true, 'V', 121}, {true, 'C', 122}, {false, 'B', 124},
    };
    ASSERT_EQ(kShortcutTable.size(), std::size(cases));
    for (size_t i = 0; i < kShortcutTable.size(); ++i) {
        // Compares the whole flag byte: 9 (FVIRTKEY 1 + FCONTROL 8) for Ctrl+O and 1 for plain E.
        // A stray Shift or Alt flag would fail too.
        EXPECT_EQ(kShortcutTable[i].fVirt, BYTE(FVIRTKEY | (cases[i].ctrl ? FCONTROL : 0))) << i;
        EXPECT_EQ(kShortcutTable[i].key, cases[i].key) << i;
        EXPECT_EQ(kShortcutTable[i].cmd, cases[i].command) << i;
    }

    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
    SetFocus(app_->canvas.Window());
    ASSERT_EQ(GetFocus(), app_->canvas.Window());
    std::vector<int> received;
    // For an accelerator the high word of wParam is 1, so LOWORD is needed to get the bare id.
    app_->hooks.command = [&](WPARAM wParam, LPARAM) { received.push_back(LOWORD(wParam)); };
    HACCEL table = app_->hooks.createAccelerators();
    ASSERT_NE(table, nullptr);
    for (const Case& c : cases) {
        received.clear();
        PressOnCanvas(c.key, c.ctrl, table);
        // Press and release together must give one command. None means the key was not translated,
        // two that the release or the canvas raised it again.
        ASSERT_EQ(received.size(), 1u) << "key " << c.key << " ctrl " << c.ctrl;
        EXPECT_EQ(received[0], c.command) << "key " << c.key << " ctrl " << c.ctrl;
    }
    received.clear();
    PressOnCanvas('Q', false, table);
    EXPECT_TRUE(received.empty());
    DestroyAcceleratorTable(table);
}

TEST_F(CommandsTest, ToolCommandsSelectTheToolDropThePreviewAndRelayTheSliders) {
    StopWorker();
    OpenImage(RedBlockOnBlue());
    // Fetched once and read after each command, so a tool change must update this slider in place.
    const PanelSlider* size = app_->panel.FindSlider(ToInt(PanelItemId::SizeSlider));
    struct Case {
        int command;
        ToolKind tool;
        bool brushSliders;
    };
    // Erase comes last because the action after the loop picks the erase tool again and relies on
    // it being current.
    const Case cases[] = {
        {111, ToolKind::Wand, false}, {112, ToolKind::Hand, false},
        {110, ToolKind::Restore, true}, {109, ToolKind::Erase, true},
    };
    for (const Case& c : cases) {
        // A new preview for each case; otherwise the mask dropped by the first command would
        // satisfy the check for all the later ones.
        ShowPreview(0.5f);
        Send(WM_COMMAND, WPARAM(c.command));
        EXPECT_EQ(app_->panel.tool, c.tool);
        EXPECT_EQ(app_->canvas.Mode(), PointerModeFor(c.tool));
        EXPECT_TRUE(app_->document.previewMask.empty()) << c.command;
        EXPECT_EQ(size->visible, c.brushSliders) << c.command;
    }
    ShowPreview(0.5f);
    Action(PanelItemId::EraseTool);  // the current tool again
    EXPECT_TRUE(app_->document.previewMask.empty());
}

TEST_F(CommandsTest, UndoAndRedoAlwaysDropThePreviewAndStepTheHistory) {
    StopWorker();
    OpenImage(RedBlockOnBlue());
    std::vector<uint8_t> before = Alpha();
    ShowPreview(0.5f);
    Send(WM_COMMAND, 107);  // nothing to undo
    EXPECT_TRUE(app_->document.previewMask.empty());
    EXPECT_FALSE(StatusShowsPreview());

    // One mask value per pixel of the 7 x 5 image, hence 35.
    CommitRemovalMask(*app_, SoftMask(35, 1.0f));
    std::vector<uint8_t> after = Alpha();
    ShowPreview(0.5f);
    Action(PanelItemId::UndoButton);
    EXPECT_TRUE(app_->document.previewMask.empty());
    EXPECT_EQ(Alpha(), before);
    EXPECT_FALSE(app_->panel.canUndo);
    EXPECT_TRUE(app_->panel.canRedo);
    ShowPreview(0.5f);
    Action(PanelItemId::RedoButton);
    EXPECT_TRUE(app_->document.previewMask.empty());
    EXPECT_EQ(Alpha(), after);
    EXPECT_TRUE(app_->panel.canUndo);
}

TEST_F(CommandsTest, BrushSizeStepsByAFifthInWholePixelsWithinOneToTwoHundred) {
    struct Case {
        float from;
        int command;
        float want;
    };
    // 103 divides by 1.2 and 104 multiplies by it, then the result is rounded and clamped: 180 x
    // 1.2 = 216 becomes 200, and 4 x 1.2 = 4.8 becomes 5. 2 / 1.2 = 1.67 would round back to 2, so
    // the one-pixel minimum step makes it 1.
    const Case cases[] = {
        {1.0f, 103, 1.0f},
        {180.0f, 104, 200.0f},
        {32.0f, 104, 38.0f},   // 38.4: whole pixels, as the slider holds them
        {32.0f, 103, 27.0f},   // 26.67
        {2.0f, 104, 3.0f},     // 2.4 would round back to 2: at least a pixel
        {2.0f, 103, 1.0f},
        {4.0f, 104, 5.0f},
        {200.0f, 104, 200.0f},
    };
    for (const Case& c : cases) {
        app_->panel.sizeValue = c.from;
        Send(WM_COMMAND, WPARAM(c.command));
        EXPECT_EQ(app_->panel.sizeValue, c.want) << c.from << " " << c.command;
        // The panel value and the canvas brush are separate copies, and a step has to change both.
        EXPECT_EQ(app_->canvas.Brush().radius, c.want);
    }
    app_->panel.sizeValue = 32.0f;
    OpenImage(RedBlockOnBlue());
    Send(WM_COMMAND, 104);
    EXPECT_NE(app_->panel.statusText.find(L"38"), std::wstring::npos) << app_->panel.statusText;
}

TEST_F(CommandsTest, ZoomCommandsNeedAnImageAndAlwaysRefreshTheStatus) {
    std::wstring before = app_->panel.statusText;
    Send(WM_COMMAND, 106);
    Send(WM_COMMAND, 1206);
    EXPECT_EQ(app_->panel.statusText, before);

    OpenImage(RedBlockOnBlue());
    // Presets are numbered from 1200, so 1200 is 25 % and 1207, the eighth, is 800 %.
    Send(WM_COMMAND, 1207);  // 800 %
    EXPECT_FLOAT_EQ(app_->canvas.Zoom(), 8.0f);
    EXPECT_NE(app_->panel.statusText.find(L"800%"), std::wstring::npos) << app_->panel.statusText;
    Send(WM_COMMAND, 1200);
    EXPECT_FLOAT_EQ(app_->canvas.Zoom(), 0.25f);
    Send(WM_COMMAND, 106);
    EXPECT_FLOAT_EQ(app_->canvas.Zoom(), 1.0f);
    Send(WM_COMMAND, 105);
    // Fitting is not held to the 800 % preset.
    EXPECT_GT(app_->canvas.Zoom(), 8.0f) << "a 7 x 5 image fitted to the canvas";
}

TEST_F(CommandsTest, PanelButtonsRunTheCommandTheyCarry) {
    StopWorker();
    OpenImage(RedBlockOnBlue());
    // Revert, Auto Remove and Restore defaults, by their button and by WM_COMMAND alike.
    for (bool byButton : {true, false}) {
        auto run = [&](PanelItemId button, int command) {
            if (byButton) {
                Action(button);
            } else {
                Send(WM_COMMAND, WPARAM(command));
            }
        };
        // Repeated in each round, so that Revert has an edit to take back both times.
        CommitRemovalMask(*app_, SoftMask(35, 1.0f));
        run(PanelItemId::RevertButton, CmdRevert);
        EXPECT_EQ(Alpha(), std::vector<uint8_t>(35, 255)) << byButton;

        // Read after the revert, so that only the increase made by Auto Remove is counted.
        const uint64_t generation = app_->document.requestGeneration;
        run(PanelItemId::AutoRemoveButton, CmdAutoRemove);
        EXPECT_EQ(app_->document.requestGeneration, generation + 1) << byButton;

        // Differs from the default of 32, so a command that did nothing would show.
        app_->panel.toleranceValue = 99;
        run(PanelItemId::RestoreDefaultsButton, CmdRestoreDefaults);
        EXPECT_EQ(app_->panel.toleranceValue, 32.0f) << byButton;
        EXPECT_TRUE(TakeTimer()) << byButton;
    }
}

TEST_F(CommandsTest, ThemeCommandFlipsThePalette) {
    // Starts from the light palette: the id turns it dark and the button turns it light again.
    Send(WM_COMMAND, 113);
    EXPECT_TRUE(app_->darkTheme);
    Action(PanelItemId::ThemeButton);
    EXPECT_FALSE(app_->darkTheme);
}

TEST_F(CommandsTest, ChoosingALanguageRelaysThePanelOutInItsTexts) {
    std::wstring langFolder = TempPath(L"lang");
    CreateDirectoryW(langFolder.c_str(), nullptr);
    std::ofstream((langFolder + L"\\de.txt").c_str(), std::ios::binary)
        << "lang = de|Deutsch\npanel.autoRemove = Automatisch entfernen\n";
    InitLocalization(folder_, ReadLanguageChoice(app_->settingsPath));
    std::vector<LanguageChoice> languages = ListLanguages();
    // The list's size stands for "not found", which the assertion after the loop catches before
    // the index is used.
    size_t german = languages.size();
    for (size_t i = 0; i < languages.size(); ++i)
        if (languages[i].code == L"de") german = i;
    ASSERT_LT(german, languages.size());

    // A language's id is 1000 plus its index in ListLanguages, so 1000 + size() further down is
    // the first id past the list.
    Send(WM_COMMAND, WPARAM(1000 + german));
    EXPECT_EQ(CurrentLanguage(), L"de");
    EXPECT_EQ(app_->panel.buttons[kAutoRemoveIndex].label, L"Automatisch entfernen");
    wchar_t saved[16] = {};
    GetPrivateProfileStringW(L"settings", L"lang", L"", saved, 16, app_->settingsPath.c_str());
    EXPECT_STREQ(saved, L"de");

    Send(WM_COMMAND, WPARAM(1000 + languages.size()));  // no such entry
    EXPECT_EQ(CurrentLanguage(), L"de");
    // The chosen language is shared by the whole process. Without the reset, later tests that
    // compare English texts could see German ones.
    ResetLocalization();
    // The file goes first, because RemoveDirectoryW fails on a folder that is not empty.
    DeleteFileW((langFolder + L"\\de.txt").c_str());
    RemoveDirectoryW(langFolder.c_str());
}

// Records each popup instead of showing it, since a real popup menu would wait for input and block
// the test.
class MenuCommandsTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        SetPopupMenuFunction([this](HMENU menu, UINT, int, int, HWND owner) {
            // Counted during the call, as the menu handle need not outlive it.
            shownItems_.push_back(GetMenuItemCount(menu));
            owners_.push_back(owner);
        });
    }
    void TearDown() override {
        // The recorder captures this fixture, so it is removed while the fixture still exists.
        SetPopupMenuFunction({});
        ShellTest::TearDown();
    }
    // Parallel to owners_: one entry per popup, in the order they were opened.
    std::vector<int> shownItems_;
    std::vector<HWND> owners_;
};

TEST_F(MenuCommandsTest, TheMenuButtonAndTheZoomLinkOpenTheirMenusOverTheMainWindow) {
    Action(PanelItemId::MenuButton);
    Action(PanelItemId::ZoomLink);
    Send(WM_COMMAND, CmdAppMenu);
    Send(WM_COMMAND, CmdZoomMenu);
    ASSERT_EQ(shownItems_.size(), 4u);
    EXPECT_EQ(shownItems_[0], 9)
        << "Paste, Copy, Export options, separator, theme, Language, Recent files, separator, About";
    EXPECT_EQ(shownItems_[1], 8) << "the zoom presets";
    EXPECT_EQ(shownItems_[2], 9);
    EXPECT_EQ(shownItems_[3], 8);
    for (HWND owner : owners_) EXPECT_EQ(owner, window_);
}

}  // namespace
