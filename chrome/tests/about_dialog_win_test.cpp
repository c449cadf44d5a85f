// The About window: the homepage address rules, the logo resource, and the real
// window driven from inside its own modal loop by messages posted before it opened.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "chrome/about_dialog.h"
#include "chrome/theme.h"
#include "i18n/language_files.h"
#include "i18n/string_table.h"
#include "win/gdi.h"

namespace {

// SystemTagFrom takes a plain function pointer, which cannot carry captured values, so the build
// and the status are template arguments and a pair of them makes a function.
template <DWORD build, LONG status>
LONG WINAPI FakeGetVersion(RTL_OSVERSIONINFOW* info) {
    // The fields are filled in whatever the status, so the failing case below still offers build
    // 22631. Its win10 result has to come from the status.
    info->dwMajorVersion = 10;
    info->dwBuildNumber = build;
    return status;
}

// Both sides of the switch at build 22000 are tried. Where no version can be had, the answer is
// win10.
TEST(HomepageUrl, SystemTagFromTheBuildNumber) {
    constexpr LONG kFailed = LONG(0xC0000001);
    const struct {
        const char* name;
        RtlGetVersionFunction function;
        const wchar_t* tag;
    } cases[] = {
        {"no RtlGetVersion", nullptr, L"win10"},
        {"Windows 10 22H2", FakeGetVersion<19045, 0>, L"win10"},
        {"just below", FakeGetVersion<21999, 0>, L"win10"},
        {"first Windows 11 build", FakeGetVersion<22000, 0>, L"win11"},
        {"Windows 11 23H2", FakeGetVersion<22631, 0>, L"win11"},
        {"a failing call", FakeGetVersion<22631, kFailed>, L"win10"},
    };
    for (const auto& c : cases) EXPECT_EQ(SystemTagFrom(c.function), c.tag) << c.name;
}

TEST(HomepageUrl, QueryAfterTheHomepage) {
    EXPECT_EQ(HomepageUrlFor(L"https://quillfen.example.org/", L"win11"),
              L"https://quillfen.example.org/?from=win11&version=1.2.8");
    const std::wstring home = HomepageAddress();
    EXPECT_EQ(home, L"" QUILLFEN_HOMEPAGE) << "the build setting";
    const std::wstring url = BuildHomepageUrl();
    // Starting at position 0 lets rfind match nowhere but at the front, which makes this a prefix
    // check. The prefix stops at win1 so that it holds for either tag.
    EXPECT_EQ(url.rfind(home + L"?from=win1", 0), 0u) << "this system's tag";
    EXPECT_EQ(url.substr(url.size() - 14), L"&version=1.2.8");
}

TEST(AboutLogo, EmbeddedPngLoadsAndDraws) {
    ASSERT_TRUE(EnsureGdiplus());
    EXPECT_TRUE(OpenLogoStream());
    int w = 0;
    int h = 0;
    ASSERT_TRUE(GetLogoSize(w, h));
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);

    constexpr int kW = 120;
    constexpr int kH = 40;
    void* bits = nullptr;
    ScopedBitmap bitmap(CreateTopDownDib(kW, kH, 32, &bits));
    ScopedMemoryDc dc(nullptr);
    ScopedSelectObject select(dc.Get(), bitmap.Get());
    RECT all{0, 0, kW, kH};
    HdcFillRect(dc.Get(), all, HexColor(0xFFFFFF));
    auto changed = [&] {
        // GDI may hold drawing calls back in a batch; without the flush the bits could be read
        // before the drawing reached them.
        GdiFlush();
        const uint32_t* p = static_cast<const uint32_t*>(bits);
        int n = 0;
        for (int i = 0; i < kW * kH; ++i) n += (p[i] & 0xFFFFFF) != 0xFFFFFF;
        return n;
    };
    DrawLogo(dc.Get(), 10, 5, 0, 30);
    DrawLogo(dc.Get(), 10, 5, 90, -1);
    // Both calls above share this count, as the bitmap is still white. The draw that follows shows
    // that the count does notice ink.
    EXPECT_EQ(changed(), 0) << "an empty rectangle draws nothing";
    DrawLogo(dc.Get(), 10, 5, 90, 30);
    EXPECT_GT(changed(), 0);
}

