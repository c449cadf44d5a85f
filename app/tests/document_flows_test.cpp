// Open, close, revert and export on the real main window, with the message
// boxes and file dialogs answered by the test.
#include <windows.h>
#include <commdlg.h>

#include <gtest/gtest.h>

#include <fstream>

#include "app/document_flows.h"
#include "app/main_window.h"
#include "app/tests/shell_fixture.h"
#include "editing/edit_history.h"
#include "engine/export_name.h"
#include "engine/image_io.h"
#include "i18n/string_table.h"

namespace {

// Runs open, close, revert and export through the window's commands and compares the document, its
// history, the recorded boxes and the written files. boxAnswer_ and dialogAnswer_ are set before
// the action that needs them and hold until changed, while boxes_ and the dialog lists grow, so
// later checks count on from earlier ones. Edits are made with CommitRemovalMask, which adds an
// undo step and marks the document as not exported. An export clears that mark, and closing or
// opening another image then asks nothing. Most tests stop the worker first.
class DocumentFlowsTest : public ShellTest {
protected:
    // One undo step that takes every pixel's alpha to half.
    void EditHalfAlpha() {
        CommitRemovalMask(*app_, SoftMask(size_t(PixelCount(app_->document.image)), 0.5f));
        // A failed ASSERT returns from this helper only; the calling test runs on.
        ASSERT_TRUE(app_->document.history.CanUndo());
    }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
    // load the caller gets the image as it stands, and its own comparison fails as well.
    RgbaImage ReadBack(const std::wstring& path) {
        RgbaImage image;
        std::vector<uint8_t> source;
        std::string error;
        EXPECT_TRUE(LoadImageFile(path, image, source, error)) << error;
        return image;
    }
};

// A literal with embedded NULs, all of them kept.
template <size_t N>
std::wstring WithNuls(const wchar_t (&text)[N]) {
    // N includes the terminator the compiler adds, so it is left out: L"a\0b\0" has N = 5 and
    // gives 4 characters. Building from the pointer alone would stop at the first NUL.
    return std::wstring(text, N - 1);
}

// Takes the other fields from the block image and replaces size and pixels. Each fourth byte is an
// opaque alpha, the others are i * 37 modulo 256: byte 1 is 37 and byte 8 is 296 - 256 = 40.
RgbaImage Striped(int32_t width, int32_t height) {
    RgbaImage image = RedBlockOnBlue();
    image.width = width;
    image.height = height;
    image.pixels.assign(size_t(width) * size_t(height) * 4, 0);
    for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = uint8_t(i % 4 == 3 ? 255 : i * 37);
    return image;
}

TEST_F(DocumentFlowsTest, AFailedOpenKeepsDocumentHistoryPreviewAndRecentList) {
    StopWorker();
    OpenImage(RedBlockOnBlue());
    EditHalfAlpha();
    ShowPreview(0.25f);
    std::vector<uint8_t> alpha = Alpha();
    std::wstring path = app_->document.filePath;
    std::vector<std::wstring> recent = app_->recentFiles;

    std::wstring broken = TempPath(L"broken.png");
    std::ofstream(broken.c_str(), std::ios::binary) << "not an image at all";
    OpenPath(broken);
    // The question comes before the file is read, so even a file that cannot be decoded costs two
    // boxes. The missing file below adds two more, which puts its failure at index 3.
    ASSERT_EQ(boxes_.size(), 2u) << "the edits question (answered OK), then the failure";
    EXPECT_EQ(boxes_[1].caption, L"Open failed");
    EXPECT_EQ(boxes_[1].text, L"Unsupported image format") << "the engine's message, untranslated";
    EXPECT_EQ(boxes_[1].type, UINT(MB_OK | MB_ICONERROR));

    OpenPath(TempPath(L"missing.png"));
    ASSERT_EQ(boxes_.size(), 4u);
    EXPECT_EQ(boxes_[3].text, L"Cannot open file");

    EXPECT_EQ(Alpha(), alpha);
    EXPECT_EQ(app_->document.filePath, path);
    // The one record is the step from EditHalfAlpha; neither failed open added to the history or
    // cleared it.
    EXPECT_EQ(app_->document.history.RecordCount(), 1u);
    EXPECT_FALSE(app_->document.previewMask.empty());
    EXPECT_EQ(app_->recentFiles, recent);
}

TEST_F(DocumentFlowsTest, OpeningAnotherImageAsksFirstWhenEditsWereNotExported) {
    StopWorker();
    OpenImage(RedBlockOnBlue(), L"first.png");
    EditHalfAlpha();
    ShowPreview(0.25f);
    std::vector<uint8_t> edited = Alpha();
    std::wstring second = WriteImage(L"second.png", Striped(3, 2));
    boxAnswer_ = IDCANCEL;
    OpenPath(second);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, L"Open another image? Unexported edits to this one will be discarded.");
    EXPECT_EQ(boxes_[0].caption, L"Close file");
    EXPECT_EQ(boxes_[0].type, UINT(MB_OKCANCEL | MB_ICONQUESTION));
    EXPECT_EQ(Alpha(), edited) << "Cancel keeps everything";
    EXPECT_EQ(app_->document.filePath, TempPath(L"first.png"));
    EXPECT_FALSE(app_->document.previewMask.empty());

