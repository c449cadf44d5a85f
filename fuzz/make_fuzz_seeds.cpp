// Writes the seed corpora of the fuzz targets into FOLDER/<target>/: small
// valid files of every supported image type and layout, their truncations,
// the hostile files the tests keep, and short argument lists and settings
// values. Usage: make_fuzz_seeds FOLDER
// The fixtures write their files with stb_image_write, compiled here (the
// fixtures' header includes it).
#define STB_IMAGE_WRITE_IMPLEMENTATION

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/clipboard_image.h"
#include "engine/tests/image_file_fixtures.h"

namespace fs = std::filesystem;
using namespace fixtures;

namespace {

// Raised once per Write call and printed when main ends.
int gCount = 0;

// Creates missing parent folders and replaces a file of the same name. Binary mode matters on
// Windows, where text mode would turn each 0x0A byte into two bytes and spoil the seed.
void Write(const fs::path& folder, const std::string& name, const Bytes& bytes) {
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ++gCount;
}

// Copies the characters without a terminating zero, which the splitting targets would take for a
// separator.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Arguments joined by zero bytes, as the argument and settings targets split them.
Bytes Joined(const std::vector<std::string>& parts) {
    // Zeros go between parts only, so {"-o", "", "a.png"} becomes "-o", 0, 0, "a.png" and the
    // target gets the empty middle argument back.
    Bytes out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out.push_back(0);
        out.insert(out.end(), parts[i].begin(), parts[i].end());
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds FOLDER\n");
        return 2;
    }
    const fs::path root = argv[1];
    const fs::path images = root / "fuzz_image_decode";

