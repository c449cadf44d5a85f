#include "base/utf8.h"

#include <cstdint>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one sequence at bytes[at]. Returns its length, or the length of the
// longest invalid prefix (at least 1) with ok = false, as the Unicode standard
// recommends for replacement: overlong forms, surrogates and values past
// U+10FFFF are invalid.
size_t DecodeOne(std::string_view bytes, size_t at, char32_t& cp, bool& ok) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    const uint8_t lead = byte(at);
    ok = false;
    if (lead < 0x80) {
        cp = lead;
        ok = true;
        return 1;
    }
    size_t length;
    uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 1;
    }
    for (size_t i = 1; i < length; ++i) {
        if (at + i >= bytes.size()) return i;
        const uint8_t next = byte(at + i);
        const uint8_t min = i == 1 ? low : 0x80;
        const uint8_t max = i == 1 ? high : 0xBF;
        if (next < min || next > max) return i;
        cp = (cp << 6) | (next & 0x3F);
    }
    ok = true;
    return length;
}

// A lone surrogate (0xD800..0xDFFF) is written in its three-byte form, which
// only the path contract asks for.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

void AppendWide(std::wstring& out, char32_t cp) {
    if constexpr (sizeof(wchar_t) == 2) {
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(wchar_t(0xD800 + (cp >> 10)));
            out.push_back(wchar_t(0xDC00 + (cp & 0x3FF)));
            return;
        }
    }
    out.push_back(wchar_t(cp));
}

bool IsHighSurrogate(char32_t u) { return u >= 0xD800 && u < 0xDC00; }
bool IsLowSurrogate(char32_t u) { return u >= 0xDC00 && u < 0xE000; }

// The code point at wide[i], joining a surrogate pair (UTF-16 only); i moves
// past what was read. A lone surrogate comes back as itself.
char32_t NextCodePoint(std::wstring_view wide, size_t& i) {
    char32_t cp = char32_t(wide[i++]);
    if constexpr (sizeof(wchar_t) == 2) {
        if (IsHighSurrogate(cp) && i < wide.size() && IsLowSurrogate(char32_t(wide[i]))) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (char32_t(wide[i]) - 0xDC00);
            ++i;
        }
    }
    return cp;
}

// A surrogate, recognised in the decoder's lenient pass for Windows names: the
// three-byte form ED A0..BF xx that strict UTF-8 refuses.
bool DecodeSurrogate(std::string_view bytes, size_t at, char32_t& cp) {
    if (at + 2 >= bytes.size() || uint8_t(bytes[at]) != 0xED) return false;
    const uint8_t b1 = uint8_t(bytes[at + 1]), b2 = uint8_t(bytes[at + 2]);
    if (b1 < 0xA0 || b1 > 0xBF || (b2 & 0xC0) != 0x80) return false;
    cp = 0xD000 | (char32_t(b1 & 0x3F) << 6) | (b2 & 0x3F);
    return true;
}

}  // namespace

#ifndef _WIN32
// On Windows the platform converts text (utf8_win.cpp).
std::wstring Utf8ToWide(std::string_view utf8, Utf8Mode mode) {
    std::wstring out;
    out.reserve(utf8.size());
    size_t at = 0;
    while (at < utf8.size()) {
        char32_t cp = 0;
        bool ok = false;
        at += DecodeOne(utf8, at, cp, ok);
        if (!ok) {
            if (mode == Utf8Mode::Strict) return {};
            cp = kReplacement;
        }
        out.push_back(wchar_t(cp));
    }
    return out;
}

std::string WideToUtf8(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    for (wchar_t unit : wide) {
        char32_t cp = char32_t(unit);
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacement;
        AppendUtf8(out, cp);
    }
    return out;
}
#endif  // !_WIN32

std::string WideToUtf8Path(std::wstring_view path) {
    std::string out;
    out.reserve(path.size());
    for (size_t i = 0; i < path.size();) {
        char32_t cp = NextCodePoint(path, i);
        if constexpr (sizeof(wchar_t) == 4) {
            // Bytes that were not UTF-8 in a Linux file name come back as
            // U+DC80..U+DCFF (see Utf8ToWidePath) and return to those bytes.
            if (cp >= 0xDC80 && cp <= 0xDCFF) {
                out.push_back(char(cp - 0xDC00));
                continue;
            }
            if (cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) cp = kReplacement;
        }
        // On Windows a lone surrogate is a legal file name character; it keeps
        // its three-byte form so the path survives a round trip.
        AppendUtf8(out, cp);
    }
    return out;
}

std::wstring Utf8ToWidePath(std::string_view path) {
    std::wstring out;
    out.reserve(path.size());
    for (size_t at = 0; at < path.size();) {
        char32_t cp = 0;
        bool ok = false;
        const size_t used = DecodeOne(path, at, cp, ok);
        if (ok) {
            AppendWide(out, cp);
            at += used;
            continue;
        }
        if constexpr (sizeof(wchar_t) == 2) {
            if (DecodeSurrogate(path, at, cp)) {
                out.push_back(wchar_t(cp));
                at += 3;
                continue;
            }
            out.push_back(wchar_t(kReplacement));
        } else {
            out.push_back(wchar_t(0xDC00 + uint8_t(path[at])));  // keeps a stray byte of a Linux name
        }
        ++at;
    }
    return out;
}
