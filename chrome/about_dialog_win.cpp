/*
 * Shows the About window, runs its modal loop and opens the homepage link. ShowAboutDialog
 * prepares the text, disables the owner, creates the window and pumps messages until
 * AboutWindowProc clears the shared window handle in WM_DESTROY. That handle, the link control,
 * the fonts and the link opener live in one static AboutModule reached through Module().
 * CreateControls makes the child controls during WM_CREATE, while PaintAbout draws icon, title and
 * logo directly. The logo goes from resource to stream to GDI+ bitmap, and is decoded afresh for
 * each size query and each drawing.
 */
#include "chrome/about_dialog.h"

#include <shellapi.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

// GDI+'s headers use min and max, which NOMINMAX keeps out of the global namespace.
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

#include "chrome/theme.h"
#include "i18n/string_table.h"
#include "win/gdi.h"

#ifndef QUILLFEN_HOMEPAGE
#error "QUILLFEN_HOMEPAGE comes from the build (the CMake cache variable of that name)"
#endif

namespace {

namespace gp = Gdiplus::DllExports;

constexpr int kLogoResourceId = 3;
constexpr int kIconResourceId = 1;

// State shared by the window procedure and ShowAboutDialog. window is also the condition of the
// modal loop, and text must be filled before the window is created because WM_CREATE already reads
// it.
struct AboutModule {
    HWND window = nullptr;
    HWND link = nullptr;
    std::wstring text;  // built each time the window opens
    ScopedFont textFont;
    ScopedFont linkFont;
    OpenAddressFunction openAddress;
};

AboutModule& Module() {
    static AboutModule module;
    return module;
}

// The module handle of the running executable, so icon and logo are looked up in its resources.
HINSTANCE ProgramInstance() { return GetModuleHandleW(nullptr); }

// A decoded GDI+ bitmap of the logo, disposed at scope exit. The stream must
// outlive the bitmap, so it is kept alongside.
class LogoBitmap {
public:
    // Any failure leaves the bitmap null, so callers have to test Get() before use.
    LogoBitmap() {
        if (!EnsureGdiplus()) return;
        stream_ = OpenLogoStream();
        if (!stream_ || gp::GdipCreateBitmapFromStream(stream_.Get(), &bitmap_) != Gdiplus::Ok) bitmap_ = nullptr;
    }
    // The destructor body runs before the members are destroyed, so the bitmap is disposed of
    // while stream_ still holds its stream.
    ~LogoBitmap() {
        if (bitmap_) gp::GdipDisposeImage(bitmap_);
    }
    LogoBitmap(const LogoBitmap&) = delete;
    LogoBitmap& operator=(const LogoBitmap&) = delete;
    Gdiplus::GpBitmap* Get() const { return bitmap_; }

private:
    Microsoft::WRL::ComPtr<IStream> stream_;
    Gdiplus::GpBitmap* bitmap_ = nullptr;
};

HWND CreateChild(HWND parent, const wchar_t* className, const std::wstring& text, DWORD style, int id, int x, int y,
                 int width, int height, HFONT font) {
    // For a child window the menu argument carries the control id, which comes back in WM_COMMAND
    // and finds the control in GetDlgItem.
    HWND child = CreateWindowExW(0, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, width, height, parent,
                                 reinterpret_cast<HMENU>(INT_PTR(id)), ProgramInstance(), nullptr);
    if (child && font) SendMessageW(child, WM_SETFONT, WPARAM(font), FALSE);
    return child;
}

void CreateControls(HWND window) {
    AboutModule& about = Module();
    // GetDpiForWindow returns 0 on failure; 96 then means no scaling.
    const unsigned d = GetDpiForWindow(window) ? GetDpiForWindow(window) : 96;
    RECT client{};
    GetClientRect(window, &client);
    const int cw = client.right - client.left;
    const int ch = client.bottom - client.top;
    // A control uses the font it is given without owning it, so the module keeps both fonts until
    // WM_NCDESTROY.
    about.textFont.Reset(CreateUiFont(UiFont::AboutText, d));
    about.linkFont.Reset(CreateUiFont(UiFont::AboutLink, d));
    const int x = ScaleByDpi(d, 16);
    const int wide = cw - ScaleByDpi(d, 32);
    CreateChild(window, L"STATIC", about.text, 0, kAboutTextId, x, ScaleByDpi(d, 72), wide, ScaleByDpi(d, 112),
                about.textFont.Get());
    CreateChild(window, L"STATIC", StringTable::Lookup("about.help"), 0, kAboutHelpId, x, ScaleByDpi(d, 190), wide,
                ScaleByDpi(d, 20), about.textFont.Get());
    // Without SS_NOTIFY a static control sends no STN_CLICKED and lets the mouse through to its
    // parent, so neither the click nor the hand cursor would work.
    about.link = CreateChild(window, L"STATIC", HomepageAddress(), SS_NOTIFY, kAboutLinkId, x, ScaleByDpi(d, 212),
                             ScaleByDpi(d, 280), ScaleByDpi(d, 20), about.linkFont.Get());
    // The left edge is one logical inch from the right side. At 96 DPI that is 96 pixels, which
    // leaves a margin of 16 beside the 80-pixel button.
    CreateChild(window, L"BUTTON", StringTable::Lookup("dialog.ok"), BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, cw - int(d),
                ch - ScaleByDpi(d, 38), ScaleByDpi(d, 80), ScaleByDpi(d, 26), about.textFont.Get());
}

void PaintAbout(HWND window, HDC dc) {
    const unsigned d = GetDpiForWindow(window) ? GetDpiForWindow(window) : 96;
    RECT client{};
    GetClientRect(window, &client);
    const int cw = client.right - client.left;
    const int s = ScaleByDpi(d, 44);
    const int m = ScaleByDpi(d, 16);

    // Loaded without LR_SHARED, so this copy belongs to the function and must be destroyed after
    // drawing.
    if (HICON icon = HICON(LoadImageW(ProgramInstance(), MAKEINTRESOURCEW(kIconResourceId), IMAGE_ICON, s, s, 0))) {
        DrawIconEx(dc, m, m, icon, s, s, 0, nullptr, DI_NORMAL);
        DestroyIcon(icon);
    }

    ScopedFont titleFont(CreateUiFont(UiFont::AboutTitle, d));
    {
        ScopedSelectObject font(dc, titleFont.Get());
        static const wchar_t kTitle[] = L"Quillfen";
        const int length = int(wcslen(kTitle));
        SIZE extent{};
        GetTextExtentPoint32W(dc, kTitle, length, &extent);
        const int th = extent.cy;
        // The vertical middle of the icon: d * 44 / 192 is half its size, so 16 + 22 = 38 at 96
        // DPI. The title is centred on this line.
        const int cy = m + int(d) * 44 / 192;
        RECT title{m + ScaleByDpi(d, 12) + s, cy - th / 2, cw - m, cy + th / 2};
        SetTextColor(dc, COLORREF(kAboutTitleText));
        SetBkMode(dc, TRANSPARENT);
        DrawTextW(dc, kTitle, length, &title, DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX);
    }

    const int logoHeight = ScaleByDpi(d, 46);
    int logoWidth = ScaleByDpi(d, 171);
    int w = 0;
    int h = 0;
    // A 400 x 100 logo at 96 DPI becomes 46 * 400 / 100 = 184 wide. The 64-bit product keeps a
    // large image width from overflowing. When the size can't be read, the default width stays.
    if (GetLogoSize(w, h)) logoWidth = int(int64_t(logoHeight) * w / h);  // the aspect kept at the default height
    // The left edge depends on the computed width, so the logo's right side always ends at the
    // margin.
    DrawLogo(dc, cw - m - logoWidth, ScaleByDpi(d, 246), logoWidth, logoHeight);
}

// The owner is enabled before the window goes, so activation returns to it
// instead of passing to some other program's window.
void CloseAbout(HWND window) {
    if (HWND owner = GetWindow(window, GW_OWNER)) EnableWindow(owner, TRUE);
    DestroyWindow(window);
}

void OpenAddress(const std::wstring& address) {
    if (Module().openAddress) {
        Module().openAddress(address);
    } else {
        ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }
}

}  // namespace

