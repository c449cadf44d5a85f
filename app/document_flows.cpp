#include "app/document_flows.h"

#include <commdlg.h>

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

#include "app/main_window.h"
#include "app/settings_file.h"
#include "base/utf8.h"
#include "canvas/display_pixels.h"
#include "editing/edit_history.h"
#include "engine/export_name.h"
#include "engine/export_options.h"
#include "engine/fringe_cleaning.h"
#include "engine/image_io.h"
#include "i18n/string_table.h"
#include "win/clipboard.h"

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

// The export's write: the PNG with the input's colour description, progress
// reported as it encodes. A mask (greyPlane) is written as grey levels and
// without the description: its values are coverage, not colours.
bool SaveExport(const std::wstring& path, const RgbaImage& image, const ColourDescription& colour,
                const std::vector<uint8_t>* greyPlane, const ProgressFunction& progress, std::string& error) {
    SaveOptions options;
    if (greyPlane) {
        options.greyPlane = greyPlane;
    } else if (!colour.Empty()) {
        options.description = &colour;
    }
    options.progress = progress;
    return SavePng(path, image, error, options);
}

// What the canvas would otherwise allocate and build on the UI thread at its
// first paint of the image: 160 MB for a 40 MP photo. Without the memory for
// it the canvas makes its own later.
void BuildDisplayCopy(DecodedImage& decoded) {
    try {
        decoded.displayPixels.resize(decoded.image.pixels.size());
    } catch (const std::bad_alloc&) {
        decoded.displayPixels = {};
        return;
    }
    DisplaySource source;
    source.image = &decoded.image;
    BuildAllDisplayPixels(source, decoded.displayPixels);
}

// What the export writes when an option changes the pixels: the copy, with
// fringes cleaned when asked and the export options applied in the order the
// command-line tool applies them; the mask, when asked for, in mask.
void PrepareExportCopy(RgbaImage& copy, bool cleanFringe, const ExportOptions& options, std::vector<uint8_t>& mask) {
    if (!IsValidImage(copy)) return;
    if (cleanFringe) CleanColorFringe(copy);
    mask = ApplyExportOptions(copy, options);
}

template <typename T>
void Release(T& container) {
    T().swap(container);
}

// Hands the document's pixel buffers to the worker's thread to free, leaving
// them empty here.
void ReleaseOnWorker(AppState& app, Document& doc) {
    using Buffers = std::pair<std::vector<uint8_t>, std::vector<uint8_t>>;
    try {
        app.worker.Discard(std::make_shared<Buffers>(std::move(doc.image.pixels), std::move(doc.sourcePixels)));
    } catch (const std::bad_alloc&) {
        // No room for the hand-over: they are freed here instead.
    }
    Release(doc.image.pixels);
    Release(doc.sourcePixels);
}

// The same for one buffer.
void ReleaseOnWorker(AppState& app, std::vector<uint8_t>& buffer) {
    if (buffer.empty()) return;
    try {
        app.worker.Discard(std::make_shared<std::vector<uint8_t>>(std::move(buffer)));
    } catch (const std::bad_alloc&) {
        // No room for the hand-over: it is freed here instead.
    }
    Release(buffer);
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
    // A drop or a recent entry while a file operation runs waits for nothing: it is ignored.
    if (FileOperationBusy(app)) return;
    EndStrokeInProgress(app);
    if (!ConfirmDiscardEdits(app, "dialog.openConfirm", "dialog.closeTitle")) return;
    // The decode runs on its own thread and the document stays as it is until
    // the new image is there; a failed open keeps it.
    struct Outcome {
        DecodedImage decoded;
        std::string error;
        bool loaded = false;
    };
    std::shared_ptr<Outcome> outcome;
    try {
        outcome = std::make_shared<Outcome>();
    } catch (const std::bad_alloc&) {
        ShowEngineError(app, "Out of memory", "dialog.openFailed");
        return;
    }
    auto work = [outcome, path](const ProgressFunction&) {
        outcome->loaded = LoadImageFile(path, outcome->decoded.image, outcome->decoded.sourcePixels, outcome->error,
                                        &outcome->decoded.colour);
        if (outcome->loaded) BuildDisplayCopy(outcome->decoded);
    };
    auto finish = [outcome, path](AppState& app) {
        if (!outcome->loaded) {
            ShowEngineError(app, outcome->error, "dialog.openFailed");
            return;
        }
        ReplaceDocument(app, std::move(outcome->decoded), path);
    };
    if (StartFileOperation(app, FileOperationKind::Open, FileNameOfPath(path), work, finish)) return;
    work(ProgressFunction());
    finish(app);
}