    boxAnswer_ = IDOK;
    // Taken after the cancelled attempt, so the later comparison covers only the open that went
    // through.
    uint64_t generation = app_->document.requestGeneration;
    OpenPath(second);
    EXPECT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(app_->document.image.width, 3);
    EXPECT_EQ(app_->document.filePath, second);
    ASSERT_EQ(app_->recentFiles.size(), 2u);
    EXPECT_EQ(app_->recentFiles[0], second);
    // The pixels as opened become the new baseline that Revert goes back to.
    EXPECT_EQ(app_->document.sourcePixels, app_->document.image.pixels);
    EXPECT_FALSE(app_->document.history.CanUndo());
    EXPECT_FALSE(HasUnsavedEdits(app_->document));
    EXPECT_TRUE(app_->document.previewMask.empty());
    EXPECT_EQ(app_->canvas.AttachedDocument(), &app_->document);
    EXPECT_TRUE(app_->panel.hasImage);
    EXPECT_FALSE(app_->panel.canUndo);
    // A result computed for the first image does not land on the second.
    EXPECT_GT(app_->document.requestGeneration, generation);

    // Without edits, or with the edits exported, nothing is asked.
    OpenPath(TempPath(L"first.png"));
    EditHalfAlpha();
    // The save dialog returns this path. The export that follows is what lets the next open pass
    // without a question.
    dialogAnswer_ = TempPath(L"exported.png");
    Command(102);
    OpenPath(second);
    // Still the two boxes from before: first.png replaced an unedited image, and second.png
    // replaced an exported one.
    EXPECT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(app_->document.filePath, second);
}

