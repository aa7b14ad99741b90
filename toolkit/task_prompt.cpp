#include "task_prompt.h"

#include "message_box.h"
#include "text.h"

#include <vector>

namespace tidewell {

namespace {
CTaskPromptWnd* activePrompt = nullptr;
constexpr Colour kWhite{255, 255, 255};
constexpr Colour kTextColour{0, 0, 0};
constexpr int kBandMargin = 30;
constexpr int kBandHeight = 30;

// The routines of prompts that the user left: each runs on to its end with what it needs kept alive, and is
// joined once it is done, at the latest when the program ends. Touched on the user-interface thread only.
class LeftRoutines {
public:
    struct Routine {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
        std::shared_ptr<void> keepAlive;
    };
    ~LeftRoutines() {
        for (Routine& r : routines_)
            r.thread.join();
    }
    void Add(Routine routine) {
        std::erase_if(routines_, [](Routine& r) {
            if (!r.done->load())
                return false;
            r.thread.join();
            return true;
        });
        routines_.push_back(std::move(routine));
    }

private:
    std::vector<Routine> routines_;
};

LeftRoutines& Left() {
    static LeftRoutines routines;
    return routines;
}
} // namespace

CTaskPromptWnd::CTaskPromptWnd(SkinService& skin) : CDiyDialog(skin) {}

CTaskPromptWnd::~CTaskPromptWnd() {
    if (worker_.joinable() && left_ && !workerDone_->load())
        Left().Add({std::move(worker_), workerDone_, std::move(keepAlive_)});
    if (worker_.joinable())
        worker_.join();
    if (activePrompt == this)
        activePrompt = outer_;
}

CTaskPromptWnd* CTaskPromptWnd::Active() {
    return activePrompt;
}

void CTaskPromptWnd::Run(std::u16string_view title, TaskRoutine routine, Window* owner) {
    routine_ = std::move(routine);
    title_ = std::u16string(title);
    if (!routine_)
        return;
    outer_ = activePrompt;
    activePrompt = this;
    DoModal(PlaceForOwner(owner, Size{300, 120}), TopLevelOf(owner));
    activePrompt = outer_;
}

bool CTaskPromptWnd::OnInitDialog() {
    CDiyDialog::OnInitDialog();
    std::u16string caption = kMessageCaption;
    caption += u" - ";
    caption += title_;
    SetCaptionText(caption);
    Rect r = WindowRect();
    Move(Rect::FromSize(r.left, r.top, 300, 120));
    try {
        // The routine is copied into its thread, so that it can run on after a prompt the user left.
        worker_ = std::thread([routine = routine_, prompt = this, done = workerDone_] {
            routine(*prompt);
            *done = true;
        });
    } catch (const std::system_error&) {
        // Without its thread nothing would ever close the prompt: do not show it at all.
        mayClose_ = true;
        EndModal(2);
    }
    return true;
}

void CTaskPromptWnd::OnCancel() {
    if (mayClose_) {
        EndModal(2);
    } else if (keepAlive_) {
        left_ = true;
        EndModal(2);
    }
}

void CTaskPromptWnd::SetLine(std::u16string_view text) {
    {
        std::lock_guard lock(lineMutex_);
        line_ = std::u16string(text);
    }
    // Painting belongs to the user-interface thread; the new line is handed over through the window.
    Post([this] { RepaintClient(StatusBand()); });
}

std::u16string CTaskPromptWnd::Line() const {
    std::lock_guard lock(lineMutex_);
    return line_;
}

Rect CTaskPromptWnd::StatusBand() const {
    Size c = ClientSize();
    int top = (c.height - kBandHeight) / 2;
    return Rect{kBandMargin, top, c.width - kBandMargin, top + kBandHeight};
}

std::u16string CTaskPromptWnd::FitLine(const std::u16string& line) const {
    const int width = StatusBand().Width();
    return ShortenToFit(line, u"",
                        [this, width](std::u16string_view text) {
                            return MeasureText(DialogFont(), text, 1).width <= width;
                        }) +
           u"...";
}

std::u16string CTaskPromptWnd::DisplayedLine() const {
    return FitLine(Line());
}

void CTaskPromptWnd::OnPaint(Canvas& canvas, const Rect& dirty) {
    CDiyDialog::OnPaint(canvas, dirty);
    Rect band = StatusBand();
    canvas.FillRect(band, kWhite);
    canvas.SetCharacterExtra(1);
    std::u16string text = DisplayedLine();
    Size measured = canvas.MeasureText(DialogFont(), text);
    canvas.DrawText(DialogFont(), Point{kBandMargin, band.top + (kBandHeight - measured.height) / 2}, text,
                    kTextColour);
}

} // namespace tidewell
