// What the command-line tests share: the disc picture, running the whole
// command with its output captured, and a test folder to run it in.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "cli/batch.h"
#include "engine/image_io.h"
#include "test_support/temp_folder.h"

// Gives paths the wide form that the command takes. Elsewhere than on Windows, paths are bytes and
// are converted from UTF-8.
inline std::wstring W(const std::filesystem::path& p) {
#ifdef _WIN32
    return p.wstring();
#else
    return Utf8ToWidePath(p.string());
#endif
}

// A red disc on a noisy white background, 41 x 29, so removal has something to do.
inline RgbaImage DiscImage() {
    RgbaImage img{41, 29, std::vector<uint8_t>(41 * 29 * 4)};
    // The fixed seed makes repeated calls give the same picture, which the byte-for-byte
    // comparisons rely on.
    std::mt19937 rng(3);
    for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 41; ++x) {
            uint8_t* p = img.pixels.data() + (y * 41 + x) * 4;
            int dx = x - 24, dy = y - 13;
            // Radius 8 around (24, 13), so the disc stays clear of the borders.
            bool disc = dx * dx + dy * dy <= 64;
            // Noise from 0 to 6, which puts the background's red between 244 and 250.
            int n = int(rng() % 7);
            p[0] = uint8_t(disc ? 200 : 250 - n);
            p[1] = uint8_t(disc ? 30 : 250 - n);
            p[2] = uint8_t(disc ? 20 : 248 - n);
            p[3] = 255;
        }
    return img;
}

// A failed load is reported but does not stop the test; the caller then gets whatever img holds.
inline RgbaImage Load(const std::wstring& path, ColourDescription* colour = nullptr) {
    RgbaImage img;
    std::vector<uint8_t> source;
    std::string error;
    EXPECT_TRUE(LoadImageFile(path, img, source, error, colour)) << error;
    return img;
}

inline std::string ReadBytes(const std::wstring& path) {
    // Binary mode, as Windows would otherwise translate line ends.
    std::ifstream f(NativePath(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

struct CliRun {
    // Not a status the tests expect, so an unset result stands out.
    int status = -1;
    std::string out, err;
};

inline CliRun RunArgs(const std::vector<std::wstring>& args) {
    CliRun r;
    r.status = RunCli(args, [&](const std::string& s) { r.out += s; }, [&](const std::string& s) { r.err += s; });
    return r;
}

class CliFiles : public ::testing::Test {
protected:
    std::wstring Path(const std::wstring& name) const { return W(dir_) + L"/" + name; }
    std::wstring WriteImage(const std::wstring& name, const RgbaImage& img = DiscImage()) const {
        std::string error;
        EXPECT_TRUE(SavePng(Path(name), img, error)) << error;
        return Path(name);
    }
    // Must stay declared before dir_, which refers to this object's path and is initialised after
    // it.
    TempFolder folder_;
    const std::filesystem::path& dir_ = folder_.path();
};
