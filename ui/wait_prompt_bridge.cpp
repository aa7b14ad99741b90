#include "wait_prompt_bridge.h"

#include "task_prompt.h"

namespace tidewell {

namespace {

class PromptSide : public WaitPrompt {
public:
    explicit PromptSide(CTaskPromptWnd& prompt) : prompt_(prompt) {}
    void SetLine(std::u16string_view text) override { prompt_.SetLine(text); }
    void MarkClosable() override { prompt_.MarkClosable(); }
    void PostClose() override { prompt_.RequestClose(); }

private:
    CTaskPromptWnd& prompt_;
};

struct BridgeRecord : TaskPromptArgument {
    const WaitRoutine* routine = nullptr;
};

unsigned RunRoutine(TaskPromptArgument* argument) {
    auto* record = static_cast<BridgeRecord*>(argument);
    PromptSide side(*record->prompt);
    (*record->routine)(side);
    return 0;
}

} // namespace

void RunSkinnedWaitPrompt(std::u16string_view title, const WaitRoutine& routine) {
    if (!routine)
        return;
    BridgeRecord record;
    record.routine = &routine;
    CTaskPromptWnd prompt;
    prompt.Run(title, RunRoutine, &record);
}

} // namespace tidewell
