// Paste and Copy through the real clipboard, the export options through the
// real export, and the backdrop choice, on the real main window.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/app_menus.h"
#include "app/commands.h"
#include "app/document_flows.h"
#include "app/main_window.h"
#include "app/profile_file.h"
#include "app/settings_file.h"
#include "app/tests/shell_fixture.h"
#include "engine/clipboard_image.h"
#include "engine/fringe_cleaning.h"
#include "engine/image_io.h"
#include "test_support/test_images.h"
#include "win/clipboard.h"

namespace {

// Alpha 0 with colour, partial alpha and opaque pixels, odd-sized, red on blue:
// a straight-alpha round trip that premultiplied somewhere would lose colour.
RgbaImage Varied() {
    // The image is 7 x 5, so i runs to 136 and red falls from 200 to 64 without wrapping,
    // different in each pixel. Alpha steps by 53 modulo 256: pixel 5 gets 265 - 256 = 9.
    RgbaImage image = RedBlockOnBlue();
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
        image.pixels[i + 0] = uint8_t(200 - i);
        image.pixels[i + 3] = uint8_t((i / 4) * 53 % 256);
    }
    // Pixel 0 is fully transparent yet keeps red 200, which a premultiplied copy would bring back
    // as 0; pixel 1 is opaque.
    image.pixels[3] = 0;
    image.pixels[7] = 255;
    return image;
}

// A transparent frame round a red block with soft edges: something to trim and to bleed.
RgbaImage Framed() {
    RgbaImage image = RedBlockOnBlue();
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
        // Red above 100 marks the block; the other pixels become transparent but keep their
        // colour.
        const bool red = image.pixels[i] > 100;
        image.pixels[i + 3] = red ? 255 : 0;
    }
    image.pixels[size_t(1 * 7 + 2) * 4 + 3] = 90;  // a soft corner
    image.pixels[size_t(2 * 7 + 1) * 4 + 3] = 40;
    return image;
}

