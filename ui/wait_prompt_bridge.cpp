#include "wait_prompt_bridge.h"

#include "task_prompt.h"

#include <memory>
#include <mutex>

namespace tidewell {

namespace {

// Shared by the user-interface thread and the routine's thread; freed by the last of them. Once the prompt
// has closed, left is set and the routine's calls no longer reach the prompt window.
struct SharedRecord {
    WaitRoutine routine;
    CTaskPromptWnd* prompt = nullptr;
    std::mutex mutex;
    bool left = false;
};

class PromptSide : public WaitPrompt {
public:
    explicit PromptSide(SharedRecord& record) : record_(record) {}
    void SetLine(std::u16string_view text) override {
        std::lock_guard lock(record_.mutex);
        if (!record_.left)
            record_.prompt->SetLine(text);
    }
    void MarkClosable() override {
        std::lock_guard lock(record_.mutex);
        if (!record_.left)
            record_.prompt->MarkClosable();
    }
    void PostClose() override {
        std::lock_guard lock(record_.mutex);
        if (!record_.left)
            record_.prompt->RequestClose();
    }

private:
    SharedRecord& record_;
};

} // namespace

bool RunSkinnedWaitPrompt(SkinService& skin, std::u16string_view title, const WaitRoutine& routine,
                          Window* owner, bool userMayLeave) {
    if (!routine)
        return true;
    auto record = std::make_shared<SharedRecord>();
    record->routine = routine;
    bool left = false;
    {
        CTaskPromptWnd prompt(skin);
        record->prompt = &prompt;
        if (userMayLeave)
            prompt.AllowLeaving(record);
        // The routine reaches the prompt only through the record, which outlives a prompt the user left.
        prompt.Run(
            title,
            [record](CTaskPromptWnd&) {
                PromptSide side(*record);
                record->routine(side);
            },
            owner);
        {
            std::lock_guard lock(record->mutex);
            record->left = true;
        }
        left = prompt.WasLeft();
    }
    return !left;
}

} // namespace tidewell
