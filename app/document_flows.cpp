#include "app/document_flows.h"

#include <commdlg.h>

#include <algorithm>
#include <new>

#include "app/main_window.h"
#include "app/settings_file.h"
#include "base/utf8.h"
#include "editing/edit_history.h"
#include "engine/export_name.h"
#include "engine/fringe_cleaning.h"
#include "engine/image_io.h"
#include "i18n/string_table.h"

namespace {

void AppendFilter(std::wstring& list, const std::wstring& name, const wchar_t* patterns) {
    list += name;
    list.push_back(L'\0');
    list += patterns;
    list.push_back(L'\0');
}

void ShowEngineError(AppState& app, const std::string& error, const char* captionKey) {
    ShowMessageBox(app, Utf8ToWide(error, Utf8Mode::Lenient), StringTable::Lookup(captionKey), MB_OK | MB_ICONERROR);
}

bool RunDialog(AppState& app, const FileDialogFunction& custom, bool (*real)(HWND, FileDialogRequest&),
               FileDialogRequest& request) {
    return custom ? custom(app.mainWindow, request) : real(app.mainWindow, request);
}

// The bounding box of the pixels whose alpha differs from source's; empty when none does.
PixelRect ChangedAlphaRect(const RgbaImage& image, const std::vector<uint8_t>& source) {
    PixelRect rect{image.width, image.height, 0, 0};
    const size_t rowBytes = size_t(image.width) * 4;
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = image.pixels.data() + size_t(y) * rowBytes;
        const uint8_t* from = source.data() + size_t(y) * rowBytes;
        int32_t first = -1, last = -1;
        for (int32_t x = 0; x < image.width; ++x) {
            if (row[size_t(x) * 4 + 3] == from[size_t(x) * 4 + 3]) continue;
            if (first < 0) first = x;
            last = x;
        }
        if (first < 0) continue;
        rect.x0 = std::min(rect.x0, first);
        rect.x1 = std::max(rect.x1, last + 1);
        rect.y0 = std::min(rect.y0, y);
        rect.y1 = y + 1;
    }
    if (rect.x0 >= rect.x1) return PixelRect{0, 0, 0, 0};
    return rect;
}

template <typename T>
void Release(T& container) {
    T().swap(container);
}

}  // namespace

std::wstring OpenDialogFilter() {
    std::wstring list;
    AppendFilter(list, StringTable::Lookup("filter.images"), L"*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.tga;*.psd");
    AppendFilter(list, StringTable::Lookup("filter.all"), L"*.*");
    list.push_back(L'\0');
    return list;
}

std::wstring ExportDialogFilter() {
    std::wstring list;
    AppendFilter(list, StringTable::Lookup("filter.png"), L"*.png");
    list.push_back(L'\0');
    return list;
}

void ShowOpenDialog(AppState& app) {
    FileDialogRequest request;
    request.filter = OpenDialogFilter();
    request.flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    if (RunDialog(app, app.fileDialogs.open, ShowOpenFileDialog, request)) OpenImageFile(app, request.fileName);
}

void OpenImageFile(AppState& app, const std::wstring& path) {
    RgbaImage image;
    std::vector<uint8_t> sourcePixels;
    std::string error;
    if (!LoadImageFile(path, image, sourcePixels, error)) {
        ShowEngineError(app, error, "dialog.openFailed");
        return;
    }
    Document& doc = app.document;
    doc.image = std::move(image);
    doc.sourcePixels = std::move(sourcePixels);
    doc.filePath = path;
    AddRecentFile(app, path);
    doc.history.Clear();
    ClearPreview(app);
    // A result still computed for the previous image must not land on this
    // one, even when the sizes happen to match.
    RetireResultsInFlight(app);
    app.canvas.AttachDocument(&doc);
    RefreshShell(app);
}

void OpenRecentFile(AppState& app, size_t index) {
    if (index >= app.recentFiles.size()) return;
    std::wstring entry = app.recentFiles[index];
    DWORD attributes = GetFileAttributesW(entry.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ShowMessageBox(app, StringTable::Format("dialog.recentMissing", {{L"path", entry}}),
                       StringTable::Lookup("menu.recent"), MB_OK | MB_ICONWARNING);
        return;
    }
    OpenImageFile(app, entry);
}

void CloseDocument(AppState& app) {
    if (!DocumentHasImage(app)) return;
    Document& doc = app.document;
    if (doc.history.CanUndo() &&
        ShowMessageBox(app, StringTable::Lookup("dialog.closeConfirm"), StringTable::Lookup("dialog.closeTitle"),
                       MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    ClearPreview(app);
    Release(doc.previewMask);
    doc.history.Clear();
    doc.image.width = 0;
    doc.image.height = 0;
    Release(doc.image.pixels);
    Release(doc.sourcePixels);
    Release(doc.filePath);
    RetireResultsInFlight(app);
    app.canvas.AttachDocument(nullptr);
    RefreshShell(app);
}

void RevertDocument(AppState& app) {
    Document& doc = app.document;
    if (!DocumentHasImage(app) || doc.sourcePixels.size() != doc.image.pixels.size()) return;
    ClearPreview(app);
    if (doc.image.pixels == doc.sourcePixels) return;
    // Only the changed part is recorded: a whole-image record of a large photo
    // would exceed the history budget on its own, be dropped, and take every
    // older step with it, leaving the reverted edits beyond the reach of Undo.
    PixelRect rect = ChangedAlphaRect(doc.image, doc.sourcePixels);
    if (rect.x0 >= rect.x1) {
        doc.image.pixels = doc.sourcePixels;
        return;
    }
    // Without an undo record the edits would be lost for good.
    if (!RecordAlphaEdit(doc.history, doc, rect, [&] { doc.image.pixels = doc.sourcePixels; })) return;
    RefreshShell(app, true);
}

void ExportPng(AppState& app) {
    if (!DocumentHasImage(app)) {
        ShowMessageBox(app, StringTable::Lookup("dialog.exportFirst"), StringTable::Lookup("dialog.exportTitle"),
                       MB_OK | MB_ICONINFORMATION);
        return;
    }
    FileDialogRequest request;
    request.filter = ExportDialogFilter();
    request.fileName = ProposedExportName(app.document.filePath);
    request.defaultExtension = L"png";
    request.flags = OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
    if (!RunDialog(app, app.fileDialogs.save, ShowSaveFileDialog, request)) return;

    // The file holds what the user sees: a shown preview becomes an undo step first.
    if (!app.document.previewMask.empty()) {
        CommitRemovalMask(app, app.document.previewMask);
        ClearPreview(app);
    }
    std::string error;
    bool saved = false;
    try {
        // Fringe cleaning changes colours, which the document keeps as loaded.
        RgbaImage copy = app.document.image;
        if (app.panel.cleanFringe && IsValidImage(copy)) CleanColorFringe(copy);
        saved = SavePng(request.fileName, copy, error);
    } catch (const std::bad_alloc&) {
        // A large image may not fit twice; the user must not take silence for a saved file.
        error = "Out of memory";
    }
    if (!saved) {
        ShowEngineError(app, error, "dialog.exportFailed");
        return;
    }
    RefreshShell(app);
}
