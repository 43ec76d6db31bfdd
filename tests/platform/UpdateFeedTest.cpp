/*
 * Gives short RSS texts to FeedUpdateController::newest and checks which item it picks, which link
 * it keeps and when it finds nothing.
 */
#include "platform/UpdateFramework.h"

#include <gtest/gtest.h>

TEST(UpdateFeed, NewestItemAndItsNotes)
{
    // The newest item stands in the middle, so neither the first nor the last will do, and as text
    // "9.9" would sort above "10.1".
    const auto item = platform::FeedUpdateController::newest(
        "<rss xmlns:s=\"x\"><channel><item><s:version>2.0</s:version><link>javascript:alert(1)</link></item>"
        "<item><s:shortVersionString>10.1</s:shortVersionString><link>https://example.org/10.1</link></item>"
        "<item><s:shortVersionString>9.9</s:shortVersionString></item></channel></rss>");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->displayVersion, QStringLiteral("10.1")) << "compared as versions, not as text";
    EXPECT_EQ(item->releaseNotes, QUrl(QStringLiteral("https://example.org/10.1")));
    EXPECT_FALSE(platform::FeedUpdateController::newest("<rss><channel></channel></rss>"));
    EXPECT_FALSE(platform::FeedUpdateController::newest("not xml"));
    // An unacceptable link costs the item only its notes; the item itself is still returned.
    const auto unsafe = platform::FeedUpdateController::newest(
        "<rss><channel><item><version>3</version><link>file:///etc/passwd</link></item></channel></rss>");
    ASSERT_TRUE(unsafe);
    EXPECT_TRUE(unsafe->releaseNotes.isEmpty()) << "only web pages open as notes";
}
