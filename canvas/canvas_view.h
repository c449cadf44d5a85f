// The canvas child window: shows the document over a checkerboard with
// Direct2D, keeps the view transform (fit, zoom, pan), paints Erase and Restore
// strokes straight into the document's alpha with one undo record per stroke,
// and reports wand clicks, stroke starts and finished edits to the shell.
#pragma once

#include <windows.h>
#include <d2d1.h>
#include <dwrite.h>
#include <wrl/client.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "canvas/backdrop.h"
#include "canvas/display_pixels.h"
#include "canvas/view_transform.h"
#include "chrome/theme.h"
#include "editing/brush_engine.h"
#include "editing/document.h"
#include "editing/edit_history.h"
#include "editing/stroke_recorder.h"

inline constexpr wchar_t kCanvasClassName[] = L"QuillfenCanvas";

// What a left press on the canvas does: paint alpha away or back, report a
// wand click, or drag the view. The shell maps its tools onto these.
enum class PointerMode : int { Erase, Restore, Wand, Pan };

class CanvasView {
public:
    CanvasView();
    ~CanvasView();
    CanvasView(const CanvasView&) = delete;
    CanvasView& operator=(const CanvasView&) = delete;

    // Registers "QuillfenCanvas" and creates the 100 x 100 child at (0, 0); the
    // shell places it. False when the window cannot be created.
    bool Create(HWND parent);
    HWND Window() const { return hwnd_; }
    unsigned Dpi() const { return dpi_; }

    // View transform. Each does nothing without a valid document or a window.
    void FitToWindow();
    void ZoomToActualSize();
    void ZoomAt(float px, float py, float factor);
    void ZoomTo(float percent);
    ViewPoint ClientToImage(float clientX, float clientY) const;
    float Zoom() const { return view_.zoom; }
    float OffsetX() const { return view_.offsetX; }
    float OffsetY() const { return view_.offsetY; }
    const ViewTransform& View() const { return view_; }

    // The shown document (or null); fits it. The document must outlive the attachment.
    void AttachDocument(Document* document);
    // The same with the image's display copy already built by the caller, off
    // the UI thread (BuildAllDisplayPixels of the image alone). It is swapped
    // in when its size fits, and displayPixels comes back holding the previous
    // copy, for the caller to free where it likes.
    void AttachDocument(Document* document, std::vector<uint8_t>& displayPixels);
    Document* AttachedDocument() const { return document_; }
    bool HasValidDocument() const;

    // Rendering.
    void Render();
    // Draws one frame of the client size into an offscreen bitmap and reads it
    // back as 0x00RRGGBB per pixel, rows top to bottom: exactly what Render
    // would show. The window's device resources are rebuilt at the next paint.
    bool RenderToPixels(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height);
    bool EnsureDeviceResources();
    void ReleaseDeviceResources();
    void ResizeTarget();
    void BuildDisplayPixels(const PixelRect& rect);
    void UploadRect(const PixelRect& rect);
    void InvalidateImage();  // full rebuild at the next paint (undo, redo, apply, revert)
    // Only the pixels of rect changed (an undo step's rectangle): only the tiles
    // it reaches are refreshed. A full rebuild when one is due anyway.
    void InvalidateImageRect(const PixelRect& rect);
    void Invalidate();       // redraw only
    void SetPalette(const ThemePalette& palette);
    // What shows through transparent pixels: the checkerboard or a plain colour.
    void SetBackdrop(const Backdrop& backdrop);
    const Backdrop& CurrentBackdrop() const { return backdrop_; }
    // Shows a soft mask on screen only; null drops it. The mask is not copied.
    void SetPreviewMask(const SoftMask* mask);
    void SetShowSource(bool show);
    // The text an empty canvas shows; the shell hands it over in the current language.
    void SetHintText(std::wstring text);
    bool ShowSource() const { return showSource_; }
    const SoftMask* ShownMask() const { return shownMask_; }
    // The premultiplied B G R A copy behind the image bitmap.
    const std::vector<uint8_t>& UploadBuffer() const { return uploadBuffer_; }
    // How many tiles the image is drawn in (0 before the first paint).
    size_t ImageTileCount() const { return imageTiles_.size(); }
    bool BitmapDirty() const { return bitmapDirty_; }
    // Whether a full refresh has tiles left for the next paints.
    bool RefreshPending() const;

    // Tools, set by the shell.
    void SetPointerMode(PointerMode mode);
    PointerMode Mode() const { return mode_; }
    // A new size redraws the brush circle at once, not at the next mouse move.
    void SetBrush(const BrushParams& brush);
    const BrushParams& Brush() const { return brush_; }
    // Where strokes are recorded; without one, strokes change the image but record nothing.
    void SetHistory(EditHistory* history) { history_ = history; }
    // While locked (the shell reads or replaces the document elsewhere) a left
    // press neither paints nor reports a wand click; the view still pans.
    void SetEditingLocked(bool locked) { editingLocked_ = locked; }
    bool EditingLocked() const { return editingLocked_; }

