/*
 * Tests the link check, the percent-encoding and both openers. The desktop opener runs for real,
 * with a small shell script in a temporary folder in place of the browser launcher; the script
 * writes down what it received, and its exit status is chosen by the test. Open does not wait, so
 * a test calls WaitForLaunchers before it looks at the script's file or at the log line for a bad
 * exit.
 */
#include "engine/platform/UrlOpener.h"

#include "engine/core/Log.h"
#include "engine/storage/Files.h"
#include "engine/storage/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(CheckOpenableUrl, OnlyWebAndMailLinksPass)
{
    const char* accepted[] = {
        "https://example.com",
        "http://example.com/path?q=1&r=%20#frag",
        "HTTPS://Example.COM/",
        "https://example.com:8443/x",
        "mailto:support@example.com?subject=a%20b",
        "MailTo:someone@example.com",
    };
    for (const char* url : accepted) {
        EXPECT_NO_THROW(CheckOpenableUrl(url)) << url;
    }
    // Each link comes with a part of the message it must be refused with, so a link turned away
    // for the wrong reason fails too.
    const std::pair<const char*, const char*> refused[] = {
        {"file:///etc/passwd", "scheme 'file'"},
        {"javascript:alert(1)", "scheme 'javascript'"},
        {"ftp://example.com", "scheme 'ftp'"},
        {"smb://host/share", "scheme 'smb'"},
        {"example.com", "no scheme"},
        {"--help", "no scheme"},
        {"", "no scheme"},
        {":empty", "no scheme"},
        {"https:example.com", "needs a host"},
        {"http://", "needs a host"},
        {"https:///etc/passwd", "needs a host"},
        {"https://example.com/a b", "space"},
        {"https://example.com/\n", "control character"},
        {"mailto:a@b\r\nBcc:c@d", "control character"},
    };
    for (const auto& [url, reason] : refused) {
        try {
            CheckOpenableUrl(url);
            // Reached only when the check let the link through; the loop goes on, so one run shows
            // all wrong rows.
            ADD_FAILURE() << "accepted " << url;
        } catch (const std::invalid_argument& error) {
            std::string message = error.what();
            EXPECT_NE(message.find(reason), std::string::npos) << message;
        }
    }
}

TEST(PercentEncode, EverythingButUnreservedCharactersIsEncoded)
{
    // Characters outside ASCII are encoded byte by byte: 不 is E4 B8 8D in UTF-8 and becomes
    // %E4%B8%8D.
    const std::pair<const char*, const char*> cases[] = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b", "a%20b"},
        {"不具合報告", "%E4%B8%8D%E5%85%B7%E5%90%88%E5%A0%B1%E5%91%8A"},
        {"Q&A", "Q%26A"},
        {"why?", "why%3F"},
        {"#朧灯綺譚", "%23%E6%9C%A7%E7%81%AF%E7%B6%BA%E8%AD%9A"},
        {"line1\r\nline2", "line1%0D%0Aline2"},
        {"100%", "100%25"},
        {"a+b=c", "a%2Bb%3Dc"},
        {"https://example.com/app?id=1&x=y#top", "https%3A%2F%2Fexample.com%2Fapp%3Fid%3D1%26x%3Dy%23top"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(PercentEncode(text), expected) << text;
    }
}

TEST(RecordingUrlOpener, RefusesWhatTheDesktopRefuses)
{
    RecordingUrlOpener opener;
    opener.Open("https://example.com/privacy");
    EXPECT_THROW(opener.Open("file:///etc/passwd"), std::invalid_argument);
    // The refused link must not have been recorded; only the first one is there.
    EXPECT_EQ(opener.Opened(), std::vector<std::string>{"https://example.com/privacy"});
}

// A stand-in for xdg-open that writes how many arguments it got and the
// first one, byte for byte, next to itself.
std::filesystem::path WriteRecordingLauncher(const TemporaryFolder& folder, int exitStatus)
{
    const auto script = folder / "launcher";
    // $0 is the script's own path, so "opened" lands in the test's folder whatever the working
    // directory is. The file holds the argument count, a line break and the first argument.
    WriteFileAtomically(script, "#!/bin/sh\nprintf '%s\\n%s' \"$#\" \"$1\" > \"$(dirname \"$0\")/opened\"\nexit "
            + std::to_string(exitStatus) + "\n");
    // Without the execute permission the script could not be started.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script;
}

TEST(DesktopUrlOpener, TheLinkReachesTheLauncherAsOneUntouchedArgument)
{
    TemporaryFolder folder;
    DesktopUrlOpener opener(WriteRecordingLauncher(folder, 0).string());
    // Every character here means something to a shell.
    const std::string url = "https://example.com/?q=$(touch%20pwned)&a=`id`;b='c'|d>e\"f\"*";
    LogCapture log;
    opener.Open(url);
    // The script may still be running when Open returns; its file can be read only after this.
    opener.WaitForLaunchers();
    // The leading 1 is the argument count: the link was neither split nor joined with anything.
    EXPECT_EQ(ReadWholeFile(folder / "opened"), "1\n" + url);
    EXPECT_FALSE(std::filesystem::exists(folder / "pwned"));
    EXPECT_FALSE(std::filesystem::exists(folder / "e"));
    EXPECT_TRUE(log.Lines().empty());
}

TEST(DesktopUrlOpener, RefusedLinksStartNothingAndFailuresAreLogged)
{
    TemporaryFolder folder;
    {
        DesktopUrlOpener opener(WriteRecordingLauncher(folder, 0).string());
        EXPECT_THROW(opener.Open("file:///etc/passwd"), std::invalid_argument);
        // Had a launcher been started by mistake, it would have finished here, so the missing file
        // below proves that none was.
        opener.WaitForLaunchers();
        EXPECT_FALSE(std::filesystem::exists(folder / "opened"));
    }
    {
        // Replaces the script in the same folder with one that exits with 3, which Report has to
        // log.
        DesktopUrlOpener opener(WriteRecordingLauncher(folder, 3).string());
        LogCapture log;
        opener.Open("https://example.com/store");
        opener.WaitForLaunchers();
        // The line appears while the launcher is being waited for, not in Open, because only its
        // exit status tells of the failure.
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_NE(log.Lines()[0].Text.find("https://example.com/store"), std::string::npos);
        EXPECT_NE(log.Lines()[0].Text.find("status 3"), std::string::npos) << log.Lines()[0].Text;
    }
    {
        // This launcher does not exist, so the spawn itself fails and Open logs the error at once;
        // no wait is needed.
        DesktopUrlOpener opener((folder / "no-such-launcher").string());
        LogCapture log;
        opener.Open("https://example.com/store");
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0].Level, LogLevel::Error);
        EXPECT_NE(log.Lines()[0].Text.find("no-such-launcher"), std::string::npos) << log.Lines()[0].Text;
    }
}

}  // namespace
}  // namespace engine