// A file that cannot be opened reads as an empty string, so two missing files compare equal.
// Binary mode keeps line-end bytes as they are.
std::string FileBytes(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs commands on the main window that ShellTest sets up and reads the outcome from the
// clipboard, the files written, the status text and the recorded boxes and save dialogs. The
// clipboard is the system's own, shared with other programs, so tests place what they need
// themselves and TearDown empties it.
class ClipboardAndOptionsTest : public ShellTest {
protected:
    void TearDown() override {
        // Before the base class's TearDown, since the clipboard is opened for window_, which must
        // still exist.
        Empty();
        ShellTest::TearDown();
    }
    void Empty() {
        if (!OpenClipboard(window_)) return;
        EmptyClipboard();
        CloseClipboard();
    }
    // Replaces the clipboard's content with one payload, as another program would.
    void PutOnly(UINT format, const std::vector<uint8_t>& bytes) {
        std::string error;
        ASSERT_TRUE(WriteClipboardPayload(window_, format, bytes, error)) << error;
    }
    void Put(const RgbaImage& image) {
        std::string error;
        ASSERT_TRUE(WriteClipboardImage(window_, image, error)) << error;
    }
    // Asks for one named format, so the PNG and the DIBV5 copy can be checked apart.
    RgbaImage ReadAs(ClipboardImageFormat format) {
        RgbaImage image;
        std::string error;
        EXPECT_TRUE(ReadClipboardImageAs(window_, format, image, error)) << error;
        return image;
    }
    std::wstring Status() const { return app_->panel.statusText; }
    // Reads the file and not app_, so it shows that a change was really written; a key not there
    // gives an empty string.
    std::wstring Setting(const wchar_t* key) const {
        return ReadSettingsValue(app_->settingsPath, L"settings", key, 64);
    }
    // Commits one mask value per pixel as a removal: an edit that can be undone and has not been
    // exported, from which the checks of Revert and of the question before a paste start.
    void EditHalfAlpha() {
        CommitRemovalMask(*app_, SoftMask(size_t(PixelCount(app_->document.image)), 0.5f));
        ASSERT_TRUE(app_->document.history.CanUndo());
    }
};

TEST_F(ClipboardAndOptionsTest, CopyPutsTheDocumentOnTheClipboardAndItReadsBackByteForByte) {
    StopWorker();
    OpenImage(Varied());
    const std::vector<uint8_t> pixels = app_->document.image.pixels;
    // Shown but not committed: the copy must hold the pixels saved above, not the preview.
    ShowPreview(0.5f);
    Command(CmdCopyResult);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_NE(Status().find(L"Copied to the clipboard"), std::wstring::npos) << Status();
    // One copy writes both formats, and each must give the same bytes, including the colour under
    // alpha 0.
    for (ClipboardImageFormat format : {ClipboardImageFormat::Png, ClipboardImageFormat::DibV5}) {
        const RgbaImage back = ReadAs(format);
        EXPECT_EQ(back.width, 7);
        EXPECT_EQ(back.height, 5);
        EXPECT_EQ(back.pixels, pixels) << "format " << int(format) << ": straight alpha, every byte";
    }
    EXPECT_EQ(app_->document.image.pixels, pixels);
    EXPECT_FALSE(app_->document.previewMask.empty()) << "a preview not applied is left out and stays";
    EXPECT_EQ(app_->document.history.RecordCount(), 0u);
}

TEST_F(ClipboardAndOptionsTest, CopyGivesThePixelsTheExportWrites) {
    StopWorker();
    OpenImage(Framed());
    // The values in order are trim, padding, bleed and maskOnly.
    app_->exportOptions = {true, 1, false, false};
    Command(CmdCopyResult);
    const RgbaImage trimmed = ReadAs(ClipboardImageFormat::Png);
    RgbaImage expected = app_->document.image;
    ApplyExportOptions(expected, app_->exportOptions);
    EXPECT_EQ(trimmed.width, expected.width);
    EXPECT_EQ(trimmed.height, expected.height);
    EXPECT_EQ(trimmed.pixels, expected.pixels);
    EXPECT_LT(trimmed.width, 7) << "trimmed";

    app_->exportOptions = {false, 0, false, true};
    Command(CmdCopyResult);
    const RgbaImage mask = ReadAs(ClipboardImageFormat::Png);
    ASSERT_EQ(mask.pixels.size(), app_->document.image.pixels.size());
    for (size_t i = 0; i < mask.pixels.size(); i += 4) {
        // The source alpha becomes an opaque grey: the soft corner with alpha 90 gives 90 in red
        // and green and 255 in alpha.
        EXPECT_EQ(mask.pixels[i], app_->document.image.pixels[i + 3]) << i;
        EXPECT_EQ(mask.pixels[i + 1], mask.pixels[i]);
        EXPECT_EQ(mask.pixels[i + 3], 255);
    }
}

TEST_F(ClipboardAndOptionsTest, PasteOpensTheClipboardsPictureAsADocumentWithoutAFile) {
    StopWorker();
    // Starts from a document with a file, so the paste has a path to clear and a recent list to
    // leave alone.
    OpenImage(RedBlockOnBlue(), L"first.png");
    const std::vector<std::wstring> recent = app_->recentFiles;
    const std::string before = FileBytes(app_->settingsPath);
    Put(Varied());
    EXPECT_TRUE(AppMenuInputFor(*app_).canPaste);
    Command(CmdPasteImage);
    EXPECT_TRUE(boxes_.empty()) << "no edits: no question";
    EXPECT_EQ(app_->document.image.pixels, Varied().pixels);
    EXPECT_EQ(app_->document.sourcePixels, Varied().pixels);
    EXPECT_TRUE(app_->document.filePath.empty());
    EXPECT_TRUE(app_->pastedDocument);
    EXPECT_EQ(app_->recentFiles, recent) << "a paste is no file to reopen";
    EXPECT_EQ(FileBytes(app_->settingsPath), before);
    EXPECT_NE(Status().find(L"Pasted from the clipboard"), std::wstring::npos) << Status();

    // Revert goes back to the pasted pixels.
    EditHalfAlpha();
    Command(CmdRevert);
    EXPECT_EQ(app_->document.image.pixels, Varied().pixels);

    // The export proposes its own name in the pictures folder.
    Command(CmdExport);
    ASSERT_EQ(saveDialogs_.size(), 1u);
    const std::wstring proposed = saveDialogs_[0].fileName;
    // Compared with the rule's own result, because the pictures folder differs between machines
    // and may be unknown; the next check pins the file name, which is there in either case.
    EXPECT_EQ(proposed, PastedExportName(PicturesFolder(), false));
    EXPECT_NE(proposed.find(L"pasted-nobg.png"), std::wstring::npos) << proposed;
    // Stays set to the end of the test, which is why second.png is later proposed as
    // second-mask.png and not second-nobg.png.
    app_->exportOptions.maskOnly = true;
    Command(CmdExport);
    ASSERT_EQ(saveDialogs_.size(), 2u);
    EXPECT_EQ(saveDialogs_[1].fileName, PastedExportName(PicturesFolder(), true));

    OpenImage(RedBlockOnBlue(), L"second.png");
    EXPECT_FALSE(app_->pastedDocument) << "a file again";
    Command(CmdExport);
    EXPECT_EQ(saveDialogs_.back().fileName, TempPath(L"second-mask.png"));
}

TEST_F(ClipboardAndOptionsTest, PasteAsksFirstWhenEditsWereNotExportedAndCancelKeepsTheDocument) {
    StopWorker();
    OpenImage(RedBlockOnBlue());
    EditHalfAlpha();
    const std::vector<uint8_t> edited = app_->document.image.pixels;
    Put(Varied());
    // The first paste is refused at the question and the second accepted; the box count going from
    // 1 to 2 shows that a refusal is not remembered.
    boxAnswer_ = IDCANCEL;
    Command(CmdPasteImage);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(app_->document.image.pixels, edited);
    EXPECT_FALSE(app_->document.filePath.empty());
    boxAnswer_ = IDOK;
    Command(CmdPasteImage);
    EXPECT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(app_->document.image.pixels, Varied().pixels);
}

TEST_F(ClipboardAndOptionsTest, NothingToPasteSaysSoAndABrokenPictureIsReported) {
    StopWorker();
    OpenImage(RedBlockOnBlue());
    const std::vector<uint8_t> pixels = app_->document.image.pixels;
    Empty();
    EXPECT_FALSE(AppMenuInputFor(*app_).canPaste) << "the menu item is greyed";
    Command(CmdPasteImage);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_NE(Status().find(L"The clipboard holds no image"), std::wstring::npos) << Status();
    EXPECT_EQ(app_->document.image.pixels, pixels);

    // Begins like a PNG and then breaks off, so the format is found on the clipboard but decoding
    // fails.
    PutOnly(PngClipboardFormat(), {0x89, 'P', 'N', 'G', 1, 2, 3});
    Command(CmdPasteImage);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, L"Paste failed");
    EXPECT_FALSE(boxes_[0].text.empty());
    EXPECT_EQ(boxes_[0].type, UINT(MB_OK | MB_ICONERROR));
    EXPECT_EQ(app_->document.image.pixels, pixels);
    // A failed paste must not leave the document half replaced: path and pasted flag are still
    // those of the opened file.
    EXPECT_FALSE(app_->document.filePath.empty());
    EXPECT_FALSE(app_->pastedDocument);
}

