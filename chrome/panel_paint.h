// Paints the whole chrome (toolbar, tool column, side panel, status line) from a
// SidePanel's state with plain GDI into a device context, normally the main
// window's off-screen bitmap. Painting changes nothing that input or layout read,
// except the zoom link's place, which is where its text was drawn. Every brush and
// pen lives for one primitive; only the panel's two fonts survive a paint.
#pragma once

#include <windows.h>

#include "chrome/side_panel.h"

// Everything, in the order the regions overlap; also finds the zoom link's rectangle.
void PaintPanel(SidePanel& panel, HDC dc, int width, int height);

void PaintButton(SidePanel& panel, HDC dc, const PanelButton& button, bool hovered, bool pressed);
void PaintToolButton(SidePanel& panel, HDC dc, const ToolButton& tool, bool hovered);
void PaintToolIcon(SidePanel& panel, HDC dc, int toolIndex, const RECT& box);
void PaintSlider(SidePanel& panel, HDC dc, const PanelSlider& slider, bool hovered);
void PaintToggle(SidePanel& panel, HDC dc, const PanelToggle& toggle, bool hovered);
void PaintStatusLine(SidePanel& panel, HDC dc);

// How a tool or toggle label is painted so that no word is cut: in the small
// font if it fits the room's width, else a step or two smaller, else (when
// mayWrap and the text has a space) on two lines; the smallest step last.
struct LabelFit {
    HFONT font = nullptr;
    bool twoLines = false;
};
LabelFit FitSmallLabel(SidePanel& panel, HDC dc, const std::wstring& text, int roomWidth, bool mayWrap);
// A tool label must fit this width of its room: clear of the outline on both sides.
int ToolLabelFitWidth(const SidePanel& panel, const RECT& room);
// The room a tool button's label gets: one line under the icon, or two.
RECT ToolLabelRoom(const SidePanel& panel, const ToolButton& tool, bool twoLines);
// Draws text as FitSmallLabel chose, centred (or left-aligned) in room.
void DrawFittedLabel(HDC dc, const std::wstring& text, RECT room, const LabelFit& fit, ColorRef color, UINT align);

inline RECT ToRect(const PixelRect& r) { return RECT{r.x0, r.y0, r.x1, r.y1}; }
