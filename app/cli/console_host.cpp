/*
 * Carries out the host side of a job on the command line, with text on standard error and a poll
 * loop in place of a window's timer. RunTimer drives the controller only while timerArmed_ stands,
 * so SetTimer has to come before it, and KillTimer ends the loop. The finished and succeeded
 * flags, the stop reason and the first message stay in the host, to be read once the loop is over.
 * lineLength_ ties progress to the end of the job: above zero, a progress line is still open.
 */
#include "console_host.h"

#include "error_output.h"
#include "text.h"

#include <algorithm>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <poll.h>
#include <sys/signalfd.h>
#include <thread>
#include <unistd.h>

namespace tidewell {

namespace {

// The wait prompt of a console: the routine runs on its own thread; nothing is shown and nothing lingers.
class ConsolePrompt : public WaitPrompt {
public:
    void SetLine(std::u16string_view) override {}
    void MarkClosable() override {}
    void PostClose() override {
        // The flag is set under the mutex, so a close that comes before WaitUntilClosed is found
        // by its predicate and not lost.
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }
    std::chrono::milliseconds ClosePause() const override { return std::chrono::milliseconds(0); }
    void WaitUntilClosed() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return closed_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false;
};

// What a question says, without its closing ask ("，是否继续?").
std::u16string MatterOfQuestion(std::u16string_view question) {
    // From "目标已存在, 是否继续?" the five characters of the ask go first, then the space and the comma,
    // which leaves "目标已存在". Text without such an ending comes back whole.
    std::u16string text(question);
    for (std::u16string_view ask : {u"是否继续?", u"是否继续？"})
        if (text.ends_with(ask)) {
            text.resize(text.size() - ask.size());
            while (!text.empty() && (text.back() == u' ' || text.back() == u',' || text.back() == u'，' ||
                                     text.back() == u'。'))
                text.pop_back();
            break;
        }
    return text;
}

} // namespace

std::string ConsoleText(std::u16string_view text) {
    std::string narrow = ToUtf8(text);
    std::string out;
    for (size_t i = 0; i < narrow.size(); ++i) {
        // Only a "\r" right before "\n" is dropped: "a\r\nb" becomes "a\nb", and a lone "\r"
        // stays. Single bytes can be compared because UTF-8 never uses these two values inside a
        // longer character.
        if (narrow[i] == '\r' && i + 1 < narrow.size() && narrow[i + 1] == '\n')
            continue;
        out += narrow[i];
    }
    return out;
}

sigset_t JobSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&set, signal);
    return set;
}

ConsoleHost::ConsoleHost(ConnectionInput input, bool yes, Output output)
    : input_(std::move(input)), yes_(yes), output_(output), terminal_(::isatty(STDERR_FILENO) == 1) {}

int ConsoleHost::ShowMessage(std::u16string_view text, int type) {
    if (!IsQuestion(type)) {
        std::cerr << ConsoleText(text) << "\n";
        if (firstMessage_.empty())
            firstMessage_ = FirstErrorLine(ConsoleText(text));
        return 1;
    }
    if (yes_)
        return kAnswerYes;
    std::string matter = ConsoleText(MatterOfQuestion(text));
    if (!::isatty(STDIN_FILENO)) {
        std::cerr << matter << "\ntidewell-cli: --yes is needed to go on (standard input is not a terminal "
                  << "to ask on)\n";
        RecordFirst("--yes is needed: " + matter);
        return kAnswerNo;
    }
    std::cerr << ConsoleText(text) << " [y/N] " << std::flush;
    std::string answer;
    // A failed read, such as end of input, counts as no, and so do a bare Enter and "YES"; just
    // these three spellings confirm.
    bool yes = std::getline(std::cin, answer) && (answer == "y" || answer == "Y" || answer == "yes");
    if (!yes)
        RecordFirst("not confirmed: " + matter);
    return yes ? kAnswerYes : kAnswerNo;
}

void ConsoleHost::RunWaitPrompt(std::u16string_view, const WaitRoutine& routine) {
    ConsolePrompt prompt;
    std::thread worker([&] { routine(prompt); });
    // The routine has to call PostClose, or this wait never ends. It may still be running
    // afterwards, so the join keeps the prompt, which it holds by reference, alive until it has
    // returned.
    prompt.WaitUntilClosed();
    worker.join();
}

void ConsoleHost::SetTimer(int, int periodMs) {
    timerArmed_ = true;
    period_ = std::chrono::milliseconds(periodMs);
}

void ConsoleHost::JobFinished(JobKind, bool succeeded, std::u16string_view message) {
    finished_ = true;
    succeeded_ = succeeded;
    // Comes before any message, so that the message does not start in the middle of the progress
    // line.
    EndProgressLine();
    if (!succeeded) {
        ShowMessage(message, kMessageNotice);
        return;
    }
    if (output_ == Output::Quiet || quietSuccess_)
        return;
    // The sentence of the completion message, then the figures on one line.
    std::u16string_view sentence = message.substr(0, message.find(u"\r\n"));
    std::cerr << ConsoleText(sentence) << "\n";
    if (controller_)
        std::cerr << SummaryLine(controller_->LastSummary()) << "\n";
}

