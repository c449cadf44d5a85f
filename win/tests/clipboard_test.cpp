// The real clipboard: a picture with alpha written by us reads back byte for
// byte through each format ("PNG", CF_DIBV5 alone, and a CF_DIB that another
// program could have put there), an empty or text-only clipboard gives its
// message, and a broken payload gives the decoder's.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/clipboard_image.h"
#include "test_support/test_images.h"
#include "win/clipboard.h"

namespace {

// Gives each test a message-only window to own the clipboard, and empties the clipboard
// afterwards. The clipboard is shared by the whole session, so two of these tests running at once
// in separate processes would overwrite each other's content.
class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = CreateWindowExW(0, L"STATIC", L"clipboard test", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        // TearDown runs even when the assertion in SetUp failed, and then there is no window to
        // clean up.
        if (window_) {
            // Leave the clipboard as empty as it was before the test.
            if (OpenClipboard(window_)) {
                EmptyClipboard();
                CloseClipboard();
            }
            DestroyWindow(window_);
        }
    }

    // Replaces the clipboard's content with one payload, as another program would.
    void PutOnly(UINT format, const std::vector<uint8_t>& bytes) {
        std::string error;
        // A failed ASSERT returns from this helper only; the test is marked as failed but its body
        // goes on.
        ASSERT_TRUE(WriteClipboardPayload(window_, format, bytes, error)) << error;
    }

    // Leaves no format at all on the clipboard, which PutOnly cannot do because it puts a payload
    // there after emptying.
    void Empty() {
        ASSERT_TRUE(OpenClipboard(window_));
        EmptyClipboard();
        CloseClipboard();
    }

    HWND window_ = nullptr;
};

// Alpha 0 with colour, partial alpha and opaque pixels, odd-sized, red on blue.
RgbaImage PictureWithAlpha() { return RedOnBlue(); }

// Our CF_DIBV5 rewritten as the plain CF_DIB a program without V5 support
// writes: a 40-byte header, 32 bits BI_RGB, the fourth byte holding alpha.
std::vector<uint8_t> PlainDibOf(const RgbaImage& img) {
    std::vector<uint8_t> v5;
    std::string error;
    // EXPECT is used because ASSERT can only return from a void function; the size check that
    // follows keeps the subtraction from wrapping when encoding failed.
    EXPECT_TRUE(EncodeClipboardDib(img, v5, error));
    if (v5.size() < kDibV5HeaderSize) return {};
    std::vector<uint8_t> dib(kDibInfoHeaderSize + (v5.size() - kDibV5HeaderSize));
    // A V5 header begins with the same 40 bytes of fields as the plain one, so size, planes and
    // bit count carry over. The 5 x 3 picture has 5 x 3 x 4 = 60 pixel bytes, giving 40 + 60 = 100
    // bytes in all.
    std::copy_n(v5.begin(), kDibInfoHeaderSize, dib.begin());
    std::copy(v5.begin() + kDibV5HeaderSize, v5.end(), dib.begin() + kDibInfoHeaderSize);
    // The header size is a little-endian 32-bit field; both header sizes are below 256, so
    // changing the low byte is enough.
    dib[0] = uint8_t(kDibInfoHeaderSize);
    // Offset 16 is the compression field. With a bit-field value left there, a reader would take
    // the first pixels after the short header for colour masks.
    std::memset(dib.data() + 16, 0, 4);  // BI_RGB
    return dib;
}

}  // namespace

TEST_F(ClipboardTest, WrittenPictureReadsBackThroughPngAndDibV5) {
    const RgbaImage img = PictureWithAlpha();
    std::string error;
    ASSERT_TRUE(WriteClipboardImage(window_, img, error)) << error;
    EXPECT_TRUE(IsClipboardFormatAvailable(PngClipboardFormat()));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIBV5));
    EXPECT_TRUE(ClipboardHoldsImage());

    RgbaImage back;
    // Starts as a format this read must not report, so the check below also shows that readFrom
    // was written.
    ClipboardImageFormat from = ClipboardImageFormat::Dib;
    ASSERT_TRUE(ReadClipboardImage(window_, back, error, &from)) << error;
    EXPECT_EQ(from, ClipboardImageFormat::Png);
    EXPECT_EQ(back.width, img.width);
    EXPECT_EQ(back.height, img.height);
    EXPECT_EQ(back.pixels, img.pixels);

    RgbaImage viaDib;
    // Asked for by name, because ReadClipboardImage stops at the PNG and would never reach this
    // payload.
    ASSERT_TRUE(ReadClipboardImageAs(window_, ClipboardImageFormat::DibV5, viaDib, error)) << error;
    EXPECT_EQ(viaDib.pixels, img.pixels);
}

