/*
 * Packs generated dump text with PackStream, unpacks it through DumpStream and compares the two.
 * PackStream works on open descriptors and returns its error as text, empty on success, so the
 * failure test looks for words in that text.
 */
#include "descriptors.h"
#include "dump_stream.h"
#include "test_support.h"
#include "zstd_pack.h"

#include <array>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace tidewell {
namespace {

using test::TempFolder;

// Several MiB of text that compresses, with a counter so that no two lines are alike.
std::string DumpLikeText() {
    std::string text;
    // About a hundred thousand lines come out, so i * 7919 stays near 800 million. A text several
    // times longer would overflow int.
    for (int i = 0; text.size() < (5u << 20) + 123; ++i)
        text +=
            "INSERT INTO `t` VALUES (" + std::to_string(i) + ",'数据 " + std::to_string(i * 7919) + "');\n";
    return text;
}

std::string Unpack(const std::string& path) {
    UniqueFd fd = OpenForReading(path);
    std::string error;
    std::optional<DumpStream> stream = DumpStream::Open(fd.Get(), true, error);
    EXPECT_TRUE(stream) << error;
    if (!stream)
        return {};
    std::string text;
    std::array<char, 65536> buffer{};
    // Zero and negative results both end the loop, so Finish is still needed to tell a complete
    // stream from a broken one.
    for (long got; (got = stream->Read(buffer)) > 0;)
        text.append(buffer.data(), static_cast<size_t>(got));
    EXPECT_EQ(stream->Finish(), 0);
    return text;
}

// Written through a pipe in the dump program's 4 KiB pieces; what zstd reads back is what went in.
TEST(PackStream, WhatGoesInComesOutOfZstd) {
    std::string text = DumpLikeText();
    for (int workers : {0, 4}) {
        TempFolder t;
        std::array<int, 2> ends{};
        ASSERT_EQ(::pipe(ends.data()), 0);
        UniqueFd reading(ends[0]);
        // A pipe holds far less than the text, so writing needs its own thread. The closure owns
        // the writing end and closes it when the thread is done; were it left open, PackStream
        // would wait for more input for ever.
        std::thread writer([&, fd = UniqueFd(ends[1])] {
            for (size_t at = 0; at < text.size(); at += 4096)
                ASSERT_TRUE(WriteAll(fd.Get(), std::string_view(text).substr(at, 4096)));
        });
        UniqueFd out(::open((t / "b.zst").c_str(), O_WRONLY | O_CREAT, 0600));
        EXPECT_EQ(PackStream(reading.Get(), out.Get(), 1, workers), "") << workers;
        writer.join();
        out.Reset();
        EXPECT_LT(test::ReadFile(t / "b.zst").size(), text.size() / 2) << workers;
        // Compared inside EXPECT_TRUE so that a failure does not print megabytes of text.
        EXPECT_TRUE(Unpack(t / "b.zst") == text) << workers;
    }
}

TEST(PackStream, ReadAndWriteFailuresSayWhich) {
    TempFolder t;
    test::WriteFile(t / "in", DumpLikeText());
    UniqueFd in = OpenForReading(t / "in");
    // Every write to /dev/full fails as if the disk were full, while the input stays readable.
    UniqueFd full(::open("/dev/full", O_WRONLY));
    ASSERT_TRUE(full.IsOpen());
    EXPECT_NE(PackStream(in.Get(), full.Get(), 1, 2).find("could not be written"), std::string::npos);
    // A descriptor open for writing only cannot be read.
    UniqueFd writeOnly(::open((t / "in").c_str(), O_WRONLY));
    // This output can be written, so the read is the only step left to fail.
    UniqueFd out(::open((t / "out").c_str(), O_WRONLY | O_CREAT, 0600));
    EXPECT_NE(PackStream(writeOnly.Get(), out.Get(), 1, 2).find("could not be read"), std::string::npos);
}

} // namespace
} // namespace tidewell
