/*
 * Turns a recipient, a subject and a body into one mailto link, refusing what such a link cannot
 * carry. The desktop composer hands the link to its URL opener; the recording one builds it only
 * for the checks and keeps the original texts.
 */
#include "engine/platform/MailComposer.h"

#include "engine/platform/UrlOpener.h"

#include <stdexcept>

namespace engine {
namespace {

// Every line break, whether written LF, CRLF or a lone CR, becomes CRLF.
std::string WithMailLineBreaks(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (std::size_t index = 0; index < text.size(); ++index) {
        char character = text[index];
        if (character == '\r') {
            // Takes the LF of a CRLF along with its CR, so the pair yields one break and not two.
            if (index + 1 < text.size() && text[index + 1] == '\n') {
                ++index;
            }
            out += "\r\n";
        } else if (character == '\n') {
            out += "\r\n";
        } else {
            out += character;
        }
    }
    return out;
}

}  // namespace

std::string BuildMailtoLink(std::string_view recipient, std::string_view subject, std::string_view body)
{
    if (recipient.empty()) {
        throw std::invalid_argument("mail: the recipient is empty");
    }
    if (subject.find_first_of("\r\n") != std::string_view::npos) {
        throw std::invalid_argument("mail: the subject '" + std::string(subject) + "' contains a line break");
    }
    // Everything but the '@' that needs it is encoded, so a '?' in the recipient cannot begin the
    // link's fields.
    std::string link = "mailto:" + PercentEncode(recipient, "@");
    // The first field present takes '?' and a later one '&': a body without a subject gives
    // "?body=".
    char separator = '?';
    if (!subject.empty()) {
        link += separator;
        link += "subject=" + PercentEncode(subject);
        separator = '&';
    }
    if (!body.empty()) {
        link += separator;
        link += "body=" + PercentEncode(WithMailLineBreaks(body));
    }
    return link;
}

void DesktopMailComposer::Send(std::string_view recipient, std::string_view subject, std::string_view body)
{
    _opener.Open(BuildMailtoLink(recipient, subject, body));
}

void RecordingMailComposer::Send(std::string_view recipient, std::string_view subject, std::string_view body)
{
    // The link is dropped; the call is here for its exceptions and comes first, so a refused mail
    // is not recorded.
    BuildMailtoLink(recipient, subject, body);
    _sent.push_back({std::string(recipient), std::string(subject), std::string(body)});
}

}  // namespace engine
