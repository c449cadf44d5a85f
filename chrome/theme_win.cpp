/*
 * Creates the chrome's GDI fonts by turning a role or a plain design height into a CreateFontW
 * call scaled for the given dpi. Each call makes a new font, so callers should keep the handle and
 * release it with DeleteObject.
 */
#include "chrome/theme.h"

namespace {

struct FontSpec {
    int height;  // design units, requested as a character height
    int weight;
    bool underline;
};

FontSpec SpecFor(UiFont which) {
    switch (which) {
        case UiFont::Label: return {13, FW_NORMAL, false};
        case UiFont::Small: return {11, FW_NORMAL, false};
        case UiFont::Menu: return {13, FW_NORMAL, false};
        case UiFont::AboutText: return {13, FW_NORMAL, false};
        case UiFont::AboutLink: return {13, FW_NORMAL, true};
        case UiFont::AboutTitle: return {44, FW_BOLD, false};
    }
    // Reached only by a value outside the enum, which gets the label font.
    return {13, FW_NORMAL, false};
}

}  // namespace

HFONT CreateUiFont(UiFont which, unsigned dpi) {
    const FontSpec f = SpecFor(which);
    // A negative height selects by character height, without internal leading. Scaling rounds
    // down: 13 at 144 dpi gives 19.
    return CreateFontW(-ScaleByDpi(dpi, f.height), 0, 0, 0, f.weight, FALSE, f.underline ? TRUE : FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, L"Segoe UI");
}

HFONT CreateUiFontOfHeight(int designHeight, unsigned dpi) {
    return CreateFontW(-ScaleByDpi(dpi, designHeight), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                       L"Segoe UI");
}
