/*
 * Paints the whole window chrome from the state held in a SidePanel: region backgrounds first,
 * then separators, buttons, tools, sliders, toggles and the status line, with the focus ring on
 * top. PaintPanel sets that order and makes sure the fonts exist before any piece is drawn; the
 * other painters pick colours from the palette and hand shapes to a few GDI primitives. Sizes go
 * through the panel's DPI scaling, so the offsets in the code are unscaled units. Labels that may
 * run long in a translation are measured first and drawn in a smaller font or on two lines. The
 * one thing written back for input is the zoom link's rectangle, known only once its text has been
 * measured.
 */
#include "chrome/panel_paint.h"

#include <algorithm>
#include <string>

#include "chrome/status_line.h"
#include "i18n/string_table.h"
#include "win/gdi.h"

namespace {

// The primitives every piece is drawn with; each makes and drops its own pen and brush.

void FillBox(HDC dc, const RECT& rc, ColorRef color) { HdcFillRect(dc, rc, color); }

// Brush and pen are declared before the selections, so they are destroyed after them: GDI cannot
// delete an object that is still selected into a context. The other primitives keep the same
// order.
void RoundBox(HDC dc, const RECT& rc, ColorRef fill, ColorRef outline, int corner, int outlineWidth = 1) {
    ScopedBrush brush(CreateSolidBrush(COLORREF(fill)));
    ScopedPen pen(CreatePen(PS_SOLID, outlineWidth, COLORREF(outline)));
    ScopedSelectObject selBrush(dc, brush.Get());
    ScopedSelectObject selPen(dc, pen.Get());
    // RoundRect takes the width and height of the corner's ellipse, so corner is a diameter and
    // not a radius.
    RoundRect(dc, rc.left, rc.top, rc.right, rc.bottom, corner, corner);
}

void Line(HDC dc, int x0, int y0, int x1, int y1, ColorRef color, int width) {
    ScopedPen pen(CreatePen(PS_SOLID, width, COLORREF(color)));
    ScopedSelectObject selPen(dc, pen.Get());
    MoveToEx(dc, x0, y0, nullptr);
    // LineTo stops short of its end point, so a one-pixel line from 0 to W covers the pixels 0 to
    // W - 1.
    LineTo(dc, x1, y1);
}

void FilledPolygon(HDC dc, const POINT* points, int count, ColorRef fill, ColorRef outline, int outlineWidth = 1) {
    ScopedBrush brush(CreateSolidBrush(COLORREF(fill)));
    ScopedPen pen(CreatePen(PS_SOLID, outlineWidth, COLORREF(outline)));
    ScopedSelectObject selBrush(dc, brush.Get());
    ScopedSelectObject selPen(dc, pen.Get());
    // Polygon joins the last point to the first by itself, so callers do not repeat the starting
    // point.
    Polygon(dc, points, count);
}

void FilledEllipse(HDC dc, int l, int t, int r, int b, ColorRef fill, ColorRef outline) {
    ScopedBrush brush(CreateSolidBrush(COLORREF(fill)));
    ScopedPen pen(CreatePen(PS_SOLID, 1, COLORREF(outline)));
    ScopedSelectObject selBrush(dc, brush.Get());
    ScopedSelectObject selPen(dc, pen.Get());
    Ellipse(dc, l, t, r, b);
}

// Single line, vertically centred, no prefix, clipped to rc.
void Text(HDC dc, const std::wstring& text, RECT rc, HFONT font, ColorRef color, UINT align = DT_LEFT) {
    if (text.empty()) return;
    ScopedSelectObject selFont(dc, font);
    SetBkMode(dc, TRANSPARENT);
    // Colour and background mode stay set on the context afterwards; text drawn without this
    // helper has to set its own.
    SetTextColor(dc, COLORREF(color));
    DrawTextW(dc, text.c_str(), int(text.size()), &rc, align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

// Takes a pointer and a length so that PaintStatusLine can measure a stretch of a longer string
// without copying it.
int TextWidth(HDC dc, HFONT font, const wchar_t* text, size_t length) {
    if (length == 0) return 0;
    ScopedSelectObject selFont(dc, font);
    SIZE size = {};
    GetTextExtentPoint32W(dc, text, int(length), &size);
    return size.cx;
}

ColorRef IconInk(const ThemePalette& p) { return p.dark ? kIconInkDark : kIconInkLight; }

// A thin stroke of n pixels at 96 dpi, rounded to whole pixels at other DPIs
// (1 -> 2 and 2 -> 3 at 144 dpi), so hairlines do not thin out on large screens.
int Stroke(const SidePanel& panel, int n) { return std::max(1, int((int64_t(panel.dpi) * n + 48) / 96)); }

// The upper half of a circle with an arrowhead at one end pointing down, the
// way the arc runs: the whole glyph (arc top to arrow tip) centred on (cx, cy).
void PaintUndoRedoGlyph(SidePanel& panel, HDC dc, int cx, int cy, bool redo, bool enabled, ColorRef glyph) {
    const int t = panel.S(7);
    // With t = 7, h is 3 and the arc's ends lie 2 below cy: the arc's top is then at cy - 5 and
    // the arrow's tip at cy + 5, equally far from the centre.
    const int h = t / 2;
    // The arc spans t above its ends and the head h below them.
    const int ay = cy + (t - h) / 2;
    {
        ScopedPen pen(CreatePen(PS_SOLID, Stroke(panel, 2), COLORREF(enabled ? IconInk(panel.palette) : glyph)));
        ScopedSelectObject selPen(dc, pen.Get());
        // Arc runs counter-clockwise by default, so starting at the right end and stopping at the
        // left one goes over the top. Swapping the two points would draw the lower half.
        Arc(dc, cx - t, ay - t, cx + t, ay + t, cx + t, ay, cx - t, ay);
    }
    const ColorRef head = enabled ? kIconAmber : glyph;
    const int ex = redo ? cx + t : cx - t;  // the end the arrow leaves from
    // The triangle's base is centred on the arc's end and its tip lies h below, so the arrow seems
    // to continue the stroke.
    const POINT pts[] = {{ex - h, ay}, {ex + h, ay}, {ex, ay + h}};
    FilledPolygon(dc, pts, 3, head, head);
}

// The icon's centre is 16 in from the left and it reaches 6 to each side, so it ends at 22 and the
// label, starting at 30, keeps a gap of 8.
void PaintAutoRemoveContent(SidePanel& panel, HDC dc, const RECT& rc, const std::wstring& label, ColorRef icon,
                            ColorRef text) {
    const int ix = rc.left + panel.S(16);
    const int iy = (rc.top + rc.bottom) / 2;
    const int s = panel.S(6);
    const int u = s / 3;
    // The stick ends at the star's lower-left inner corner and is drawn first, so the star covers
    // its end.
    Line(dc, ix - s, iy + s, ix - u, iy + u, icon, panel.S(2));
    // Eight points going round, outer ones at distance s and inner ones at (u, u) from the centre;
    // with s = 6 and u = 2 that gives a slim four-pointed star.
    const POINT star[] = {{ix, iy - s}, {ix + u, iy - u}, {ix + s, iy}, {ix + u, iy + u},
                          {ix, iy + s}, {ix - u, iy + u}, {ix - s, iy}, {ix - u, iy - u}};
    FilledPolygon(dc, star, 8, icon, icon);
    Text(dc, label, RECT{rc.left + panel.S(30), rc.top, rc.right - panel.S(8), rc.bottom}, panel.labelFont.Get(), text);
}

// The backdrop button's face: a small square of what the canvas shows
// behind transparency, four checker cells or the plain colour, outlined so
// white shows on the light theme and black on the dark one.
void PaintBackdropSwatch(SidePanel& panel, HDC dc, int cx, int cy, ColorRef outline) {
    const ThemePalette& p = panel.palette;
    const int h = panel.S(8);
    const RECT box{cx - h, cy - h, cx + h, cy + h};
    if (panel.backdropChecker) {
        // The whole square gets the light colour, then the upper-left and lower-right quarters go
        // dark, which makes the four cells with two fills.
        FillBox(dc, box, p.checkerLight);
        FillBox(dc, RECT{cx - h, cy - h, cx, cy}, p.checkerDark);
        FillBox(dc, RECT{cx, cy, cx + h, cy + h}, p.checkerDark);
    } else {
        const uint32_t c = panel.backdropColour;
        // backdropColour has red in its high byte and GDI wants it in the low one, so the outer
        // bytes change places: 0xFF8000 becomes 0x0080FF. Bits above the lower 24 are dropped.
        FillBox(dc, box, ColorRef(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF)));
    }
    // The outline is four filled strips inside the box, so a thicker line at a high DPI does not
    // make the swatch larger.
    const int w = Stroke(panel, 1);
    FillBox(dc, RECT{box.left, box.top, box.right, box.top + w}, outline);
    FillBox(dc, RECT{box.left, box.bottom - w, box.right, box.bottom}, outline);
    FillBox(dc, RECT{box.left, box.top, box.left + w, box.bottom}, outline);
    FillBox(dc, RECT{box.right - w, box.top, box.right, box.bottom}, outline);
}

// Two pixels (at 96 dpi) outside the item, in the primary text colour: seen
// on every fill, the accent one of Auto Remove included.
void PaintFocusRing(SidePanel& panel, HDC dc) {
    const PixelRect r = panel.FocusRect();
    // An empty rectangle means there is nothing to ring.
    if (IsEmptyRect(r)) return;
    const int gap = panel.S(2);
    const int width = std::max(panel.S(2), 2);
    ScopedPen pen(CreatePen(PS_SOLID, width, COLORREF(panel.palette.textPrimary)));
    ScopedSelectObject selPen(dc, pen.Get());
    // The hollow brush leaves the inside alone, so the control painted earlier stays visible
    // within the ring.
    ScopedSelectObject selBrush(dc, GetStockObject(HOLLOW_BRUSH));
    const int corner = panel.S(8);
    RoundRect(dc, r.x0 - gap, r.y0 - gap, r.x1 + gap, r.y1 + gap, corner, corner);
}

}  // namespace

void PaintButton(SidePanel& panel, HDC dc, const PanelButton& button, bool hovered, bool pressed) {
    const ThemePalette& p = panel.palette;
    const bool autoRemove = button.id == ToInt(PanelItemId::AutoRemoveButton);
    const bool enabled = panel.IsEnabled(button);
    // Later lines override earlier ones: pressed beats hovered, the accent of an enabled Auto
    // Remove beats both, and a disabled button falls back to the surface colour whatever the
    // pointer does. Auto Remove therefore looks the same hovered, pressed or at rest.
    ColorRef fill = pressed ? p.buttonPressed : hovered ? p.buttonHover : p.buttonFill;
    ColorRef outline = p.border;
    if (autoRemove && enabled) fill = outline = p.accent;
    if (!enabled) fill = p.surface;
    const RECT rc = ToRect(button.rect);
    RoundBox(dc, rc, fill, outline, panel.S(6));

    const ColorRef text = !enabled ? p.textSecondary : autoRemove ? p.onAccent : p.buttonText;
    const int cx = (rc.left + rc.right) / 2;
    const int cy = (rc.top + rc.bottom) / 2;
    const int t = panel.S(7);
    const ColorRef glyph = enabled ? p.buttonText : p.textSecondary;
    // Buttons with a glyph have their own case; the rest fall to the default, which centres the
    // label.
    switch (PanelItemId(button.id)) {
        case PanelItemId::UndoButton:
        case PanelItemId::RedoButton:
            PaintUndoRedoGlyph(panel, dc, cx, cy, button.id == ToInt(PanelItemId::RedoButton), enabled, glyph);
            break;
        case PanelItemId::ThemeButton:
            // A full disc in the light theme. In the dark one, with t = 7, the second ellipse
            // spans cx - 2 to cx + 9 at the same height and leaves a crescent on the left; it must
            // use the current fill, or the bite would show when the button is hovered.
            FilledEllipse(dc, cx - t, cy - t, cx + t, cy + t, glyph, glyph);
            // In the dark theme the button's own fill bites into the disc: a crescent.
            if (p.dark) FilledEllipse(dc, cx - t / 3, cy - t, cx + t + t / 3, cy + t, fill, fill);
            break;
        case PanelItemId::BackdropButton:
            PaintBackdropSwatch(panel, dc, cx, cy, glyph);
            break;
        case PanelItemId::MenuButton:
            // Halving k sets the three bars closer than their length: with t = 7 they lie at -3, 0
            // and 3 and are 14 long.
            for (int k : {-t, 0, t}) Line(dc, cx - t, cy + k / 2, cx + t, cy + k / 2, glyph, Stroke(panel, 2));
            break;
        case PanelItemId::AutoRemoveButton:
            PaintAutoRemoveContent(panel, dc, rc, button.label, enabled ? p.onAccent : p.textSecondary, text);
            break;
        default:
            Text(dc, button.label, rc, panel.labelFont.Get(), text, DT_CENTER);
            break;
    }
}

// Only the centre of box is used; the icon's size comes from the DPI alone, so a larger box adds
// room and does not stretch the drawing.
void PaintToolIcon(SidePanel& panel, HDC dc, int toolIndex, const RECT& box) {
    const int cx = (box.left + box.right) / 2;
    const int cy = (box.top + box.bottom) / 2;
    const int r = panel.S(9);
    const ColorRef ink = IconInk(panel.palette);
    switch (ToolKind(toolIndex)) {
        case ToolKind::Erase:
            // The white body spans the whole eraser and the amber end is laid over its left third:
            // with r = 9 the body runs from -9 to 9 and the amber part from -9 to -3.
            RoundBox(dc, RECT{cx - r, cy - r / 2, cx + r, cy + r / 2}, kIconWhite, ink, panel.S(3), Stroke(panel, 1));
            RoundBox(dc, RECT{cx - r, cy - r / 2, cx - r / 3, cy + r / 2}, kIconAmber, ink, panel.S(3),
                     Stroke(panel, 1));
            // A straight seam over the amber part's rounded right edge, so the two pieces read as
            // one block.
            Line(dc, cx - r / 3, cy - r / 2, cx - r / 3, cy + r / 2, ink, Stroke(panel, 1));
            break;
        case ToolKind::Restore: {
            // Handle, amber collar and tip share their end points along the diagonal. With r = 9
            // they meet at (2, -2) and (-1, 1) from the centre, so changing one fraction of r
            // means changing its neighbour too.
            Line(dc, cx + r, cy - r, cx + r / 4, cy - r / 4, ink, panel.S(3));
            Line(dc, cx + r / 4, cy - r / 4, cx - r / 8, cy + r / 8, kIconAmber, panel.S(4));
            const POINT tip[] = {{cx - r / 8, cy + r / 8}, {cx - r, cy + r / 2}, {cx - r / 2, cy + r}};
            FilledPolygon(dc, tip, 3, kIconWhite, kBrushTipOutline, Stroke(panel, 1));
            break;
        }
        case ToolKind::Wand: {
            Line(dc, cx - r, cy + r, cx + r / 3, cy - r / 3, ink, panel.S(2));
            // The star's centre lies up and right of the icon's, at (4, -4) for r = 9. The stick
            // ends at (3, -3), under the star, which is painted over it.
            const int bx = cx + r / 2;
            const int by = cy - r / 2;
            const int d = r / 3;
            const POINT star[] = {{bx, by - r}, {bx + d, by - d}, {bx + r, by}, {bx + d, by + d},
                                  {bx, by + r}, {bx - d, by + d}, {bx - r, by}, {bx - d, by - d}};
            FilledPolygon(dc, star, 8, kIconAmber, kWandStarOutline, Stroke(panel, 1));
            Line(dc, cx - r / 2, cy - r, cx - r / 2, cy - r / 2, kIconWhite, Stroke(panel, 1));
            Line(dc, cx - r, cy - r / 2, cx - r / 2, cy - r / 2, kIconWhite, Stroke(panel, 1));
            break;
        }
        case ToolKind::Hand: {
            // Both an unset callback and a null icon are accepted: the tool then shows its label
            // without a picture. The icon is only drawn here and not destroyed.
            HICON icon = panel.handIcon ? panel.handIcon() : nullptr;
            if (!icon) break;
            const int side = panel.S(22);
            DrawIconEx(dc, cx - side / 2, cy - side / 2, icon, side, side, 0, nullptr, DI_NORMAL);
            break;
        }
    }
}

namespace {

int SingleLineWidth(HDC dc, HFONT font, const std::wstring& text) {
    ScopedSelectObject selFont(dc, font);
    RECT extent{0, 0, 0, 0};
    // DT_CALCRECT draws nothing and only sizes the rectangle, so the width comes from the same
    // call that later draws the label.
    DrawTextW(dc, text.c_str(), int(text.size()), &extent, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
    return int(extent.right - extent.left);
}

// Wrapped at spaces into roomWidth: whether it takes at most two lines and no
// word is wider than the room.
bool FitsTwoLines(HDC dc, HFONT font, const std::wstring& text, int roomWidth) {
    ScopedSelectObject selFont(dc, font);
    // The rectangle starts at the room's width. DrawTextW widens it when a single word is longer
    // than that, which is how the check below notices a word that would be cut.
    RECT extent{0, 0, roomWidth, 0};
    const int height =
        DrawTextW(dc, text.c_str(), int(text.size()), &extent, DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    // Two lines are allowed: with a font 12 high, a height of 24 passes and a third line, making
    // 36, fails.
    return extent.right - extent.left <= roomWidth && height <= 2 * metrics.tmHeight;
}

constexpr int kSmallestStep = 3;  // 8 units
constexpr int kWrapStep = 2;      // two lines in 9 units

}  // namespace

// An unscaled room 60 wide gives 54, 3 being kept free on each side.
int ToolLabelFitWidth(const SidePanel& panel, const RECT& room) {
    return int(room.right - room.left) - 2 * panel.S(3);
}

LabelFit FitSmallLabel(SidePanel& panel, HDC dc, const std::wstring& text, int roomWidth, bool mayWrap) {
    LabelFit fit;
    // One line is preferred, so each font down to the wrap step is tried on a single line before
    // wrapping is considered.
    for (int step = 0; step <= kWrapStep; ++step) {
        fit.font = SmallFontStep(panel, step);
        if (SingleLineWidth(dc, fit.font, text) <= roomWidth) return fit;
    }
    // Without a space there is nowhere to break, so wrapping could not help.
    if (mayWrap && text.find(L' ') != std::wstring::npos) {
        HFONT font = SmallFontStep(panel, kWrapStep);
        if (FitsTwoLines(dc, font, text, roomWidth)) return {font, true};
    }
    // The last resort is returned without measuring; a label too wide even for this font is
    // clipped by its room when drawn.
    fit.font = SmallFontStep(panel, kSmallestStep);
    return fit;
}

// Both rooms have the button's full width and differ only in height, which lets PaintToolButton
// test the fit with the one-line room and then draw in the other.
RECT ToolLabelRoom(const SidePanel& panel, const ToolButton& tool, bool twoLines) {
    const RECT rc = ToRect(tool.rect);
    // Two lines take the band between the icon and the outline.
    if (twoLines) return RECT{rc.left, rc.top + panel.S(33), rc.right, rc.bottom - panel.S(1)};
    return RECT{rc.left, rc.bottom - panel.S(20), rc.right, rc.bottom - panel.S(2)};
}

// DrawTextW centres vertically only for single lines, so two lines are measured first and their
// box is moved down by hand.
void DrawFittedLabel(HDC dc, const std::wstring& text, RECT room, const LabelFit& fit, ColorRef color, UINT align) {
    if (!fit.twoLines) {
        Text(dc, text, room, fit.font, color, align);
        return;
    }
    ScopedSelectObject selFont(dc, fit.font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, COLORREF(color));
    // Measured at the room's width with the flags used for drawing, so the line breaks fall in the
    // same places both times.
    RECT extent{room.left, 0, room.right, 0};
    const int height =
        DrawTextW(dc, text.c_str(), int(text.size()), &extent, align | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
    RECT box = room;
    // Half the spare height goes above the text: 24 in a room of 30 starts 3 down. When there is
    // none to spare the text starts at the room's top, so the first line is kept and the last one
    // is cut.
    box.top = room.top + std::max(0, (int(room.bottom - room.top) - height) / 2);
    DrawTextW(dc, text.c_str(), int(text.size()), &box, align | DT_WORDBREAK | DT_NOPREFIX);
}

void PaintToolButton(SidePanel& panel, HDC dc, const ToolButton& tool, bool hovered) {
    const ThemePalette& p = panel.palette;
    const bool selected = tool.toolIndex == int(panel.tool);
    // Selected wins over hovered, so moving the pointer over the current tool does not change its
    // look.
    const ColorRef fill = selected ? p.toolSelected : hovered ? p.buttonHover : p.surface;
    const ColorRef outline = selected ? p.accent : p.border;
    const RECT rc = ToRect(tool.rect);
    RoundBox(dc, rc, fill, outline, panel.S(6));
    // The icon is centred 19 below the button's top. The tallest one, the hand at 22, ends at 30,
    // clear of the two-line label, which starts at 33.
    PaintToolIcon(panel, dc, tool.toolIndex, RECT{rc.left, rc.top + panel.S(4), rc.right, rc.top + panel.S(34)});
    const std::wstring label = StringTable::Lookup(ToolNameKey(ToolKind(tool.toolIndex)));
    const RECT oneLine = ToolLabelRoom(panel, tool, false);
    const LabelFit fit = FitSmallLabel(panel, dc, label, ToolLabelFitWidth(panel, oneLine), true);
    DrawFittedLabel(dc, label, ToolLabelRoom(panel, tool, fit.twoLines), fit,
                    selected ? p.textPrimary : p.textSecondary, DT_CENTER);
}

void PaintSlider(SidePanel& panel, HDC dc, const PanelSlider& slider, bool hovered) {
    // Hidden sliders draw nothing, which leaves their place free for the tool hint in PaintPanel.
    if (!slider.visible) return;
    const ThemePalette& p = panel.palette;
    const PixelRect& r = slider.rect;
    HFONT font = panel.smallFont.Get();
    Text(dc, slider.label, RECT{r.x0, r.y0, r.x1 - panel.S(40), r.y0 + panel.S(16)}, font, p.textSecondary);
    // Hardness gets a percent sign; other sliders show the bare number.
    const bool percent = slider.id == ToInt(PanelItemId::HardnessSlider);
    Text(dc, WholeNumberText(panel.ValueOf(slider), percent ? "%" : ""),
         RECT{r.x1 - panel.S(44), r.y0, r.x1, r.y0 + panel.S(16)}, font, p.textPrimary, DT_RIGHT);

    const int y = r.y1 - panel.S(12);
    const int x0 = r.x0 + panel.S(2);
    const int x1 = r.x1 - panel.S(2);
    const int kx = panel.SliderKnobX(slider);
    const int width = std::max(panel.S(4), 3);
    // The full track goes down first and the accent part over it, from the left end to the knob's
    // centre; the knob then hides the joint.
    Line(dc, x0, y, x1, y, p.sliderTrack, width);
    Line(dc, x0, y, kx, y, p.accent, width);
    // The knob's colour equals the accent in both themes, so a hovered or
    // dragged knob shows itself by growing.
    const bool active = hovered || panel.dragSliderId == slider.id;
    // The radius goes from 7 to 9 unscaled, and by two pixels at least. A drag counts as active by
    // itself, so the knob stays large when the pointer slips off it.
    const int k = panel.S(7) + (active ? std::max(panel.S(2), 2) : 0);
    // The outline in the surface colour sets the knob apart from the track running under it.
    FilledEllipse(dc, kx - k, y - k, kx + k, y + k, active ? p.accent : p.sliderKnob, p.surface);
}

void PaintToggle(SidePanel& panel, HDC dc, const PanelToggle& toggle, bool hovered) {
    const ThemePalette& p = panel.palette;
    const PixelRect& r = toggle.rect;
    const int g = panel.S(16);
    const int h = RectHeight(r);
    // Centres the square in the row: a row 20 high with a 16 box puts it from 2 to 18.
    const RECT box = {r.x0, r.y0 + (h - g) / 2, r.x0 + g, r.y0 + (h + g) / 2};
    if (panel.FlagOf(toggle)) {
        RoundBox(dc, box, p.accent, p.border, panel.S(3));
        const int cx = (box.left + box.right) / 2;
        const int cy = (box.top + box.bottom) / 2;
        // The tick is two strokes meeting at (-1, 3) from the box's centre, a short one down from
        // the left and a longer one up to the right.
        Line(dc, cx - panel.S(4), cy, cx - panel.S(1), cy + panel.S(3), p.onAccent, Stroke(panel, 2));
        Line(dc, cx - panel.S(1), cy + panel.S(3), cx + panel.S(4), cy - panel.S(3), p.onAccent, Stroke(panel, 2));
    } else {
        RoundBox(dc, box, p.buttonFill, p.border, panel.S(3));
    }
    const RECT room{r.x0 + g + panel.S(8), r.y0, r.x1, r.y1};
    // Wrapping is refused because the row has room for one line, so the fit only picks a font and
    // the plain Text call is enough.
    const LabelFit fit = FitSmallLabel(panel, dc, toggle.label, room.right - room.left, false);
    Text(dc, toggle.label, room, fit.font, hovered ? p.textPrimary : p.textSecondary);
}

void PaintStatusLine(SidePanel& panel, HDC dc) {
    const ThemePalette& p = panel.palette;
    HFONT font = panel.smallFont.Get();
    const PixelRect& s = panel.statusRect;
    // Cleared first, so a status text without the link does not leave the last paint's rectangle
    // behind for the pointer to hit.
    panel.zoomLinkRect = {};
    const size_t at = FindZoomLink(panel.statusText, panel.zoomLinkText);
    if (at == std::wstring::npos) {
        Text(dc, panel.statusText, ToRect(s), font, p.textSecondary);
        return;
    }
    const std::wstring& all = panel.statusText;
    const size_t linkLength = panel.zoomLinkText.size();
    // The link starts where the text before it ends. If that text is 90 wide, the link 40 and the
    // line begins at 10, the link spans 100 to 140; a link at the very start gives a width of 0
    // here.
    const int wp = TextWidth(dc, font, all.c_str(), at);
    const int wl = TextWidth(dc, font, all.c_str() + at, linkLength);
    panel.zoomLinkRect = {s.x0 + wp, s.y0, s.x0 + wp + wl, s.y1};
    const PixelRect& link = panel.zoomLinkRect;
    // Three separate draws, each starting at the edge measured for the one before, so the link can
    // have its own colour without a gap.
    Text(dc, all.substr(0, at), RECT{s.x0, s.y0, link.x0, s.y1}, font, p.textSecondary);
    Text(dc, panel.zoomLinkText, ToRect(link), font, p.accent);
    Text(dc, all.substr(at + linkLength), RECT{link.x1, s.y0, s.x1, s.y1}, font, p.textSecondary);
    if (panel.hoverId == ToInt(PanelItemId::ZoomLink)) {
        const int y = link.y1 - panel.S(3);
        Line(dc, link.x0, y, link.x1, y, p.accent, 1);
    }
}

void PaintPanel(SidePanel& panel, HDC dc, int width, int height) {
    const int W = width;
    const int H = height;
    const ThemePalette& p = panel.palette;
    auto S = [&panel](int n) { return panel.S(n); };
    // Must come before anything that draws or measures text, since the painters take the fonts
    // from the panel as they are.
    EnsurePanelFonts(panel);
    const ChromeRegions regions = ChromeRegionsFor(W, H, panel.dpi);
    const PixelRect& column = regions.toolColumn;
    const PixelRect& side = regions.sidePanel;

    // The backgrounds go from the largest to the innermost, so each later fill may cover part of
    // an earlier one.
    FillBox(dc, RECT{0, 0, W, H}, p.windowBackground);
    for (const PixelRect* region : {&regions.toolbar, &column, &side, &regions.statusLine})
        FillBox(dc, ToRect(*region), p.surface);
    FillBox(dc, ToRect(panel.canvasRect), p.canvasBackground);
    // The separators keep off the canvas window, which would hide them: the
    // toolbar's and the tool column's run along their own last pixel, the side
    // panel's and the status line's along their first.
    Line(dc, 0, regions.toolbar.y1 - 1, W, regions.toolbar.y1 - 1, p.border, 1);
    // x1 is one past the region, so x1 - 1 is its last column; side.x0 in the next line is already
    // inside its own region.
    Line(dc, column.x1 - 1, column.y0, column.x1 - 1, column.y1, p.border, 1);
    Line(dc, side.x0, side.y0, side.x0, side.y1, p.border, 1);
    Line(dc, 0, regions.statusLine.y0, W, regions.statusLine.y0, p.border, 1);

    // Hover and press are matched by the button's id, while the argument is its index in the
    // array; the two are not interchangeable.
    auto button = [&](int index) {
        const PanelButton& b = panel.buttons[index];
        PaintButton(panel, dc, b, panel.hoverId == b.id, panel.pressedId == b.id);
    };
    button(kOpenIndex);
    for (int i : {int(kExportIndex), int(kCloseIndex), int(kRevertIndex), int(kUndoIndex), int(kRedoIndex),
                  int(kBackdropIndex), int(kThemeIndex), int(kMenuIndex)})
        button(i);
    for (const ToolButton& t : panel.toolButtons) PaintToolButton(panel, dc, t, panel.hoverId == t.id);

    Text(dc, panel.toolOptionsTitle, ToRect(panel.toolOptionsHeaderRect), panel.labelFont.Get(), p.textPrimary);
    // PaintSlider skips those that are not visible, so no test of the current tool is needed here.
    for (int i : {int(kSizeIndex), int(kHardnessIndex)})
        PaintSlider(panel, dc, panel.sliders[i], panel.hoverId == panel.sliders[i].id);
    // A null key means the current tool has no hint. Otherwise the text takes the room from the
    // Size slider's top to the Hardness slider's bottom.
    if (const char* hint = panel.ToolHintKey()) {
        // The tools without a brush say what they do in the sliders' place,
        // wrapped rather than cut when a translation runs long.
        const PixelRect& a = panel.sliders[kSizeIndex].rect;
        const PixelRect& b = panel.sliders[kHardnessIndex].rect;
        RECT room{a.x0, a.y0, a.x1, b.y1};
        const std::wstring text = StringTable::Lookup(hint);
        ScopedSelectObject selFont(dc, panel.smallFont.Get());
        // This text is drawn directly, because the Text helper forces a single line; mode and
        // colour therefore have to be set here.
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, COLORREF(p.textSecondary));
        DrawTextW(dc, text.c_str(), int(text.size()), &room, DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
    }
    // The rule hangs below the Hardness slider's rectangle even when that slider is hidden, so it
    // stays put when the tool changes.
    const int sepY = panel.sliders[kHardnessIndex].rect.y1 + S(2);
    // From 12 inside the side panel's left edge to 12 short of the window's right edge.
    Line(dc, W + S(12) - S(kSidePanelWidth), sepY, W - S(12), sepY, p.border, 1);
    Text(dc, panel.autoBackgroundTitle, ToRect(panel.autoBackgroundHeaderRect), panel.labelFont.Get(), p.textPrimary);
    for (int i : {int(kToleranceIndex), int(kFeatherIndex), int(kGrowIndex)})
        PaintSlider(panel, dc, panel.sliders[i], panel.hoverId == panel.sliders[i].id);
    // Toggles track hovering by array index in hoverToggle, unlike buttons and sliders, which use
    // hoverId.
    for (int i = 0; i < kToggleCount; ++i) PaintToggle(panel, dc, panel.toggles[i], panel.hoverToggle == i);
    button(kAutoRemoveIndex);
    button(kRestoreDefaultsIndex);
    PaintStatusLine(panel, dc);
    // Comes last because the ring lies outside its item and could be covered by whatever is
    // painted after it.
    PaintFocusRing(panel, dc);
}