void ReplaceDocument(AppState& app, DecodedImage&& decoded, const std::wstring& path) {
    Document& doc = app.document;
    EndStrokeInProgress(app);
    // The previous image's buffers, and the copy the worker read of it, are
    // freed on the worker's thread: hundreds of megabytes take a while.
    app.worker.Discard(std::move(doc.snapshot));
    ReleaseOnWorker(app, doc);
    doc.image = std::move(decoded.image);
    doc.sourcePixels = std::move(decoded.sourcePixels);
    doc.colour = std::move(decoded.colour);
    doc.filePath = path;
    app.pastedDocument = false;
    NotePixelsChanged(doc);
    doc.savedRevision = doc.revision;
    if (!path.empty()) AddRecentFile(app, path);
    doc.history.Clear();
    ClearPreview(app);
    // A result still computed for the previous image must not land on this
    // one, even when the sizes happen to match.
    RetireResultsInFlight(app);
    app.canvas.AttachDocument(&doc, decoded.displayPixels);
    // What comes back is the canvas's copy of the previous image.
    ReleaseOnWorker(app, decoded.displayPixels);
    // The canvas takes the keys from here on (the panel's focus ring goes), so
    // the first drag with space held pans.
    if (app.canvas.Window() && app.mainWindow && GetActiveWindow() == app.mainWindow) SetFocus(app.canvas.Window());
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
    if (!ConfirmDiscardEdits(app, "dialog.closeConfirm", "dialog.closeTitle")) return;
    ClearPreview(app);
    Release(doc.previewMask);
    doc.history.Clear();
    app.worker.Discard(std::move(doc.snapshot));
    ReleaseOnWorker(app, doc);
    doc.image.width = 0;
    doc.image.height = 0;
    Release(doc.filePath);
    app.pastedDocument = false;
    doc.colour = ColourDescription{};
    NotePixelsChanged(doc);
    doc.savedRevision = doc.revision;
    RetireResultsInFlight(app);
    app.canvas.AttachDocument(nullptr);
    RefreshShell(app);
}

void RevertDocument(AppState& app) {
    Document& doc = app.document;
    if (!DocumentHasImage(app) || doc.sourcePixels.size() != doc.image.pixels.size()) return;
    ClearPreview(app);
    const bool edited = doc.image.pixels != doc.sourcePixels;
    if (edited && !ConfirmDiscardEdits(app, "dialog.revertConfirm", "toolbar.reset")) return;
    // A removal landing after the revert would edit the image as opened.
    if (RetireApplies(app)) RefreshShell(app);
    if (!edited) return;
    // Only the changed part is recorded: a whole-image record of a large photo
    // would exceed the history budget on its own, be dropped, and take every
    // older step with it, leaving the reverted edits beyond the reach of Undo.
    PixelRect rect = ChangedAlphaRect(doc.image, doc.sourcePixels);
    if (rect.x0 >= rect.x1) {
        doc.image.pixels = doc.sourcePixels;
        NotePixelsChanged(doc);
        RefreshShell(app, true);
        return;
    }
    // Without an undo record the edits would be lost for good.
    if (!RecordAlphaEdit(doc.history, doc, rect, [&] { doc.image.pixels = doc.sourcePixels; })) return;
    RefreshShell(app, true);
}

