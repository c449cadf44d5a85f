// The one open image: working pixels, the pixels as decoded, its undo history,
// the path it came from, the shown preview mask, the request generations, and
// the revision count that tells whether it holds unexported edits and whether
// the shared copy the removal worker reads is still current.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editing/edit_history.h"
#include "engine/colour_description.h"
#include "engine/image.h"

struct Document {
    RgbaImage image;                    // what the canvas shows and export writes
    std::vector<uint8_t> sourcePixels;  // as decoded at load; read by Restore and Revert
    EditHistory history;
    std::wstring filePath;              // empty when no file is open
    ColourDescription colour;           // how the file's colour values are meant; written into exports
    SoftMask previewMask;               // latest accepted preview, or empty
    uint64_t previewGeneration = 0;     // preview request that may still be shown; 0 = none
    uint64_t requestGeneration = 0;     // last generation handed to a request; only grows

    // Grows with every change of the working pixels (a dab, an undo or redo, a
    // committed removal, a revert, an open). Only grows, so no sequence of
    // edits can bring it back to an earlier value.
    uint64_t revision = 0;
    // The revision that was opened or last exported; any other revision means
    // unexported edits, whether or not the history still reaches them.
    uint64_t savedRevision = 0;
    // An immutable copy of image at snapshotRevision, shared with the removal
    // requests that read it. Once stale, the shell lets the worker free it:
    // freeing a 400 MB block takes tens of milliseconds, which a stroke's first
    // dab must not wait for.
    std::shared_ptr<const RgbaImage> snapshot;
    uint64_t snapshotRevision = 0;
};

// Every change of the working pixels ends here.
inline void NotePixelsChanged(Document& doc) { ++doc.revision; }

inline bool SnapshotIsStale(const Document& doc) { return doc.snapshot && doc.snapshotRevision != doc.revision; }

// Edits since the file was opened or last exported.
inline bool HasUnsavedEdits(const Document& doc) { return doc.revision != doc.savedRevision; }
