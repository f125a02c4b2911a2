#pragma once
// The save and load screen: the slots in pages of six (two columns, three
// rows: a phone's grid), each with a picture of its scene, the chapter's
// caption, the first words of its line and the date and time. Tapping a
// slot saves into it or loads it; overwriting, loading (leaving the story
// where it is) and deleting ask first. A damaged slot shows as damaged and
// says why when tapped; it cannot be loaded.
//
// A view: what a slot holds, and what saving, loading and deleting do, come
// from the callbacks it is opened with (the novel screen's). It lies over the
// novel screen and takes every tap while open; Close (or its close button,
// or Esc) removes it.

#include <functional>
#include <string>
#include <vector>

#include "engine/scene/World.h"
#include "engine/ui/RichTextLabel.h"
#include "engine/ui/Widgets.h"
#include "novel/SaveSlots.h"

namespace engine {
class SpriteCache;
class InputSystem;
}  // namespace engine

namespace oboro {

struct SaveLoadPanelServices {
    std::function<SaveSlots::SlotInfo(int slot)> Read;
    std::function<bool(int slot)> Save;
    std::function<bool(int slot)> Load;
    std::function<void(int slot)> Delete;
    // The chapter's caption for a chapter path ("第一章 祖母の灯").
    std::function<std::string(const std::string& chapterPath)> Caption;
    // The stage's pictures as sprites, for the slots' pictures (may be null).
    engine::SpriteCache* Sprites = nullptr;
    std::function<std::vector<std::pair<std::string, engine::CanvasRect>>(const ReadingSnapshot&)> StagePictures;
    engine::InputSystem* Input = nullptr;
};

class SaveLoadPanel : public engine::Component {
public:
    enum class Mode { Save, Load };
    static constexpr int SlotsPerPage = 6;
    static constexpr int Pages = SaveSlots::SlotCount / SlotsPerPage;

    // Builds the panel under `root` (a child canvas over everything) on the
    // page of `firstSlot`.
    static SaveLoadPanel& Open(engine::GameObject& root, Mode mode, SaveLoadPanelServices services);

    Mode GetMode() const { return _mode; }
    int Page() const { return _page; }
    void ShowPage(int page);
    // What tapping slot `slot` does: asks first where it must.
    void Pick(int slot);
    // The question on screen ("" when none) and its answer.
    const std::string& Question() const { return _question; }
    void Answer(bool yes);
    void Close();
    bool IsClosed() const { return _closed; }
    // The texts of the slots on the page, for tests and the monkey.
    std::vector<std::string> SlotTexts() const;
    engine::Button* SlotButton(int indexOnPage) const { return _cells[static_cast<std::size_t>(indexOnPage)].Button; }

protected:
    void Start() override;

private:
    struct Cell {
        engine::Button* Button = nullptr;
        engine::RichTextLabel* Text = nullptr;
        engine::GameObject* Picture = nullptr;
        engine::Button* Delete = nullptr;
    };
    void Build();
    void Ask(std::string question, std::function<void()> onYes);
    void Tell(const std::string& message);
    void FillCell(Cell& cell, int slot);

    Mode _mode = Mode::Save;
    SaveLoadPanelServices _services;
    int _page = 0;
    std::vector<Cell> _cells;
    engine::RichTextLabel* _pageLabel = nullptr;
    engine::GameObject* _questionBox = nullptr;
    engine::RichTextLabel* _questionText = nullptr;
    engine::GameObject* _yesNo = nullptr;
    std::string _question;
    std::function<void()> _onYes;
    bool _closed = false;
};

}  // namespace oboro
