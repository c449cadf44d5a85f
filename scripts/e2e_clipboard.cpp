// Helper of scripts/e2e-clipboard, built by it with the cross compiler and run
// under the same Wine prefix as Quillfen.exe, so both use one clipboard:
//   e2e_clipboard put IMAGE     puts the decoded image on the clipboard ("PNG"
//                               and CF_DIBV5, as Quillfen's Copy does) and stays
//                               until another program replaces it (at most 180 s),
//                               so the data outlives no owner;
//   e2e_clipboard compare IMAGE reads the clipboard's picture through "PNG" and
//                               through CF_DIBV5 and checks both against the
//                               decoded image byte for byte; exit 0 when equal.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "engine/image_io.h"
#include "win/clipboard.h"

namespace {

HWND MakeOwner() {
    return CreateWindowExW(0, L"STATIC", L"e2e clipboard", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

bool Load(const wchar_t* path, RgbaImage& image) {
    std::string error;
    if (LoadImageFile(path, image, error)) return true;
    std::fprintf(stderr, "cannot read %ls: %s\n", path, error.c_str());
    return false;
}

int Put(const wchar_t* path) {
    RgbaImage image;
    if (!Load(path, image)) return 1;
    HWND owner = MakeOwner();
    std::string error;
    if (!owner || !WriteClipboardImage(owner, image, error)) {
        std::fprintf(stderr, "cannot put the image on the clipboard: %s\n", error.c_str());
        return 1;
    }
    const DWORD sequence = GetClipboardSequenceNumber();
    std::printf("put %d x %d\n", image.width, image.height);
    std::fflush(stdout);
    for (int i = 0; i < 1800 && GetClipboardSequenceNumber() == sequence; ++i) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        Sleep(100);
    }
    DestroyWindow(owner);
    return 0;
}

int Compare(const wchar_t* path) {
    RgbaImage expected;
    if (!Load(path, expected)) return 1;
    HWND owner = MakeOwner();
    int status = 0;
    for (ClipboardImageFormat format : {ClipboardImageFormat::Png, ClipboardImageFormat::DibV5}) {
        const char* name = format == ClipboardImageFormat::Png ? "PNG" : "CF_DIBV5";
        RgbaImage got;
        std::string error;
        if (!ReadClipboardImageAs(owner, format, got, error)) {
            std::printf("%s: %s\n", name, error.c_str());
            status = 1;
            continue;
        }
        size_t differing = 0;
        if (got.width == expected.width && got.height == expected.height && got.pixels.size() == expected.pixels.size()) {
            for (size_t i = 0; i < got.pixels.size(); ++i) differing += got.pixels[i] != expected.pixels[i];
        } else {
            differing = SIZE_MAX;
        }
        std::printf("%s: %d x %d, expected %d x %d, %s\n", name, got.width, got.height, expected.width,
                    expected.height, differing == 0 ? "every byte equal"
                                     : differing == SIZE_MAX ? "sizes differ"
                                                             : (std::to_string(differing) + " bytes differ").c_str());
        if (differing != 0) status = 1;
    }
    DestroyWindow(owner);
    return status;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && std::wcscmp(argv[1], L"put") == 0) return Put(argv[2]);
    if (argc == 3 && std::wcscmp(argv[1], L"compare") == 0) return Compare(argv[2]);
    std::fprintf(stderr, "usage: e2e_clipboard put IMAGE | compare IMAGE\n");
    return 2;
}
