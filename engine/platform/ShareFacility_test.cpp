/*
 * Checks the share pages from end to end: a post goes through DesktopShareFacility into a
 * RecordingUrlOpener, and the test compares the address that arrives there. Refusals are run
 * against the desktop and the recording facility alike, so the two cannot come to accept different
 * input. LogCapture stands by to show what is said about the picture, which never reaches the
 * page.
 */
#include "engine/platform/ShareFacility.h"

#include "engine/core/Log.h"
#include "engine/platform/UrlOpener.h"
#include "engine/storage/Files.h"
#include "engine/storage/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

// One row of the table tests. Expected is the whole opened address in the accepting test and a
// part of the exception's message in the refusing one.
struct ShareCase {
    const char* Service;
    const char* Text;
    const char* Link;
    const char* Expected;
};

TEST(ShareFacility, TheSharePageCarriesTheTextAndTheLinkEncoded)
{
    // The rows cover names in other cases, each value left out in turn, and both left out, where
    // not even the '?' may remain.
    const ShareCase cases[] = {
        {"Twitter", "「朧灯綺譚」をクリアしました！\n#朧灯綺譚", "https://example.com/app?id=1&x=y#top",
            "https://twitter.com/intent/tweet?text=%E3%80%8C%E6%9C%A7%E7%81%AF%E7%B6%BA%E8%AD%9A%E3%80%8D"
            "%E3%82%92%E3%82%AF%E3%83%AA%E3%82%A2%E3%81%97%E3%81%BE%E3%81%97%E3%81%9F%EF%BC%81%0A%23"
            "%E6%9C%A7%E7%81%AF%E7%B6%BA%E8%AD%9A&url=https%3A%2F%2Fexample.com%2Fapp%3Fid%3D1%26x%3Dy%23top"},
        {"twitter", "a b & c?", "", "https://twitter.com/intent/tweet?text=a%20b%20%26%20c%3F"},
        {"TWITTER", "", "https://example.com", "https://twitter.com/intent/tweet?url=https%3A%2F%2Fexample.com"},
        {"Twitter", "", "", "https://twitter.com/intent/tweet"},
        {"Facebook", "50% off", "https://example.com/a b",
            "https://www.facebook.com/sharer/sharer.php?quote=50%25%20off&u=https%3A%2F%2Fexample.com%2Fa%20b"},
        {"Line", "朧", "https://example.com",
            "https://social-plugins.line.me/lineit/share?text=%E6%9C%A7&url=https%3A%2F%2Fexample.com"},
    };
    for (const ShareCase& share : cases) {
        RecordingUrlOpener opener;
        DesktopShareFacility facility(opener);
        LogCapture log;
        // The empty path stands for a post without a picture.
        facility.Post(share.Service, share.Text, share.Link, {});
        // Must stop the test when it fails, since the next line reads element 0.
        ASSERT_EQ(opener.Opened().size(), 1u) << share.Service;
        EXPECT_EQ(opener.Opened()[0], share.Expected) << share.Service << " " << share.Text;
    }
}

TEST(ShareFacility, AnUnknownServiceOrBrokenTextIsRefusedAndNothingOpens)
{
    // The byte FF never occurs in UTF-8, and C3 opens a two-byte sequence that the end of the
    // string cuts short.
    const ShareCase cases[] = {
        {"Myspace", "text", "", "unknown service 'Myspace' (known: Twitter, Facebook, Line)"},
        {"", "text", "", "unknown service ''"},
        {"Twitter", "\xFF", "", "text for Twitter is not valid UTF-8"},
        {"Twitter", "", "https://example.com/\xC3", "link for Twitter is not valid UTF-8"},
    };
    for (const ShareCase& share : cases) {
        RecordingUrlOpener opener;
        DesktopShareFacility desktop(opener);
        RecordingShareFacility recording;
        for (ShareFacility* facility :
            {static_cast<ShareFacility*>(&desktop), static_cast<ShareFacility*>(&recording)}) {
            try {
                facility->Post(share.Service, share.Text, share.Link, "/tmp/picture.png");
                // Reached only when Post returned without throwing; it marks the failure and lets
                // the remaining rows run.
                ADD_FAILURE() << "accepted " << share.Service;
            } catch (const std::invalid_argument& error) {
                EXPECT_NE(std::string(error.what()).find(share.Expected), std::string::npos) << error.what();
            }
        }
        // Looked at after both posts: a refusal must leave no trace, neither an opened page nor a
        // recorded share.
        EXPECT_TRUE(opener.Opened().empty());
        EXPECT_TRUE(recording.Posted().empty());
    }
}

TEST(ShareFacility, ThePictureIsLoggedAndAMissingOneIsAWarning)
{
    TemporaryFolder folder;
    const auto picture = folder / "StreamingAssets/Ending.jpg";
    std::filesystem::create_directories(picture.parent_path());
    // The content need not be a real picture, because Post only asks whether a regular file is
    // there.
    WriteFileAtomically(picture, "jpeg");
    RecordingUrlOpener opener;
    DesktopShareFacility facility(opener);
    LogCapture log;
    facility.Post("Twitter", "text", "", picture);
    facility.Post("Twitter", "text", "", folder / "ScreenShot.png");
    // One line for each post, in posting order: the existing picture first, the missing one
    // second.
    ASSERT_EQ(log.Lines().size(), 2u);
    EXPECT_EQ(log.Lines()[0].Level, LogLevel::Info);
    EXPECT_NE(log.Lines()[0].Text.find(picture.string()), std::string::npos);
    EXPECT_EQ(log.Lines()[1].Level, LogLevel::Warning);
    EXPECT_NE(log.Lines()[1].Text.find("ScreenShot.png"), std::string::npos);
    // A missing picture costs a warning, not the post: both pages were opened.
    EXPECT_EQ(opener.Opened().size(), 2u);
}

TEST(RecordingShareFacility, KeepsWhatWasPosted)
{
    RecordingShareFacility facility;
    facility.Post("Twitter", "クリア", "https://example.com", "/data/ScreenShot.png");
    ASSERT_EQ(facility.Posted().size(), 1u);
    EXPECT_EQ(facility.Posted()[0].Service, "Twitter");
    EXPECT_EQ(facility.Posted()[0].Text, "クリア");
    // The link is kept as it was passed, not in its percent-encoded form.
    EXPECT_EQ(facility.Posted()[0].Link, "https://example.com");
    EXPECT_EQ(facility.Posted()[0].ImageFile, "/data/ScreenShot.png");
}

}  // namespace
}  // namespace engine