// An owner window that runs queued checks when they reach it, which happens
// inside the About window's own message loop.
constexpr UINT kRunStep = WM_APP + 7;

// ShowAboutDialog returns after the window has closed, so the open window cannot be checked after
// the call. The checks wait in steps_ and are reached by the index in a kRunStep message.
// Disabling the owner stops its mouse and keyboard input but not posted messages, so they still
// arrive.
class AboutWindow : public ::testing::Test {
protected:
    static LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == kRunStep) {
            auto* self = reinterpret_cast<AboutWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            if (self && wParam < self->steps_.size()) self->steps_[wParam]();
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    void SetUp() override {
        ResetLocalization();
        static const wchar_t kClass[] = L"QuillfenAboutTestOwner";
        WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
        wc.lpfnWndProc = OwnerProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kClass;
        // The class stays registered between tests in one process, so a later registration fails.
        // The result is ignored because the existing class serves as well.
        RegisterClassExW(&wc);
        owner_ = CreateWindowExW(0, kClass, L"owner", WS_OVERLAPPEDWINDOW, 100, 50, 900, 700, nullptr,
                                 nullptr, wc.hInstance, nullptr);
        ASSERT_TRUE(owner_);
        SetWindowLongPtrW(owner_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        SetAboutLinkOpener([this](const std::wstring& address) { opened_.push_back(address); });
    }
    void TearDown() override {
        // The opener holds a pointer to this fixture, which is destroyed after the test, so it
        // must not stay installed.
        SetAboutLinkOpener(nullptr);
        DestroyWindow(owner_);
    }

    // Queues the steps, then a last one that closes a window left open, and shows the About window.
    void Run(std::vector<std::function<void()>> steps) {
        steps_ = std::move(steps);
        // The last step comes round again while messages the steps posted are still queued.
        const size_t last = steps_.size();
        // The step holds its own index, taken before the push_back, and keeps its count between
        // calls in the stored lambda. Rounds 1 to 9 post it again behind whatever is waiting, such
        // as a key message; the tenth reports a failure.
        steps_.push_back([this, last, rounds = 0]() mutable {
            HWND about = CurrentAboutWindow();
            if (!about) return;
            if (++rounds < 10) {
                PostMessageW(owner_, kRunStep, last, 0);
                return;
            }
            ADD_FAILURE() << "the About window was still open";
            // Without this, a window that ignored its closing step would keep ShowAboutDialog
            // waiting and hang the run.
            DestroyWindow(about);
        });
        // Posted first because the next call blocks. Posted messages keep their order, so the
        // steps run in sequence with the closing one last.
        for (size_t i = 0; i < steps_.size(); ++i) PostMessageW(owner_, kRunStep, i, 0);
        ShowAboutDialog(owner_);
        EXPECT_FALSE(CurrentAboutWindow());
        EXPECT_TRUE(IsWindowEnabled(owner_)) << "the owner is enabled again";
    }

    static std::wstring Text(HWND window) {
        // The zeroed buffer turns a missing control or a failed read into an empty string, which
        // then differs from the expected text.
        wchar_t text[1024] = {};
        GetWindowTextW(window, text, 1024);
        return text;
    }
    static int CountAboutWindows() {
        int count = 0;
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND window, LPARAM counter) -> BOOL {
                wchar_t name[64] = {};
                GetClassNameW(window, name, 64);
                if (std::wstring(name) == kAboutClassName) ++*reinterpret_cast<int*>(counter);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&count));
        return count;
    }

    HWND owner_ = nullptr;
    std::vector<std::function<void()>> steps_;
    std::vector<std::wstring> opened_;
};

