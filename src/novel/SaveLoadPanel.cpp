#include "novel/SaveLoadPanel.h"

#include <SDL_keycode.h>

#include "engine/core/Utf8.h"
#include "engine/resources/SpriteCache.h"
#include "engine/ui/InputSystem.h"
#include "utils/ScreenLayout.h"

namespace oboro {
namespace {

constexpr int SortOrder = 400;
constexpr float CellWidth = 490;
constexpr float CellHeight = 430;
constexpr float Top = 230;
constexpr engine::CanvasRect PictureArea{12, 20, 220, 390};

// The first words of a line: plain text, at most `count` characters.
std::string FirstWords(const std::string& text, std::size_t count)
{
    std::string plain;
    bool inTag = false;
    for (char c : text) {
        if (c == '<') {
            inTag = true;
        } else if (c == '>') {
            inTag = false;
        } else if (!inTag && c != '\n') {
            plain += c;
        }
    }
    std::size_t offset = 0;
    for (std::size_t taken = 0; offset < plain.size(); ++taken) {
        if (taken == count) {
            return plain.substr(0, offset) + "…";
        }
        std::size_t length = 1;
        engine::DecodeUtf8(plain, offset, length);
        offset += std::max<std::size_t>(length, 1);
    }
    return plain;
}

}  // namespace

SaveLoadPanel& SaveLoadPanel::Open(engine::GameObject& root, Mode mode, SaveLoadPanelServices services)
{
    engine::GameObject& object = root.CreateChild("SaveLoadPanel");
    engine::RectTransform::Require(object).Stretch();
    object.AddComponent<engine::Canvas>().SetSortOrder(SortOrder);
    auto& panel = object.AddComponent<SaveLoadPanel>();
    panel._mode = mode;
    panel._services = std::move(services);
    panel.Build();
    panel.ShowPage(0);
    return panel;
}

void SaveLoadPanel::Start()
{
    if (_services.Input != nullptr) {
        _services.Input->OnKeyAsObservable()
            .Subscribe([this](const engine::KeyEvent& key) {
                if (key.Down && key.Key == SDLK_ESCAPE) {
                    if (!_question.empty()) {
                        Answer(false);
                    } else {
                        Close();
                    }
                }
            })
            .AddTo(GetLifetime());
    }
}

void SaveLoadPanel::Build()
{
    engine::GameObject& root = Object();
    Layout::AddImage(root, "Backdrop", {0, 0, 1080, 1920}, {0.01f, 0.02f, 0.06f, 0.94f}, true);
    Layout::AddLabel(root, "Title", {40, 90, 600, 110}, _mode == Mode::Save ? "セーブ" : "ロード", 64, Layout::Warm,
                     engine::HorizontalAlignment::Left);
    Layout::AddButton(root, "Close", {780, 90, 260, 110}, "閉じる", 48)
        .OnClickAsObservable()
        .Subscribe([this](const engine::Unit&) { Close(); })
        .AddTo(GetLifetime());
    for (int i = 0; i < SlotsPerPage; ++i) {
        float x = 40 + static_cast<float>(i % 2) * (CellWidth + 20);
        float y = Top + static_cast<float>(i / 2) * (CellHeight + 24);
        Cell cell;
        cell.Button = &Layout::AddButton(root, "Slot" + std::to_string(i), {x, y, CellWidth, CellHeight}, "", 30,
                                         Layout::Mist);
        engine::GameObject& button = cell.Button->Object();
        cell.Picture = &Layout::AddBox(button, "Picture", {x + PictureArea.X, y + PictureArea.Y, PictureArea.Width,
                                                           PictureArea.Height});
        cell.Picture->AddComponent<engine::RectMask>();
        cell.Text = &Layout::AddLabel(button, "Text", {x + 248, y + 20, CellWidth - 260, CellHeight - 150}, "", 30,
                                      Layout::Text, engine::HorizontalAlignment::Left, engine::VerticalAlignment::Top);
        cell.Delete = &Layout::AddButton(button, "Delete", {x + 248, y + CellHeight - 144, 200, 132}, "削除", 40,
                                         Layout::Panel);
        int index = i;
        cell.Button->OnClickAsObservable()
            .Subscribe([this, index](const engine::Unit&) { Pick(_page * SlotsPerPage + index + 1); })
            .AddTo(GetLifetime());
        cell.Delete->OnClickAsObservable()
            .Subscribe([this, index](const engine::Unit&) {
                int slot = _page * SlotsPerPage + index + 1;
                Ask("No." + std::to_string(slot) + " を削除しますか？", [this, slot] {
                    if (_services.Delete) {
                        _services.Delete(slot);
                    }
                    ShowPage(_page);
                });
            })
            .AddTo(GetLifetime());
        _cells.push_back(cell);
    }
    float pagerY = 1600;
    Layout::AddButton(root, "Previous", {40, pagerY, 240, 132}, "＜", 56)
        .OnClickAsObservable()
        .Subscribe([this](const engine::Unit&) { ShowPage((_page + Pages - 1) % Pages); })
        .AddTo(GetLifetime());
    _pageLabel = &Layout::AddLabel(root, "Page", {300, pagerY, 480, 132}, "", 48);
    Layout::AddButton(root, "Next", {800, pagerY, 240, 132}, "＞", 56)
        .OnClickAsObservable()
        .Subscribe([this](const engine::Unit&) { ShowPage((_page + 1) % Pages); })
        .AddTo(GetLifetime());

    _questionBox = &Layout::AddBox(root, "Question", {0, 0, 1080, 1920});
    Layout::AddImage(*_questionBox, "Backdrop", {0, 0, 1080, 1920}, Layout::Backdrop, true)
        .OnPointerClickAsObservable()
        .Subscribe([this](const engine::Unit&) {
            if (!_onYes && !_question.empty()) {
                Answer(false);  // a message goes with any tap
            }
        })
        .AddTo(GetLifetime());
    Layout::AddImage(*_questionBox, "Panel", {90, 700, 900, 480}, Layout::Panel);
    _questionText = &Layout::AddLabel(*_questionBox, "Text", {130, 730, 820, 250}, "", 44);
    _yesNo = &Layout::AddBox(*_questionBox, "Answers", {90, 1000, 900, 150});
    Layout::AddButton(*_yesNo, "Yes", {140, 1010, 360, 140}, "はい", 48, Layout::Lantern)
        .OnClickAsObservable()
        .Subscribe([this](const engine::Unit&) { Answer(true); })
        .AddTo(GetLifetime());
    Layout::AddButton(*_yesNo, "No", {580, 1010, 360, 140}, "いいえ", 48)
        .OnClickAsObservable()
        .Subscribe([this](const engine::Unit&) { Answer(false); })
        .AddTo(GetLifetime());
    _questionBox->SetActive(false);
}

void SaveLoadPanel::FillCell(Cell& cell, int slot)
{
    SaveSlots::SlotInfo info = _services.Read ? _services.Read(slot) : SaveSlots::SlotInfo{slot};
    std::vector<engine::GameObject*> layers;
    for (const auto& child : cell.Picture->Children()) {
        layers.push_back(child.get());
    }
    for (engine::GameObject* layer : layers) {
        Object().GetWorld().Destroy(*layer);
    }
    std::string number = "No." + std::to_string(slot);
    switch (info.State) {
    case SaveSlots::SlotState::Empty:
        cell.Text->SetText(number + "\n\n―― 空き ――");
        cell.Delete->Object().SetActive(false);
        break;
    case SaveSlots::SlotState::Damaged:
        cell.Text->SetText(number + "\n\n<color=#ff9a7a>壊れたデータ</color>\n" + info.SavedAt);
        cell.Delete->Object().SetActive(true);
        break;
    case SaveSlots::SlotState::Saved: {
        const ReadingSnapshot& snapshot = *info.Snapshot;
        std::string caption = _services.Caption ? _services.Caption(snapshot.ChapterPath) : snapshot.ChapterPath;
        cell.Text->SetText(number + "  " + info.SavedAt.substr(0, 10) + "\n" + info.SavedAt.substr(std::min<std::size_t>(11, info.SavedAt.size())) + "\n" +
                           caption + "\n<size=26>" + FirstWords(snapshot.Text, 24) + "</size>");
        cell.Delete->Object().SetActive(true);
        if (_services.Sprites != nullptr && _services.StagePictures) {
            engine::CanvasRect area = engine::RectTransform::Require(*cell.Picture).Rect();
            float scale = area.Width / 1080;
            for (const auto& [sprite, rect] : _services.StagePictures(snapshot)) {
                try {
                    const engine::Sprite& picture = _services.Sprites->Load(sprite);
                    engine::GameObject& object = Layout::AddBox(
                        *cell.Picture, "Layer",
                        {area.X + rect.X * scale, area.Y + rect.Y * scale, rect.Width * scale, rect.Height * scale});
                    object.AddComponent<engine::Image>().SetSprite(&picture);
                } catch (const std::exception&) {
                    // A picture gone since the save: the slot shows without it.
                }
            }
        }
        break;
    }
    }
}

void SaveLoadPanel::ShowPage(int page)
{
    _page = page;
    for (int i = 0; i < SlotsPerPage; ++i) {
        FillCell(_cells[static_cast<std::size_t>(i)], page * SlotsPerPage + i + 1);
    }
    _pageLabel->SetText(std::to_string(page + 1) + " / " + std::to_string(Pages));
}

void SaveLoadPanel::Pick(int slot)
{
    if (!_question.empty() || _closed) {
        return;
    }
    SaveSlots::SlotInfo info = _services.Read ? _services.Read(slot) : SaveSlots::SlotInfo{slot};
    std::string number = "No." + std::to_string(slot);
    if (_mode == Mode::Save) {
        auto save = [this, slot] {
            if (_services.Save && _services.Save(slot)) {
                Close();
            } else {
                Tell("この場面は今はセーブできません。");
            }
        };
        if (info.State == SaveSlots::SlotState::Empty) {
            save();
        } else {
            Ask(number + " に上書きしますか？", save);
        }
        return;
    }
    if (info.State == SaveSlots::SlotState::Empty) {
        return;
    }
    if (info.State == SaveSlots::SlotState::Damaged) {
        Tell(number + " のデータは壊れているため読み込めません。\n<size=30>" + info.Problem + "</size>");
        return;
    }
    Ask(number + " を読み込みますか？\n<size=34>今の場面から離れます。</size>", [this, slot] {
        if (_services.Load && _services.Load(slot)) {
            Close();
        } else {
            Tell("読み込めませんでした。");
        }
    });
}

void SaveLoadPanel::Ask(std::string question, std::function<void()> onYes)
{
    _question = std::move(question);
    _onYes = std::move(onYes);
    _questionText->SetText(_question);
    _yesNo->SetActive(true);
    _questionBox->SetActive(true);
}

void SaveLoadPanel::Tell(const std::string& message)
{
    _question = message;
    _onYes = nullptr;
    _questionText->SetText(message + "\n\n<size=32>（タップで閉じる）</size>");
    _yesNo->SetActive(false);
    _questionBox->SetActive(true);
}

void SaveLoadPanel::Answer(bool yes)
{
    std::function<void()> onYes = std::move(_onYes);
    _onYes = nullptr;
    _question.clear();
    _questionBox->SetActive(false);
    if (yes && onYes) {
        onYes();
    }
}

void SaveLoadPanel::Close()
{
    if (_closed) {
        return;
    }
    _closed = true;
    Object().GetWorld().Destroy(Object());
}

std::vector<std::string> SaveLoadPanel::SlotTexts() const
{
    std::vector<std::string> texts;
    for (const Cell& cell : _cells) {
        texts.push_back(cell.Text->Text());
    }
    return texts;
}

}  // namespace oboro