// The empty wide literal makes the adjoining literal wide as well when the compiler joins the two.
std::wstring HomepageAddress() { return L"" QUILLFEN_HOMEPAGE; }

std::wstring SystemTagFrom(RtlGetVersionFunction getVersion) {
    if (!getVersion) return L"win10";
    RTL_OSVERSIONINFOW info{};
    // The caller has to state the structure size before the call.
    info.dwOSVersionInfoSize = sizeof info;
    if (getVersion(&info) != 0) return L"win10";  // anything but STATUS_SUCCESS
    // Build 22000 gives win11 and 21999 gives win10.
    return info.dwBuildNumber >= 22000 ? L"win11" : L"win10";
}

// The parts are joined without escaping, so they must already be valid in a URL, and homepage must
// not bring a query of its own.
std::wstring HomepageUrlFor(const std::wstring& homepage, const std::wstring& systemTag) {
    return homepage + L"?from=" + systemTag + L"&version=" + kAboutVersion;
}

std::wstring BuildHomepageUrl() {
    // Looked up at run time: GetVersionEx reports what the manifest admits, not the real build.
    RtlGetVersionFunction getVersion = nullptr;
    // ntdll is loaded in every process and GetModuleHandleW adds no reference, so there is nothing
    // to free.
    if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
        FARPROC found = GetProcAddress(ntdll, "RtlGetVersion");
        static_assert(sizeof found == sizeof getVersion);
        // Copies the pointer's bits into the typed variable; the assertion above makes sure that
        // they fill it exactly. If the lookup found nothing, the result is null and the tag
        // becomes win10.
        memcpy(&getVersion, &found, sizeof getVersion);
    }
    return HomepageUrlFor(HomepageAddress(), SystemTagFrom(getVersion));
}

