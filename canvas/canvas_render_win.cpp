// Direct2D rendering of the canvas: device resources on demand, the
// premultiplied display copy, the checkerboard, the brush circle and the hint.
#include <algorithm>
#include <chrono>
#include <limits>
#include <new>

#include <wincodec.h>

#include "canvas/canvas_view.h"

namespace {

constexpr HRESULT kRecreateTarget = HRESULT(0x8899000CL);  // D2DERR_RECREATE_TARGET
constexpr float kHintPointSize = 18.0f;
constexpr float kWandCircleRadius = 5.0f;
constexpr float kLinearZoomLimit = 2.0f;
// A full refresh goes over the image tile by tile, at most 4 MP and about
// 15 ms of building and copying a paint, so that no paint holds the window for
// long: uploading a 40 MP photo in one paint kept it from answering for 0.3 to
// 0.6 s under Wine, and on a busy machine 4 MP alone took 50 ms. An image of
// up to one tile still shows complete at its first paint.
constexpr int32_t kTileSide = 1024;
constexpr int64_t kRefreshPixelsPerPaint = int64_t(4) * kTileSide * kTileSide;
constexpr auto kRefreshTimePerPaint = std::chrono::milliseconds(15);
constexpr int64_t kWholeImage = std::numeric_limits<int64_t>::max();

D2D1_COLOR_F OpaqueColour(ColorRef c) {
    return D2D1::ColorF(float(c & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                        float((c >> 16) & 0xFF) / 255.0f, 1.0f);
}

void PutBgra(uint8_t* p, ColorRef c) {
    p[0] = uint8_t(c >> 16);
    p[1] = uint8_t(c >> 8);
    p[2] = uint8_t(c);
    p[3] = 255;
}

// The client size with each side at least 1, as render targets need.
D2D1_SIZE_U TargetSize(HWND hwnd) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    return D2D1::SizeU(UINT32(std::max<LONG>(rc.right - rc.left, 1)), UINT32(std::max<LONG>(rc.bottom - rc.top, 1)));
}

// B8G8R8A8 premultiplied at 96 dpi, so one device-independent unit is one pixel.
D2D1_RENDER_TARGET_PROPERTIES TargetProperties() {
    return D2D1::RenderTargetProperties(D2D1_RENDER_TARGET_TYPE_DEFAULT,
                                        D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED),
                                        96.0f, 96.0f);
}

D2D1_BITMAP_PROPERTIES DisplayBitmapProperties() {
    return D2D1::BitmapProperties(D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED),
                                  96.0f, 96.0f);
}

}  // namespace

bool CanvasView::EnsureDeviceResources() {
    if (target_) return true;
    if (!hwnd_) return false;
    if (!d2dFactory_) {
        if (FAILED(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, d2dFactory_.GetAddressOf()))) return false;
    }
    const D2D1_RENDER_TARGET_PROPERTIES props = TargetProperties();
    if (presentThroughDc_) {
        if (FAILED(d2dFactory_->CreateDCRenderTarget(&props, dcTarget_.GetAddressOf()))) return false;
        target_ = dcTarget_;
        CreateTargetResources();
        return true;
    }
    const D2D1_HWND_RENDER_TARGET_PROPERTIES windowProps = D2D1::HwndRenderTargetProperties(hwnd_, TargetSize(hwnd_));
    if (FAILED(d2dFactory_->CreateHwndRenderTarget(props, windowProps, hwndTarget_.GetAddressOf()))) return false;
    target_ = hwndTarget_;
    CreateTargetResources();
    return true;
}

