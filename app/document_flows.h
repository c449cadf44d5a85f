// Replacing, emptying, resetting and writing the one open image: the Open
// dialog and every other way in (drop, command line, recent list), Close with
// its question, Revert as one undoable step, and Export to PNG.
#pragma once

#include <string>

#include "app/app_state.h"

// "Images" (*.png;*.jpg;*.jpeg;*.bmp;*.tga;*.psd) then "All files" (*.*), translated names.
std::wstring OpenDialogFilter();
// "PNG image" (*.png), the save dialog's only filter.
std::wstring ExportDialogFilter();

void ShowOpenDialog(AppState& app);
// Loads path; on failure tells the user and leaves the document, its history,
// its preview and the recent list exactly as they were.
void OpenImageFile(AppState& app, const std::wstring& path);
// Opens entry index of the recent list; a vanished file is reported and kept.
void OpenRecentFile(AppState& app, size_t index);
// Empties the document; asks first when there are edits that Undo could reach.
void CloseDocument(AppState& app);
// Back to the pixels as loaded, as one undo step.
void RevertDocument(AppState& app);
// Save dialog, then the previewed transparency committed, fringes cleaned on a
// copy when asked, and the PNG written without harming an existing file on failure.
void ExportPng(AppState& app);
