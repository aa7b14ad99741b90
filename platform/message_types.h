#pragma once

namespace tidewell {

// The message call's types and a question's answers, shared by whoever asks and whoever shows.
inline constexpr int kMessageQuestion = 1; // "确定(是)" and "取消(否)"
inline constexpr int kMessageNotice = 2;   // one "确定"
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;

} // namespace tidewell