// The brushes and the hint format for a freshly made target_. A missing brush
// only leaves its part out of the frame.
void CanvasView::CreateTargetResources() {
    // One 16 x 16 tile of four 8 x 8 cells, dark at the top left, wrapped over the image.
    uint8_t tile[16 * 16 * 4];
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool dark = (x < 8) == (y < 8);
            PutBgra(tile + (y * 16 + x) * 4, dark ? palette_.checkerDark : palette_.checkerLight);
        }
    }
    Microsoft::WRL::ComPtr<ID2D1Bitmap> tileBitmap;
    if (SUCCEEDED(target_->CreateBitmap(D2D1::SizeU(16, 16), tile, 64, DisplayBitmapProperties(),
                                        tileBitmap.GetAddressOf()))) {
        const D2D1_BITMAP_BRUSH_PROPERTIES brushProps = D2D1::BitmapBrushProperties(
            D2D1_EXTEND_MODE_WRAP, D2D1_EXTEND_MODE_WRAP, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
        target_->CreateBitmapBrush(tileBitmap.Get(), brushProps, checkerBrush_.ReleaseAndGetAddressOf());
    }

    target_->CreateSolidColorBrush(D2D1::ColorF(1.0f, 1.0f, 1.0f, 1.0f), solidBrush_.ReleaseAndGetAddressOf());

    if (!writeFactory_) {
        if (SUCCEEDED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                          reinterpret_cast<IUnknown**>(writeFactory_.GetAddressOf())))) {
            if (SUCCEEDED(writeFactory_->CreateTextFormat(
                    L"Segoe UI", nullptr, DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
                    DWRITE_FONT_STRETCH_NORMAL, kHintPointSize * float(dpi_) / 96.0f, L"",
                    hintFormat_.GetAddressOf()))) {
                hintFormat_->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
                hintFormat_->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
            }
        }
    }
    bitmapDirty_ = true;
}

void CanvasView::ReleaseDeviceResources() {
    imageTiles_.clear();
    checkerBrush_.Reset();
    solidBrush_.Reset();
    target_.Reset();
    hwndTarget_.Reset();
    dcTarget_.Reset();
    bitmapDirty_ = true;
}

void CanvasView::ResizeTarget() {
    if (hwndTarget_ && hwnd_) hwndTarget_->Resize(TargetSize(hwnd_));
}

DisplaySource CanvasView::CurrentDisplaySource() const {
    DisplaySource source;
    if (!document_) return source;
    source.image = &document_->image;
    source.sourcePixels = &document_->sourcePixels;
    source.previewMask = shownMask_;
    source.showSource = showSource_;
    return source;
}

void CanvasView::BuildDisplayPixels(const PixelRect& rect) {
    if (!HasValidDocument()) return;
    ::BuildDisplayPixels(CurrentDisplaySource(), rect, uploadBuffer_);
}

void CanvasView::UploadRect(const PixelRect& rect) {
    // The document changes under a copy that is not kept up to date until the refresh.
    if (bitmapDirty_) displayBuilt_ = false;
    if (imageTiles_.empty() || IsEmptyRect(rect) || bitmapDirty_ || !HasValidDocument()) return;
    const RgbaImage& image = document_->image;
    // The brush engine's rectangles lie inside the image; anything else is not ours to copy.
    if (rect.x0 < 0 || rect.y0 < 0 || rect.x1 > image.width || rect.y1 > image.height) return;
    if (uploadBuffer_.size() != image.pixels.size()) return;
    BuildDisplayPixels(rect);
    CopyToTiles(rect);
}

// Copies rect of uploadBuffer_ into the bitmaps it falls in.
void CanvasView::CopyToTiles(const PixelRect& rect) {
    const size_t pitch = size_t(document_->image.width) * 4;
    for (const ImageTile& tile : imageTiles_) {
        if (!tile.bitmap) continue;
        const PixelRect part{std::max(rect.x0, tile.rect.x0), std::max(rect.y0, tile.rect.y0),
                             std::min(rect.x1, tile.rect.x1), std::min(rect.y1, tile.rect.y1)};
        if (IsEmptyRect(part)) continue;
        const D2D1_RECT_U dest = D2D1::RectU(UINT32(part.x0 - tile.rect.x0), UINT32(part.y0 - tile.rect.y0),
                                             UINT32(part.x1 - tile.rect.x0), UINT32(part.y1 - tile.rect.y0));
        tile.bitmap->CopyFromMemory(&dest, uploadBuffer_.data() + size_t(part.y0) * pitch + size_t(part.x0) * 4,
                                    UINT32(pitch));
    }
}

