#include "novel/view/EndingViews.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "BuildSettings.h"
#include "engine/core/Log.h"
#include "engine/platform/MailComposer.h"
#include "engine/platform/ShareFacility.h"
#include "engine/platform/UrlOpener.h"
#include "engine/ui/UiTweens.h"
#include "novel/view/ViewSupport.h"

namespace oboro {

using namespace engine;

namespace {
constexpr int EndingSortOrder = NovelCanvasOrder::Ending;
constexpr const char* ShareService = "Twitter";
constexpr Color CreditBackdrop{0.02f, 0.03f, 0.07f, 1};
constexpr Vector2 PanelSize{920, 900};
constexpr Vector2 AnswerSize{380, 144};

// A view's layer up for as long as its procedure runs: marked as running,
// and however the procedure ends (done, cancelled with its run, failed) the
// layer's fade is ended and the layer hidden, so no layer is left over the
// story taking its taps.
struct LayerShown {
    LayerShown(bool& running, GameObject& layer)
        : Running(running)
        , Layer(layer)
    {
        Running = true;
        Layer.SetActive(true);
    }
    ~LayerShown()
    {
        Running = false;
        Fade.Complete();  // its last value, and nothing of it later
        if (!Layer.IsDestroyed()) {
            Layer.SetActive(false);
        }
    }
    LayerShown(const LayerShown&) = delete;
    LayerShown& operator=(const LayerShown&) = delete;
    bool& Running;
    GameObject& Layer;
    TweenHandle Fade;
};

// Runs a device service; a device that cannot do it is its own concern.
template <class F>
void TryDevice(std::string_view what, F action)
{
    // The exception stops here so that Procedure goes on to its next panel and still hides the
    // canvas. Only types derived from std::exception are caught.
    try {
        action();
    } catch (const std::exception& error) {
        Log::Warning(std::string("EndingReviewView : ") + std::string(what) + " : " + error.what());
    }
}
}  // namespace

// [SECTION] Credits content

CreditsContent CreditsContent::Parse(std::string_view json)
{
    nlohmann::json document;
    try {
        // The library's own exception becomes a runtime_error, so bad syntax and bad structure
        // reach the caller as the same type with the same "Credits: " prefix.
        document = nlohmann::json::parse(json);
    } catch (const nlohmann::json::exception& error) {
        throw std::runtime_error(std::string("Credits: not JSON: ") + error.what());
    }
    // A missing key and a value of the wrong type give the same error. `where` is the path in
    // front of the key: "sections[1]." with "heading" reads "Credits: sections[1].heading must be
    // a string".
    auto text = [](const nlohmann::json& object, const char* key, const std::string& where) {
        auto found = object.find(key);
        if (found == object.end() || !found->is_string()) {
            throw std::runtime_error("Credits: " + where + key + " must be a string");
        }
        return found->get<std::string>();
    };
    // Checked before the first lookup, since an array at the top would otherwise be reported as a
    // bad title.
    if (!document.is_object()) {
        throw std::runtime_error("Credits: the document must be an object");
    }
    CreditsContent content;
    content.Title = text(document, "title", "");
    // The closing may be left out, but when the key is there it must hold a string; an explicit
    // null throws.
    content.Closing = document.contains("closing") ? text(document, "closing", "") : std::string();
    auto sections = document.find("sections");
    if (sections == document.end() || !sections->is_array()) {
        throw std::runtime_error("Credits: sections must be an array");
    }
    for (std::size_t i = 0; i < sections->size(); ++i) {
        const nlohmann::json& section = (*sections)[i];
        std::string where = "sections[" + std::to_string(i) + "].";
        if (!section.is_object()) {
            // Drops the trailing dot of the path, so "sections[2]." is reported as "sections[2]".
            throw std::runtime_error("Credits: " + where.substr(0, where.size() - 1) + " must be an object");
        }
        Section entry;
        entry.Heading = text(section, "heading", where);
        auto lines = section.find("lines");
        if (lines == section.end() || !lines->is_array()) {
            throw std::runtime_error("Credits: " + where + "lines must be an array");
        }
        for (std::size_t j = 0; j < lines->size(); ++j) {
            if (!(*lines)[j].is_string()) {
                throw std::runtime_error("Credits: " + where + "lines[" + std::to_string(j) + "] must be a string");
            }
            entry.Lines.push_back((*lines)[j].get<std::string>());
        }
        content.Sections.push_back(std::move(entry));
    }
    return content;
}

// Texts go in unescaped, so tags written in the JSON pass into the markup as they are. Each
// section ends with a blank line, and the closing adds one more newline, which leaves two blank
// lines above it.
std::string CreditsContent::ToMarkup() const
{
    std::string markup = "<size=64><b>" + Title + "</b></size>\n\n";
    for (const Section& section : Sections) {
        markup += "<size=34><color=#FFB347>" + section.Heading + "</color></size>\n";
        for (const std::string& line : section.Lines) {
            markup += line + "\n";
        }
        markup += "\n";
    }
    if (!Closing.empty()) {
        markup += "\n" + Closing;
    }
    return markup;
}

// [SECTION] EndingCreditView

void EndingCreditView::Start()
{
    // Procedure can be under way before Start is called; hiding the layer then would blank the
    // credits in mid-run.
    if (!_running) {
        canvasCredit->SetActive(false);
    }
}

Task<> EndingCreditView::Procedure(CancellationToken token)
{
    auto* group = canvasCredit->GetComponent<CanvasGroup>();
    LayerShown shown(_running, *canvasCredit);
    group->SetAlpha(0);
    shown.Fade = FadeAlpha(*group, 1, 1.0).SetEase(Ease::Linear);
    co_await Delay(3.0, token);
    shown.Fade = FadeAlpha(*group, 0, 1.0).SetEase(Ease::Linear);
    co_await Delay(1.0, token);
}

EndingCreditView& EndingCreditView::Build(GameObject& parent, const CreditsContent& credits)
{
    GameObject& layer = view::AddCanvas(parent, "CanvasCredit", EndingSortOrder);
    layer.GetComponent<Canvas>()->SetRole(CanvasRole::Cover);
    layer.AddComponent<CanvasGroup>().SetAlpha(0);
    GameObject& backdrop = view::AddFill(layer, "Backdrop");
    backdrop.AddComponent<Image>().SetColor(CreditBackdrop);
    // Clear of the status bar above and the banner strip below.
    GameObject& text = view::AddBox(layer, "Credits", {40, 90, 1000, 1640});
    view::AddLabel(text, credits.ToMarkup(), 38, view::Palette::Text, HorizontalAlignment::Center,
                   VerticalAlignment::Middle, 1.15f);
    auto& creditView = parent.AddComponent<EndingCreditView>();
    creditView.canvasCredit = &layer;
    layer.SetActive(false);
    return creditView;
}

// [SECTION] EndingReviewView

void EndingReviewView::Start()
{
    if (!_running) {
        canvasEndingReview->SetActive(false);
    }
}

// Waits for whichever button is clicked first. WhenAny gives the position of the winner, so the
// argument order matters: 0 is yes, and swapping the two would invert every answer.
Task<bool> EndingReviewView::Answer(Button& yes, Button& no, CancellationToken token)
{
    Task<Unit> yesClick = FirstAsync(yes.OnClickAsObservable(), token);
    Task<Unit> noClick = FirstAsync(no.OnClickAsObservable(), token);
    std::size_t winner = co_await WhenAny(yesClick, noClick);
    co_return winner == 0;
}

void EndingReviewView::OpenStorePage()
{
    // With no opener the answer has no effect, and Procedure moves on just the same.
    if (urls != nullptr) {
        TryDevice("store page", [&] { urls->Open(BuildSettings::StorePageUrl); });
    }
}

void EndingReviewView::PostShare()
{
    if (shareFacility != nullptr) {
        // The image path is joined as plain text with no separator added, so one must come from
        // either part: "data" and "/a.png" make "data/a.png".
        TryDevice("share", [&] {
            shareFacility->Post(ShareService, ShareText, BuildSettings::StorePageUrl,
                                streamingAssets.string() + std::string(ShareImage));
        });
    }
}

void EndingReviewView::SendMail()
{
    if (mailComposer != nullptr) {
        TryDevice("mail", [&] { mailComposer->Send(BuildSettings::SupportMailAddress, MailSubject, MailBody); });
    }
}

Task<> EndingReviewView::Procedure(CancellationToken token)
{
    auto* group = canvasEndingReview->GetComponent<CanvasGroup>();
    LayerShown shown(_running, *canvasEndingReview);
    intro->SetActive(true);
    review->SetActive(false);
    share->SetActive(false);
    mail->SetActive(false);
    group->SetAlpha(0);
    shown.Fade = FadeAlpha(*group, 1, 0.5).SetEase(Ease::Linear);
    co_await Delay(0.5, token);
    bool liked = co_await Answer(*introYes, *introNo, token);
    intro->SetActive(false);
    if (liked) {
        review->SetActive(true);
        if (co_await Answer(*reviewYes, *reviewNo, token)) {
            OpenStorePage();
        }
        review->SetActive(false);
        share->SetActive(true);
        if (co_await Answer(*shareYes, *shareNo, token)) {
            PostShare();
        }
        share->SetActive(false);
    } else {
        mail->SetActive(true);
        if (co_await Answer(*mailYes, *mailNo, token)) {
            SendMail();
        }
        mail->SetActive(false);
    }
}

namespace {

// Carries the pointers from AddPanel to Build, which copies them into the view; it owns none of
// the objects.
struct Panel {
    GameObject* Object = nullptr;
    Button* Yes = nullptr;
    Button* No = nullptr;
};

Panel AddPanel(GameObject& layer, std::string name, std::string_view question, std::string_view yes,
               std::string_view no)
{
    GameObject& panel = view::AddCentred(layer, std::move(name), {0, 120}, PanelSize);
    view::AddPanelImage(panel, view::Palette::Panel, ClickReceiving::Receives);
    GameObject& rule = view::AddCentred(panel, "Rule", {0, PanelSize.Y / 2 - 3}, {PanelSize.X, 6});
    auto& ruleImage = rule.AddComponent<Image>();
    ruleImage.SetColor(view::Palette::Lantern);
    ruleImage.SetReceivesClicks(ClickReceiving::Ignores);
    GameObject& text = view::AddCentred(panel, "Question", {0, 130}, {820, 480});
    view::AddLabel(text, question, 50, view::Palette::Text, HorizontalAlignment::Center, VerticalAlignment::Middle,
                   1.5f);
    GameObject& yesObject = view::AddCentred(panel, "Yes", {-210, -300}, AnswerSize);
    Button& yesButton = view::MakeButton(yesObject, view::Palette::Lantern, yes, 46);
    GameObject& noObject = view::AddCentred(panel, "No", {210, -300}, AnswerSize);
    Button& noButton = view::MakeButton(noObject, view::Palette::Mist, no, 46);
    return {&panel, &yesButton, &noButton};
}

}  // namespace

EndingReviewView& EndingReviewView::Build(GameObject& parent, const NovelViewServices& services)
{
    GameObject& layer = view::AddCanvas(parent, "CanvasEndingReview", EndingSortOrder + 1);
    layer.GetComponent<Canvas>()->SetRole(CanvasRole::Cover);
    layer.AddComponent<CanvasGroup>().SetAlpha(0);
    GameObject& backdrop = view::AddFill(layer, "Backdrop");
    backdrop.AddComponent<Image>().SetColor({0.02f, 0.03f, 0.07f, 0.92f});
    Panel intro = AddPanel(layer, "Intro", "最後まで読んでくださって\nありがとうございました。\n\n物語は楽しめましたか？",
                           "はい", "いいえ");
    Panel review = AddPanel(layer, "Review", "よろしければ、ストアで\nレビューを書いて\nいただけませんか？",
                            "レビューする", "あとで");
    Panel share = AddPanel(layer, "Share", "クリアしたことを\nシェアしませんか？", "シェアする", "しない");
    Panel mail = AddPanel(layer, "Mail", "よろしければ、不具合や\n改善してほしい点を\nメールで教えてください。",
                          "メールする", "しない");

    auto& reviewView = parent.AddComponent<EndingReviewView>();
    reviewView.canvasEndingReview = &layer;
    reviewView.intro = intro.Object;
    reviewView.introYes = intro.Yes;
    reviewView.introNo = intro.No;
    reviewView.review = review.Object;
    reviewView.reviewYes = review.Yes;
    reviewView.reviewNo = review.No;
    reviewView.share = share.Object;
    reviewView.shareYes = share.Yes;
    reviewView.shareNo = share.No;
    reviewView.mail = mail.Object;
    reviewView.mailYes = mail.Yes;
    reviewView.mailNo = mail.No;
    reviewView.urls = services.Urls;
    reviewView.mailComposer = services.Mail;
    reviewView.shareFacility = services.Share;
    reviewView.streamingAssets = services.StreamingAssets;
    layer.SetActive(false);
    return reviewView;
}

}  // namespace oboro
