#include "engine/core/Log.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(Log, ControlCharactersFromAFileAreEscapedAndTextStaysAsItIs)
{
    const std::pair<std::string, std::string> cases[] = {
        {"plain line", "plain line"},
        {"霧谷状 / NovelData/第二章", "霧谷状 / NovelData/第二章"},
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {"\x1b[2J", "\\x1b[2J"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"del\x7f", "del\\x7f"},
        {"c1 \xc2\x9b" "2J", "c1 \\u009b2J"},    // U+009B, the one-character CSI
        {"raw \x9b\xff", "raw \\x9b\\xff"},        // not UTF-8 at all
        {"cut \xe9\x9c", "cut \\xe9\\x9c"},        // a character cut short
        {"\xef\xbf\xbd", "\xef\xbf\xbd"},          // U+FFFD itself is text
    };
    for (const auto& [raw, escaped] : cases) {
        EXPECT_EQ(EscapeForLog(raw), escaped) << raw;
    }
}

// A stored key with a newline and ESC in it once forged a line of its own
// on standard error ("[error] FAKE-KEY-LINE") and cleared the terminal.
TEST(Log, AQuotedKeyCannotForgeALineOrDriveTheTerminal)
{
    const std::string key = "Chapter\n[error] FAKE-KEY-LINE\x1b[2J";
    LogCapture capture;
    Log::SetStandardErrorEnabled(true);
    testing::internal::CaptureStderr();
    Log::Error("preferences: the value of key \"" + key + "\" cannot be read");
    std::string standardError = testing::internal::GetCapturedStderr();
    Log::SetStandardErrorEnabled(false);
    EXPECT_EQ(standardError, "[error] preferences: the value of key \"Chapter\\n[error] FAKE-KEY-LINE\\x1b[2J\" cannot be read\n");
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0].Text, standardError.substr(8, standardError.size() - 9));
}

}  // namespace
}  // namespace engine
