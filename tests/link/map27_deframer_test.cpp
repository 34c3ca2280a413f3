// The tests' own MAP27 deframer, which the link and end-to-end tests read the terminal's
// and the radio's frames with.
#include "LinkFixture.h"
#include "Map27Deframer.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(Map27Deframer, TakesFramesAfterJunkWithDoubledDleAndAcrossFeeds)
{
    Map27Deframer deframer;
    const Bytes first = Map27Wire({0x02, 0x10, 0x16});
    const Bytes second = Map27Wire({0x01, 0x00});
    const Bytes wire = Concat(Concat(Bytes{0x16, 0x10, 0x41, 0x00}, first), second);
    const Bytes head(wire.begin(), wire.end() - 3);
    const Bytes tail(wire.end() - 3, wire.end());
    EXPECT_THAT(deframer.Feed(head), ElementsAre(Bytes{0x02, 0x10, 0x16}));
    EXPECT_THAT(deframer.Feed(tail), ElementsAre(Bytes{0x01, 0x00}));
    EXPECT_EQ(deframer.badFrames, 0);
}

TEST(Map27Deframer, CountsAWrongFcsAndDropsAFrameWithAStrayDle)
{
    Map27Deframer deframer;
    Bytes corrupt = Map27Wire({0x05});
    corrupt.back() ^= 0x01;
    const Bytes stray{0x16, 0x10, 0x02, 0x07, 0x10, 0x41, 0x10, 0x03, 0x00, 0x00};
    EXPECT_THAT(deframer.Feed(Concat(corrupt, stray)), IsEmpty());
    EXPECT_EQ(deframer.badFrames, 1);
    EXPECT_THAT(deframer.Feed(Map27Wire({0x05})), ElementsAre(Bytes{0x05}));
}
