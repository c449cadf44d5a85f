/*
 * Steps, colours and spells the backdrop without keeping state. Parsing reads names back through
 * the same function that writes them, and both parsers write their result only on success.
 */
#include "canvas/backdrop.h"

BackdropKind NextBackdropKind(BackdropKind current, bool customChosen) {
    switch (current) {
        case BackdropKind::Checker: return BackdropKind::White;
        case BackdropKind::White: return BackdropKind::Black;
        case BackdropKind::Black: return customChosen ? BackdropKind::Custom : BackdropKind::Checker;
        case BackdropKind::Custom: return BackdropKind::Checker;
    }
    // Reached only by a value outside the enum, such as a cast integer.
    return BackdropKind::Checker;
}

uint32_t BackdropColour(const Backdrop& backdrop) {
    switch (backdrop.kind) {
        // Same value as black, so callers must test kind first, as FillBackdrop does.
        case BackdropKind::Checker: return 0;
        case BackdropKind::White: return 0xFFFFFF;
        case BackdropKind::Black: return 0x000000;
        case BackdropKind::Custom: return backdrop.customColour & 0xFFFFFF;
    }
    return 0;
}

const char* BackdropKindName(BackdropKind kind) {
    switch (kind) {
        case BackdropKind::Checker: return "checker";
        case BackdropKind::White: return "white";
        case BackdropKind::Black: return "black";
        case BackdropKind::Custom: return "custom";
    }
    return "checker";
}

bool ParseBackdropKind(const std::wstring& text, BackdropKind& kind) {
    for (BackdropKind k : {BackdropKind::Checker, BackdropKind::White, BackdropKind::Black, BackdropKind::Custom}) {
        const char* name = BackdropKindName(k);
        // The names are plain ASCII, so widening each char is enough; case must match, so "White"
        // fails.
        if (text == std::wstring(name, name + std::char_traits<char>::length(name))) {
            kind = k;
            return true;
        }
    }
    return false;
}

std::wstring ColourText(uint32_t rgb) {
    static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
    std::wstring text = L"#";
    // Highest digit first, keeping leading zeros: 0x00FF08 gives "#00FF08". Bits above the low 24
    // are dropped.
    for (int shift = 20; shift >= 0; shift -= 4) text.push_back(kHex[(rgb >> shift) & 0xF]);
    return text;
}

bool ParseColourText(const std::wstring& text, uint32_t& rgb) {
    // The length test comes first, so empty text is refused before text[0] is read.
    if (text.size() != 7 || text[0] != L'#') return false;
    uint32_t value = 0;
    for (size_t i = 1; i < 7; ++i) {
        const wchar_t c = text[i];
        uint32_t digit;
        if (c >= L'0' && c <= L'9') digit = uint32_t(c - L'0');
        else if (c >= L'a' && c <= L'f') digit = uint32_t(c - L'a' + 10);
        else if (c >= L'A' && c <= L'F') digit = uint32_t(c - L'A' + 10);
        else return false;
        // "1A" gives 1 * 16 + 10 = 26; six digits fill 24 bits, so nothing overflows.
        value = value * 16 + digit;
    }
    rgb = value;
    return true;
}
