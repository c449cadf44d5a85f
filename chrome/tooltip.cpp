#include "chrome/tooltip.h"

#include <algorithm>

TooltipPlacement PlaceTooltip(int cursorX, int cursorY, int width, int height, const PixelRect& work, unsigned dpi) {
    auto S = [dpi](int n) { return ScaleByDpi(dpi, n); };
    TooltipPlacement p;
    p.x = cursorX + S(12);
    if (p.x + width > work.x1 - S(2)) p.x = cursorX - S(12) - width;
    p.x = std::max(p.x, work.x0 + S(2));
    p.y = cursorY + S(16);
    // The top is left unclamped: a box flipped above the cursor may run off the top.
    if (p.y + height > work.y1 - S(2)) p.y = cursorY - S(16) - height;
    return p;
}
