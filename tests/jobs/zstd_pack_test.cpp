/*
 * Checks that PackStream turns a byte stream into separate zstd frames and that its error texts
 * tell a failed read from a failed write. Text goes through a pipe into a file, comes back once
 * through DumpStream and once through the zstd program, and is compared with the original. The
 * frame offsets that DumpStream reports are then used to look at the raw headers in the packed
 * file. The zstd program has to be installed for this.
 */
#include "descriptors.h"
#include "dump_stream.h"
#include "dump_text.h"
#include "test_support.h"
#include "zstd_pack.h"

#include <array>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace tidewell {
namespace {

using test::DumpLikeText;
using test::TempFolder;

struct Unpacked {
    std::string text;
    std::vector<FramePoint> frames;
};

Unpacked Unpack(const std::string& path) {
    UniqueFd fd = OpenForReading(path);
    std::string error;
    std::optional<DumpStream> stream = DumpStream::Open(fd.Get(), true, error);
    EXPECT_TRUE(stream) << error;
    if (!stream)
        return {};
    Unpacked unpacked;
    std::array<char, 65536> buffer{};
    long got = 0;
    // Read gives a positive count for data, so the loop ends both at the end of the stream and on
    // an error; the check below accepts only the 0 of a proper end.
    while ((got = stream->Read(buffer)) > 0)
        unpacked.text.append(buffer.data(), static_cast<size_t>(got));
    EXPECT_EQ(got, 0) << stream->Error();
    unpacked.frames = stream->Frames();
    return unpacked;
}

// Packs the text as the dump program hands it over: through a pipe, in 4 KiB pieces.
void PackThroughPipe(const std::string& text, const std::string& path, int workers) {
    std::array<int, 2> ends{};
    ASSERT_EQ(::pipe(ends.data()), 0);
    UniqueFd reading(ends[0]);
    // A pipe holds far less than the larger texts, so writing has to run beside the packing or it
    // would block for good. The thread owns the writing end; closing it when the thread finishes
    // is what gives PackStream its end of input.
    std::thread writer([&, fd = UniqueFd(ends[1])] {
        for (size_t at = 0; at < text.size(); at += 4096)
            ASSERT_TRUE(WriteAll(fd.Get(), std::string_view(text).substr(at, 4096)));
    });
    UniqueFd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
    EXPECT_EQ(PackStream(reading.Get(), out.Get(), 1, workers), "") << workers;
    writer.join();
}

// What goes in comes out, of our reader and of the zstd program, whatever the size and the number of
// workers; every frame holds at most a frame's worth and carries a checksum.
TEST(PackStream, IndependentCheckedFramesThatAnyZstdReaderReads) {
    struct Case {
        std::size_t size;
        int workers;
    };
    // The sizes cover a broken last piece, a round size, a tiny text and no text at all, with and
    // without workers.
    for (Case c : {Case{(5u << 20) + 123, 0}, Case{(5u << 20) + 123, 4}, Case{2u << 20, 3}, Case{0, 2},
                   Case{0, 0}, Case{100, 1}}) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, workers " + std::to_string(c.workers));
        TempFolder t;
        std::string text = DumpLikeText(c.size);
        PackThroughPipe(text, t / "b.zst", c.workers);
        std::string packed = test::ReadFile(t / "b.zst");
        // Small texts are left out: for 0 bytes the limit would be 0, and no file is smaller than
        // that.
        if (c.size > 1000) {
            EXPECT_LT(packed.size(), text.size() / 2);
        }
        Unpacked unpacked = Unpack(t / "b.zst");
        EXPECT_TRUE(unpacked.text == text);
        // Rounds up: 0 bytes need no frame, 1 byte needs one, and an exact multiple of
        // kPackFrameBytes adds no further frame.
        std::size_t frames = (c.size + kPackFrameBytes - 1) / kPackFrameBytes;
        ASSERT_EQ(unpacked.frames.size(), frames) << "no empty frame after a whole last one";
        for (std::size_t i = 0; i < frames; ++i) {
            EXPECT_EQ(unpacked.frames[i].uncompressed, i * kPackFrameBytes);
            // Makes sure that the four magic bytes and the header byte after them, read below, lie
            // inside the file.
            ASSERT_LT(unpacked.frames[i].compressed + 4, packed.size());
            EXPECT_EQ(packed.substr(unpacked.frames[i].compressed, 4), "\x28\xB5\x2F\xFD");
            EXPECT_TRUE(packed[unpacked.frames[i].compressed + 4] & 0x04)
                << "frame " << i << ": checksum flag";
        }
        // The test run makes zstd decode everything and verify the checksums without writing any
        // output.
        test::CommandOutput tested = test::RunCommand(test::CommandLine({"zstd", "-t", "-q", t / "b.zst"}));
        EXPECT_EQ(tested.code, 0);
        test::CommandOutput decoded =
            test::RunCommand(test::CommandLine({"zstd", "-d", "-c", "-q", t / "b.zst"}));
        EXPECT_EQ(decoded.code, 0);
        EXPECT_TRUE(decoded.out == text);
    }
}

TEST(PackStream, ReadAndWriteFailuresSayWhich) {
    for (int workers : {0, 2}) {
        TempFolder t;
        test::WriteFile(t / "in", DumpLikeText(5u << 20));
        UniqueFd in = OpenForReading(t / "in");
        // Opening /dev/full works, but each write to it fails as on a full disk, so the error can
        // only come from writing.
        UniqueFd full(::open("/dev/full", O_WRONLY));
        ASSERT_TRUE(full.IsOpen());
        EXPECT_NE(PackStream(in.Get(), full.Get(), 1, workers).find("could not be written"),
                  std::string::npos);
        // A descriptor open for writing only cannot be read.
        UniqueFd writeOnly(::open((t / "in").c_str(), O_WRONLY));
        // This output is a normal file, which leaves the reading side as the only one that can
        // fail.
        UniqueFd out(::open((t / "out").c_str(), O_WRONLY | O_CREAT, 0600));
        EXPECT_NE(PackStream(writeOnly.Get(), out.Get(), 1, workers).find("could not be read"),
                  std::string::npos);
    }
}

} // namespace
} // namespace tidewell