void ExportPng(AppState& app) {
    if (FileOperationBusy(app)) return;
    if (!DocumentHasImage(app)) {
        ShowMessageBox(app, StringTable::Lookup("dialog.exportFirst"), StringTable::Lookup("dialog.exportTitle"),
                       MB_OK | MB_ICONINFORMATION);
        return;
    }
    FileDialogRequest request;
    request.filter = ExportDialogFilter();
    const bool maskOnly = app.exportOptions.maskOnly;
    request.fileName = app.pastedDocument ? PastedExportName(PicturesFolder(), maskOnly)
                                          : ProposedExportName(app.document.filePath, maskOnly);
    request.defaultExtension = L"png";
    request.flags = OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
    if (!RunDialog(app, app.fileDialogs.save, ShowSaveFileDialog, request)) return;

    // The file holds what the user sees: a shown preview becomes an undo step first.
    if (!app.document.previewMask.empty()) {
        if (!CommitRemovalMask(app, app.document.previewMask)) {
            ShowEngineError(app, "Out of memory", "dialog.exportFailed");
            return;
        }
        ClearPreview(app);
    }
    struct Outcome {
        ColourDescription colour;
        std::string error;
        bool saved = false;
    };
    std::shared_ptr<Outcome> outcome;
    try {
        outcome = std::make_shared<Outcome>();
        outcome->colour = app.document.colour;
    } catch (const std::bad_alloc&) {
        ShowEngineError(app, "Out of memory", "dialog.exportFailed");
        return;
    }
    const std::wstring path = request.fileName;
    const uint64_t exportedRevision = app.document.revision;
    const bool cleanFringe = app.panel.cleanFringe;
    const ExportOptions options = app.exportOptions;
    // Read in place: the pixels do not change while the export runs.
    const RgbaImage* pixels = &app.document.image;
    auto work = [outcome, path, pixels, cleanFringe, options](const ProgressFunction& progress) {
        try {
            if (cleanFringe || options.trim || options.bleed || options.maskOnly) {
                // These change colours or the size, which the document keeps as loaded.
                RgbaImage copy = *pixels;
                std::vector<uint8_t> mask;
                PrepareExportCopy(copy, cleanFringe, options, mask);
                outcome->saved = SaveExport(path, copy, outcome->colour, options.maskOnly ? &mask : nullptr, progress,
                                            outcome->error);
            } else {
                outcome->saved = SaveExport(path, *pixels, outcome->colour, nullptr, progress, outcome->error);
            }
        } catch (const std::bad_alloc&) {
            // A large image may not fit twice; the user must not take silence for a saved file.
            outcome->saved = false;
            outcome->error = "Out of memory";
        }
    };
    auto finish = [outcome, exportedRevision](AppState& app) {
        if (!outcome->saved) {
            ShowEngineError(app, outcome->error, "dialog.exportFailed");
            return;
        }
        // The file holds the pixels of this revision; a later edit counts as unexported again.
        app.document.savedRevision = exportedRevision;
    };
    if (StartFileOperation(app, FileOperationKind::Export, FileNameOfPath(path), work, finish)) return;
    work(ProgressFunction());
    finish(app);
    RefreshShell(app);
}

void PasteImage(AppState& app) {
    if (FileOperationBusy(app)) return;
    // Asked before the question about edits: with nothing to paste there is nothing to confirm.
    if (!ClipboardHoldsImage()) {
        app.statusNotice = StringTable::Lookup("status.noClipboardImage");
        RefreshStatus(app);
        return;
    }
    EndStrokeInProgress(app);
    if (!ConfirmDiscardEdits(app, "dialog.openConfirm", "dialog.closeTitle")) return;
    DecodedImage decoded;
    std::string error;
    try {
        if (!ReadClipboardImage(app.mainWindow, decoded.image, error)) {
            if (error == kClipboardHoldsNoImage) {
                app.statusNotice = StringTable::Lookup("status.noClipboardImage");
                RefreshStatus(app);
            } else {
                ShowEngineError(app, error, "dialog.pasteFailed");
            }
            return;
        }
        decoded.sourcePixels = decoded.image.pixels;
    } catch (const std::bad_alloc&) {
        ShowEngineError(app, "Out of memory", "dialog.pasteFailed");
        return;
    }
    // No file: Revert goes back to these pixels and the recent list stays as it is.
    ReplaceDocument(app, std::move(decoded), std::wstring());
    app.pastedDocument = true;
    app.statusNotice = StringTable::Lookup("status.pasted");
    RefreshStatus(app);
}

void CopyResult(AppState& app) {
    if (!DocumentHasImage(app)) return;
    std::string error;
    bool written = false;
    try {
        const ExportOptions& options = app.exportOptions;
        const bool cleanFringe = app.panel.cleanFringe;
        if (cleanFringe || options.trim || options.bleed || options.maskOnly) {
            RgbaImage copy = app.document.image;
            std::vector<uint8_t> mask;
            PrepareExportCopy(copy, cleanFringe, options, mask);
            if (options.maskOnly) {
                // Grey levels as a picture other programs paste: opaque, one level per pixel.
                for (size_t i = 0; i < mask.size(); ++i) {
                    uint8_t* p = copy.pixels.data() + i * 4;
                    p[0] = p[1] = p[2] = mask[i];
                    p[3] = 255;
                }
            }
            written = WriteClipboardImage(app.mainWindow, copy, error);
        } else {
            written = WriteClipboardImage(app.mainWindow, app.document.image, error);
        }
    } catch (const std::bad_alloc&) {
        error = "Out of memory";
    }
    if (!written) {
        ShowEngineError(app, error, "dialog.copyFailed");
        return;
    }
    app.statusNotice = StringTable::Lookup("status.copied");
    RefreshStatus(app);
}
