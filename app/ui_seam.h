// The common Open and Save dialogs the document flows show. They are modal, so
// they sit behind function objects in AppState: tests put answers there, and an
// unset function shows the real dialog.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

struct FileDialogRequest {
    std::wstring filter;            // name, NUL, patterns, NUL, ..., and a final NUL
    std::wstring fileName;          // proposed name in, chosen path out
    std::wstring defaultExtension;  // appended to a typed name without one; empty for none
    DWORD flags = 0;                // OFN_* flags
};

// True when the user confirmed a file; request.fileName then holds it.
using FileDialogFunction = std::function<bool(HWND owner, FileDialogRequest& request)>;

struct FileDialogSeam {
    FileDialogFunction open;  // unset: GetOpenFileNameW
    FileDialogFunction save;  // unset: GetSaveFileNameW
};

// The real dialogs, with a 260-character file-name buffer and the first filter selected.
bool ShowOpenFileDialog(HWND owner, FileDialogRequest& request);
bool ShowSaveFileDialog(HWND owner, FileDialogRequest& request);

// The common colour dialog, opened on rgb (0xRRGGBB) with the full palette;
// true with the chosen colour in rgb when the user confirmed one.
bool ShowColourDialog(HWND owner, uint32_t& rgb);
// The user's pictures folder, or empty when the system names none.
std::wstring PicturesFolder();
