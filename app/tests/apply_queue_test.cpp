// Applies that the user asked for, against everything else that goes on while
// they compute: brush strokes, later applies and previews, Undo, and failures.
// The real worker runs the real removal; a gate in its job holds each apply
// until the test lets it go, so every interleaving is forced, never timed.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <vector>

#include "app/commands.h"
#include "app/main_window.h"
#include "app/tests/shell_fixture.h"
#include "i18n/string_table.h"
#include "test_support/test_images.h"

namespace {

// The worker's job with a gate before each apply, noting what every job read.
class WorkerGate {
public:
    struct Seen {
        uint64_t generation;
        bool apply;
        bool wand;
        std::vector<uint8_t> alpha;  // of the image the job read
    };

    PreviewWorker::Job Job() {
        return [this](const RemovalRequest& r, const std::atomic<bool>& cancelled, SoftMask& mask) {
            std::vector<uint8_t> alpha;
            for (size_t i = 3; i < r.image->pixels.size(); i += 4) alpha.push_back(r.image->pixels[i]);
            {
                std::unique_lock<std::mutex> lock(mutex_);
                seen_.push_back({r.generation, r.apply, r.wand, std::move(alpha)});
                PostThreadMessageW(testThread_, WM_NULL, 0, 0);  // the test waits for messages
                cv_.notify_all();
                if (r.apply && held_) {
                    // No bound: the fixture lets every job go before the worker is joined.
                    cv_.wait(lock, [this] { return permits_ > 0 || !held_; });
                    if (permits_ > 0) --permits_;
                }
                if (r.apply && failApplies_) throw std::bad_alloc();
            }
            const bool done = ComputeRemovalMask(*r.image, r, r, mask, &cancelled);
            ++finished_;
            return done;
        };
    }
    // Jobs that have returned (and posted whatever they post).
    size_t Finished() const { return size_t(finished_.load()); }
    // Lets one held apply go on.
    void Let() {
        std::lock_guard<std::mutex> lock(mutex_);
        ++permits_;
        cv_.notify_all();
    }
    void LetAll() {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = false;
        cv_.notify_all();
    }
    void FailApplies() {
        std::lock_guard<std::mutex> lock(mutex_);
        failApplies_ = true;
    }
    size_t Started() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_.size();
    }
    std::vector<Seen> SeenSoFar() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    const DWORD testThread_ = GetCurrentThreadId();
    std::vector<Seen> seen_;
    int permits_ = 0;
    bool held_ = true;
    bool failApplies_ = false;
    std::atomic<int> finished_{0};
};

// 41 x 31 blue with a red block in the middle: Auto Remove takes the blue.
RgbaImage BlockPhoto() {
    RgbaImage image = SolidImage(41, 31, {10, 40, 220, 255});
    FillRect(image, 12, 9, 29, 22, {230, 30, 20, 255});
    return image;
}

class ApplyQueueTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        app_->worker.SetJob(gate_.Job());
        app_->panel.cleanup = false;
        app_->panel.featherValue = 0;  // hard masks: 0 or 255 after a removal
    }
    void TearDown() override {
        gate_.LetAll();  // no job may still wait when the worker is joined
        ShellTest::TearDown();
    }
    bool WaitStarted(size_t n) {
        return PumpMessagesUntil([&] { return gate_.Started() >= n; });
    }
    LPARAM CanvasPoint(float x, float y) {
        ViewPoint p = ImageToClient(app_->canvas.View(), x, y);
        return MAKELPARAM(int(p.x), int(p.y));
    }
    void Canvas(UINT message, float x, float y) {
        SendMessageW(app_->canvas.Window(), message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, CanvasPoint(x, y));
    }
    uint8_t AlphaAt(int x, int y) const {
        return app_->document.image.pixels[(size_t(y) * app_->document.image.width + x) * 4 + 3];
    }

    WorkerGate gate_;
};

