// The canvas window: creation, the window procedure, the view operations and
// the Erase / Restore strokes, pans, wand clicks and wheel zoom.
#include "canvas/canvas_view.h"

#include <shellapi.h>
#include <windowsx.h>

#include "canvas/cursors.h"

namespace {

// Mouse positions in lParam are signed 16-bit client coordinates.
float MouseX(LPARAM lParam) { return float(GET_X_LPARAM(lParam)); }
float MouseY(LPARAM lParam) { return float(GET_Y_LPARAM(lParam)); }

// Wine's ntdll exports its version function; Windows' does not.
bool RunningUnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

void ReleaseCaptureIfOurs(HWND hwnd) {
    if (GetCapture() == hwnd) ReleaseCapture();
}

}  // namespace

CanvasView::CanvasView() : palette_(LightPalette()) {}

CanvasView::~CanvasView() {
    ReleaseDeviceResources();
    hintFormat_.Reset();
    writeFactory_.Reset();
    d2dFactory_.Reset();
    if (hwnd_) {
        // The window may outlive us only if the shell destroys things out of order;
        // make sure it never calls back into a dead object.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    }
}

bool CanvasView::Create(HWND parent) {
    instance_ = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &CanvasView::WindowProc;
    wc.hInstance = instance_;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kCanvasClassName;
    RegisterClassExW(&wc);  // already registered by an earlier canvas: fine

    HWND hwnd = CreateWindowExW(0, kCanvasClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 100, 100,
                                parent, nullptr, instance_, this);
    if (!hwnd) return false;
    hwnd_ = hwnd;
    presentThroughDc_ = RunningUnderWine();
    dpi_ = GetDpiForWindow(hwnd_);
    if (dpi_ == 0) dpi_ = 96;
    DragAcceptFiles(hwnd_, FALSE);
    return true;
}

LRESULT CALLBACK CanvasView::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CanvasView* self = nullptr;
    if (message == WM_NCCREATE) {
        self = static_cast<CanvasView*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        if (self) self->hwnd_ = hwnd;
    } else {
        self = reinterpret_cast<CanvasView*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->ReleaseDeviceResources();
        self->hwnd_ = nullptr;
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    return self->HandleMessage(message, wParam, lParam);
}

bool CanvasView::HasValidDocument() const { return document_ && IsValidImage(document_->image); }

bool CanvasView::ClientSize(int32_t& cw, int32_t& ch) const {
    if (!hwnd_) return false;
    RECT rc{};
    if (!GetClientRect(hwnd_, &rc)) return false;
    cw = rc.right - rc.left;
    ch = rc.bottom - rc.top;
    return true;
}

void CanvasView::ViewChanged() {
    Invalidate();
    if (onViewChanged) onViewChanged();
}

// ---- View transform ----

void CanvasView::FitToWindow() {
    int32_t cw = 0, ch = 0;
    if (!HasValidDocument() || !ClientSize(cw, ch)) return;
    if (!FitView(view_, cw, ch, document_->image.width, document_->image.height)) return;
    ViewChanged();
}

void CanvasView::ZoomToActualSize() {
    int32_t cw = 0, ch = 0;
    if (!HasValidDocument() || !ClientSize(cw, ch)) return;
    ActualSizeView(view_, cw, ch, document_->image.width, document_->image.height);
    ViewChanged();
}

void CanvasView::ZoomAt(float px, float py, float factor) {
    int32_t cw = 0, ch = 0;
    if (!HasValidDocument() || !ClientSize(cw, ch)) return;
    ZoomViewAt(view_, px, py, factor);
    ViewChanged();
}

void CanvasView::ZoomTo(float percent) {
    int32_t cw = 0, ch = 0;
    if (!HasValidDocument() || !ClientSize(cw, ch)) return;
    ZoomAt(float(cw) * 0.5f, float(ch) * 0.5f, ZoomToFactor(view_, percent));
}

ViewPoint CanvasView::ClientToImage(float clientX, float clientY) const {
    return ::ClientToImage(view_, clientX, clientY);
}

void CanvasView::AttachDocument(Document* document) {
    document_ = document;
    shownMask_ = nullptr;
    showSource_ = false;
    strokeRecorder_.Reset();
    stroking_ = false;
    strokeRect_ = {};
    bitmapDirty_ = true;
    displayBuilt_ = false;
    // An image of the same size reuses the display copy and the bitmaps.
    if (!document) {
        uploadBuffer_ = {};
        imageTiles_.clear();
    }
    for (ImageTile& tile : imageTiles_) tile.blank = true;
    FitToWindow();
    Invalidate();
}

void CanvasView::AttachDocument(Document* document, std::vector<uint8_t>& displayPixels) {
    AttachDocument(document);
    if (!HasValidDocument() || displayPixels.size() != document_->image.pixels.size()) return;
    uploadBuffer_.swap(displayPixels);
    displayBuilt_ = true;
}

// ---- Tools and strokes ----

void CanvasView::SetBrush(const BrushParams& brush) {
    const bool changed = brush.radius != brush_.radius || brush.hardness != brush_.hardness;
    brush_ = brush;
    if (changed && pointerInside_) Invalidate();
}

void CanvasView::SetPointerMode(PointerMode mode) {
    mode_ = mode;
    Invalidate();
}

BrushMode CanvasView::CurrentBrushMode() const {
    return mode_ == PointerMode::Restore ? BrushMode::Restore : BrushMode::Erase;
}

void CanvasView::MergeStrokeRect(const PixelRect& dirty) { strokeRect_ = UnionRect(strokeRect_, dirty); }

void CanvasView::BeginStroke(float x, float y) {
    if (!HasValidDocument()) return;
    if (onStrokeBegin) onStrokeBegin();
    // The callback may have closed or replaced the document.
    if (!HasValidDocument()) return;
    strokeRecorder_.Begin(*document_);
    strokeRect_ = {};
    stroking_ = true;
    PixelRect dirty{};
    strokeRecorder_.StampDab(*document_, x, y, brush_, CurrentBrushMode(), dirty);
    MergeStrokeRect(dirty);
    UploadRect(dirty);
    lastStrokePoint_ = {x, y};
    Invalidate();
}

void CanvasView::ContinueStroke(float x, float y) {
    if (!stroking_ || !HasValidDocument()) return;
    PixelRect dirty{};
    strokeRecorder_.StampSegment(*document_, lastStrokePoint_.x, lastStrokePoint_.y, x, y, brush_, CurrentBrushMode(),
                                 dirty);
    MergeStrokeRect(dirty);
    UploadRect(dirty);
    lastStrokePoint_ = {x, y};
    Invalidate();
}

void CanvasView::EndStroke() {
    if (!stroking_) return;
    stroking_ = false;
    if (history_ && HasValidDocument() && !IsEmptyRect(strokeRect_)) {
        // Without memory for the record the stroke is taken back, so the bitmap must follow.
        if (!strokeRecorder_.Finish(*history_, *document_, strokeRect_)) InvalidateImage();
    }
    strokeRecorder_.Reset();
    strokeRect_ = {};
    if (onEdited) onEdited();
}

void CanvasView::BeginPan(float clientX, float clientY) {
    panning_ = true;
    panStartPointer_ = {clientX, clientY};
    panStartOffset_ = {view_.offsetX, view_.offsetY};
}

// ---- Input ----

void CanvasView::OnMouseMove(float x, float y) {
    pointerX_ = x;
    pointerY_ = y;
    if (!pointerInside_) {
        pointerInside_ = true;
        TRACKMOUSEEVENT tme{};
        tme.cbSize = sizeof(tme);
        tme.dwFlags = TME_LEAVE;
        tme.hwndTrack = hwnd_;
        tme.dwHoverTime = 0;
        TrackMouseEvent(&tme);
        if (onPointerEnter) onPointerEnter();
    }
    if (panning_) {
        PanView(view_, panStartPointer_, panStartOffset_, {x, y});
        Invalidate();
    } else if (stroking_) {
        const ViewPoint p = ClientToImage(x, y);
        ContinueStroke(p.x, p.y);
    } else {
        Invalidate();
    }
}

void CanvasView::OnLeftButtonDown(float x, float y) {
    SetFocus(hwnd_);
    SetCapture(hwnd_);
    if (spaceHeld_ || mode_ == PointerMode::Pan) {
        BeginPan(x, y);
        return;
    }
    if (!HasValidDocument() || editingLocked_) return;
    const ViewPoint p = ClientToImage(x, y);
    if (mode_ == PointerMode::Wand) {
        // Truncation towards zero, unclamped: the receiver checks the range.
        if (onWandClick) onWandClick(int32_t(p.x), int32_t(p.y));
    } else {
        BeginStroke(p.x, p.y);
    }
}

void CanvasView::OnSetCursor() {
    if (!HasValidDocument()) {
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    } else if (mode_ == PointerMode::Pan) {
        HCURSOR hand = HandCursor();
        SetCursor(hand ? hand : LoadCursorW(nullptr, IDC_HAND));
    } else {
        SetCursor(nullptr);  // the brush circle stands in for it
    }
}

LRESULT CanvasView::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        paintDc_ = BeginPaint(hwnd_, &ps);
        Render();
        paintDc_ = nullptr;
        EndPaint(hwnd_, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_SETCURSOR:
        OnSetCursor();
        return 1;
    case WM_KEYDOWN:
    case WM_KEYUP:
        if (wParam == VK_SPACE) {
            spaceHeld_ = message == WM_KEYDOWN;
            return 0;
        }
        [[fallthrough]];
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        // The main window owns the other keys (Alt's source view, Tab through
        // the panel); a child's default handling would start the system menu's
        // keyboard mode on Alt instead.
        if (HWND parent = GetParent(hwnd_)) return SendMessageW(parent, message, wParam, lParam);
        break;
    case WM_MOUSEMOVE:
        OnMouseMove(MouseX(lParam), MouseY(lParam));
        return 0;
    case WM_LBUTTONDOWN:
        OnLeftButtonDown(MouseX(lParam), MouseY(lParam));
        return 0;
    case WM_LBUTTONUP:
        if (stroking_) EndStroke();
        panning_ = false;
        ReleaseCaptureIfOurs(hwnd_);
        return 0;
    case WM_MBUTTONDOWN:
        SetFocus(hwnd_);
        SetCapture(hwnd_);
        BeginPan(MouseX(lParam), MouseY(lParam));
        return 0;
    case WM_MBUTTONUP:
        panning_ = false;
        // A left-button stroke still under way keeps the capture until its own release.
        if (!stroking_) ReleaseCaptureIfOurs(hwnd_);
        return 0;
    case WM_CAPTURECHANGED:
        // Capture taken away mid-drag (a dialog, a window switch): no button-up
        // will come, so finish the stroke now rather than paint on without a button.
        if (reinterpret_cast<HWND>(lParam) != hwnd_) {
            panning_ = false;
            if (stroking_) EndStroke();
        }
        return 0;
    case WM_MOUSEWHEEL: {
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ScreenToClient(hwnd_, &pt);
        ZoomAt(float(pt.x), float(pt.y), WheelZoomFactor(GET_WHEEL_DELTA_WPARAM(wParam)));
        return 0;
    }
    case WM_MOUSELEAVE:
        pointerInside_ = false;
        Invalidate();
        return 0;
    case WM_DPICHANGED:
        dpi_ = HIWORD(wParam);
        ResizeTarget();
        Invalidate();
        return 0;
    case WM_DPICHANGED_AFTERPARENT: {
        // Child windows are told of a DPI change this way, not by WM_DPICHANGED.
        const UINT dpi = GetDpiForWindow(hwnd_);
        if (dpi != 0) dpi_ = dpi;
        ResizeTarget();
        Invalidate();
        return 0;
    }
    case WM_SIZE:
        ResizeTarget();
        Invalidate();
        return 0;
    case WM_DESTROY:
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}
