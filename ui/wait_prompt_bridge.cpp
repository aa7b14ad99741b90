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

} // namespace

void RunSkinnedWaitPrompt(SkinService& skin, std::u16string_view title, const WaitRoutine& routine,
                          Window* owner) {
    if (!routine)
        return;
    CTaskPromptWnd prompt(skin);
    prompt.Run(
        title,
        [&routine](CTaskPromptWnd& shown) {
            PromptSide side(shown);
            routine(side);
        },
        owner);
}

} // namespace tidewell
