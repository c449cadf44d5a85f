// The keys on the real window, wherever the keyboard focus is: on the canvas,
// on the main window (after a click on the panel) or on nothing. Keys are
// posted where the system would put them and run through the program's loop
// (the shortcut table for the main window first, then dispatch).
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "app/commands.h"
#include "app/main_window.h"
#include "app/tests/shell_fixture.h"

namespace {

// Posts key messages to the real window with the focus on the canvas, on the main window or on
// nothing, and checks what the keys do from there. Key builds a message as Windows would and posts
// it; Pump then takes it through the shortcut table and dispatch, so a test can read the result as
// soon as Key returns. Posted messages don't change the thread's key state, so Shift and Ctrl are
// set there by hand. A hook notes menu mode messages in a log that the fixture owns.
enum class FocusOn { Canvas, Main, Nothing };

const char* Name(FocusOn f) {
    switch (f) {
        case FocusOn::Canvas: return "canvas";
        case FocusOn::Main: return "main window";
        case FocusOn::Nothing: return "nothing";
    }
    return "?";
}

// Messages that mean the system menu's keyboard mode began.
std::vector<UINT>* gMenuModeLog = nullptr;
// A hook procedure gets no user pointer, hence the global log. Windows calls this one before the
// window procedure for messages that are sent, not posted, which fits the WM_SYSCOMMAND that
// DefWindowProc sends for Alt.
LRESULT CALLBACK RecordMenuMode(int code, WPARAM wParam, LPARAM lParam) {
    const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && gMenuModeLog && call) {
        // Windows uses the low four bits of wParam itself, so they are masked off before the
        // compare: 0xF103 still counts as SC_KEYMENU, 0xF100.
        if (call->message == WM_ENTERMENULOOP ||
            (call->message == WM_SYSCOMMAND && (call->wParam & 0xFFF0) == SC_KEYMENU))
            gMenuModeLog->push_back(call->message);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

class KeyboardTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ShowWindow(window_, SW_SHOW);
        SetForegroundWindow(window_);
        SetActiveWindow(window_);
        table_ = CreateShortcutTable();
        ASSERT_NE(table_, nullptr);
        hook_ = SetWindowsHookExW(WH_CALLWNDPROC, RecordMenuMode, nullptr, GetCurrentThreadId());
        gMenuModeLog = &menuMode_;
    }
    void TearDown() override {
        // Cleared first, so that a message sent during the teardown can't be logged into a vector
        // that is about to go.
        gMenuModeLog = nullptr;
        if (hook_) UnhookWindowsHookEx(hook_);
        DestroyAcceleratorTable(table_);
        ShellTest::TearDown();
    }

    void Focus(FocusOn where) {
        switch (where) {
            case FocusOn::Canvas: SetFocus(app_->canvas.Window()); break;
            case FocusOn::Main: SetFocus(window_); break;
            case FocusOn::Nothing: SetFocus(nullptr); break;
        }
        Pump();
    }