TEST_F(DocumentFlowsTest, CloseAsksOnlyWithEditsAndCancelChangesNothing) {
    StopWorker();
    // edits and undos are how many of each to make before closing; asks and closes are what must
    // follow, given the answer.
    struct Case {
        int edits, undos;
        int answer;
        bool asks, closes;
    };
    const Case cases[] = {
        {0, 0, IDOK, false, true},
        {1, 1, IDCANCEL, true, false},  // undoing is an edit too: the alpha changed twice since the open
        {1, 0, IDCANCEL, true, false},
        {2, 0, IDOK, true, true},
    };
    for (const Case& c : cases) {
        OpenImage(RedBlockOnBlue());
        for (int i = 0; i < c.edits; ++i) EditHalfAlpha();
        for (int i = 0; i < c.undos; ++i) Send(WM_COMMAND, 107);
        std::vector<uint8_t> alpha = Alpha();
        // Cleared just before the close, so that the count covers the close question alone.
        boxes_.clear();
        boxAnswer_ = c.answer;
        Action(PanelItemId::CloseButton);
        ASSERT_EQ(boxes_.size(), c.asks ? 1u : 0u) << c.edits << c.undos;
        if (c.asks) {
            EXPECT_EQ(boxes_[0].text, L"Close this file? Unexported edits will be discarded.");
            EXPECT_EQ(boxes_[0].caption, L"Close file");
            EXPECT_EQ(boxes_[0].type, UINT(MB_OKCANCEL | MB_ICONQUESTION));
        }
        EXPECT_EQ(DocumentHasImage(*app_), !c.closes);
        if (c.closes) {
            EXPECT_TRUE(app_->document.filePath.empty());
            EXPECT_TRUE(app_->document.sourcePixels.empty());
            EXPECT_EQ(app_->document.history.RecordCount(), 0u);
            EXPECT_EQ(app_->canvas.AttachedDocument(), nullptr);
            EXPECT_EQ(app_->panel.statusText, L"No image  -  Ctrl+O to open, or drag & drop a file");
        } else {
            EXPECT_EQ(Alpha(), alpha);
            // An undone step stays in the history for redo, so one edit and one undo still leave
            // one record.
            EXPECT_EQ(app_->document.history.RecordCount(), size_t(c.edits));
        }
    }
    boxes_.clear();
    Send(WM_COMMAND, 115);  // nothing open: nothing shown
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(DocumentFlowsTest, AnEditTheHistoryNoLongerReachesStillMakesCloseRevertAndOpenAsk) {
    StopWorker();
    OpenImage(RedBlockOnBlue());
    // With no budget the step is dropped at once and CanUndo is false. The questions below must
    // therefore depend on the edit itself and not on the history.
    app_->document.history.SetBudget(0);  // no step fits
    CommitRemovalMask(*app_, SoftMask(35, 0.5f));
    EXPECT_FALSE(app_->document.history.CanUndo()) << "the step fell out of the history";
    std::vector<uint8_t> edited = Alpha();
    boxAnswer_ = IDCANCEL;
    // Close, Revert and Open each ask once and are cancelled, in the order in which the boxes are
    // checked below.
    Action(PanelItemId::CloseButton);
    Action(PanelItemId::RevertButton);
    OpenPath(WriteImage(L"other.png", Striped(3, 2)));
    ASSERT_EQ(boxes_.size(), 3u);
    EXPECT_EQ(boxes_[0].text, L"Close this file? Unexported edits will be discarded.");
    EXPECT_EQ(boxes_[1].text, L"Put the image back as it was opened? Unexported edits will be undone.");
    EXPECT_EQ(boxes_[1].caption, L"Revert");
    EXPECT_EQ(boxes_[2].text, L"Open another image? Unexported edits to this one will be discarded.");
    EXPECT_EQ(Alpha(), edited) << "each Cancel kept the edit";
    // Still the 7-pixel-wide block image, not the 3-pixel-wide one that was refused.
    EXPECT_EQ(app_->document.image.width, 7);

    // After an export nothing is lost, so nothing is asked.
    dialogAnswer_ = TempPath(L"out.png");
    Command(102);
    EXPECT_FALSE(HasUnsavedEdits(app_->document));
    Action(PanelItemId::CloseButton);
    EXPECT_EQ(boxes_.size(), 3u);
    EXPECT_FALSE(DocumentHasImage(*app_));
}

TEST_F(DocumentFlowsTest, EveryWayOutOfTheWindowAsksTheCloseQuestionWhenEditsWereNotExported) {
    StopWorker();
    OpenImage(RedBlockOnBlue());
    EXPECT_EQ(Send(WM_QUERYENDSESSION, 0, 0), TRUE) << "nothing to lose: the session may end";
    CommitRemovalMask(*app_, SoftMask(35, 0.5f));
    boxAnswer_ = IDCANCEL;
    Send(WM_CLOSE);                 // the close box, Alt+F4, the taskbar
    // Default handling turns SC_CLOSE into WM_CLOSE, so this way out must also give one box and
    // not two.
    Send(WM_SYSCOMMAND, SC_CLOSE);  // the system menu
    ASSERT_EQ(boxes_.size(), 2u);
    for (const RecordedBox& box : boxes_) {
        EXPECT_EQ(box.text, L"Close this file? Unexported edits will be discarded.");
        EXPECT_EQ(box.caption, L"Close file");
        EXPECT_EQ(box.type, UINT(MB_OKCANCEL | MB_ICONQUESTION));
    }
    EXPECT_TRUE(IsWindow(window_)) << "Cancel keeps the window";
    EXPECT_TRUE(DocumentHasImage(*app_));

    // A shutdown is refused (the system shows the reason beside the program) without a box.
    EXPECT_EQ(Send(WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), FALSE);
    // FALSE says that the session is not ending after all, so the window has to stay and keep its
    // document.
    Send(WM_ENDSESSION, FALSE, 0);
    EXPECT_EQ(boxes_.size(), 2u);
    EXPECT_TRUE(IsWindow(window_));

    boxAnswer_ = IDOK;
    // Comes last, because OK destroys the window that the earlier checks need.
    Send(WM_CLOSE);
    EXPECT_EQ(boxes_.size(), 3u);
    EXPECT_FALSE(IsWindow(window_)) << "OK closes";
}

TEST_F(DocumentFlowsTest, AnExportedImageClosesWithoutAQuestion) {
    StopWorker();
    OpenImage(RedBlockOnBlue());
    CommitRemovalMask(*app_, SoftMask(35, 0.5f));
    dialogAnswer_ = TempPath(L"done.png");
    Command(102);
    // The export holds the edit, so the session may end and WM_CLOSE destroys the window directly.
    EXPECT_EQ(Send(WM_QUERYENDSESSION, 0, 0), TRUE);
    Send(WM_CLOSE);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_FALSE(IsWindow(window_));
}

TEST_F(DocumentFlowsTest, RevertIsOneStepAndUndoBringsBackTheEditedAlphaExactly) {
    StopWorker();
    RgbaImage original = RedBlockOnBlue();
    // Sets the alpha of every second pixel, starting 3, 11, 19, and leaves the rest as they were.
    // Halving rounds, so the old values cannot be worked out from the new ones; undo has to bring
    // back recorded bytes.
    for (size_t i = 3; i < original.pixels.size(); i += 8) original.pixels[i] = uint8_t(i);  // uneven alpha
    OpenImage(original);
    EditHalfAlpha();
    std::vector<uint8_t> edited = Alpha();
    ShowPreview(0.5f);
    Action(PanelItemId::RevertButton);
    EXPECT_TRUE(app_->document.previewMask.empty());
    EXPECT_EQ(app_->document.image.pixels, app_->document.sourcePixels);
    // One record for the edit and one for the revert. Undo below takes back only the revert, and
    // redo applies it again.
    EXPECT_EQ(app_->document.history.RecordCount(), 2u);
    Send(WM_COMMAND, 107);
    EXPECT_EQ(Alpha(), edited);
    Send(WM_COMMAND, 108);
    EXPECT_EQ(app_->document.image.pixels, app_->document.sourcePixels);
}

TEST_F(DocumentFlowsTest, RevertOfALargePhotoRecordsOnlyTheEditedPartSoUndoStillReachesIt) {
    StopWorker();
    // 6000 x 6000: a whole-image record (72 MB) would not fit the 64 MiB budget.
    RgbaImage photo;
    photo.width = 6000;
    photo.height = 6000;
    // 144,000,000 bytes of pixels. A whole-image record would hold the alpha before and after, 2 x
    // 36,000,000 = 72,000,000 bytes, against a budget of 67,108,864.
    photo.pixels.assign(size_t(6000) * 6000 * 4, 200);
    // Copied before the move on the next line empties photo. The document is filled by hand here,
    // without the open command, so the canvas has to be attached by hand as well.
    app_->document.sourcePixels = photo.pixels;
    app_->document.image = std::move(photo);
    app_->canvas.AttachDocument(&app_->document);
    PixelRect stroke{1200, 3001, 1264, 3040};
    // Has to be read before WriteAlpha overwrites the rectangle, as the history record needs both
    // states.
    std::vector<uint8_t> before = SnapshotAlpha(app_->document, stroke);
    std::vector<uint8_t> after(before.size());
    // Values 0 to 6 all differ from the photo's 200, so each pixel of the stroke really changes.
    // Only then must the area found by the revert equal the whole stroke rectangle.
    for (size_t i = 0; i < after.size(); ++i) after[i] = uint8_t(i % 7);
    WriteAlpha(app_->document, stroke, after);
    app_->document.history.Push(stroke, before, after);

    Action(PanelItemId::RevertButton);
    EXPECT_EQ(app_->document.image.pixels, app_->document.sourcePixels);
    EXPECT_EQ(app_->document.history.RecordCount(), 2u);
    // Record 0 is the stroke and record 1 the revert.
    EXPECT_TRUE(app_->document.history.Records()[1].rect == stroke) << "the revert records the stroke's rectangle";
    Send(WM_COMMAND, 107);
    EXPECT_EQ(SnapshotAlpha(app_->document, stroke), after);
    // The second undo takes back the stroke itself, which leaves the photo as it was opened.
    Send(WM_COMMAND, 107);
    EXPECT_EQ(app_->document.image.pixels, app_->document.sourcePixels);
}

TEST_F(DocumentFlowsTest, RevertOfAnUneditedImageDropsThePreviewAndAddsNoStep) {
    StopWorker();
    OpenImage(RedBlockOnBlue());
    ShowPreview(0.5f);
    Action(PanelItemId::RevertButton);
    EXPECT_TRUE(app_->document.previewMask.empty());
    // Nothing differs from the opened pixels, so there is nothing to record. An empty step would
    // give the user an Undo that changes nothing.
    EXPECT_FALSE(app_->document.history.CanUndo());
}

TEST_F(DocumentFlowsTest, TheOpenDialogOffersImagesThenAllFilesAndOpensTheChoice) {
    StopWorker();
    Action(PanelItemId::OpenButton);  // cancelled
    ASSERT_EQ(openDialogs_.size(), 1u);
    // A reference into the recorded list, so it is read only before the second dialog below, whose
    // entry may move the stored requests.
    const FileDialogRequest& request = openDialogs_[0];
    // The dialog's filter is a run of label and pattern pairs with NULs between them and a double
    // NUL at the end. Comparing through WithNuls covers all of it, not just "Images".
    EXPECT_EQ(request.filter, WithNuls(L"Images\0*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.tga;*.psd\0All files\0*.*\0\0"));
    EXPECT_EQ(request.flags, DWORD(OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST));
    EXPECT_TRUE(request.fileName.empty());
    EXPECT_TRUE(request.defaultExtension.empty());
    EXPECT_FALSE(DocumentHasImage(*app_));

    dialogAnswer_ = WriteImage(L"chosen.png", RedBlockOnBlue());
    Command(101);
    EXPECT_EQ(app_->document.filePath, dialogAnswer_);
}

TEST_F(DocumentFlowsTest, RecentEntriesOpenOrAreReportedAndKept) {
    StopWorker();
    std::wstring good = WriteImage(L"good.png", RedBlockOnBlue());
    std::wstring gone = TempPath(L"gone.png");
    // Ids count from 1100 in list order: 1100 is the missing file, 1101 the folder, 1102 the good
    // image, and 1103 is one past the end.
    app_->recentFiles = {gone, folder_, good};
    Command(1100);
    Command(1101);
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[0].text, L"Image no longer exists: " + gone);
    EXPECT_EQ(boxes_[0].caption, L"Recent files");
    EXPECT_EQ(boxes_[0].type, UINT(MB_OK | MB_ICONWARNING));
    EXPECT_EQ(boxes_[1].text, L"Image no longer exists: " + folder_) << "a folder is no image";
    EXPECT_FALSE(DocumentHasImage(*app_));
    Command(1103);  // beyond the list
    EXPECT_EQ(boxes_.size(), 2u);
    Command(1102);
    EXPECT_EQ(app_->document.filePath, good);
    // Also shows that opening an image already in the list does not add it twice.
    EXPECT_EQ(app_->recentFiles.size(), 3u) << "missing entries stay";
}

