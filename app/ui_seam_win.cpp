#include "app/ui_seam.h"

#include <commdlg.h>

#include <algorithm>
#include <cwchar>

namespace {

using DialogCall = BOOL(WINAPI*)(LPOPENFILENAMEW);

bool RunFileDialog(DialogCall call, HWND owner, FileDialogRequest& request) {
    wchar_t buffer[MAX_PATH] = {};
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