// The result of the first call is kept, so a failed start is not tried again. The token is
// dropped, which means GDI+ can't be shut down through it later.
bool EnsureGdiplus() {
    // Started once and kept for the rest of the run.
    static const bool started = [] {
        ULONG_PTR token = 0;
        Gdiplus::GdiplusStartupInput input;
        return Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
    }();
    return started;
}

Microsoft::WRL::ComPtr<IStream> OpenLogoStream() {
    Microsoft::WRL::ComPtr<IStream> stream;
    HINSTANCE instance = ProgramInstance();
    HRSRC resource = FindResourceW(instance, MAKEINTRESOURCEW(kLogoResourceId), RT_RCDATA);
    if (!resource) return stream;
    const DWORD size = SizeofResource(instance, resource);
    HGLOBAL loaded = size ? LoadResource(instance, resource) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) return stream;
    // SHCreateMemStream copies the bytes and returns a stream that already holds one reference.
    // Attach takes that reference over; a plain assignment would add a second one and leak the
    // stream. A failed call leaves the result null.
    stream.Attach(SHCreateMemStream(static_cast<const BYTE*>(bytes), size));
    return stream;
}

// width and height are written only on success, so callers can keep their own defaults otherwise.
bool GetLogoSize(int& width, int& height) {
    LogoBitmap logo;
    if (!logo.Get()) return false;
    UINT w = 0;
    UINT h = 0;
    if (gp::GdipGetImageWidth(logo.Get(), &w) != Gdiplus::Ok || gp::GdipGetImageHeight(logo.Get(), &h) != Gdiplus::Ok)
        return false;
    // The upper limit keeps the conversion from UINT to int from turning negative.
    if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return false;
    width = int(w);
    height = int(h);
    return true;
}

void DrawLogo(HDC dc, int x, int y, int width, int height) {
    // Tested before the bitmap is made, so an empty rectangle costs no decoding.
    if (width <= 0 || height <= 0 || !dc) return;
    LogoBitmap logo;
    if (!logo.Get()) return;
    Gdiplus::GpGraphics* graphics = nullptr;
    if (gp::GdipCreateFromHDC(dc, &graphics) != Gdiplus::Ok || !graphics) return;
    // These modes belong to the graphics object and affect only later drawing, so they come before
    // the draw call.
    gp::GdipSetInterpolationMode(graphics, Gdiplus::InterpolationModeHighQualityBicubic);
    gp::GdipSetPixelOffsetMode(graphics, Gdiplus::PixelOffsetModeHighQuality);
    gp::GdipSetSmoothingMode(graphics, Gdiplus::SmoothingModeHighQuality);
    gp::GdipDrawImageRectI(graphics, logo.Get(), x, y, width, height);
    gp::GdipDeleteGraphics(graphics);
}

// Passing an empty function brings ShellExecuteW back.
void SetAboutLinkOpener(OpenAddressFunction open) { Module().openAddress = std::move(open); }

HWND CurrentAboutWindow() { return Module().window; }