TEST_F(ClipboardTest, EachFormatAloneReadsBackByteForByte) {
    const RgbaImage img = PictureWithAlpha();
    std::vector<uint8_t> v5;
    std::string error;
    ASSERT_TRUE(EncodeClipboardDib(img, v5, error));

    PutOnly(CF_DIBV5, v5);
    EXPECT_FALSE(IsClipboardFormatAvailable(PngClipboardFormat()));
    RgbaImage back;
    ClipboardImageFormat from = ClipboardImageFormat::Png;
    ASSERT_TRUE(ReadClipboardImage(window_, back, error, &from)) << error;
    EXPECT_EQ(from, ClipboardImageFormat::DibV5);
    EXPECT_EQ(back.pixels, img.pixels);

    PutOnly(CF_DIB, PlainDibOf(img));
    RgbaImage plain;
    // Windows offers a CF_DIBV5 made from a lone CF_DIB, and ReadClipboardImage would try that
    // first; naming the format makes sure the plain DIB itself is decoded.
    ASSERT_TRUE(ReadClipboardImageAs(window_, ClipboardImageFormat::Dib, plain, error)) << error;
    EXPECT_EQ(plain.width, img.width);
    EXPECT_EQ(plain.pixels, img.pixels);
}

TEST_F(ClipboardTest, NoPictureGivesItsMessageAndKeepsTheImage) {
    const RgbaImage kept = SolidImage(2, 2, Rgba(1, 2, 3));
    RgbaImage image = kept;
    std::string error;
    Empty();
    EXPECT_FALSE(ClipboardHoldsImage());
    EXPECT_FALSE(ReadClipboardImage(window_, image, error));
    EXPECT_EQ(error, kClipboardHoldsNoImage);
    EXPECT_EQ(image.pixels, kept.pixels);

    const wchar_t text[] = L"not a picture";
    // sizeof counts the terminating null that CF_UNICODETEXT requires: 14 characters of 2 bytes,
    // 28 bytes.
    std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(text),
                               reinterpret_cast<const uint8_t*>(text) + sizeof(text));
    PutOnly(CF_UNICODETEXT, bytes);
    // The earlier read left the same message here; without clearing it, the next comparison could
    // pass on the old text.
    error.clear();
    EXPECT_FALSE(ReadClipboardImage(window_, image, error));
    EXPECT_EQ(error, kClipboardHoldsNoImage);
    EXPECT_FALSE(ReadClipboardImageAs(window_, ClipboardImageFormat::Png, image, error));
    EXPECT_EQ(error, kClipboardHoldsNoImage);
}

TEST_F(ClipboardTest, BrokenPayloadGivesTheDecodersMessage) {
    std::vector<uint8_t> v5;
    std::string error;
    ASSERT_TRUE(EncodeClipboardDib(RedOnBlue(), v5, error));
    // Byte 8 is the low byte of the height. 64 rows of 5 pixels need 64 x 5 x 4 = 1280 bytes, but
    // only the 60 bytes of 3 rows follow the header.
    v5[8] = 0x40;  // claims 64 rows
    PutOnly(CF_DIBV5, v5);
    RgbaImage image;
    EXPECT_FALSE(ReadClipboardImage(window_, image, error));
    EXPECT_EQ(error, "Decode failed: truncated file");
    EXPECT_EQ(image.width, 0);

    const std::vector<uint8_t> notPng = {'n', 'o', 't', ' ', 'p', 'n', 'g'};
    // This replaces the broken DIB, so "PNG" is the only picture format left and its decoder's
    // message is the one returned.
    PutOnly(PngClipboardFormat(), notPng);
    EXPECT_FALSE(ReadClipboardImage(window_, image, error));
    EXPECT_EQ(error, "Unsupported image format");
}

TEST_F(ClipboardTest, InvalidImageIsRefusedAndTheClipboardKept) {
    const std::vector<uint8_t> v5 = [] {
        std::vector<uint8_t> out;
        std::string error;
        EncodeClipboardDib(RedOnBlue(), out, error);
        return out;
    }();
    PutOnly(CF_DIBV5, v5);
    std::string error;
    // An image without pixels fails in the encoder, before the clipboard is opened or emptied, so
    // the picture put there above must still read back.
    EXPECT_FALSE(WriteClipboardImage(window_, RgbaImage{}, error));
    EXPECT_EQ(error, "No image to copy");
    RgbaImage back;
    ASSERT_TRUE(ReadClipboardImage(window_, back, error)) << error;
    EXPECT_EQ(back.pixels, RedOnBlue().pixels);
}
