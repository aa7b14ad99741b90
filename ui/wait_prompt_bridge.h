#pragma once

#include "job_host.h"
#include "skin_services.h"
#include "window.h"

#include <string_view>

namespace tidewell {

// Runs a job routine behind the skinned wait prompt: the routine sees the prompt through the jobs' own
// prompt interface. Returns when the routine has asked the prompt to close.
void RunSkinnedWaitPrompt(SkinService& skin, std::u16string_view title, const WaitRoutine& routine,
                          Window* owner);

} // namespace tidewell
