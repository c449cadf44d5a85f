// The About window ("QuillfenAbout"): icon and product name, version and a
// short description, a help line with the homepage link, the maker's logo (an
// embedded PNG drawn with GDI+) and OK. A modal popup owned by the main window,
// built from child STATIC and BUTTON controls, with its own message loop; at
// most one exists. It uses system and fixed colours whatever the theme.
#pragma once

#ifdef _WIN32

#include <windows.h>
#include <objidl.h>
#include <wrl/client.h>

#include <functional>
#include <string>

#include "quillfen_version.h"

inline constexpr wchar_t kAboutClassName[] = L"QuillfenAbout";
inline constexpr wchar_t kAboutVersion[] = QUILLFEN_VERSION_WIDE;

// Control ids; OK is IDOK (1) so Enter and Escape work through IsDialogMessageW.
constexpr int kAboutTextId = 117;
constexpr int kAboutHelpId = 123;
constexpr int kAboutLinkId = 116;

// The product homepage: the link's text and the base of BuildHomepageUrl.
// A build setting (CMake cache variable QUILLFEN_HOMEPAGE).
std::wstring HomepageAddress();

// RtlGetVersion's shape; it is looked up in ntdll at run time.
using RtlGetVersionFunction = LONG(WINAPI*)(RTL_OSVERSIONINFOW*);
// "win11" for build 22000 and later; "win10" for earlier builds, for a missing
// function and for one that fails.
std::wstring SystemTagFrom(RtlGetVersionFunction getVersion);
// homepage + "?from=" + systemTag + "&version=" + the version.
std::wstring HomepageUrlFor(const std::wstring& homepage, const std::wstring& systemTag);
// The link's target for this system.
std::wstring BuildHomepageUrl();

// Starts GDI+ once per process; true when it is running.
bool EnsureGdiplus();
// A stream over RCDATA 3 of the running program, or null when missing or empty.
Microsoft::WRL::ComPtr<IStream> OpenLogoStream();
// True when the logo decodes with both sides positive.
bool GetLogoSize(int& width, int& height);
// The logo scaled into the rectangle with high-quality filtering; nothing for
// an empty rectangle or a missing logo.
void DrawLogo(HDC dc, int x, int y, int width, int height);

// Opens the link's address; unset means ShellExecuteW with "open". Tests put their own here.
using OpenAddressFunction = std::function<void(const std::wstring& address)>;
void SetAboutLinkOpener(OpenAddressFunction open);

// Opens the About window over owner (disabled meanwhile) and returns when it
// closes; while one is open, brings it forward and returns at once.
void ShowAboutDialog(HWND owner);
// The open About window, or null.
HWND CurrentAboutWindow();
LRESULT CALLBACK AboutWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

#endif  // _WIN32
