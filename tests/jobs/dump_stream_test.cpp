#include "descriptors.h"
#include "dump_stream.h"
#include "dump_text.h"
#include "test_support.h"
#include "zstd_pack.h"

#include <array>
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace tidewell {
namespace {

using test::DumpLikeText;
using test::TempFolder;

// Over a MiB, so more than one frame and their table, yet only a few KB packed: small enough to change
// every byte of it.
std::string RepetitiveText() {
    std::string text;
    for (int i = 0; text.size() < kPackFrameBytes + 200'000; ++i)
        text += i % 4096 == 0 ? "-- line " + std::to_string(i) + "\n" : "INSERT INTO `t` VALUES (1,'x');\n";
    return text;
}

std::string Pack(const TempFolder& t, const std::string& text) {
    test::WriteFile(t / "in", text);
    UniqueFd in = OpenForReading(t / "in");
    UniqueFd out(::open((t / "packed").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
    EXPECT_EQ(PackStream(in.Get(), out.Get(), 1, 2), "");
    out.Reset();
    return test::ReadFile(t / "packed");
}

struct Outcome {
    std::string text;
    long last = 0; // what the final Read gave: 0 at a good end, -1 on a failure
    std::string error;
    std::vector<FramePoint> frames;
    off_t position = 0; // of the descriptor once the stream ended
};

Outcome ReadAll(const std::string& path, bool compressed = true) {
    UniqueFd fd = OpenForReading(path);
    std::string error;
    std::optional<DumpStream> stream = DumpStream::Open(fd.Get(), compressed, error);
    EXPECT_TRUE(stream) << error;
    Outcome outcome;
    if (!stream)
        return outcome;
    std::vector<char> buffer(100'000);
    while ((outcome.last = stream->Read(buffer)) > 0)
        outcome.text.append(buffer.data(), static_cast<std::size_t>(outcome.last));
    outcome.error = stream->Error();
    EXPECT_EQ(stream->Read(buffer), outcome.last) << "the end, or the failure, stays";
    outcome.frames = stream->Frames();
    stream.reset();
    outcome.position = lseek(fd.Get(), 0, SEEK_CUR);
    return outcome;
}

// A damaged file fails with a reason and hands out nothing but the undamaged data before the damage.
void ExpectFailsCleanly(const Outcome& outcome, const std::string& text, const std::string& what) {
    EXPECT_EQ(outcome.last, -1) << what;
    EXPECT_FALSE(outcome.error.empty()) << what;
    EXPECT_TRUE(text.starts_with(outcome.text)) << what << ": other data handed out";
}

TEST(DumpStream, ReadsWholeFilesAndRecordsWhereEachFrameStarts) {
    TempFolder t;
    std::string text = DumpLikeText((3u << 20) + 5);
    std::string packed = Pack(t, text);
    Outcome outcome = ReadAll(t / "packed");
    EXPECT_EQ(outcome.last, 0) << outcome.error;
    EXPECT_TRUE(outcome.text == text);
    EXPECT_EQ(outcome.position, off_t(packed.size())) << "the descriptor was read to the end";
    ASSERT_EQ(outcome.frames.size(), 4u);
    EXPECT_EQ(outcome.frames[0], FramePoint{});
    for (std::size_t i = 1; i < outcome.frames.size(); ++i) {
        EXPECT_EQ(outcome.frames[i].uncompressed, i * kPackFrameBytes);
        EXPECT_EQ(packed.substr(outcome.frames[i].compressed, 4), "\x28\xB5\x2F\xFD");
    }
    // A plain file is read as it is.
    Outcome plain = ReadAll(t / "in", false);
    EXPECT_EQ(plain.last, 0);
    EXPECT_TRUE(plain.text == text);
    EXPECT_TRUE(plain.frames.empty());
}

// The progress readers watch the descriptor: it moves as the stream is read, only a few frames ahead.
TEST(DumpStream, TheDescriptorMovesAsTheStreamIsRead) {
    TempFolder t;
    std::string packed = Pack(t, DumpLikeText(40u << 20));
    UniqueFd fd = OpenForReading(t / "packed");
    std::string error;
    std::optional<DumpStream> stream = DumpStream::Open(fd.Get(), true, error);
    ASSERT_TRUE(stream);
    std::vector<char> buffer(1 << 20);
    std::vector<off_t> positions;
    for (long got; (got = stream->Read(buffer)) > 0;)
        positions.push_back(lseek(fd.Get(), 0, SEEK_CUR));
    ASSERT_EQ(positions.size(), 40u);
    EXPECT_GT(positions[0], 0);
    EXPECT_LT(positions[0], off_t(packed.size() / 2));
    EXPECT_LT(positions[10], positions[30]);
    EXPECT_EQ(lseek(fd.Get(), 0, SEEK_CUR), off_t(packed.size())) << "at the end";
}

// A reader that stops early (a sink that failed, a cancel) ends the stream's threads with it, wherever
// they are; many times over, since where they are is a matter of timing.
TEST(DumpStream, AStreamLeftEarlyEndsItsThreads) {
    TempFolder t;
    Pack(t, DumpLikeText(8u << 20));
    std::vector<char> buffer(1 << 16);
    for (int i = 0; i < 300; ++i) {
        UniqueFd fd = OpenForReading(t / "packed");
        std::string error;
        std::optional<DumpStream> stream = DumpStream::Open(fd.Get(), true, error);
        ASSERT_TRUE(stream);
        for (int n = 0; n < i % 7; ++n)
            ASSERT_GT(stream->Read(buffer), 0);
    }
}

// What other writers make: today's single frame without a checksum, the zstd program's single frame with
// one, an empty input's frame.
TEST(DumpStream, ReadsSingleFramesWithOrWithoutAChecksum) {
    TempFolder t;
    std::string text = DumpLikeText((6u << 20) + 77);
    test::WriteFile(t / "in", text);
    for (std::string flags : {"--no-check", "--check", "--no-check -T2"}) {
        ASSERT_EQ(
            std::system(("zstd -q -1 -f " + flags + " -o '" + t / "b.zst" + "' '" + t / "in" + "'").c_str()),
            0);
        Outcome outcome = ReadAll(t / "b.zst");
        EXPECT_EQ(outcome.last, 0) << flags << ": " << outcome.error;
        EXPECT_TRUE(outcome.text == text) << flags;
        EXPECT_EQ(outcome.frames.size(), 1u) << flags;
        EXPECT_FALSE(Seekable(outcome.frames, text.size())) << flags;
    }
    Pack(t, "");
    Outcome empty = ReadAll(t / "packed");
    EXPECT_EQ(empty.last, 0) << empty.error;
    EXPECT_EQ(empty.text, "");
}

TEST(DumpStream, EveryChangedByteOfASmallFileFails) {
    TempFolder t;
    std::string text = RepetitiveText();
    std::string packed = Pack(t, text);
    ASSERT_LT(packed.size(), 20'000u) << "small enough to try every byte";
    ASSERT_EQ(ReadAll(t / "packed").frames.size(), 2u);
    int tried = 0;
    for (std::size_t at = 0; at < packed.size(); ++at) {
        for (unsigned char change : {0x01, 0x80, 0xFF}) {
            std::string damaged = packed;
            damaged[at] = static_cast<char>(damaged[at] ^ change);
            test::WriteFile(t / "damaged", damaged);
            ExpectFailsCleanly(ReadAll(t / "damaged"), text,
                               "byte " + std::to_string(at) + " ^ " + std::to_string(change));
            ++tried;
        }
    }
    EXPECT_EQ(tried, int(packed.size()) * 3);
}

TEST(DumpStream, ARandomChangedByteOfALargeFileFails) {
    TempFolder t;
    std::string text = DumpLikeText(24u << 20);
    std::string packed = Pack(t, text);
    std::mt19937_64 random(std::random_device{}());
    for (int i = 0; i < 100; ++i) {
        std::size_t at = random() % packed.size();
        unsigned char change = static_cast<unsigned char>(1 + random() % 255);
        std::string damaged = packed;
        damaged[at] = static_cast<char>(damaged[at] ^ change);
        test::WriteFile(t / "damaged", damaged);
        ExpectFailsCleanly(ReadAll(t / "damaged"), text,
                           "byte " + std::to_string(at) + " ^ " + std::to_string(change));
    }
}

// Cut anywhere, between two frames too, or with anything after its end, a packed file fails.
TEST(DumpStream, CutShortOrLengthenedFilesFail) {
    TempFolder t;
    std::string text = DumpLikeText((3u << 20) + 999);
    std::string packed = Pack(t, text);
    std::vector<FramePoint> frames = ReadAll(t / "packed").frames;
    std::vector<std::size_t> cuts = {
        0, 1, 3, 4, 5, 17, packed.size() - 1, packed.size() - 9, packed.size() - 20};
    for (const FramePoint& frame : frames) {
        cuts.push_back(frame.compressed);
        cuts.push_back(frame.compressed + 7);
    }
    for (std::size_t cut : cuts) {
        test::WriteFile(t / "cut", packed.substr(0, cut));
        ExpectFailsCleanly(ReadAll(t / "cut"), text, "cut at " + std::to_string(cut));
    }
    std::string frame = packed.substr(frames[1].compressed, frames[2].compressed - frames[1].compressed);
    for (std::string after :
         {std::string("x"), std::string(4, '\0'), std::string("\n\n\n\n\n"), frame, packed}) {
        test::WriteFile(t / "longer", packed + after);
        ExpectFailsCleanly(ReadAll(t / "longer"), text,
                           std::to_string(after.size()) + " bytes after the end");
    }
    // A frame taken out, or two swapped: each frame is whole, so the data may be handed out, but the file
    // fails at its end, before anyone that reads it whole acts on it.
    std::string frame2 = packed.substr(frames[2].compressed, frames[3].compressed - frames[2].compressed);
    for (std::string changed :
         {packed.substr(0, frames[1].compressed) + packed.substr(frames[2].compressed),
          packed.substr(0, frames[1].compressed) + frame2 + frame + packed.substr(frames[3].compressed)}) {
        test::WriteFile(t / "changed", changed);
        Outcome outcome = ReadAll(t / "changed");
        EXPECT_EQ(outcome.last, -1);
        EXPECT_NE(outcome.error.find("table of frames"), std::string::npos) << outcome.error;
    }
}

TEST(DumpStream, AFrameWithoutAChecksumAmongCheckedOnesFails) {
    TempFolder t;
    std::string text = DumpLikeText(3000);
    test::WriteFile(t / "in", text);
    ASSERT_EQ(std::system(("zstd -q --check -c '" + t / "in" + "' > '" + t / "a.zst" +
                           "' && zstd -q --no-check -c '" + t / "in" + "' >> '" + t / "a.zst" + "'")
                              .c_str()),
              0);
    ExpectFailsCleanly(ReadAll(t / "a.zst"), text + text, "checked, then unchecked");
}

TEST(DumpStream, AFileThatIsNotZstdFails) {
    TempFolder t;
    for (std::string contents :
         {std::string(), std::string("-- MariaDB dump\n"), std::string("\x28\xB5\x2F")}) {
        test::WriteFile(t / "b.zst", contents);
        Outcome outcome = ReadAll(t / "b.zst");
        EXPECT_EQ(outcome.last, -1) << contents;
        EXPECT_EQ(outcome.text, "");
        EXPECT_FALSE(outcome.error.empty());
    }
}

// A zstd bomb: a few KB whose frame, with a checksum, says it holds 256 MiB. It is read in pieces as it is
// decompressed, never held whole.
TEST(DumpStream, AHugeFrameIsReadInPieces) {
    TempFolder t;
    UniqueFd zeros(::open((t / "zeros").c_str(), O_WRONLY | O_CREAT, 0600));
    ASSERT_EQ(::ftruncate(zeros.Get(), 256 << 20), 0);
    ASSERT_EQ(std::system(("zstd -q -1 --check -o '" + t / "z.zst" + "' '" + t / "zeros" + "'").c_str()), 0);
    UniqueFd fd = OpenForReading(t / "z.zst");
    std::string error;
    std::optional<DumpStream> stream = DumpStream::Open(fd.Get(), true, error);
    ASSERT_TRUE(stream);
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    std::vector<char> buffer(1 << 20);
    std::uint64_t total = 0;
    for (long got; total < (64u << 20) && (got = stream->Read(buffer)) > 0;)
        total += static_cast<std::uint64_t>(got);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_GE(total, 64u << 20) << stream->Error();
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 100 << 10) << "KiB more at the most";
}

struct Range {
    std::uint64_t offset;
    std::uint64_t length;
};

std::string ReadRange(DumpRangeReader& reader, Range range) {
    std::string got;
    bool read = reader.Read(range.offset, range.length, [&](std::string_view piece) {
        got.append(piece);
        return true;
    });
    EXPECT_TRUE(read) << reader.Error();
    return got;
}

// Ranges of a plain, a packed and an old dump: from the start, inside a frame, across frames, to the very
// end, on from the last range, backwards, nothing at all; the descriptor never moves.
TEST(DumpRangeReader, ReadsAnyRangeOfPlainPackedAndOldDumps) {
    TempFolder t;
    std::string text = DumpLikeText((3u << 20) + 4321);
    Pack(t, text);
    std::vector<FramePoint> frames = ReadAll(t / "packed").frames;
    const std::uint64_t mib = kPackFrameBytes, size = text.size();
    std::vector<Range> ranges = {{0, 10},           {10, 1000},         {1010, mib},       {mib + 1010, 5},
                                 {mib - 3, 6},      {size - 7, 7},      {0, size},         {2 * mib, mib},
                                 {5, 2 * mib + 99}, {2 * mib + 104, 1}, {size - 1, 1},     {size, 0},
                                 {mib, 0},          {3 * mib, 4321},    {mib / 2, mib / 2}};
    // Today's backups: one frame without a checksum, read from its start.
    ASSERT_EQ(std::system(("zstd -q -1 --no-check -o '" + t / "old.zst" + "' '" + t / "in" + "'").c_str()),
              0);
    struct File {
        std::string name;
        bool compressed;
        std::vector<FramePoint> frames;
    };
    for (const File& file : {File{"in", false, {}}, File{"packed", true, frames},
                             File{"old.zst", true, ReadAll(t / "old.zst").frames}}) {
        UniqueFd fd = OpenForReading(t / file.name);
        ASSERT_EQ(lseek(fd.Get(), 77, SEEK_SET), 77);
        DumpRangeReader reader(fd.Get(), file.compressed, file.frames);
        for (Range range : ranges)
            EXPECT_TRUE(ReadRange(reader, range) == text.substr(range.offset, range.length))
                << file.name << " " << range.offset << "+" << range.length;
        EXPECT_EQ(lseek(fd.Get(), 0, SEEK_CUR), 77) << file.name;
    }
}

// A range that goes on from where the last one ended is served from what was decompressed already: it
// still reads after the frame it lies in was overwritten in the file.
TEST(DumpRangeReader, ReadingOnDecompressesNothingAgain) {
    TempFolder t;
    std::string text = DumpLikeText((2u << 20) + 10);
    std::string packed = Pack(t, text);
    std::vector<FramePoint> frames = ReadAll(t / "packed").frames;
    UniqueFd fd = OpenForReading(t / "packed");
    DumpRangeReader reader(fd.Get(), true, frames);
    EXPECT_TRUE(ReadRange(reader, {kPackFrameBytes + 10, 100}) == text.substr(kPackFrameBytes + 10, 100));
    UniqueFd writing(::open((t / "packed").c_str(), O_WRONLY));
    ASSERT_TRUE(WriteAll(writing.Get(), std::string(frames[2].compressed, 'x')));
    EXPECT_TRUE(ReadRange(reader, {kPackFrameBytes + 110, 5000}) == text.substr(kPackFrameBytes + 110, 5000));
    EXPECT_TRUE(ReadRange(reader, {kPackFrameBytes + 5110, kPackFrameBytes - 5110}) ==
                text.substr(kPackFrameBytes + 5110, kPackFrameBytes - 5110));
    EXPECT_TRUE(ReadRange(reader, {kPackFrameBytes, 10}) == text.substr(kPackFrameBytes, 10))
        << "the same frame";
    // Another frame is decompressed from the file, which now fails.
    EXPECT_FALSE(reader.Read(5, 10, [](std::string_view) { return true; }));
}

TEST(DumpRangeReader, FailsBeyondTheEndOnDamageAndWhenTheSinkStops) {
    TempFolder t;
    std::string text = DumpLikeText((2u << 20) + 10);
    std::string packed = Pack(t, text);
    std::vector<FramePoint> frames = ReadAll(t / "packed").frames;
    std::string damaged = packed;
    damaged[frames[1].compressed + 100] ^= 0x20;
    test::WriteFile(t / "damaged", damaged);
    for (bool compressed : {false, true}) {
        UniqueFd fd = OpenForReading(compressed ? t / "packed" : t / "in");
        DumpRangeReader reader(fd.Get(), compressed, frames);
        std::string got;
        EXPECT_FALSE(reader.Read(text.size() - 5, 6, [&](std::string_view piece) {
            got.append(piece);
            return true;
        })) << compressed;
        EXPECT_FALSE(reader.Error().empty());
        EXPECT_FALSE(reader.Read(0, 10, [](std::string_view) { return false; }));
        EXPECT_FALSE(reader.Error().empty());
        EXPECT_TRUE(ReadRange(reader, {3, 4}) == text.substr(3, 4)) << "a failure does not stick";
    }
    UniqueFd fd = OpenForReading(t / "damaged");
    DumpRangeReader reader(fd.Get(), true, frames);
    std::string got;
    EXPECT_FALSE(reader.Read(frames[1].uncompressed + 10, 10, [&](std::string_view piece) {
        got.append(piece);
        return true;
    }));
    EXPECT_NE(reader.Error().find("checksum"), std::string::npos) << reader.Error();
    EXPECT_EQ(got, "") << "nothing of the damaged frame";
    EXPECT_TRUE(ReadRange(reader, {5, 100}) == text.substr(5, 100)) << "the frames before it still read";
}

// One reader a thread on one descriptor, as the restore's clients use them, many times over.
TEST(DumpRangeReader, ReadersOnSeveralThreadsShareOneDescriptor) {
    TempFolder t;
    std::string text = DumpLikeText((6u << 20) + 17);
    Pack(t, text);
    std::vector<FramePoint> frames = ReadAll(t / "packed").frames;
    UniqueFd fd = OpenForReading(t / "packed");
    std::atomic<int> wrong{0};
    std::vector<std::jthread> threads;
    for (int i = 0; i < 6; ++i) {
        threads.emplace_back([&, i] {
            std::mt19937_64 random(i);
            DumpRangeReader reader(fd.Get(), true, frames);
            for (int n = 0; n < 200; ++n) {
                std::uint64_t offset = random() % text.size();
                std::uint64_t length = std::min<std::uint64_t>(random() % 300'000, text.size() - offset);
                std::string got;
                bool read = reader.Read(offset, length, [&](std::string_view piece) {
                    got.append(piece);
                    return true;
                });
                if (!read || got != std::string_view(text).substr(offset, length))
                    ++wrong;
            }
        });
    }
    threads.clear();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(lseek(fd.Get(), 0, SEEK_CUR), 0);
}

TEST(Seekable, OnlyFramesOfAFewMiBAreSeekable) {
    const std::uint64_t mib = 1 << 20;
    struct Case {
        std::vector<FramePoint> frames;
        std::uint64_t size;
        bool seekable;
    };
    for (const Case& c : std::vector<Case>{
             {{}, 0, true},
             {{}, 10, false},
             {{{0, 0}}, 10, true},
             {{{0, 0}, {300, mib}, {600, 2 * mib}}, 3 * mib - 5, true},
             {{{0, 0}}, 400 * mib, false},
             {{{0, 0}, {300, mib}}, 400 * mib, false},
             {{{9, 100}, {300, mib}}, 2 * mib, false},
             {{{0, 0}, {300, 2 * mib}, {600, mib}}, 3 * mib, false},
         })
        EXPECT_EQ(Seekable(c.frames, c.size), c.seekable) << c.frames.size() << " frames, " << c.size;
}

} // namespace
} // namespace tidewell