// The tile layout of the image; each tile's bitmap is made at its first
// refresh, from its pixels (a bitmap made empty and filled afterwards cost
// several times as much under Wine).
bool CanvasView::CreateImageTiles() {
    imageTiles_.clear();
    const RgbaImage& image = document_->image;
    const int32_t side = int32_t(std::min<UINT32>(target_->GetMaximumBitmapSize(), UINT32(kTileSide)));
    if (side <= 0) return false;
    for (int32_t y = 0; y < image.height; y += side) {
        for (int32_t x = 0; x < image.width; x += side) {
            ImageTile tile;
            tile.rect = {x, y, std::min(image.width, x + side), std::min(image.height, y + side)};
            imageTiles_.push_back(std::move(tile));
        }
    }
    return true;
}

// Tiles are laid out row by row, so the last one ends at the image's corner.
bool CanvasView::TilesFitImage() const {
    const RgbaImage& image = document_->image;
    return !imageTiles_.empty() && imageTiles_.back().rect.x1 == image.width &&
           imageTiles_.back().rect.y1 == image.height;
}

// Readies the display copy and the bitmaps for the document's size (kept when
// it did not change, so the old picture shows until each tile is replaced)
// and marks every tile for refreshing. False when either cannot be had.
bool CanvasView::BeginImageRefresh() {
    const RgbaImage& image = document_->image;
    bitmapDirty_ = false;
    refreshPrebuilt_ = displayBuilt_;
    displayBuilt_ = false;
    if (uploadBuffer_.size() != image.pixels.size()) {
        imageTiles_.clear();
        std::vector<uint8_t>().swap(uploadBuffer_);
        try {
            uploadBuffer_.resize(image.pixels.size());
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    if (!TilesFitImage()) return CreateImageTiles();
    for (ImageTile& tile : imageTiles_) tile.stale = true;
    return true;
}

// Brings the next stale tiles up to date: at least one, and more while they
// stay within pixelBudget together and, short of the whole image, within the
// paint's share of time.
void CanvasView::RefreshImageTiles(int64_t pixelBudget) {
    const auto start = std::chrono::steady_clock::now();
    int64_t spent = 0;
    for (ImageTile& tile : imageTiles_) {
        if (!tile.stale) continue;
        const int64_t area = int64_t(RectWidth(tile.rect)) * RectHeight(tile.rect);
        if (spent > 0 && area > pixelBudget - spent) break;
        if (spent > 0 && pixelBudget != kWholeImage &&
            std::chrono::steady_clock::now() - start >= kRefreshTimePerPaint) {
            break;
        }
        spent += area;
        if (!refreshPrebuilt_) BuildDisplayPixelsThreaded(CurrentDisplaySource(), tile.rect, uploadBuffer_);
        const size_t pitch = size_t(document_->image.width) * 4;
        const uint8_t* pixels = uploadBuffer_.data() + size_t(tile.rect.y0) * pitch + size_t(tile.rect.x0) * 4;
        tile.stale = false;
        tile.blank = false;
        if (tile.bitmap) {
            tile.bitmap->CopyFromMemory(nullptr, pixels, UINT32(pitch));
        } else if (FAILED(target_->CreateBitmap(D2D1::SizeU(UINT32(RectWidth(tile.rect)), UINT32(RectHeight(tile.rect))),
                                                pixels, UINT32(pitch), DisplayBitmapProperties(),
                                                tile.bitmap.GetAddressOf()))) {
            // This part of the frame shows only the checkerboard.
            tile.bitmap.Reset();
        }
    }
}

bool CanvasView::RefreshPending() const {
    if (!HasValidDocument()) return false;
    for (const ImageTile& tile : imageTiles_) {
        if (tile.stale) return true;
    }
    return false;
}

void CanvasView::InvalidateImage() {
    bitmapDirty_ = true;
    displayBuilt_ = false;
    Invalidate();
}

void CanvasView::InvalidateImageRect(const PixelRect& rect) {
    if (bitmapDirty_ || !HasValidDocument() || uploadBuffer_.size() != document_->image.pixels.size() ||
        !TilesFitImage()) {
        InvalidateImage();
        return;
    }
    // Tiles still waiting for a copy made elsewhere are now built here, like these.
    refreshPrebuilt_ = false;
    for (ImageTile& tile : imageTiles_) {
        const PixelRect part{std::max(rect.x0, tile.rect.x0), std::max(rect.y0, tile.rect.y0),
                             std::min(rect.x1, tile.rect.x1), std::min(rect.y1, tile.rect.y1)};
        if (!IsEmptyRect(part)) tile.stale = true;
    }
    Invalidate();
}

void CanvasView::Invalidate() {
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

void CanvasView::SetPalette(const ThemePalette& palette) {
    palette_ = palette;
    ReleaseDeviceResources();
    Invalidate();
}

void CanvasView::SetBackdrop(const Backdrop& backdrop) {
    if (backdrop == backdrop_) return;
    backdrop_ = backdrop;
    Invalidate();
}

// Behind the image only: the margin round it keeps the canvas colour.
void CanvasView::FillBackdrop(const D2D1_RECT_F& bounds) {
    if (backdrop_.kind == BackdropKind::Checker) {
        if (checkerBrush_) target_->FillRectangle(bounds, checkerBrush_.Get());
        return;
    }
    if (!solidBrush_) return;
    const uint32_t rgb = BackdropColour(backdrop_);
    solidBrush_->SetColor(D2D1::ColorF(rgb, 1.0f));
    target_->FillRectangle(bounds, solidBrush_.Get());
}

void CanvasView::SetPreviewMask(const SoftMask* mask) {
    // Dropping a preview that is not shown changes no pixel; rebuilding the
    // whole bitmap for it would make every stroke start cost a full rebuild.
    if (!mask && !shownMask_) return;
    shownMask_ = mask;
    bitmapDirty_ = true;
    displayBuilt_ = false;
    Invalidate();
}

void CanvasView::SetShowSource(bool show) {
    if (show == showSource_) return;
    showSource_ = show;
    bitmapDirty_ = true;
    displayBuilt_ = false;
    Invalidate();
}

void CanvasView::SetHintText(std::wstring text) {
    hintText_ = std::move(text);
    Invalidate();
}

void CanvasView::DrawHint() {
    if (!hintFormat_ || !solidBrush_) return;
    solidBrush_->SetColor(D2D1::ColorF(0.6f, 0.6f, 0.6f, 1.0f));
    RECT rc{};
    GetClientRect(hwnd_, &rc);
    target_->DrawText(hintText_.c_str(), UINT32(hintText_.size()), hintFormat_.Get(),
                      D2D1::RectF(0.0f, 0.0f, float(rc.right), float(rc.bottom)), solidBrush_.Get(),
                      D2D1_DRAW_TEXT_OPTIONS_NONE, DWRITE_MEASURING_MODE_NATURAL);
}

void CanvasView::DrawBrushCircle() {
    if (!pointerInside_ || !solidBrush_ || mode_ == PointerMode::Pan) return;
    const float r = mode_ == PointerMode::Wand ? kWandCircleRadius : view_.zoom * brush_.radius;
    const D2D1_POINT_2F centre = D2D1::Point2F(pointerX_, pointerY_);
    // The target works in device pixels, so the strokes grow with the DPI to
    // stay as visible as at 96 dpi.
    const float scale = float(dpi_) / 96.0f;
    const float outerWidth = 1.5f * scale;
    solidBrush_->SetColor(D2D1::ColorF(1.0f, 1.0f, 1.0f, 0.9f));
    target_->DrawEllipse(D2D1::Ellipse(centre, r, r), solidBrush_.Get(), outerWidth);
    const float inner = std::max(r - outerWidth, 0.0f);
    solidBrush_->SetColor(D2D1::ColorF(0.0f, 0.0f, 0.0f, 0.9f));
    target_->DrawEllipse(D2D1::Ellipse(centre, inner, inner), solidBrush_.Get(), 1.0f * scale);
}

void CanvasView::Render() {
    if (!EnsureDeviceResources()) return;
    if (dcTarget_) {
        // Bound to the DC of the paint under way; outside WM_PAINT there is none.
        RECT rc{};
        GetClientRect(hwnd_, &rc);
        if (!paintDc_ || FAILED(dcTarget_->BindDC(paintDc_, &rc))) return;
    }
    DrawFrame(kRefreshPixelsPerPaint);
    // Other messages go first; the refresh goes on at the next paint.
    if (RefreshPending()) Invalidate();
}

bool CanvasView::RenderToPixels(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) {
    if (!hwnd_) return false;
    const D2D1_SIZE_U size = TargetSize(hwnd_);
    width = int32_t(size.width);
    height = int32_t(size.height);
    if (!d2dFactory_ &&
        FAILED(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, d2dFactory_.GetAddressOf()))) {
        return false;
    }
    const HRESULT comInit = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    bool ok = false;
    {
        Microsoft::WRL::ComPtr<IWICImagingFactory> wic;
        Microsoft::WRL::ComPtr<IWICBitmap> bitmap;
        ReleaseDeviceResources();
        if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_PPV_ARGS(wic.GetAddressOf()))) &&
            SUCCEEDED(wic->CreateBitmap(UINT(width), UINT(height), GUID_WICPixelFormat32bppPBGRA,
                                        WICBitmapCacheOnLoad, bitmap.GetAddressOf())) &&
            SUCCEEDED(d2dFactory_->CreateWicBitmapRenderTarget(bitmap.Get(), TargetProperties(),
                                                               target_.GetAddressOf()))) {
            CreateTargetResources();
            DrawFrame(kWholeImage);
            pixels.assign(size_t(width) * size_t(height), 0);
            if (target_ && SUCCEEDED(bitmap->CopyPixels(nullptr, UINT(width) * 4, UINT(pixels.size() * 4),
                                                        reinterpret_cast<BYTE*>(pixels.data())))) {
                for (uint32_t& p : pixels) p &= 0x00FFFFFFu;  // the frame is opaque; drop alpha
                ok = true;
            }
        }
        // Back to the window's own target at the next paint.
        ReleaseDeviceResources();
    }
    if (SUCCEEDED(comInit)) CoUninitialize();
    return ok;
}