TEST_F(DocumentFlowsTest, ExportWithoutAnImageShowsTheNoticeAndNoDialog) {
    Action(PanelItemId::ExportButton);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, L"Open an image first.");
    EXPECT_EQ(boxes_[0].caption, L"Export");
    EXPECT_EQ(boxes_[0].type, UINT(MB_OK | MB_ICONINFORMATION));
    // The missing image is noticed before a file name is asked for.
    EXPECT_TRUE(saveDialogs_.empty());
}

TEST_F(DocumentFlowsTest, ExportWritesTheShownPreviewAsOneUndoStep) {
    StopWorker();
    OpenImage(RedBlockOnBlue(), L"cat.png");
    std::vector<uint8_t> before = Alpha();
    ShowPreview(0.5f);

    Command(102);  // cancelled: the preview stays a preview
    ASSERT_EQ(saveDialogs_.size(), 1u);
    // The suggestion stays in the source's folder and puts -nobg before the extension: cat.png
    // gives cat-nobg.png.
    EXPECT_EQ(saveDialogs_[0].fileName, TempPath(L"cat-nobg.png"));
    EXPECT_EQ(saveDialogs_[0].filter, WithNuls(L"PNG image\0*.png\0\0"));
    EXPECT_EQ(saveDialogs_[0].defaultExtension, L"png");
    EXPECT_EQ(saveDialogs_[0].flags, DWORD(OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT));
    EXPECT_FALSE(app_->document.previewMask.empty());
    EXPECT_EQ(Alpha(), before);

    dialogAnswer_ = TempPath(L"out.png");
    Command(102);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(app_->document.previewMask.empty());
    EXPECT_FALSE(StatusShowsPreview());
    // The preview is committed as part of the export, so the document and the file agree and a
    // single undo takes it back.
    EXPECT_EQ(app_->document.history.RecordCount(), 1u);
    RgbaImage written = ReadBack(dialogAnswer_);
    EXPECT_EQ(written.pixels, app_->document.image.pixels);
    // Byte 3 is the first pixel's alpha: 255 x 0.5 = 127.5, which rounds up to 128.
    EXPECT_EQ(written.pixels[3], 128) << "alpha 255 halved, rounded";
    EXPECT_EQ(app_->document.filePath, TempPath(L"cat.png")) << "the export is not the document's file";

    Send(WM_COMMAND, 107);
    EXPECT_EQ(Alpha(), before);
    Send(WM_COMMAND, 108);
    // Undo followed by redo gives the exported alpha again, yet each counts as an edit. The check
    // goes by edits made since the export, not by comparing pixels.
    boxAnswer_ = IDCANCEL;
    Send(WM_COMMAND, 115);
    EXPECT_EQ(boxes_.size(), 1u) << "an undo and a redo after the export are edits it does not hold";
}

