#pragma once
// The end roll: the credits, then the review questions.
//
// EndingCreditView fades its layer in over a second, keeps it up, and fades
// it out so that it has been on screen four seconds in all. EndingReviewView
// asks a short run of yes/no questions: after "yes" to the first, whether to
// review the game on its store page and then whether to share the clear;
// after "no", whether to report a problem by mail. Opening the store page,
// the share sheet or the mail program does not wait for the reader to come
// back. Every wait ends early, by cancellation, when the token is cancelled.

#include <string>
#include <vector>

#include "engine/core/Task.h"
#include "engine/ui/RichTextLabel.h"
#include "engine/ui/Widgets.h"
#include "novel/view/NovelViewServices.h"

namespace engine {
class MailComposer;
class ShareFacility;
class UrlOpener;
}  // namespace engine

namespace oboro {

// The credits' content: a title, sections of a heading and names, a closing line.
struct CreditsContent {
    struct Section {
        std::string Heading;
        std::vector<std::string> Lines;
    };
    std::string Title;
    std::vector<Section> Sections;
    std::string Closing;

    // Reads the JSON of "Data/Credits" ({"title", "sections": [{"heading",
    // "lines"}], "closing"}); throws std::runtime_error naming what is wrong.
    static CreditsContent Parse(std::string_view json);
    // The credits as rich text, one line per entry.
    std::string ToMarkup() const;
};

class EndingCreditView : public engine::Component {
public:
    // Scene setting: the credits layer, with a canvas group.
    engine::GameObject* canvasCredit = nullptr;

    engine::Task<> Procedure(engine::CancellationToken token = {});

    static EndingCreditView& Build(engine::GameObject& parent, const CreditsContent& credits);

protected:
    void Start() override;

private:
    bool _running = false;
};

class EndingReviewView : public engine::Component {
public:
    // Scene settings.
    engine::GameObject* canvasEndingReview = nullptr;
    engine::GameObject* intro = nullptr;
    engine::Button* introYes = nullptr;
    engine::Button* introNo = nullptr;
    engine::GameObject* review = nullptr;
    engine::Button* reviewYes = nullptr;
    engine::Button* reviewNo = nullptr;
    engine::GameObject* share = nullptr;
    engine::Button* shareYes = nullptr;
    engine::Button* shareNo = nullptr;
    engine::GameObject* mail = nullptr;
    engine::Button* mailYes = nullptr;
    engine::Button* mailNo = nullptr;

    // Services (may be null: that step is skipped).
    engine::UrlOpener* urls = nullptr;
    engine::MailComposer* mailComposer = nullptr;
    engine::ShareFacility* shareFacility = nullptr;
    std::filesystem::path streamingAssets;

    static constexpr std::string_view ShareText = "「朧灯綺譚」をクリアしました！\n#朧灯綺譚";
    static constexpr std::string_view ShareImage = "/Ending.jpg";
    static constexpr std::string_view MailSubject = "【不具合報告】朧灯綺譚";
    static constexpr std::string_view MailBody =
        "不具合・改善点を是非お聞かせください！\n\n「」\n\n尚特別な場合を除いて返信はできませんので予めご了承ください。";

    engine::Task<> Procedure(engine::CancellationToken token = {});

    static EndingReviewView& Build(engine::GameObject& parent, const NovelViewServices& services);

protected:
    void Start() override;

private:
    bool _running = false;
    // The first click on either button: true for `yes`.
    engine::Task<bool> Answer(engine::Button& yes, engine::Button& no, engine::CancellationToken token);
    void OpenStorePage();
    void PostShare();
    void SendMail();
};

}  // namespace oboro
