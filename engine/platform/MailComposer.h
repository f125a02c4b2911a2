#pragma once
// Composing a mail in the player's mail program (the problem report).
//
// The game fills in the recipient, the subject and the body and the player
// sends it, or not, from their mail program. On the desktop that is a
// mailto link (RFC 6068) handed to the URL opener: the recipient is
// percent-encoded except its '@', the subject and the body are
// percent-encoded as UTF-8 (a space is %20, never '+'), and each line break
// of the body is sent as %0D%0A, as mail wants it. A subject is one header
// line, so a line break in it is refused, as is an empty recipient; both
// with std::invalid_argument saying which.

#include <string>
#include <string_view>
#include <vector>

namespace engine {

class UrlOpener;

std::string BuildMailtoLink(std::string_view recipient, std::string_view subject, std::string_view body);

class MailComposer {
public:
    virtual ~MailComposer() = default;
    virtual void Send(std::string_view recipient, std::string_view subject, std::string_view body) = 0;
};

class DesktopMailComposer final : public MailComposer {
public:
    explicit DesktopMailComposer(UrlOpener& opener) : _opener(opener) {}
    void Send(std::string_view recipient, std::string_view subject, std::string_view body) override;

private:
    UrlOpener& _opener;
};

class RecordingMailComposer final : public MailComposer {
public:
    struct Mail {
        std::string Recipient;
        std::string Subject;
        std::string Body;
    };
    // Checks the mail as the desktop composer would, then records it.
    void Send(std::string_view recipient, std::string_view subject, std::string_view body) override;
    const std::vector<Mail>& Sent() const { return _sent; }

private:
    std::vector<Mail> _sent;
};

}  // namespace engine