TEST_F(DocumentFlowsTest, FringeCleaningChangesTheFileAndNotTheScreen) {
    StopWorker();
    OpenImage(RedBlockOnBlue());
    EditHalfAlpha();  // every pixel semi-transparent
    // Taken after the edit, as the reference for both exports and for the document itself.
    std::vector<uint8_t> working = app_->document.image.pixels;
    dialogAnswer_ = TempPath(L"plain.png");
    Command(102);
    EXPECT_EQ(ReadBack(dialogAnswer_).pixels, working) << "off: byte for byte";

    Action(PanelItemId::CleanFringeToggle);
    dialogAnswer_ = TempPath(L"clean.png");
    Command(102);
    RgbaImage cleaned = ReadBack(dialogAnswer_);
    EXPECT_EQ(app_->document.image.pixels, working) << "the document keeps its colours";
    ASSERT_EQ(cleaned.pixels.size(), working.size());
    // Row 2, column 3 of the 7-pixel-wide image, inside the red block: pixel 17, so its bytes
    // start at 68. Byte 69 is a colour channel and byte 71 the alpha.
    size_t red = size_t(2 * 7 + 3) * 4;
    EXPECT_NE(cleaned.pixels[red + 1], working[red + 1]) << "the blue tint is taken out of the red";
    EXPECT_EQ(cleaned.pixels[red + 3], working[red + 3]) << "alpha unchanged";
    // Only EditHalfAlpha's step. Cleaning works on what is written, so it leaves no trace in the
    // history.
    EXPECT_EQ(app_->document.history.RecordCount(), 1u);
}