TEST_F(AboutWindow, ControlsSizesAndOneWindowAtMost) {
    Run({
        [&] {
            HWND about = CurrentAboutWindow();
            // A failed ASSERT leaves this step and not the test body, so the later steps still run
            // and close the window.
            ASSERT_TRUE(about);
            EXPECT_FALSE(IsWindowEnabled(owner_)) << "modal: the owner is disabled";
            EXPECT_EQ(GetWindow(about, GW_OWNER), owner_);
            EXPECT_EQ(Text(about), L"About Quillfen");
            const int d = int(GetDpiForWindow(about));
            RECT frame{};
            GetWindowRect(about, &frame);
            // The design size is 480 x 390 at 96 dpi. The width is 480 / 96 = 5 times the dpi
            // exactly, while the height drops its fraction: 487.5 becomes 487 at 120 dpi.
            EXPECT_EQ(frame.right - frame.left, d * 5);
            EXPECT_EQ(frame.bottom - frame.top, d * 390 / 96);
            RECT ownerFrame{};
            GetWindowRect(owner_, &ownerFrame);
            // Centred on the owner: at 96 dpi a 900 wide owner at 100 puts the window at 100 +
            // (900 - 480) / 2 = 310.
            EXPECT_EQ(frame.left, ownerFrame.left + ((ownerFrame.right - ownerFrame.left) - d * 5) / 2);

            EXPECT_EQ(Text(GetDlgItem(about, kAboutTextId)),
                      StringTable::Format("about.text", {{L"version", L"1.2.8"}}));
            EXPECT_EQ(Text(GetDlgItem(about, kAboutHelpId)), L"For help or support, visit the product homepage:");
            HWND link = GetDlgItem(about, kAboutLinkId);
            EXPECT_EQ(Text(link), HomepageAddress());
            // A static control without this style sends no STN_CLICKED, so the link would not
            // react.
            EXPECT_TRUE(GetWindowLongW(link, GWL_STYLE) & SS_NOTIFY);
            HWND ok = GetDlgItem(about, IDOK);
            EXPECT_EQ(Text(ok), L"OK");
            EXPECT_TRUE(GetWindowLongW(ok, GWL_STYLE) & BS_DEFPUSHBUTTON);

            RECT client{};
            GetClientRect(about, &client);
            RECT button{};
            GetWindowRect(ok, &button);
            MapWindowPoints(nullptr, about, reinterpret_cast<POINT*>(&button), 2);
            EXPECT_EQ(client.right - button.left, d) << "96 pixels left of the right edge at 96 dpi";
            EXPECT_EQ(button.right - button.left, d * 80 / 96);

            LOGFONTW linkFont{};
            GetObjectW(HFONT(SendMessageW(link, WM_GETFONT, 0, 0)), sizeof linkFont, &linkFont);
            EXPECT_TRUE(linkFont.lfUnderline);
            EXPECT_EQ(linkFont.lfHeight, -(d * 13 / 96));

            ShowAboutDialog(owner_);  // a second request while open
            EXPECT_EQ(CurrentAboutWindow(), about);
            EXPECT_EQ(CountAboutWindows(), 1);
        },
        [&] { SendMessageW(CurrentAboutWindow(), WM_COMMAND, IDOK, 0); },
    });
}

TEST_F(AboutWindow, LinkColoursCursorAndClick) {
    Run({
        [&] {
            HWND about = CurrentAboutWindow();
            ASSERT_TRUE(about);
            HWND link = GetDlgItem(about, kAboutLinkId);
            ScopedMemoryDc dc(nullptr);
            LRESULT brush = SendMessageW(about, WM_CTLCOLORSTATIC, WPARAM(dc.Get()), LPARAM(link));
            EXPECT_EQ(GetTextColor(dc.Get()), COLORREF(kAboutLinkText));
            EXPECT_EQ(GetBkMode(dc.Get()), TRANSPARENT);
            EXPECT_EQ(HBRUSH(brush), GetSysColorBrush(COLOR_WINDOW));
            // The device context still holds the link's colour, so the handler has to set the
            // plain text colour rather than leave what it finds.
            SendMessageW(about, WM_CTLCOLORSTATIC, WPARAM(dc.Get()), LPARAM(GetDlgItem(about, kAboutTextId)));
            EXPECT_EQ(GetTextColor(dc.Get()), COLORREF(kAboutText));

            EXPECT_TRUE(SendMessageW(about, WM_SETCURSOR, WPARAM(link), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));

            SendMessageW(about, WM_COMMAND, MAKEWPARAM(kAboutLinkId, STN_CLICKED), LPARAM(link));
            ASSERT_EQ(opened_.size(), 1u);
            EXPECT_EQ(opened_[0], BuildHomepageUrl());
            SendMessageW(about, WM_COMMAND, MAKEWPARAM(kAboutLinkId, STN_DBLCLK), LPARAM(link));
            EXPECT_EQ(opened_.size(), 1u) << "only a click opens the page";
            EXPECT_TRUE(CurrentAboutWindow());
            SendMessageW(about, WM_CLOSE, 0, 0);
        },
    });
}

