/*
 * Shows the system's modal file and colour dialogs and looks up the pictures folder, handing back
 * plain strings and numbers. Both file dialogs share one helper, which copies the request into a
 * fixed buffer, makes the call and writes the name back only on success, so a cancelled request
 * keeps its proposed name.
 */
#include "app/ui_seam.h"

#include <commdlg.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <cwchar>

namespace {

using DialogCall = BOOL(WINAPI*)(LPOPENFILENAMEW);

bool RunFileDialog(DialogCall call, HWND owner, FileDialogRequest& request) {
    wchar_t buffer[MAX_PATH] = {};
    // One element stays free for the terminator, which the zeroed buffer supplies: a proposed name
    // of 300 characters is cut to 259.
    size_t proposed = std::min(request.fileName.size(), size_t(MAX_PATH - 1));
    std::wmemcpy(buffer, request.fileName.data(), proposed);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = request.filter.empty() ? nullptr : request.filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buffer;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrDefExt = request.defaultExtension.empty() ? nullptr : request.defaultExtension.c_str();
    ofn.Flags = request.flags;
    if (!call(&ofn)) return false;
    request.fileName.assign(buffer, wcsnlen(buffer, MAX_PATH));
    return !request.fileName.empty();
}

}  // namespace

bool ShowOpenFileDialog(HWND owner, FileDialogRequest& request) { return RunFileDialog(GetOpenFileNameW, owner, request); }

bool ShowSaveFileDialog(HWND owner, FileDialogRequest& request) { return RunFileDialog(GetSaveFileNameW, owner, request); }

bool ShowColourDialog(HWND owner, uint32_t& rgb) {
    // The dialog's sixteen custom colours live as long as the program, so a
    // colour mixed once is there again the next time.
    static COLORREF customColours[16] = {};
    CHOOSECOLORW choose{};
    choose.lStructSize = sizeof(choose);
    choose.hwndOwner = owner;
    // A COLORREF keeps red in its low byte, the reverse of 0xRRGGBB, so the channels are swapped
    // here and back after the dialog: 0xFF8000 goes in as 0x0080FF.
    choose.rgbResult = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    choose.lpCustColors = customColours;
    choose.Flags = CC_RGBINIT | CC_FULLOPEN;
    if (!ChooseColorW(&choose)) return false;
    rgb = (uint32_t(GetRValue(choose.rgbResult)) << 16) | (uint32_t(GetGValue(choose.rgbResult)) << 8) |
          uint32_t(GetBValue(choose.rgbResult));
    return true;
}

std::wstring PicturesFolder() {
    PWSTR path = nullptr;
    std::wstring folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Pictures, 0, nullptr, &path)) && path) folder = path;
    // The caller must free the string whether or not the lookup succeeded; a null pointer is
    // ignored.
    CoTaskMemFree(path);
    return folder;
}
