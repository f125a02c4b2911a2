#pragma once
// The backlog dialog, scene "BacklogDialog": the lines read so far as a
// read-only, scrolling list, oldest first: for each line a name row
// ("【name】") when it has a speaker, then its text. It fades in, waits for
// a tap on its backdrop or close button (or Esc, or the wheel turned down
// at the end of the list), and fades out.
//
// The rows come from the list last handed to SetBacklog, which the
// presenter refreshes each time a line is displayed. The list is
// class-wide, but a restart clears it (ClearBacklog, called by the game's
// restart), so nothing of one playthrough shows in the next.

#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/PointerEvents.h"
#include "engine/ui/RichTextLabel.h"
#include "engine/ui/Widgets.h"
#include "structure/SceneManager.h"

namespace engine {
class AudioManager;
class FontLibrary;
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
};

class BacklogSceneManager : public SceneManager<BacklogArgument>,
                            public engine::WheelHandler,
                            public engine::DragHandler {
public:
    using Argument = BacklogArgument;
    static engine::Task<Subscription> LoadScene() { return SceneManager::LoadScene(std::string(SceneName)); }
    static engine::Task<> UnLoadScene() { return SceneManager::UnLoadScene(std::string(SceneName)); }
    static constexpr std::string_view Name() { return SceneName; }

    static void SetBacklog(std::vector<Utils::BacklogItem> backlog);
    static const std::vector<Utils::BacklogItem>& CurrentBacklog();
    // Forgets the list (the restart calls this).
    static void ClearBacklog();

    engine::Task<> Procedure(Argument argument, engine::CancellationSource ctx) override;

    // Scene settings.
    engine::CanvasGroup* canvasGroup = nullptr;
    std::vector<engine::Image*> menuBackImages;
    // Row templates: each fills a fresh object with a RectTransform and a
    // rich-text label (the label's style is the row's look).
    engine::ObjectTemplate nameRowTemplate;
    engine::ObjectTemplate textRowTemplate;
    // The list's content, under a viewport that shows part of it.
    engine::GameObject* rowParentContent = nullptr;
    engine::RectTransform* viewport = nullptr;
    // Services (may be null).
    engine::AudioManager* audio = nullptr;
    engine::InputSystem* input = nullptr;
    engine::FontLibrary* fonts = nullptr;

    // Scrolls the list so that its top is `offset` pixels above the viewport's
    // top (clamped); 0 shows the oldest line, MaxScroll() the newest.
    void ScrollTo(float offset);
    float ScrollOffset() const { return _scroll; }
    float MaxScroll() const;

    // The wheel and a drag on the panel scroll the list; the wheel turned
    // down at its end closes the dialog. Up and down keys scroll as well,
    // Page Down at the end and Esc close it.
    void OnWheel(const engine::WheelEvent& event) override;
    void OnDrag(const engine::PointerEvent& event) override;

    // The rows built at the last opening (tests and the scroll position).
    const std::vector<engine::RichTextLabel*>& Rows() const { return _rows; }

private:
    void OnKey(const engine::KeyEvent& event);
    static constexpr std::string_view SceneName = "BacklogDialog";
    void Init(const std::vector<Utils::BacklogItem>& backlog);
    engine::RichTextLabel& AddRow(const engine::ObjectTemplate& rowTemplate, std::string_view text);
    float MeasureRow(engine::RichTextLabel& row, float width) const;
    void LayOutRows();
    void ShowRowsInView();

    std::vector<engine::RichTextLabel*> _rows;
    std::vector<bool> _rowIsName;
    std::vector<float> _rowTops;
    std::vector<float> _rowHeights;
    float _contentHeight = 0;
    float _scroll = 0;
    engine::Subject<engine::Unit> _closeStream;
    bool _open = false;
};

// The services the dialog's scene builder gives the controller.
struct BacklogDialogServices {
    engine::AudioManager* Audio = nullptr;
    engine::InputSystem* Input = nullptr;
    // Measures the rows (without it their heights are estimated).
    engine::FontLibrary* Fonts = nullptr;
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

// Whether the backlog dialog is loaded (opening or open).
bool IsBacklogDialogOpen();

}  // namespace oboro
