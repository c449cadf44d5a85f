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

#include "engine/tests/image_file_fixtures.h"

namespace fs = std::filesystem;
using namespace fixtures;

namespace {

int gCount = 0;

void Write(const fs::path& folder, const std::string& name, const Bytes& bytes) {
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ++gCount;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Arguments joined by zero bytes, as the argument and settings targets split them.
Bytes Joined(const std::vector<std::string>& parts) {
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

    std::vector<std::pair<std::string, Bytes>> valid;
    for (const TypeCase& c : EveryType()) valid.emplace_back(c.name, c.file);
    const RgbaImage img = RedOnBlue();
    valid.emplace_back("jpeg", JpegOf(img));
    valid.emplace_back("jpeg q100 exif 6", WithSegmentAfterStart(JpegOf(img, 100), 0xE1, ExifOrientation(6, true)));
    Bytes icc = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};
    const Bytes profile = IccProfile(160);
    icc.insert(icc.end(), profile.begin(), profile.end());
    valid.emplace_back("jpeg icc", WithSegmentAfterStart(JpegOf(img), 0xE2, icc));
    Bytes iccp = {'p', 0, 0};
    const Bytes packed = Deflate(profile);
    iccp.insert(iccp.end(), packed.begin(), packed.end());
    valid.emplace_back("png colour chunks", PngOf(img, {{"iCCP", iccp}, {"sRGB", {0}}, {"gAMA", {0, 0, 0xB1, 0x8F}}}));
    valid.emplace_back("bmp 8-bit", Bmp8Bit(7, 3));

    for (size_t i = 0; i < valid.size(); ++i) {
        const Bytes& file = valid[i].second;
        const std::string base = "valid-" + std::to_string(i);
        Write(images, base, file);
        // Truncations: inside the header, and at a quarter, half and three quarters.
        for (size_t n : {size_t(20), file.size() / 4, file.size() / 2, file.size() * 3 / 4, file.size() - 1}) {
            if (n > 0 && n < file.size()) Write(images, base + "-cut-" + std::to_string(n), Cut(file, n));
        }
    }
    int hostile = 0;
    for (const HostileCase& c : HostileFiles()) Write(images, "hostile-" + std::to_string(hostile++), c.file);

    const fs::path cli = root / "fuzz_cli_args";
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
    Write(settings, "saved", Joined({"fr", "en", "lang = fr|Fran\xC3\xA7" "ais\npanel.autoRemove = Retirer\n"}));
    Write(settings, "detected", Joined({"", "fr", "lang = fr|Fran\xC3\xA7" "ais\n"}));
    Write(settings, "unknown", Joined({"xx-YY", "de", "\xEF\xBB\xBF" "lang = fr|F\n"}));

    const fs::path language = root / "fuzz_language_file";
    Write(language, "escapes", Text("\xEF\xBB\xBF" "lang = xx|Test\n# comment\n; other\nkey.one = a\\nb\\tc\\\\d\n"));
    Write(language, "bad-utf8", Text("lang = xx|T\xC3\n"));
    std::printf("%d seeds in %s\n", gCount, root.string().c_str());
    return 0;
}