TEST_F(ClipboardAndOptionsTest, PasteTakesADibV5WithItsAlphaWhenNoPngIsThere) {
    StopWorker();
    std::vector<uint8_t> dib;
    std::string error;
    ASSERT_TRUE(EncodeClipboardDib(Varied(), dib, error)) << error;
    // The only payload placed, so the paste has no PNG to take and must read the alpha from the
    // DIB.
    PutOnly(CF_DIBV5, dib);
    Command(CmdPasteImage);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(app_->document.image.pixels, Varied().pixels);
}

// The export with the options set writes what the command-line tool writes:
// fringe cleaning, then the options, then the PNG with the input's colour
// description (none for a mask, which is written as grey levels). With the
// defaults the file is the plain export, byte for byte.
TEST_F(ClipboardAndOptionsTest, ExportOptionsWriteTheCommandLineToolsBytes) {
    StopWorker();
    ColourDescription described;
    // Gives the input a description of its own, so the gAMA check at the end of the loop can tell
    // a carried description from none.
    described.gamma = 45455;
    SaveOptions describedSave;
    describedSave.description = &described;
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(EncodePng(Framed(), png, error, describedSave)) << error;
    const std::wstring input = TempPath(L"framed.png");
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before OpenPath reads it.
    std::ofstream(input.c_str(), std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    OpenPath(input);
    ASSERT_TRUE(DocumentHasImage(*app_));

    struct Case {
        const char* what;
        ExportOptions options;
        bool cleanFringe;
    };
    const Case cases[] = {
        {"defaults", {}, false},
        {"trim", {true, 0, false, false}, false},
        {"trim with padding", {true, 2, false, false}, false},
        {"bleed", {false, 0, true, false}, false},
        {"mask", {false, 0, false, true}, false},
        {"trimmed mask", {true, 1, false, true}, false},
        {"everything", {true, 3, true, false}, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        app_->exportOptions = c.options;
        app_->panel.cleanFringe = c.cleanFringe;
        // Each case writes its own file, out0.png to out6.png, so a result left by an earlier case
        // cannot pass for a later one.
        dialogAnswer_ = TempPath(L"out" + std::to_wstring(n++) + L".png");
        Command(CmdExport);
        ASSERT_TRUE(boxes_.empty()) << c.what;

        // The command-line tool's steps for the same image and options.
        RgbaImage image = Framed();
        if (c.cleanFringe) CleanColorFringe(image);
        const std::vector<uint8_t> mask = ApplyExportOptions(image, c.options);
        SaveOptions save;
        if (c.options.maskOnly) {
            // save holds only a pointer, so mask has to live until SavePng returns.
            save.greyPlane = &mask;
        } else {
            save.description = &described;
        }
        const std::wstring reference = TempPath(L"reference.png");
        ASSERT_TRUE(SavePng(reference, image, error, save)) << error;
        const std::string written = FileBytes(dialogAnswer_);
        // Without this, two files that cannot be read would compare equal below.
        EXPECT_FALSE(written.empty()) << c.what;
        EXPECT_EQ(written, FileBytes(reference)) << c.what;
        // Looks for the chunk's type name in the raw bytes: expected in each case but the two
        // masks.
        EXPECT_EQ(written.find("gAMA") != std::string::npos, !c.options.maskOnly) << c.what;
    }
    EXPECT_EQ(app_->document.image.pixels, Framed().pixels) << "the document keeps its pixels";
}

TEST_F(ClipboardAndOptionsTest, ExportOptionCommandsFlipTheOptionsAndKeepThemInTheSettingsFile) {
    EXPECT_TRUE(Setting(L"exportTrim").empty()) << "nothing written before a change";
    Command(CmdExportTrim);
    EXPECT_TRUE(app_->exportOptions.trim);
    // Padding commands are numbered in the order of kPaddingPresets, so first + 4 picks entry 4.
    Command(CmdPaddingFirst + 4);
    EXPECT_EQ(app_->exportOptions.padding, kPaddingPresets[4]);
    Command(CmdExportBleed);
    Command(CmdExportMask);
    // The second flip leaves bleed off, and the file must then say 0, neither keeping a 1 nor
    // losing the key.
    Command(CmdExportBleed);
    EXPECT_FALSE(app_->exportOptions.bleed);
    EXPECT_TRUE(app_->exportOptions.maskOnly);
    EXPECT_EQ(Setting(L"exportTrim"), L"1");
    EXPECT_EQ(Setting(L"exportPadding"), std::to_wstring(kPaddingPresets[4]));
    EXPECT_EQ(Setting(L"exportBleed"), L"0");
    EXPECT_EQ(Setting(L"exportMask"), L"1");

    // Plays the next start: a new state that knows only where the settings file is.
    AppState next;
    next.settingsPath = app_->settingsPath;
    LoadStoredSettings(next);
    EXPECT_TRUE(next.exportOptions.trim && next.exportOptions.maskOnly && !next.exportOptions.bleed);
    EXPECT_EQ(next.exportOptions.padding, kPaddingPresets[4]);

    // A value edited out of range by hand falls back to its default alone.
    WriteSettingsValue(app_->settingsPath, L"settings", L"exportPadding", L"5000");
    LoadStoredSettings(next);
    // next held the preset before; loading replaces it with the default 0, while trim, stored
    // validly, stays on.
    EXPECT_EQ(next.exportOptions.padding, 0);
    EXPECT_TRUE(next.exportOptions.trim);
}

TEST_F(ClipboardAndOptionsTest, BackdropChoicesReachTheCanvasTheButtonAndTheSettingsFile) {
    StopWorker();
    OpenImage(SolidImage(9, 7, {255, 0, 0, 0}));  // all transparent
    // The image is transparent, so the centre of the rendering shows the backdrop. An empty
    // rendering gives 0xDEAD, which equals none of the colours expected below.
    auto centre = [&] {
        std::vector<uint32_t> pixels;
        int32_t w = 0, h = 0;
        EXPECT_TRUE(app_->canvas.RenderToPixels(pixels, w, h));
        return pixels.empty() ? 0xDEADu : pixels[size_t(h / 2) * size_t(w) + size_t(w / 2)];
    };
    Command(CmdBackdropWhite);
    EXPECT_EQ(app_->canvas.CurrentBackdrop().kind, BackdropKind::White);
    EXPECT_FALSE(app_->panel.backdropChecker);
    EXPECT_EQ(app_->panel.backdropColour, 0xFFFFFFu);
    EXPECT_EQ(centre(), 0xFFFFFFu);
    EXPECT_EQ(Setting(L"backdrop"), L"white");
    Command(CmdBackdropBlack);
    EXPECT_EQ(centre(), 0x000000u);

    // The colour dialog: cancelled changes nothing, a colour becomes the backdrop.
    int asked = 0;
    // rgb goes in as the colour to open with and comes out as the choice; false stands for Cancel.
    // The first call cancels, the second chooses.
    app_->chooseColour = [&](HWND owner, uint32_t& rgb) {
        EXPECT_EQ(owner, window_);
        ++asked;
        if (asked == 1) return false;
        EXPECT_EQ(rgb, 0x808080u) << "opened on the last custom colour";
        rgb = 0x336699;
        return true;
    };
    Command(CmdBackdropCustom);
    EXPECT_EQ(app_->backdrop.kind, BackdropKind::Black);
    Command(CmdBackdropCustom);
    EXPECT_EQ(app_->backdrop, (Backdrop{BackdropKind::Custom, 0x336699, true}));
    EXPECT_EQ(centre(), 0x336699u);
    EXPECT_EQ(app_->panel.backdropColour, 0x336699u);
    EXPECT_EQ(Setting(L"backdropColor"), L"#336699");
    Command(CmdBackdropCycle);
    EXPECT_EQ(app_->backdrop.kind, BackdropKind::Checker);
    EXPECT_TRUE(app_->panel.backdropChecker);
    // Three steps from the checkerboard reach Custom, so the cycle has four stops once a colour is
    // chosen.
    Command(CmdBackdropCycle);
    Command(CmdBackdropCycle);
    Command(CmdBackdropCycle);
    EXPECT_EQ(app_->backdrop.kind, BackdropKind::Custom) << "a chosen colour takes its turn";

    AppState next;
    next.settingsPath = app_->settingsPath;
    LoadStoredSettings(next);
    EXPECT_EQ(next.backdrop, app_->backdrop);

    // View only: the export is the same whatever the backdrop.
    dialogAnswer_ = TempPath(L"custom.png");
    // The document does not change between the two exports, so a difference in bytes could only
    // come from the backdrop.
    Command(CmdExport);
    Command(CmdBackdropChecker);
    dialogAnswer_ = TempPath(L"checker.png");
    Command(CmdExport);
    EXPECT_EQ(FileBytes(TempPath(L"custom.png")), FileBytes(TempPath(L"checker.png")));
}

}  // namespace