LRESULT CALLBACK AboutWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    AboutModule& about = Module();
    switch (message) {
        case WM_CREATE:
            CreateControls(window);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint{};
            HDC dc = BeginPaint(window, &paint);
            if (dc) PaintAbout(window, dc);
            EndPaint(window, &paint);
            return 0;
        }
        // The sender supplies the DC in wParam, so there is no BeginPaint and no update region to
        // validate.
        case WM_PRINTCLIENT:
            PaintAbout(window, reinterpret_cast<HDC>(wParam));
            return 0;
        case WM_CTLCOLORSTATIC: {
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetBkMode(dc, TRANSPARENT);
            // The second test matters while about.link is still null, during creation and after
            // WM_DESTROY.
            const bool link = reinterpret_cast<HWND>(lParam) == about.link && about.link;
            SetTextColor(dc, COLORREF(link ? kAboutLinkText : kAboutText));
            // A system colour brush belongs to Windows, so it can be returned each time without
            // being deleted.
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
        }
        case WM_SETCURSOR:
            // A child offers WM_SETCURSOR to its parent first, with its own handle in wParam.
            // Returning TRUE stops it from setting the arrow afterwards.
            if (about.link && reinterpret_cast<HWND>(wParam) == about.link) {
                SetCursor(LoadCursorW(nullptr, IDC_HAND));
                return TRUE;
            }
            break;
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            if (id == kAboutLinkId && HIWORD(wParam) == STN_CLICKED) {
                OpenAddress(BuildHomepageUrl());
            } else if (id == IDOK || id == IDCANCEL) {
                CloseAbout(window);
            }
            return 0;
        }
        case WM_CLOSE:
            CloseAbout(window);
            return 0;
        case WM_DESTROY:
            // Ends the loop in ShowAboutDialog and allows the window to be opened again.
            about.window = nullptr;
            about.link = nullptr;
            return 0;
        case WM_NCDESTROY:
            // The controls are gone by now, so their fonts can go too.
            about.textFont.Reset();
            about.linkFont.Reset();
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void ShowAboutDialog(HWND owner) {
    AboutModule& about = Module();
    if (about.window) {
        SetForegroundWindow(about.window);
        return;
    }
    // Must come before CreateWindowExW, which runs WM_CREATE and so CreateControls before it
    // returns.
    about.text = StringTable::Format("about.text", {{L"version", kAboutVersion}});

    HINSTANCE instance = ProgramInstance();
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = AboutWindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A class background given as a system colour index needs the added 1, which keeps index 0
    // distinct from a null brush.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kAboutClassName;
    RegisterClassExW(&windowClass);  // a repeated registration fails harmlessly

    const unsigned d = owner && GetDpiForWindow(owner) ? GetDpiForWindow(owner) : GetDpiForSystem();
    RECT around{};
    // Without a usable owner rectangle the window is centred in the work area instead.
    if (!owner || !GetWindowRect(owner, &around)) SystemParametersInfoW(SPI_GETWORKAREA, 0, &around, 0);
    // Five logical inches: 480 pixels at 96 DPI, 720 at 144.
    const int width = int(d) * 5;
    const int height = ScaleByDpi(d, 390);
    const int x = around.left + ((around.right - around.left) - width) / 2;
    const int y = around.top + ((around.bottom - around.top) - height) / 2;

    // A disabled owner takes no mouse or keyboard input, which is what makes the window modal.
    // Every way out below has to enable it again.
    if (owner) EnableWindow(owner, FALSE);
    // about.window is still null while WM_CREATE runs, so the creation code has to use the handle
    // passed to the procedure.
    about.window = CreateWindowExW(WS_EX_DLGMODALFRAME, kAboutClassName, StringTable::Lookup("menu.about").c_str(),
                                   WS_POPUPWINDOW | WS_CAPTION, x, y, width, height, owner, nullptr, instance, nullptr);
    if (!about.window) {
        if (owner) EnableWindow(owner, TRUE);
        return;
    }
    HWND window = about.window;
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    // Focus on OK lets the keyboard work at once.
    if (HWND ok = GetDlgItem(window, IDOK)) SetFocus(ok);

    MSG message{};
    while (about.window) {
        // The null window filter fetches messages for all windows of this thread, so the disabled
        // owner still repaints.
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            // Hand the quit on to the main loop, which would otherwise never see it.
            PostQuitMessage(int(message.wParam));
            break;
        }
        if (got == -1) break;
        // Handles Tab, Enter and Escape; only messages it did not process are dispatched here.
        if (!IsDialogMessageW(about.window, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    if (about.window) DestroyWindow(about.window);  // the loop ended early: the program is quitting
    // After a normal close CloseAbout has already enabled the owner, and doing it again changes
    // nothing. The paths that leave the loop early depend on this call.
    if (owner) {
        EnableWindow(owner, TRUE);
        SetForegroundWindow(owner);
    }
}
