// What the canvas shows behind the image's transparency: the checkerboard, or
// a plain white, black or chosen colour. A view setting only; the exported
// file never changes with it. Plain values, so the shell's rules (B cycles,
// the settings file keeps it) are tested anywhere.
#pragma once

#include <cstdint>
#include <string>

enum class BackdropKind { Checker, White, Black, Custom };

struct Backdrop {
    BackdropKind kind = BackdropKind::Checker;
    uint32_t customColour = 0x808080;  // 0xRRGGBB; shown only with Custom
    bool customChosen = false;         // a colour was picked at least once
    friend bool operator==(const Backdrop&, const Backdrop&) = default;
};

// B: checkerboard -> white -> black -> custom -> checkerboard; the custom
// colour takes its turn only once one was chosen (B never opens a dialog).
BackdropKind NextBackdropKind(BackdropKind current, bool customChosen);

// The plain colour drawn for kind, 0xRRGGBB; the checkerboard has none (0).
uint32_t BackdropColour(const Backdrop& backdrop);

// "checker", "white", "black", "custom", as the settings file keeps them.
const char* BackdropKindName(BackdropKind kind);
// The kind named by text; false for anything else.
bool ParseBackdropKind(const std::wstring& text, BackdropKind& kind);
// "#RRGGBB" (upper-case hex), and back; ParseColourText takes either case and
// refuses anything but exactly a '#' and six hex digits.
std::wstring ColourText(uint32_t rgb);
bool ParseColourText(const std::wstring& text, uint32_t& rgb);