TEST_F(AboutWindow, EscapeAndEnterCloseThroughTheDialogKeys) {
    for (WPARAM key : {WPARAM(VK_ESCAPE), WPARAM(VK_RETURN)}) {
        Run({
            [&, key] {
                HWND ok = GetDlgItem(CurrentAboutWindow(), IDOK);
                ASSERT_TRUE(ok);
                EXPECT_EQ(GetFocus(), ok);
                // Posted, not sent: dialog keys are translated when the modal loop takes a message
                // from the queue, and a sent one would go straight to the button. The lParam means
                // one repeat and scan code 1.
                PostMessageW(ok, WM_KEYDOWN, key, 0x00010001);
            },
        });
    }
}

TEST_F(AboutWindow, AQuitWhileOpenReachesTheMainLoop) {
    // Filled in without Run, so no closing step is queued and the quit alone has to end the
    // window.
    steps_ = {[] { PostQuitMessage(7); }};
    PostMessageW(owner_, kRunStep, 0, 0);
    ShowAboutDialog(owner_);
    EXPECT_FALSE(CurrentAboutWindow()) << "closed on the way out";
    EXPECT_TRUE(IsWindowEnabled(owner_));
    MSG quit{};
    // Removing the quit matters beyond this check: left in the queue, it would reach the message
    // loop of the next test.
    ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "handed on, not swallowed";
    EXPECT_EQ(quit.wParam, 7u);
}

TEST_F(AboutWindow, PaintsTitleIconAndLogo) {
    Run({
        [&] {
            HWND about = CurrentAboutWindow();
            ASSERT_TRUE(about);
            RECT client{};
            GetClientRect(about, &client);
            const int w = client.right;
            const int h = client.bottom;
            void* bits = nullptr;
            ScopedBitmap bitmap(CreateTopDownDib(w, h, 32, &bits));
            ScopedMemoryDc dc(nullptr);
            ScopedSelectObject select(dc.Get(), bitmap.Get());
            RECT all{0, 0, w, h};
            HdcFillRect(dc.Get(), all, HexColor(0xFFFFFF));
            // This message paints into the given device context, so the result does not depend on
            // the window being uncovered on screen.
            SendMessageW(about, WM_PRINTCLIENT, WPARAM(dc.Get()), PRF_CLIENT);
            GdiFlush();
            const uint32_t* p = static_cast<const uint32_t*>(bits);
            auto count = [&](int x0, int y0, int x1, int y1, auto&& test) {
                int n = 0;
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x) n += test(p[size_t(y) * w + x] & 0xFFFFFF);
                return n;
            };
            const int d = int(GetDpiForWindow(about));
            const int m = d * 16 / 96;
            // At 96 dpi the icon box runs from 16 to 60 both ways. The title is looked for to its
            // right and above 72, the logo in the right half between 246 and 292.
            const int s = d * 44 / 96;
            auto notWhite = [](uint32_t px) { return px != 0xFFFFFF; };
            EXPECT_GT(count(m, m, m + s, m + s, notWhite), 0) << "icon";
            // The bits hold red above green above blue, the reverse of a COLORREF. Smoothed glyph
            // edges do not match; full ink does.
            const uint32_t title = 0x0D4A80;
            EXPECT_GT(count(m + s, 0, w, d * 72 / 96, [&](uint32_t px) { return px == title; }), 0) << "title ink";
            EXPECT_GT(count(w / 2, d * 246 / 96, w - m, d * 292 / 96, notWhite), 0) << "logo";
            SendMessageW(about, WM_COMMAND, IDCANCEL, 0);
        },
    });
}

}  // namespace
