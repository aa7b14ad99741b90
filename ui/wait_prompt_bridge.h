#pragma once

#include "job_host.h"
#include "skin_services.h"
#include "window.h"

#include <string_view>

namespace tidewell {

// Runs a job routine behind the skinned wait prompt: the routine sees the prompt through the jobs' own
// prompt interface. Returns true when the routine has asked the prompt to close. With userMayLeave, Escape
// and the prompt's close button end it before that and it returns false at once; the routine (a copy, with
// whatever it captured) then runs on unseen, its calls on the prompt going nowhere.
bool RunSkinnedWaitPrompt(SkinService& skin, std::u16string_view title, const WaitRoutine& routine,
                          Window* owner, bool userMayLeave);

} // namespace tidewell
