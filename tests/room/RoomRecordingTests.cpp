// SPDX-License-Identifier: GPL-3.0-or-later
// The committed room recordings are exactly what their generator makes, in the format the
// engine reads.
#include "rooms/RoomRecordings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace corvane
{
namespace
{
// A file that cannot be opened gives an empty vector, which the caller's size check then reports.
std::vector<std::uint8_t> readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

// The parameter is a room's index, used both for roomDesigns() and for makeRoomFile().
class RoomRecording : public ::testing::TestWithParam<int>
{
};

TEST_P(RoomRecording, CommittedFileIsTheGeneratorsOutputBitForBit)
{
    const auto& room = rooms::roomDesigns()[static_cast<size_t>(GetParam())];
    const auto committed = readFile(std::string(CORVANE_RESOURCES_DIR) + "/" + room.fileName);
    const auto made = rooms::makeRoomFile(GetParam());
    // 44 header bytes plus 38400 frames of 16 bytes: 44 + 614400 = 614444. A missing file stops
    // the test here.
    ASSERT_EQ(committed.size(), 614444u) << room.fileName;
    ASSERT_EQ(made.size(), committed.size());
    EXPECT_TRUE(made == committed) << room.fileName << " differs from corvane-make-rooms' output";
}

TEST_P(RoomRecording, HeaderSaysFloat32FourChannels48kHz)
{
    const auto made = rooms::makeRoomFile(GetParam());
    auto read16 = [&made](size_t at) { return made[at] | (made[at + 1] << 8); };
    // Little-endian: 80 BB 00 00 reads as 0xBB80 = 48000. The top byte is widened to unsigned
    // before its shift, so a value of 128 or more never reaches int's sign bit.
    auto read32 = [&made](size_t at) { return static_cast<std::uint32_t>(made[at] | (made[at + 1] << 8) | (made[at + 2] << 16)) | (static_cast<std::uint32_t>(made[at + 3]) << 24); };
    EXPECT_EQ(std::string(made.begin(), made.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(made.begin() + 8, made.begin() + 12), "WAVE");
    // These fixed offsets hold only while a 16-byte format chunk comes first and the data chunk
    // follows it directly.
    EXPECT_EQ(read16(20), 3);          // IEEE float
    EXPECT_EQ(read16(22), 4);          // channels
    EXPECT_EQ(read32(24), 48000u);     // rate
    EXPECT_EQ(read16(34), 32);         // bits
    EXPECT_EQ(read32(40), 38400u * 16u); // 38400 frames of four floats
}

// A further index would also be named SmallRoom, and test names must be unique.
INSTANTIATE_TEST_SUITE_P(ClosetBoothSmallRoom, RoomRecording, ::testing::Values(0, 1, 2),
                         [](const auto& testCase) { return std::string(testCase.param == 0 ? "Closet" : testCase.param == 1 ? "Booth" : "SmallRoom"); });
} // namespace
} // namespace corvane
