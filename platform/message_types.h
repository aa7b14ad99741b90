#pragma once

namespace tidewell {

// The message call's types and a question's answers, shared by whoever asks and whoever shows. The call
// takes and gives plain numbers, so these stay unscoped.
enum MessageType : int {
    kMessagePlain = 0,    // one "确定", as a notice
    kMessageQuestion = 1, // "确定(是)" and "取消(否)"
    kMessageNotice = 2,   // one "确定"
    // The same two buttons with "取消(否)" as the default: for a question whose yes goes ahead with a risk.
    kMessageQuestionDefaultNo = 3,
};
enum MessageAnswer : int { kAnswerYes = 6, kAnswerNo = 7 };

constexpr bool IsQuestion(int type) {
    return type == kMessageQuestion || type == kMessageQuestionDefaultNo;
}

} // namespace tidewell