void ConsoleHost::JobProgressed(JobKind, const ProgressView& view) {
    if (output_ != Output::Progress)
        return;
    std::string line = std::to_string(view.percent) + "% " + ToUtf8(view.amounts);
    if (!view.table.empty())
        line += " · " + ToUtf8(view.table);
    if (!view.stall.empty())
        line += " · " + ToUtf8(view.stall);
    // A terminal clears the rest of the old line; elsewhere the line is padded over it.
    std::string shown = "\r" + line;
    if (terminal_)
        shown += "\x1b[K";
    else if (line.size() < lineLength_)
        shown += std::string(lineLength_ - line.size(), ' ');
    // Keeps the longest length so far: after a line of 40, one of 34 is padded with 6 spaces and
    // the value stays 40.
    lineLength_ = std::max(lineLength_, line.size());
    std::cerr << shown << std::flush;
}

void ConsoleHost::RunTimer(JobController& controller, std::optional<std::chrono::seconds> limit) {
    sigset_t watched = JobSignals();
    sigaddset(&watched, SIGCHLD);
    int signals = ::signalfd(-1, &watched, SFD_NONBLOCK | SFD_CLOEXEC);
    auto started = std::chrono::steady_clock::now();
    while (timerArmed_) {
        auto timeout = period_;
        if (limit && !controller.Cancelling()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                started + *limit - std::chrono::steady_clock::now());
            if (left <= std::chrono::milliseconds(0)) {
                std::cerr << "tidewell-cli: timed out after " << limit->count() << " s\n";
                stopReason_ = StopReason::TimedOut;
                controller.Cancel();
                continue;
            }
            // With 200 ms left and a period of 500 ms the poll waits 200 ms, so the limit is not
            // overrun by the rest of a period.
            timeout = std::min(timeout, left);
        }
        // poll passes over an entry with a negative descriptor, so the loop still ticks by its
        // timeout when signalfd failed or no job folder is watched.
        pollfd fds[2] = {{signals, POLLIN, 0}, {jobFolder_, POLLIN, 0}};
        int ready = ::poll(fds, 2, static_cast<int>(timeout.count()));
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            signalfd_siginfo info{};
            // Reads until nothing is queued; SFD_NONBLOCK makes the last read fail instead of
            // waiting. SIGCHLD merely wakes the loop. Just the first stop signal cancels, so a
            // second Ctrl+C, or one after the time limit, is read and dropped.
            while (::read(signals, &info, sizeof info) == sizeof info) {
                int number = static_cast<int>(info.ssi_signo);
                if (number != SIGCHLD && stopReason_ == StopReason::None) {
                    stopReason_ = StopReason::Signal;
                    signalNumber_ = number;
                    controller.Cancel();
                }
            }
        }
        if (ready > 0 && jobFolder_ >= 0 && (fds[1].revents & POLLIN))
            controller.OnJobFolderEvent();
        else
            controller.OnTimer(kJobTimerId);
    }
    if (signals >= 0)
        ::close(signals);
}

std::string ConsoleHost::SummaryLine(const JobSummary& summary) {
    // The rate needs the fraction that the printed time drops: 1,000,000 bytes in 2.5 s pass 2 s
    // to FormatDuration but 400,000 to FormatBytes. A duration of zero leaves the rate out, as it
    // would divide by zero.
    double seconds = std::chrono::duration<double>(summary.duration).count();
    std::u16string line = u"文件: " + FromUtf8(summary.file) + u" · 大小: " + FormatBytes(summary.size) +
                          (summary.tables < 0 ? u"" : u" · 表: " + FromUtf8(std::to_string(summary.tables))) +
                          u" · 用时: " +
                          FormatDuration(std::chrono::duration_cast<std::chrono::seconds>(summary.duration));
    if (seconds > 0)
        line += u" · 速度: " +
                FormatBytes(static_cast<std::uint64_t>(static_cast<double>(summary.size) / seconds)) + u"/s";
    if (!summary.database.empty())
        line += u" · 目标数据库: " + FromUtf8(summary.database);
    if (!summary.safetyCopy.empty())
        line += u"\n安全副本: " + FromUtf8(summary.safetyCopy);
    return ToUtf8(line);
}

void ConsoleHost::RecordFirst(const std::string& line) {
    if (firstMessage_.empty())
        firstMessage_ = FirstErrorLine(line);
}

void ConsoleHost::EndProgressLine() {
    if (lineLength_ > 0)
        std::cerr << "\n";
    // Back to zero, so that a second call writes no empty line.
    lineLength_ = 0;
}

} // namespace tidewell