    // The names only label the entries here. Output files are numbered by position, so an entry
    // inserted in the middle renames the seeds after it.
    std::vector<std::pair<std::string, Bytes>> valid;
    for (const TypeCase& c : EveryType()) valid.emplace_back(c.name, c.file);
    const RgbaImage img = RedOnBlue();
    valid.emplace_back("jpeg", JpegOf(img));
    valid.emplace_back("jpeg q100 exif 6", WithSegmentAfterStart(JpegOf(img, 100), 0xE1, ExifOrientation(6, true)));
    // An ICC segment in a JPEG starts with this zero-terminated tag, then the chunk number and the
    // chunk count, here 1 of 1. The profile bytes follow directly.
    Bytes icc = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};
    const Bytes profile = IccProfile(160);
    icc.insert(icc.end(), profile.begin(), profile.end());
    valid.emplace_back("jpeg icc", WithSegmentAfterStart(JpegOf(img), 0xE2, icc));
    // An iCCP chunk holds the profile name "p", its terminating zero and compression method 0,
    // then the deflated profile.
    Bytes iccp = {'p', 0, 0};
    const Bytes packed = Deflate(profile);
    iccp.insert(iccp.end(), packed.begin(), packed.end());
    // The gAMA bytes 0x0000B18F are 45455, which is 1/2.2 in the chunk's units of 1/100000.
    valid.emplace_back("png colour chunks", PngOf(img, {{"iCCP", iccp}, {"sRGB", {0}}, {"gAMA", {0, 0, 0xB1, 0x8F}}}));
    valid.emplace_back("bmp 8-bit", Bmp8Bit(7, 3));

    for (size_t i = 0; i < valid.size(); ++i) {
        const Bytes& file = valid[i].second;
        const std::string base = "valid-" + std::to_string(i);
        Write(images, base, file);
        // Truncations: inside the header, and at a quarter, half and three quarters.
        for (size_t n : {size_t(20), file.size() / 4, file.size() / 2, file.size() * 3 / 4, file.size() - 1}) {
            // Keeps real cuts only: a 20-byte file skips the length 20 and is cut to 5, 10, 15 and
            // 19. For an empty file size() - 1 wraps to a huge value, which the upper bound drops.
            if (n > 0 && n < file.size()) Write(images, base + "-cut-" + std::to_string(n), Cut(file, n));
        }
    }
    int hostile = 0;
    for (const HostileCase& c : HostileFiles()) Write(images, "hostile-" + std::to_string(hostile++), c.file);

    // Clipboard bitmaps: our CF_DIBV5, the BMP fixtures without their 14-byte
    // file header (what CF_DIB holds), and a few layouts made by hand.
    const fs::path dibs = root / "fuzz_clipboard_image";
    std::vector<Bytes> dibSeeds;
    Bytes v5;
    std::string error;
    if (EncodeClipboardDib(img, v5, error)) dibSeeds.push_back(v5);
    for (const Bytes& bmp : {BmpOf(img), Bmp8Bit(7, 3)}) dibSeeds.emplace_back(bmp.begin() + 14, bmp.end());
    // Builds the 40-byte BITMAPINFOHEADER in field order: 12 bytes of size, width and height, 4
    // bytes of planes and bit depth, then six 32-bit fields. A negative height means the top row
    // comes first; the cast to uint32_t keeps its two's complement bits. Pixel rows after the
    // header are padded to 4 bytes, which sets the data sizes below.
    auto header = [](int32_t w, int32_t h, uint32_t bits, uint32_t compression, uint32_t coloursUsed) {
        Bytes out;
        for (uint32_t v : {40u, uint32_t(w), uint32_t(h)}) PutLe32(out, v);
        PutLe16(out, 1);
        PutLe16(out, bits);
        for (uint32_t v : {compression, 0u, 0u, 0u, coloursUsed, 0u}) PutLe32(out, v);
        return out;
    };
    auto joined = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    dibSeeds.push_back(joined({header(3, -2, 32, 0, 0), Bytes(24, 0x40)}));  // top-down, alpha bytes 0x40
    dibSeeds.push_back(joined({header(3, 2, 32, 0, 0), Bytes(24, 0)}));      // fourth bytes all 0
    // Red, green and blue masks of a 5-6-5 pixel, in the order the format expects them.
    Bytes masks;
    for (uint32_t m : {0xF800u, 0x07E0u, 0x001Fu}) PutLe32(masks, m);
    // Compression 3 is BI_BITFIELDS, so the masks stand between header and pixels. Three 16-bit
    // pixels take 6 bytes, padded to 8, and two rows make 16.
    dibSeeds.push_back(joined({header(3, 2, 16, 3, 0), masks, Bytes(16, 0xA5)}));
    // Nine 1-bit pixels need 2 bytes, padded to 4, so two rows make 8. The two colours declared
    // match the two 4-byte palette entries.
    dibSeeds.push_back(joined({header(9, -2, 1, 0, 2), Bytes{0, 0, 0, 0, 255, 255, 255, 0}, Bytes(8, 0x5A)}));
    // A colour count of 0 means the full palette: 16 entries of 4 bytes are 64. Five 4-bit pixels
    // need 3 bytes, padded to 4, so three rows make 12.
    dibSeeds.push_back(joined({header(5, 3, 4, 0, 0), Bytes(64, 0x33), Bytes(12, 0x9C)}));
    // Five 24-bit pixels take 15 bytes, padded to 16, so two rows make 32.
    dibSeeds.push_back(joined({header(5, 2, 24, 0, 0), Bytes(32, 0x77)}));
    for (size_t i = 0; i < dibSeeds.size(); ++i) {
        const Bytes& dib = dibSeeds[i];
        Write(dibs, "dib-" + std::to_string(i), dib);
        // 12 ends inside the header; 40 leaves the handmade bitmaps with a whole header and
        // nothing after it.
        for (size_t n : {size_t(12), size_t(40), dib.size() / 2, dib.size() - 1}) {
            if (n > 0 && n < dib.size()) Write(dibs, "dib-" + std::to_string(i) + "-cut-" + std::to_string(n), Cut(dib, n));
        }
    }

    const fs::path cli = root / "fuzz_cli_args";
    // The lists touch the rules the target checks: --padding with and without --trim, -o with a
    // single input or an empty name, and --no-auto beside other work.
    const std::vector<std::vector<std::string>> argLists = {
        {"photo.jpg"},
        {"--tolerance", "40", "--edge-aware", "--out-dir", "out/", "a.png", "b.bmp"},
        {"--no-auto", "--wand", "3,-4", "--clean-fringe", "-o", "x.png", "in.gif"},
        {"--feather", "5", "--jobs", "2", "--", "--odd.png"},
        {"--no-auto", "--clean-fringe", "cut.png"},
        {"--grow", "-3", "--trim", "--padding", "12", "--bleed", "--timings", "*.jpg"},
        {"--no-auto", "--mask", "--padding", "2", "cut.png"},
        {"-o", "", "a.png"},
        {"--help"},
    };
    int n = 0;
    for (const auto& args : argLists) Write(cli, "args-" + std::to_string(n++), Joined(args));

    const fs::path settings = root / "fuzz_settings_values";
    // The parts are saved code, detected code and translation file, in the order the target splits
    // them. The literal is broken after \xA7 because the "a" of "ais" would otherwise be read as
    // another hex digit.
    Write(settings, "saved", Joined({"fr", "en", "lang = fr|Fran\xC3\xA7" "ais\npanel.autoRemove = Retirer\n"}));
    Write(settings, "detected", Joined({"", "fr", "lang = fr|Fran\xC3\xA7" "ais\n"}));
    // The saved code has no translation, so the start language falls back to English, though a
    // detected code is present.
    Write(settings, "unknown", Joined({"xx-YY", "de", "\xEF\xBB\xBF" "lang = fr|F\n"}));

    const fs::path language = root / "fuzz_language_file";
    Write(language, "escapes", Text("\xEF\xBB\xBF" "lang = xx|Test\n# comment\n; other\nkey.one = a\\nb\\tc\\\\d\n"));
    // 0xC3 opens a two-byte UTF-8 sequence that the newline cannot complete.
    Write(language, "bad-utf8", Text("lang = xx|T\xC3\n"));
    std::printf("%d seeds in %s\n", gCount, root.string().c_str());
    return 0;
}
