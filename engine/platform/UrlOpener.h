#pragma once
// Opening a link outside the game: a web page in the browser, or a mail
// in the mail program.
//
// The game only ever opens three kinds of link: http and https pages (store
// page, privacy policy, share pages) and mailto links (the problem report).
// CheckOpenableUrl enforces that for every implementation, so a link from
// data can never start a local program, read a file or pass an option to the
// launcher: any other scheme, a link without one, a web link without a host,
// and any space or control character are refused with std::invalid_argument
// naming the link. Links must arrive already percent-encoded
// (PercentEncode).
//
// DesktopUrlOpener hands the link to `xdg-open` as a separate program
// argument; no shell and no command line is ever built, so no character of
// the link has a meaning to anything but the browser. It does not wait: the
// launcher is reaped at a later call, and a launcher that fails is logged
// then. RecordingUrlOpener keeps the links for tests.

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace engine {

// Throws std::invalid_argument when `url` may not be opened (see above).
void CheckOpenableUrl(std::string_view url);

// RFC 3986 percent-encoding of UTF-8 text: every byte other than the
// unreserved characters (letters, digits, '-', '.', '_', '~') and those in
// `keep` becomes %XX with upper-case hex digits; a space is %20.
std::string PercentEncode(std::string_view text, std::string_view keep = {});

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Checks the link, then opens it. Refused links throw; a device that
    // fails to open an accepted link logs an error and the game goes on.
    virtual void Open(std::string_view url) = 0;
};

class DesktopUrlOpener final : public UrlOpener {
public:
    // `launcher` is looked up in PATH; tests pass a script of their own.
    explicit DesktopUrlOpener(std::string launcher = "xdg-open");
    ~DesktopUrlOpener() override;

    void Open(std::string_view url) override;
    // Blocks until every launcher started so far has exited (tests only; the
    // game never waits for the browser).
    void WaitForLaunchers();

private:
    struct Launch {
        pid_t Process;
        std::string Url;
    };
    void ReapFinished();
    void Report(const Launch& launch, int status);

    std::string _launcher;
    std::vector<Launch> _running;
};

class RecordingUrlOpener final : public UrlOpener {
public:
    void Open(std::string_view url) override;
    const std::vector<std::string>& Opened() const { return _opened; }

private:
    std::vector<std::string> _opened;
};

}  // namespace engine
