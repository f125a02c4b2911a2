// The story's text as the novel screen sets it: every line of every chapter
// laid out by the text window's own label, at its own width, at the canvas
// size and at the desktop window's half size (where glyphs are measured at
// 24 px and lines may fall differently).

#include <gtest/gtest.h>

#include <set>

#include "csv_reader/StoryNames.h"
#include "engine/core/Utf8.h"
#include "engine/text/LineBreaking.h"
#include "engine/ui/UiTesting.h"
#include "novel/view/NovelDisplayView.h"
#include "script_tool/Story.h"

namespace oboro {
namespace {

using namespace engine;
using engine::testing::UiHarness;

TEST(NovelTextTypesetting, NoStoryLineBreaksInsideANameOrStartsWithClosingPunctuation)
{
    script_tool::Story story = script_tool::Story::Load(OBORO_RESOURCE_DIR);
    // Every speaker of the story with a name of two characters or more, and
    // the converter's table of names.
    std::set<std::u32string> names;
    for (const auto& chapter : story.Chapters()) {
        for (const Conversation& line : chapter.Values()) {
            std::u32string name = DecodeUtf8(line.CharacterName);
            if (name.size() >= 2 && line.CharacterName != "Disable" && line.CharacterName != "???") {
                names.insert(name);
            }
        }
    }
    for (const std::u32string& name : *StoryNames()) {
        names.insert(name);
    }
    ASSERT_GE(names.size(), 10u);

    struct Window {
        const char* Name;
        PixelSize Size;
    };
    const Window windows[] = {{"canvas 1080 x 1920", {1080, 1920}}, {"window 540 x 960", {540, 960}}};
    for (const Window& window : windows) {
        SCOPED_TRACE(window.Name);
        UiHarness harness(window.Size);
        GameObject& root = harness.UiScene().CreateObject("Novel");
        RectTransform::Require(root).Stretch();
        NovelDisplayView& view = NovelDisplayView::Build(root, {});
        harness.Driver().Step();
        RichTextLabel& label = *view.novelText;
        const CanvasRect box = RectTransform::Require(label.Object()).Rect();
        const float scale = harness.Renderer().CanvasScale();
        int lines = 0;
        int wrapped = 0;
        for (const auto& chapter : story.Chapters()) {
            for (const Conversation& line : chapter.Values()) {
                if (line.Text.empty() || line.Text == "Disable") {
                    continue;
                }
                label.SetText(line.Text);
                const TextLayout& layout = label.LayoutFor(harness.Fonts(), box.Width, box.Height, scale);
                ++lines;
                wrapped += layout.LineCount() > 1 ? 1 : 0;
                // The characters of the line in visible order, to find the names in.
                std::u32string text;
                for (const PositionedGlyph& glyph : layout.Glyphs) {
                    text.push_back(glyph.CodePoint);
                }
                std::set<std::size_t> lineStarts;  // glyph indices that begin a line
                for (std::size_t l = 1; l < layout.Lines.size(); ++l) {
                    if (layout.Lines[l].GlyphCount > 0) {
                        lineStarts.insert(layout.Lines[l].FirstGlyph);
                    }
                }
                const std::string where = chapter.Path + " line " + std::to_string(line.ID) + ": " + line.Text;
                for (std::size_t start : lineStarts) {
                    char32_t first = layout.Glyphs[start].CodePoint;
                    EXPECT_FALSE(first == U'、' || first == U'。' || first == U'」' || first == U'』' ||
                                 IsForbiddenAtLineStart(first))
                        << where;
                }
                for (const std::u32string& name : names) {
                    for (std::size_t at = text.find(name); at != std::u32string::npos; at = text.find(name, at + 1)) {
                        for (std::size_t inside = at + 1; inside < at + name.size(); ++inside) {
                            EXPECT_FALSE(lineStarts.contains(inside)) << where;
                        }
                    }
                }
                // No line is wider than the box but for a hung 、 or 。.
                for (const TextLine& textLine : layout.Lines) {
                    EXPECT_LE(textLine.Width, box.Width + 0.5f) << where;
                }
            }
        }
        EXPECT_GT(lines, 300);
        EXPECT_GT(wrapped, 50);  // the table does cover lines that wrap
    }
}

}  // namespace
}  // namespace oboro