TEST_F(ApplyQueueTest, AnApplyLandingDuringAStrokeIsCommittedAfterItSoEachUndoUndoesItself) {
    OpenImage(BlockPhoto());
    const std::vector<uint8_t> original = Alpha();
    app_->panel.sizeValue = 2;
    Action(PanelItemId::EraseTool);
    Action(PanelItemId::AutoRemoveButton);
    ASSERT_TRUE(WaitStarted(1));

    // The stroke runs along row 15 from the blue border through the red block.
    Canvas(WM_LBUTTONDOWN, 2.5f, 15.5f);
    Canvas(WM_MOUSEMOVE, 10.5f, 15.5f);
    gate_.Let();
    ASSERT_TRUE(PumpMessagesUntil([&] { return app_->applies.held != nullptr; }))
        << "the result arrived during the stroke";
    EXPECT_EQ(app_->document.history.RecordCount(), 0u) << "and waits for it";
    Canvas(WM_MOUSEMOVE, 20.5f, 15.5f);
    Canvas(WM_LBUTTONUP, 20.5f, 15.5f);

    ASSERT_EQ(app_->document.history.RecordCount(), 2u) << "the stroke, then the removal";
    const std::vector<uint8_t> both = Alpha();
    EXPECT_EQ(AlphaAt(0, 0), 0) << "background removed";
    EXPECT_EQ(AlphaAt(20, 12), 255) << "the subject kept";
    EXPECT_LT(AlphaAt(16, 15), 255) << "the stroke kept";

    Send(WM_COMMAND, CmdUndo);
    const std::vector<uint8_t> strokeOnly = Alpha();
    for (int x : {0, 5, 40}) EXPECT_EQ(AlphaAt(x, 12), 255) << "the removal undone everywhere, " << x;
    EXPECT_EQ(AlphaAt(0, 0), 255);
    EXPECT_LT(AlphaAt(16, 15), 255) << "the stroke still there";
    EXPECT_LT(AlphaAt(5, 15), 255);
    Send(WM_COMMAND, CmdUndo);
    EXPECT_EQ(Alpha(), original);
    Send(WM_COMMAND, CmdRedo);
    EXPECT_EQ(Alpha(), strokeOnly);
    Send(WM_COMMAND, CmdRedo);
    EXPECT_EQ(Alpha(), both);
}

TEST_F(ApplyQueueTest, LaterAppliesAndPreviewsWaitTheirTurnAndEachReadsTheImageAsTheLastLeftIt) {
    OpenImage(BlockPhoto());
    Action(PanelItemId::AutoRemoveButton);
    ASSERT_TRUE(WaitStarted(1));
    app_->canvas.onWandClick(20, 15);  // inside the subject
    Action(PanelItemId::ToleranceSlider);
    FireTimer();
    EXPECT_EQ(app_->document.previewGeneration, 0u) << "no preview leaves while applies are pending";

    gate_.Let();
    ASSERT_TRUE(WaitStarted(2));
    gate_.Let();
    ASSERT_TRUE(PumpMessagesUntil([&] { return !app_->document.previewMask.empty(); }));

    const std::vector<WorkerGate::Seen> seen = gate_.SeenSoFar();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[0].apply && !seen[0].wand);
    EXPECT_TRUE(seen[1].apply && seen[1].wand);
    EXPECT_FALSE(seen[2].apply);
    EXPECT_EQ(seen[1].alpha[0], 0) << "the wand read the image after Auto Remove";
    EXPECT_EQ(seen[1].alpha[size_t(15) * 41 + 20], 255);
    EXPECT_EQ(seen[2].alpha[size_t(15) * 41 + 20], 0) << "the preview read the image after both";
    EXPECT_EQ(app_->document.history.RecordCount(), 2u) << "both applies landed";
    EXPECT_EQ(AlphaAt(0, 0), 0);
    EXPECT_EQ(AlphaAt(20, 15), 0);
}

