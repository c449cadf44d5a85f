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

inline RECT ToRect(const PixelRect& r) { return RECT{r.x0, r.y0, r.x1, r.y1}; }
