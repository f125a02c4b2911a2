#pragma once
// The backlog dialog, scene "BacklogDialog": the lines read so far as a
// read-only, scrolling list, oldest first: for each line a name row
// ("【name】") when it has a speaker, then its text. It fades in, waits for
// a tap on its backdrop or close button (or Esc, or the wheel turned down
// at the end of the list), and fades out. It opens scrolled to the newest
// line; dragging, the wheel and the arrow keys scroll.
//
// The rows come from the list last handed to SetBacklog, which the
// presenter refreshes each time a line is displayed (and a choice is
// taken). The list is the world's (kept in its context) and outlives the
// novel screen: the menu over the title shows the lines last read, and a
// continue or a loaded save hands over the backlog of its own line.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/PointerEvents.h"
#include "engine/scene/World.h"
#include "engine/ui/RichTextLabel.h"
#include "engine/ui/Widgets.h"
#include "structure/SceneManager.h"

namespace engine {
class AudioManager;
class ScrollView;
class InputSystem;
}  // namespace engine

namespace oboro {

namespace Utils {
// One line of the dialog (not the model's record of the same name).
struct BacklogItem {
    std::string Name;
    std::string Text;
    friend bool operator==(const BacklogItem&, const BacklogItem&) = default;
};
}  // namespace Utils

struct BacklogArgument {
    float TransitionDuration = 0.3f;
    // Lines the story can go back to (the novel screen's): a tap on such a
    // row asks "この行まで戻りますか？", and yes calls OnJump with the row's
    // index in the list (oldest first) and closes the dialog.
    std::function<bool(int index)> CanJumpTo;
    std::function<void(int index)> OnJump;
};

class BacklogSceneManager : public SceneManager<BacklogArgument> {
public:
    using Argument = BacklogArgument;
    static engine::Task<Subscription> LoadScene(engine::World& world)
    {
        return SceneManager::LoadScene(world, std::string(SceneName));
    }
    static engine::Task<> UnLoadScene(engine::World& world)
    {
        return SceneManager::UnLoadScene(world, std::string(SceneName));
    }
    static constexpr std::string_view Name() { return SceneName; }

    static void SetBacklog(engine::World& world, std::vector<Utils::BacklogItem> backlog);
    static const std::vector<Utils::BacklogItem>& CurrentBacklog(engine::World& world);
    // Forgets the list (tests).

    engine::Task<> Procedure(Argument argument, engine::CancellationSource ctx) override;

    // Scene settings.
    engine::CanvasGroup* canvasGroup = nullptr;
    std::vector<engine::Image*> menuBackImages;
    // Row templates: each fills a fresh object with a rich-text label on it
    // or on a child (the label's style is the row's look).
    engine::ObjectTemplate nameRowTemplate;
    engine::ObjectTemplate textRowTemplate;
    // The scrolling list; rows go under its content, which stacks them.
    engine::ScrollView* scrollView = nullptr;
    engine::GameObject* rowParentContent = nullptr;
    // Services (may be null).
    engine::AudioManager* audio = nullptr;
    engine::InputSystem* input = nullptr;

    // The rows built at this opening (tests).
    const std::vector<engine::RichTextLabel*>& Rows() const { return _rows; }
    // Scene settings: the question over the list and its text.
    engine::GameObject* questionBox = nullptr;
    engine::RichTextLabel* questionText = nullptr;
    // The question asked about a tapped row ("" when none), and its answer.
    const std::string& Question() const { return _question; }
    void Answer(bool yes);
    // Taps the text row of list item `index` (tests).
    void TapItem(int index);

private:
    static constexpr std::string_view SceneName = "BacklogDialog";
    void Init(const std::vector<Utils::BacklogItem>& backlog, const Argument& argument = {});
    void Ask(int index);
    void AddRow(const engine::ObjectTemplate& rowTemplate, std::string_view text);
    bool IsAtEnd() const;
    // Esc and the back key close; the arrows and Page Up/Down scroll, and
    // Page Down at the end closes, like the wheel turned down there.
    void OnKey(const engine::KeyEvent& event);
    void OnWheel(const engine::WheelEvent& event);
    bool IsInFront() const;

    std::vector<engine::RichTextLabel*> _rows;
    // The text row of each list item that can be gone back to, by index.
    std::vector<std::pair<int, engine::Image*>> _jumpRows;
    std::string _question;
    int _asked = -1;
    engine::Subject<int> _jumpStream;

    engine::Subject<engine::Unit> _closeStream;
    bool _open = false;
};

// The services the dialog's scene builder gives the controller.
struct BacklogDialogServices {
    engine::AudioManager* Audio = nullptr;
    engine::InputSystem* Input = nullptr;
};

// Builds the "BacklogDialog" scene: backdrop, panel, title, list, close button.
void BuildBacklogDialogScene(engine::Scene& scene, const BacklogDialogServices& services);
// Registers the scene with the world.
void RegisterBacklogDialogScene(engine::World& world, const BacklogDialogServices& services);

// A button that opens the dialog (TransitionDuration 0.2), with "SE/ClickYes".
// It opens one dialog at a time: a tap while one is open does nothing.
class BacklogSelectButton : public engine::Component {
public:
    engine::AudioManager* audio = nullptr;
    engine::Task<> OnClick();

protected:
    void Start() override;

private:
    bool _opening = false;
};

// Whether the backlog dialog is loaded (opening or open) in `world`.
bool IsBacklogDialogOpen(engine::World& world);

}  // namespace oboro