TEST_F(ApplyQueueTest, UndoWhileAnApplyComputesCancelsItAndOnlyIt) {
    OpenImage(BlockPhoto());
    CommitRemovalMask(*app_, SoftMask(size_t(41 * 31), 0.5f));  // one step to undo, then redo
    Send(WM_COMMAND, CmdUndo);
    Send(WM_COMMAND, CmdRedo);
    const std::vector<uint8_t> edited = Alpha();
    Action(PanelItemId::AutoRemoveButton);
    ASSERT_TRUE(WaitStarted(1));

    Send(WM_COMMAND, CmdUndo);
    EXPECT_EQ(Alpha(), edited) << "the pending removal was what the Undo took back";
    EXPECT_EQ(app_->document.history.Position(), 1u);
    EXPECT_EQ(app_->panel.statusText.find(L"Removal cancelled"), 0u) << app_->panel.statusText;
    gate_.LetAll();
    app_->worker.Stop();                        // joined: whatever it posted is queued now
    PumpMessagesUntil([] { return true; }, 0);  // and handled, not committed
    EXPECT_EQ(Alpha(), edited);
    EXPECT_EQ(app_->document.history.RecordCount(), 1u);
    EXPECT_FALSE(AppliesPending(*app_));

    Send(WM_COMMAND, CmdUndo);
    EXPECT_EQ(Alpha(), std::vector<uint8_t>(size_t(41 * 31), 255)) << "the next Undo steps back as usual";
    EXPECT_TRUE(app_->document.history.CanRedo());
}

TEST_F(ApplyQueueTest, RedoRevertOpenAndCloseRetireAnApplyInFlight) {
    const std::wstring photo = WriteImage(L"photo.png", BlockPhoto());
    struct Case {
        int command;
        bool documentRemains;
    };
    const Case cases[] = {{CmdRedo, true}, {CmdRevert, true}, {CmdClose, false}, {CmdOpen, true}};
    dialogAnswer_ = photo;
    for (const Case& c : cases) {
        OpenPath(photo);
        ASSERT_TRUE(DocumentHasImage(*app_));
        const size_t started = gate_.Started();
        Action(PanelItemId::AutoRemoveButton);
        ASSERT_TRUE(WaitStarted(started + 1));
        Command(c.command);
        EXPECT_FALSE(AppliesPending(*app_)) << c.command;
        EXPECT_EQ(DocumentHasImage(*app_), c.documentRemains) << c.command;
        EXPECT_NE(app_->panel.statusText.find(L"Removal cancelled"), std::wstring::npos) << c.command;
        gate_.Let();
        // A preview asked for now is computed after the cancelled apply, so
        // once it shows, anything that apply posted has been handled.
        if (!DocumentHasImage(*app_)) OpenPath(photo);
        Action(PanelItemId::ToleranceSlider);
        FireTimer();
        ASSERT_TRUE(PumpMessagesUntil([&] { return !app_->document.previewMask.empty(); })) << c.command;
        EXPECT_EQ(app_->document.history.RecordCount(), 0u) << c.command << ": nothing landed";
        EXPECT_EQ(Alpha(), std::vector<uint8_t>(size_t(41 * 31), 255)) << c.command;
    }
}

TEST_F(ApplyQueueTest, AFailedApplyIsReportedAndAFailedPreviewLeavesNoPreviewOnShow) {
    OpenImage(BlockPhoto());
    gate_.LetAll();
    gate_.FailApplies();
    Action(PanelItemId::AutoRemoveButton);
    ASSERT_TRUE(PumpMessagesUntil([&] { return !boxes_.empty(); }));
    EXPECT_EQ(boxes_[0].text, L"Out of memory");
    EXPECT_EQ(boxes_[0].caption, L"Removal failed");
    EXPECT_EQ(boxes_[0].type, UINT(MB_OK | MB_ICONERROR));
    EXPECT_FALSE(AppliesPending(*app_));
    EXPECT_FALSE(app_->document.history.CanUndo());

    StopWorker();
    ShowPreview(0.5f);
    ASSERT_TRUE(StatusShowsPreview());
    Action(PanelItemId::FeatherSlider);
    FireTimer();
    auto* failed = new RemovalResult;
    failed->generation = app_->document.previewGeneration;
    failed->error = "Out of memory";
    Send(WM_APP_PREVIEW_RESULT, 0, reinterpret_cast<LPARAM>(failed));
    EXPECT_FALSE(StatusShowsPreview());
    EXPECT_TRUE(app_->document.previewMask.empty());
    EXPECT_EQ(app_->canvas.ShownMask(), nullptr);
    EXPECT_EQ(boxes_.size(), 1u) << "a preview fails quietly";
}

}  // namespace
