/*
 * Checks the exact links the desktop composer opens, the mails both composers refuse, and what the
 * recording composer keeps. The desktop composer is given a recording opener, so no mail program
 * starts and the link can be read back.
 */
#include "engine/platform/MailComposer.h"

#include "engine/platform/UrlOpener.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

// Expected is the whole link in the first test, but only a piece of the error message in the
// second.
struct MailCase {
    const char* Recipient;
    const char* Subject;
    const char* Body;
    const char* Expected;
};

TEST(MailComposer, TheMailtoLinkCarriesEveryCharacterOfSubjectAndBody)
{
    // The characters with a meaning inside a link are the point here: a bare '&' would end the
    // subject early and a bare '#' would cut the link off. The body with LF, CRLF and a lone CR
    // must give %0D%0A three times. In the last case the '?' and '=' of the recipient are encoded
    // while both '@' stay.
    const MailCase cases[] = {
        {"support@example.com", "", "", "mailto:support@example.com"},
        {"support@example.com", "a b", "", "mailto:support@example.com?subject=a%20b"},
        {"support@example.com", "", "a b", "mailto:support@example.com?body=a%20b"},
        {"support@example.com", "【不具合報告】朧灯綺譚", "機種:\n",
            "mailto:support@example.com?subject=%E3%80%90%E4%B8%8D%E5%85%B7%E5%90%88%E5%A0%B1%E5%91%8A%E3%80%91"
            "%E6%9C%A7%E7%81%AF%E7%B6%BA%E8%AD%9A&body=%E6%A9%9F%E7%A8%AE%3A%0D%0A"},
        {"support@example.com", "Q&A?", "#1 & #2?", "mailto:support@example.com?subject=Q%26A%3F&body=%231%20%26%20%232%3F"},
        {"support@example.com", "100% = done", "a+b", "mailto:support@example.com?subject=100%25%20%3D%20done&body=a%2Bb"},
        {"support@example.com", "", "one\ntwo\r\nthree\rfour",
            "mailto:support@example.com?body=one%0D%0Atwo%0D%0Athree%0D%0Afour"},
        {"support+oboro@example.com", "", "", "mailto:support%2Boboro@example.com"},
        {"a@b.example?cc=c@d", "", "", "mailto:a@b.example%3Fcc%3Dc@d"},
    };
    for (const MailCase& mail : cases) {
        // A new opener for each case, so its first link is this case's link.
        RecordingUrlOpener opener;
        DesktopMailComposer composer(opener);
        composer.Send(mail.Recipient, mail.Subject, mail.Body);
        // Stops the test here if nothing was opened, since the next line reads the first entry.
        ASSERT_EQ(opener.Opened().size(), 1u);
        EXPECT_EQ(opener.Opened()[0], mail.Expected) << mail.Subject << " / " << mail.Body;
    }
}

TEST(MailComposer, AMailThatCannotBeWrittenIsRefusedAndNothingOpens)
{
    // A line break in the subject is refused wherever it stands, as the text after it would become
    // a header line of its own.
    const MailCase cases[] = {
        {"", "subject", "body", "recipient is empty"},
        {"support@example.com", "two\nlines", "", "line break"},
        {"support@example.com", "Subject\r\nBcc: someone@example.com", "", "line break"},
    };
    for (const MailCase& mail : cases) {
        RecordingUrlOpener opener;
        DesktopMailComposer desktop(opener);
        RecordingMailComposer recording;
        // The casts give both pointers one type, which the braced list needs to be looped over.
        for (MailComposer* composer : {static_cast<MailComposer*>(&desktop), static_cast<MailComposer*>(&recording)}) {
            try {
                composer->Send(mail.Recipient, mail.Subject, mail.Body);
                // Reached only when Send did not throw; it records the failure and lets the
                // remaining cases run.
                ADD_FAILURE() << "accepted " << mail.Subject;
            } catch (const std::invalid_argument& error) {
                EXPECT_NE(std::string(error.what()).find(mail.Expected), std::string::npos) << error.what();
            }
        }
        EXPECT_TRUE(opener.Opened().empty());
        EXPECT_TRUE(recording.Sent().empty());
    }
}

TEST(RecordingMailComposer, KeepsWhatWasSent)
{
    RecordingMailComposer composer;
    composer.Send("support@example.com", "件名", "本文\n二行目");
    ASSERT_EQ(composer.Sent().size(), 1u);
    EXPECT_EQ(composer.Sent()[0].Recipient, "support@example.com");
    EXPECT_EQ(composer.Sent()[0].Subject, "件名");
    // The body is kept as it was given: its line break is still a single LF, neither widened to
    // CRLF nor percent-encoded.
    EXPECT_EQ(composer.Sent()[0].Body, "本文\n二行目");
}

}  // namespace
}  // namespace engine