TEST_F(DocumentFlowsTest, AFailingWriteReportsExportFailedAndKeepsTheExistingFile) {
    StopWorker();
    OpenImage(RedBlockOnBlue());
    dialogAnswer_ = TempPath(L"no-such-folder\\out.png");
    Command(102);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, L"Export failed");
    EXPECT_EQ(boxes_[0].text, L"Cannot create file");
    EXPECT_EQ(boxes_[0].type, UINT(MB_OK | MB_ICONERROR));

    // An existing file that cannot be replaced (another program holds it open) keeps every byte.
    std::wstring existing = TempPath(L"kept.png");
    std::ofstream(existing.c_str(), std::ios::binary) << "previous export";
    // Share mode 0 keeps others from opening or replacing the file for as long as this handle is
    // open.
    HANDLE held = CreateFileW(existing.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    dialogAnswer_ = existing;
    Command(102);
    // Closed before the file is read back below, because the handle would block that reader too.
    CloseHandle(held);
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[1].caption, L"Export failed");
    // Only the caption is fixed here; the message just has to say something.
    EXPECT_FALSE(boxes_[1].text.empty());
    std::ifstream in(existing.c_str(), std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "previous export");
}

TEST_F(DocumentFlowsTest, AReadOnlyExistingTargetCannotBeCreatedAndKeepsItsBytes) {
    StopWorker();
    OpenImage(RedBlockOnBlue());
    const std::wstring locked = TempPath(L"locked.png");
    std::ofstream(locked.c_str(), std::ios::binary) << "earlier export";
    // Set after the contents are written, since a read-only file could not be opened for writing.
    ASSERT_TRUE(SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_READONLY));
    dialogAnswer_ = locked;
    Command(102);
    // Cleared before the ASSERT below can leave the test, because Windows does not delete a file
    // marked read-only.
    SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, L"Export failed");
    EXPECT_EQ(boxes_[0].text, L"Cannot create file");
    std::ifstream in(locked.c_str(), std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "earlier export");
}