void CanvasView::DrawFrame(int64_t refreshBudget) {
    target_->BeginDraw();
    target_->SetTransform(D2D1::Matrix3x2F::Identity());
    target_->Clear(OpaqueColour(palette_.canvasBackground));

    if (!HasValidDocument()) {
        DrawHint();
    } else {
        const RgbaImage& image = document_->image;
        if (bitmapDirty_ && !BeginImageRefresh()) {
            if (target_->EndDraw() == kRecreateTarget) ReleaseDeviceResources();
            return;
        }
        RefreshImageTiles(refreshBudget);
        target_->SetTransform(D2D1::Matrix3x2F(view_.zoom, 0.0f, 0.0f, view_.zoom, view_.offsetX, view_.offsetY));
        const D2D1_RECT_F bounds = D2D1::RectF(0.0f, 0.0f, float(image.width), float(image.height));
        FillBackdrop(bounds);
        const D2D1_BITMAP_INTERPOLATION_MODE mode = view_.zoom <= kLinearZoomLimit
                                                        ? D2D1_BITMAP_INTERPOLATION_MODE_LINEAR
                                                        : D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR;
        // Neighbouring tiles must meet without a seam of half-covered edge pixels.
        if (imageTiles_.size() > 1) target_->SetAntialiasMode(D2D1_ANTIALIAS_MODE_ALIASED);
        for (const ImageTile& tile : imageTiles_) {
            if (!tile.bitmap || tile.blank) continue;
            const D2D1_RECT_F place =
                D2D1::RectF(float(tile.rect.x0), float(tile.rect.y0), float(tile.rect.x1), float(tile.rect.y1));
            target_->DrawBitmap(tile.bitmap.Get(), place, 1.0f, mode);
        }
        target_->SetAntialiasMode(D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
        target_->SetTransform(D2D1::Matrix3x2F::Identity());
        DrawBrushCircle();
    }

    if (target_->EndDraw() == kRecreateTarget) ReleaseDeviceResources();
}