    // Where the system puts a key: the focused window, or, with none, the
    // active window as a system key. Alt is always a system key.
    void Key(WORD vk, bool down, bool alt = false) {
        HWND target = GetFocus();
        bool system = alt || vk == VK_MENU;
        if (!target) {
            target = window_;
            system = true;
        }
        UINT message = system ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
        // Bit 0 is a repeat count of 1 and the scan code starts at bit 16; bit 29 marks Alt, bits
        // 30 and 31 a release. Space, scan code 0x39, goes down as 0x00390001 and up as
        // 0xC0390001. A plain key posted with no focus is a system key with bit 29 clear, which
        // tells it from an Alt combination.
        LPARAM lParam = 1 | (LPARAM(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)) << 16);
        if (alt || vk == VK_MENU) lParam |= LPARAM(1) << 29;
        if (!down) lParam |= (LPARAM(1) << 30) | (LPARAM(1) << 31);
        PostMessageW(target, message, vk, lParam);
        Pump(paint_);
    }
    void Press(WORD vk) {
        Key(vk, true);
        Key(vk, false);
    }
    // Key passes it to Pump. Set to false, it keeps a key press from also repainting, which would
    // clear the update region a test wants to look at.
    bool paint_ = true;
    void PressWithShift(WORD vk) {
        // 0x80 is the bit for a key held down. Posting VK_SHIFT wouldn't set it, and code that
        // asks GetKeyState would see the key alone. Key pumps before it returns, so the press is
        // handled while the bit is set.
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        keys[VK_SHIFT] = keys[VK_LSHIFT] = 0x80;
        SetKeyboardState(keys);
        Press(vk);
        keys[VK_SHIFT] = keys[VK_LSHIFT] = 0;
        SetKeyboardState(keys);
    }

    // paint false leaves WM_PAINT in the queue, so a test sees what was invalidated.
    void Pump(bool paint = true) {
        MSG msg;
        // A range of 0 to 0 means no filter. The key range also takes in WM_SYSKEYDOWN and
        // WM_CHAR, so keys work the same either way.
        const UINT first = paint ? 0 : WM_KEYFIRST;
        const UINT last = paint ? 0 : WM_KEYLAST;
        while (PeekMessageW(&msg, nullptr, first, last, PM_REMOVE)) {
            // The command goes to the main window whatever window the key was posted to, so
            // shortcuts work from the canvas too. A translated key is used up: dispatching it as
            // well would let the focused window act on it a second time.
            if (TranslateAcceleratorW(window_, table_, &msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }

    // A left drag on the canvas across the image's middle.
    void DragOnCanvas() {
        HWND canvas = app_->canvas.Window();
        RECT client{};
        GetClientRect(canvas, &client);
        const int y = client.bottom / 2;
        // Sent, not posted, so each step is finished before the next. The drag runs from 30 pixels
        // left of the centre to 30 right of it: in a client area of 600 by 400, from (270, 200) to
        // (330, 200).
        SendMessageW(canvas, WM_MOUSEMOVE, 0, MAKELPARAM(client.right / 2 - 30, y));
        SendMessageW(canvas, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(client.right / 2 - 30, y));
        SendMessageW(canvas, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(client.right / 2 + 30, y));
        SendMessageW(canvas, WM_LBUTTONUP, 0, MAKELPARAM(client.right / 2 + 30, y));
        Pump();
    }

    HACCEL table_ = nullptr;
    HHOOK hook_ = nullptr;
    std::vector<UINT> menuMode_;
};

constexpr FocusOn kEveryFocus[] = {FocusOn::Canvas, FocusOn::Main, FocusOn::Nothing};

TEST_F(KeyboardTest, OpeningAnImageGivesTheCanvasTheKeys) {
    Focus(FocusOn::Main);
    OpenImage(RedBlockOnBlue());
    EXPECT_EQ(GetFocus(), app_->canvas.Window());
    // A press on the canvas takes the keys back after the panel had them.
    Focus(FocusOn::Main);
    DragOnCanvas();
    EXPECT_EQ(GetFocus(), app_->canvas.Window());
}

TEST_F(KeyboardTest, SpaceHeldPansWhateverHasTheFocusAndReleasedItErasesAgain) {
    OpenImage(RedBlockOnBlue());
    const std::vector<uint8_t> opaque = Alpha();
    for (FocusOn where : kEveryFocus) {
        SCOPED_TRACE(Name(where));
        Focus(where);
        // Read in each pass, because the pan of the pass before has already moved the image.
        const float offsetX = app_->canvas.OffsetX();
        Key(VK_SPACE, true);
        EXPECT_TRUE(app_->canvas.SpaceHeld());
        // Focus changes that a press brings must not lose the held key.
        Focus(where);
        DragOnCanvas();
        EXPECT_EQ(Alpha(), opaque) << "a drag with space held pans";
        EXPECT_NE(app_->canvas.OffsetX(), offsetX);
        Key(VK_SPACE, false);
        EXPECT_FALSE(app_->canvas.SpaceHeld());
        EXPECT_TRUE(menuMode_.empty());
    }
    Focus(FocusOn::Main);
    // The pans have shifted the image; fitting it puts it back under the drag's path.
    Command(CmdZoomFit);
    DragOnCanvas();
    EXPECT_NE(Alpha(), opaque) << "without space the same drag erases";
}

TEST_F(KeyboardTest, SwitchingAwayWithSpaceHeldEndsTheTemporaryHand) {
    OpenImage(RedBlockOnBlue());
    Focus(FocusOn::Main);
    Key(VK_SPACE, true);
    ASSERT_TRUE(app_->canvas.SpaceHeld());
    // The key's release would go to the program switched to, so the held state has to end here
    // without one.
    Send(WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_FALSE(app_->canvas.SpaceHeld());
}

TEST_F(KeyboardTest, AltShowsTheImageAsLoadedWhateverHasTheFocusWithoutMenuMode) {
    OpenImage(RedBlockOnBlue());
    for (FocusOn where : kEveryFocus) {
        SCOPED_TRACE(Name(where));
        Focus(where);
        Key(VK_MENU, true);
        EXPECT_TRUE(app_->altDown);
        EXPECT_TRUE(app_->canvas.ShowSource());
        Key(VK_MENU, true);  // the key's repeat changes nothing
        EXPECT_TRUE(app_->canvas.ShowSource());
        Key(VK_MENU, false);
        EXPECT_FALSE(app_->altDown);
        EXPECT_FALSE(app_->canvas.ShowSource());
        EXPECT_TRUE(menuMode_.empty()) << "Alt alone never enters the system menu's keyboard mode";

        // Losing activation while Alt is held ends the view; the late release changes nothing.
        Key(VK_MENU, true);
        ASSERT_TRUE(app_->canvas.ShowSource());
        Send(WM_ACTIVATEAPP, FALSE, 0);
        EXPECT_FALSE(app_->canvas.ShowSource());
        Key(VK_MENU, false);
        EXPECT_FALSE(app_->canvas.ShowSource());
        SetForegroundWindow(window_);
        SetActiveWindow(window_);
    }
}

TEST_F(KeyboardTest, EveryBrushSizeChangeRedrawsTheCircleAtOnce) {
    OpenImage(RedBlockOnBlue());
    HWND canvas = app_->canvas.Window();
    SendMessageW(canvas, WM_MOUSEMOVE, 0, MAKELPARAM(40, 40));
    ASSERT_TRUE(app_->canvas.PointerInside());
    // Validating first empties the canvas's update region, so a region found afterwards comes from
    // the change. The radius check catches a change that did nothing, such as a slider moved to
    // where it already was.
    auto redrawn = [&](const char* what, const std::function<void()>& change) {
        const float before = app_->canvas.Brush().radius;
        ValidateRect(canvas, nullptr);
        change();
        EXPECT_NE(app_->canvas.Brush().radius, before) << what;
        EXPECT_TRUE(GetUpdateRect(canvas, nullptr, FALSE)) << what << " leaves the old circle on screen";
    };
    Focus(FocusOn::Canvas);
    paint_ = false;
    redrawn("]", [&] { Press(VK_OEM_6); });
    redrawn("[", [&] { Press(VK_OEM_4); });
    redrawn("the Size slider", [&] { DragSlider(PanelItemId::SizeSlider, 3); });
    redrawn("Restore defaults", [&] { Action(PanelItemId::RestoreDefaultsButton); });
    // Nothing changed: nothing to redraw.
    ValidateRect(canvas, nullptr);
    SyncPanelState(*app_);
    EXPECT_FALSE(GetUpdateRect(canvas, nullptr, FALSE));
}

TEST_F(KeyboardTest, TabWalksThePanelAndSpaceEnterAndArrowsWorkTheFocusedItem) {
    SidePanel& panel = app_->panel;
    Focus(FocusOn::Canvas);
    Press(VK_TAB);
    EXPECT_EQ(GetFocus(), window_) << "the ring shows where the keys go";
    EXPECT_EQ(panel.focusId, ToInt(PanelItemId::OpenButton));
    // Without an image Export, Close, Revert, Undo and Redo are passed over.
    Press(VK_TAB);
    EXPECT_EQ(panel.focusId, ToInt(PanelItemId::BackdropButton));
    Press(VK_TAB);
    EXPECT_EQ(panel.focusId, ToInt(PanelItemId::ThemeButton));
    Press(VK_SPACE);
    EXPECT_TRUE(app_->darkTheme) << "space presses the focused button";
    EXPECT_FALSE(app_->canvas.SpaceHeld());
    Press(VK_RETURN);
    EXPECT_FALSE(app_->darkTheme) << "and so does Enter";
    // From Theme back over Backdrop and Open; the third step goes past the first item to the last
    // one.
    PressWithShift(VK_TAB);
    PressWithShift(VK_TAB);
    PressWithShift(VK_TAB);
    EXPECT_EQ(panel.focusId, ToInt(PanelItemId::RestoreDefaultsButton)) << "Shift+Tab wraps round";

    OpenImage(RedBlockOnBlue());
    EXPECT_EQ(panel.focusId, 0) << "the canvas took the keys";
    Press(VK_TAB);
    EXPECT_EQ(panel.focusId, ToInt(PanelItemId::OpenButton));
    Press(VK_TAB);
    EXPECT_EQ(panel.focusId, ToInt(PanelItemId::ExportButton));
    // Coming to Open again means a full round, so a Tolerance slider that can't take the focus
    // fails the test and doesn't loop for ever.
    while (panel.focusId != ToInt(PanelItemId::ToleranceSlider)) {
        Press(VK_TAB);
        ASSERT_NE(panel.focusId, ToInt(PanelItemId::OpenButton)) << "Tolerance never came";
    }
    // Uses up a timer that may already be pending, so the one found below was asked for by the
    // arrow key.
    TakeTimer();
    Press(VK_RIGHT);
    EXPECT_EQ(panel.toleranceValue, 33.0f);
    EXPECT_TRUE(TakeTimer()) << "a step asks for a preview like a drag";
    // Arrows step by 1 and the page keys by 10: 32 to 33, down to 23, back to 33, up to 34, then
    // twice down to 32.
    Press(VK_NEXT);
    EXPECT_EQ(panel.toleranceValue, 23.0f);
    Press(VK_PRIOR);
    Press(VK_UP);
    EXPECT_EQ(panel.toleranceValue, 34.0f);
    Press(VK_LEFT);
    Press(VK_DOWN);
    EXPECT_EQ(panel.toleranceValue, 32.0f);

    Press(VK_TAB);
    Press(VK_TAB);
    ASSERT_EQ(panel.focusId, ToInt(PanelItemId::GrowSlider));
    Press(VK_LEFT);
    EXPECT_EQ(panel.growValue, -1.0f) << "Grow / shrink steps below zero";
    Press(VK_RIGHT);
    Press(VK_TAB);
    ASSERT_EQ(panel.focusId, ToInt(PanelItemId::GradientToggle));
    Press(VK_SPACE);
    EXPECT_TRUE(panel.gradientAdapt) << "space flips the focused toggle";
    Press(VK_RETURN);
    EXPECT_FALSE(panel.gradientAdapt);

    // The ring is painted round the focused item.
    RECT client{};
    GetClientRect(window_, &client);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    // Made from the screen, since a new memory DC holds a one-bit bitmap and a bitmap compatible
    // with it would have no colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
    HGDIOBJ old = SelectObject(memory, bitmap);
    PaintMainWindow(*app_, memory, client.right, client.bottom);
    const PixelRect ring = panel.FocusRect();
    const int midY = (ring.y0 + ring.y1) / 2;
    EXPECT_EQ(GetPixel(memory, ring.x0 - panel.S(2), midY), COLORREF(panel.palette.textPrimary));
    // The same point painted without focus must differ, which shows that the colour came from the
    // ring and not from what lies under it.
    panel.focusId = 0;
    PaintMainWindow(*app_, memory, client.right, client.bottom);
    EXPECT_NE(GetPixel(memory, ring.x0 - panel.S(2), midY), COLORREF(panel.palette.textPrimary));
    // A bitmap can't be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);

    // A press on the canvas takes the keys and the ring goes; space then pans again.
    Press(VK_TAB);
    ASSERT_NE(panel.focusId, 0);
    DragOnCanvas();
    EXPECT_EQ(panel.focusId, 0);
    Key(VK_SPACE, true);
    EXPECT_TRUE(app_->canvas.SpaceHeld());
    Key(VK_SPACE, false);
}

TEST_F(KeyboardTest, CtrlEnterRunsAutoRemoveFromAnyFocus) {
    StopWorker();
    OpenImage(RedBlockOnBlue());
    for (FocusOn where : {FocusOn::Canvas, FocusOn::Main}) {
        SCOPED_TRACE(Name(where));
        Focus(where);
        std::vector<int> received;
        app_->hooks.command = [&](WPARAM wParam, LPARAM) { received.push_back(LOWORD(wParam)); };
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        // The shortcut table reads Ctrl from the thread's key state when Pump translates the key,
        // so it is set for the time of the press and cleared after.
        keys[VK_CONTROL] = keys[VK_LCONTROL] = 0x80;
        SetKeyboardState(keys);
        Press(VK_RETURN);
        keys[VK_CONTROL] = keys[VK_LCONTROL] = 0;
        SetKeyboardState(keys);
        EXPECT_EQ(received, std::vector<int>{CmdAutoRemove});
    }
}

// B steps the backdrop, and Ctrl+V and Ctrl+C reach Paste and Copy, wherever
// the keyboard focus is (with none, the keys come to the main window as
// system keys).
TEST_F(KeyboardTest, BackdropAndClipboardKeysWorkWhateverHasTheFocus) {
    StopWorker();
    OpenImage(RedBlockOnBlue());
    for (FocusOn where : kEveryFocus) {
        SCOPED_TRACE(Name(where));
        app_->backdrop = Backdrop{};
        Focus(where);
        Press('B');
        EXPECT_EQ(app_->backdrop.kind, BackdropKind::White);
        EXPECT_EQ(app_->canvas.CurrentBackdrop().kind, BackdropKind::White);
        Press('B');
        EXPECT_EQ(app_->backdrop.kind, BackdropKind::Black);
        Press('B');
        EXPECT_EQ(app_->backdrop.kind, BackdropKind::Checker) << "no custom colour chosen: back to the start";

        std::vector<int> received;
        // Put back before the pass ends, because the recording lambda refers to received, which
        // goes out of scope with the pass.
        auto command = app_->hooks.command;
        app_->hooks.command = [&](WPARAM wParam, LPARAM) { received.push_back(LOWORD(wParam)); };
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        keys[VK_CONTROL] = keys[VK_LCONTROL] = 0x80;
        SetKeyboardState(keys);
        Press('V');
        Press('C');
        keys[VK_CONTROL] = keys[VK_LCONTROL] = 0;
        SetKeyboardState(keys);
        app_->hooks.command = command;
        // The outer parentheses keep the macro from taking the comma in the braces for one between
        // its arguments.
        EXPECT_EQ(received, (std::vector<int>{CmdPasteImage, CmdCopyResult}));
    }
}

}  // namespace