TEST_F(DocumentFlowsTest, ATargetOf250CharactersIsWritten) {
    StopWorker();
    OpenImage(RedBlockOnBlue());
    // Folders deep enough that the file's path has 250 characters, which the
    // save dialog accepts; the temporary file beside it must not go past 259.
    std::wstring folder = folder_ + L"\\";
    // Each level adds 41 characters while the path is shorter than 195, so it ends at 235 at most
    // and leaves room for a name. From 60 it goes 101, 142, 183, 224.
    while (folder.size() + 45 < 240) {
        folder += std::wstring(40, L'f') + L"\\";
        CreateDirectoryW(folder.c_str(), nullptr);
    }
    // Fills the name up to 250 exactly: a folder of 224 gets 250 - 224 - 4 = 22 letters, and
    // ".png" makes up the rest.
    const std::wstring target = folder + std::wstring(250 - folder.size() - 4, L'n') + L".png";
    ASSERT_EQ(target.size(), 250u);
    dialogAnswer_ = target;
    Command(102);
    // The text is built only if a box exists, as boxes_[0] of an empty list must not be read.
    EXPECT_TRUE(boxes_.empty()) << (boxes_.empty() ? "" : std::string(boxes_[0].text.begin(), boxes_[0].text.end()));
    EXPECT_EQ(ReadBack(target).pixels, app_->document.image.pixels);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    int files = 0;
    // FindFirstFileW has already delivered the first entry, so it is examined before the next is
    // fetched. The "." and ".." entries are directories and are not counted.
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++files;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    EXPECT_EQ(files, 1) << "no temporary file left behind";
}

TEST_F(DocumentFlowsTest, TheExportKeepsTheInputsColourDescription) {
    StopWorker();
    ColourDescription described;
    // PNG stores gamma times 100000, so this is 0.45455, about 1/2.2.
    described.gamma = 45455;
    SaveOptions options;
    // The options hold only a pointer, so described has to live until EncodePng returns.
    options.description = &described;
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(EncodePng(RedBlockOnBlue(), png, error, options)) << error;
    const std::wstring input = TempPath(L"gamma.png");
    // Binary mode keeps line-feed bytes in the PNG from being expanded. The temporary stream
    // closes at the end of this statement, so the file is complete when OpenPath reads it.
    std::ofstream(input.c_str(), std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    OpenPath(input);
    ASSERT_TRUE(DocumentHasImage(*app_));
    EXPECT_EQ(app_->document.colour.gamma, 45455u);

    dialogAnswer_ = TempPath(L"gamma-nobg.png");
    Command(102);
    std::ifstream in(dialogAnswer_.c_str(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Finds the chunk's type name, which the four data bytes follow directly.
    const size_t at = bytes.find("gAMA");
    ASSERT_NE(at, std::string::npos) << "the chunk is in the export";
    ASSERT_GE(bytes.size(), at + 8);
    // Big-endian: 45455 is 0xB18F, stored as 00 00 B1 8F. Each byte goes through uint8_t first,
    // since a signed char such as B1 would otherwise widen to a negative number.
    const uint32_t value = (uint32_t(uint8_t(bytes[at + 4])) << 24) | (uint32_t(uint8_t(bytes[at + 5])) << 16) |
                           (uint32_t(uint8_t(bytes[at + 6])) << 8) | uint32_t(uint8_t(bytes[at + 7]));
    EXPECT_EQ(value, 45455u);
    // The PNG standard requires gAMA to come before the image data.
    EXPECT_LT(at, bytes.find("IDAT"));

    // A file without one exports without one.
    OpenImage(RedBlockOnBlue(), L"plain.png");
    // The gamma of the previous document must not carry over to one that has none.
    EXPECT_TRUE(app_->document.colour.Empty());
    dialogAnswer_ = TempPath(L"plain-nobg.png");
    Command(102);
    std::ifstream plain(dialogAnswer_.c_str(), std::ios::binary);
    std::string plainBytes((std::istreambuf_iterator<char>(plain)), std::istreambuf_iterator<char>());
    EXPECT_EQ(plainBytes.find("gAMA"), std::string::npos);
}

}  // namespace