    // Strokes (image coordinates) and drags (client coordinates).
    void BeginStroke(float x, float y);
    void ContinueStroke(float x, float y);
    void EndStroke();
    void BeginPan(float clientX, float clientY);
    bool Stroking() const { return stroking_; }
    bool Panning() const { return panning_; }
    bool SpaceHeld() const { return spaceHeld_; }
    // The space bar, seen by whichever window has the keyboard focus: while it
    // is held a left drag pans. The canvas sees it itself when it has the focus;
    // otherwise the shell hands it over.
    void SetSpaceHeld(bool held) { spaceHeld_ = held; }
    bool PointerInside() const { return pointerInside_; }

    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    // Set by the shell; an unset callback is not called.
    std::function<void()> onEdited;        // a stroke ended, recorded or not
    std::function<void()> onViewChanged;   // fit, actual size or a zoom
    std::function<void(int32_t, int32_t)> onWandClick;  // image pixel, truncated towards zero, unclamped
    std::function<void()> onStrokeBegin;   // a stroke starts
    std::function<void()> onPointerEnter;  // the mouse entered the canvas

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    bool ClientSize(int32_t& cw, int32_t& ch) const;
    void ViewChanged();
    DisplaySource CurrentDisplaySource() const;
    BrushMode CurrentBrushMode() const;
    void MergeStrokeRect(const PixelRect& dirty);
    void CreateTargetResources();
    bool CreateImageTiles();
    bool TilesFitImage() const;
    bool BeginImageRefresh();
    void RefreshImageTiles(int64_t pixelBudget);
    void CopyToTiles(const PixelRect& rect);
    void DrawFrame(int64_t refreshBudget);
    void DrawHint();
    void DrawBrushCircle();
    void FillBackdrop(const D2D1_RECT_F& bounds);
    void OnMouseMove(float x, float y);
    void OnLeftButtonDown(float x, float y);
    void OnSetCursor();

    HWND hwnd_ = nullptr;
    HINSTANCE instance_ = nullptr;
    unsigned dpi_ = 96;
    ViewTransform view_;
    Document* document_ = nullptr;
    EditHistory* history_ = nullptr;

    // Rendering state.
    ThemePalette palette_;
    Backdrop backdrop_;
    Microsoft::WRL::ComPtr<ID2D1Factory> d2dFactory_;
    Microsoft::WRL::ComPtr<ID2D1HwndRenderTarget> hwndTarget_;
    // Under Wine a Direct2D child window never reaches the screen; there the
    // frame goes through a DC render target bound to the paint DC instead.
    Microsoft::WRL::ComPtr<ID2D1DCRenderTarget> dcTarget_;
    bool presentThroughDc_ = false;
    HDC paintDc_ = nullptr;
    Microsoft::WRL::ComPtr<ID2D1RenderTarget> target_;  // the window's, or an offscreen one while capturing
    // The image bitmap, in tiles no larger than the device's maximum bitmap side
    // (often 16384, less under some drivers), so that any accepted image shows,
    // and small enough that a paint can refresh one in well under 100 ms.
    struct ImageTile {
        PixelRect rect;
        Microsoft::WRL::ComPtr<ID2D1Bitmap> bitmap;
        bool stale = true;  // does not show the current pixels yet
        bool blank = true;  // holds no picture of this document yet, so it is not drawn
    };
    std::vector<ImageTile> imageTiles_;
    Microsoft::WRL::ComPtr<ID2D1BitmapBrush> checkerBrush_;
    Microsoft::WRL::ComPtr<ID2D1SolidColorBrush> solidBrush_;
    Microsoft::WRL::ComPtr<IDWriteFactory> writeFactory_;
    Microsoft::WRL::ComPtr<IDWriteTextFormat> hintFormat_;
    std::vector<uint8_t> uploadBuffer_;
    bool bitmapDirty_ = true;
    bool displayBuilt_ = false;     // uploadBuffer_ came built with the document
    bool refreshPrebuilt_ = false;  // the refresh under way only uploads
    const SoftMask* shownMask_ = nullptr;
    bool showSource_ = false;
    std::wstring hintText_;

    // Input state.
    PointerMode mode_ = PointerMode::Erase;
    bool editingLocked_ = false;
    BrushParams brush_;
    bool stroking_ = false;
    StrokeRecorder strokeRecorder_;  // the alpha each dab is about to change, for the undo record
    PixelRect strokeRect_{};
    ViewPoint lastStrokePoint_;
    bool panning_ = false;
    ViewPoint panStartPointer_;
    ViewPoint panStartOffset_;
    bool spaceHeld_ = false;
    bool pointerInside_ = false;
    float pointerX_ = 0.0f;
    float pointerY_ = 0.0f;
};
