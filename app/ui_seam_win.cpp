#include "app/ui_seam.h"

#include <commdlg.h>

#include <algorithm>
#include <cwchar>

namespace {

using DialogCall = BOOL(WINAPI*)(LPOPENFILENAMEW);

bool RunFileDialog(DialogCall call, HWND owner, FileDialogSpec& spec) {
    wchar_t buffer[MAX_PATH] = {};
    size_t proposed = std::min(spec.fileName.size(), size_t(MAX_PATH - 1));
    std::wmemcpy(buffer, spec.fileName.data(), proposed);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = spec.filter.empty() ? nullptr : spec.filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buffer;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrDefExt = spec.defaultExtension.empty() ? nullptr : spec.defaultExtension.c_str();
    ofn.Flags = spec.flags;
    if (!call(&ofn)) return false;
    spec.fileName.assign(buffer, wcsnlen(buffer, MAX_PATH));
    return !spec.fileName.empty();
}

}  // namespace

bool ShowOpenFileDialog(HWND owner, FileDialogSpec& spec) { return RunFileDialog(GetOpenFileNameW, owner, spec); }

bool ShowSaveFileDialog(HWND owner, FileDialogSpec& spec) { return RunFileDialog(GetSaveFileNameW, owner, spec); }
