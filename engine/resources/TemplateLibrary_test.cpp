/*
 * Loads, parses, instantiates and reloads JSON object templates, mostly against the game's own
 * resource folder, and checks the objects that come out. Text goes through Load or Parse into an
 * ObjectTemplate, Instantiate turns that into objects under the harness canvas, and the assertions
 * read their components back. Addresses are compared to show that one path gives one shared
 * object. Built objects must be destroyed and a frame stepped before the sprite cache goes, which
 * the fixture does in its destructor and the reload test does by hand.
 */
#include "engine/resources/TemplateLibrary.h"

#include <gtest/gtest.h>

#include "engine/resources/SpriteCache.h"
#include "engine/storage/ResourceRoot.h"
#include "engine/storage/TemporaryFolder.h"
#include "engine/storage/Files.h"
#include "engine/ui/RichTextLabel.h"
#include "engine/ui/UiTesting.h"

namespace engine {
namespace {

// Derived from this source file's path, two folders up and into resources, so the tests need the
// source tree at run time.
const std::filesystem::path GameResources = std::filesystem::path(__FILE__).parent_path() / "../../resources";

class TemplateTest : public ::testing::Test {
protected:
    testing::UiHarness _ui;
    // Declaration order matters from here: the cache takes the resources and the harness renderer,
    // the library takes the cache, and destruction runs the other way round.
    ResourceRoot _resources{GameResources};
    SpriteCache _sprites{_resources, _ui.Target().Renderer()};
    TemplateLibrary _templates{_resources, &_sprites};

    ~TemplateTest() override
    {
        // Objects showing the cache's sprites go before the cache.
        for (auto& child : _ui.CanvasObject().Children()) {
            // Destroy ends the object at once but leaves its memory until the end of the frame, so
            // the list being walked stays intact.
            _ui.GetWorld().Destroy(*child);
        }
        // Reaches the end of the frame, where the destroyed objects are freed while _sprites still
        // exists; members are destroyed only after this body.
        _ui.Driver().Step();
    }
};

TEST_F(TemplateTest, AnItemTemplateBuildsItsTreeWithSprites)
{
    GameObject& item = _ui.GetWorld().Instantiate(_templates.Load("Items/Katana"), _ui.CanvasObject());
    EXPECT_EQ(item.Name(), "ItemKatana");
    ASSERT_EQ(item.Children().size(), 2u);
    GameObject* halo = item.Find("Halo");
    GameObject* picture = item.Find("Picture");
    ASSERT_NE(halo, nullptr);
    ASSERT_NE(picture, nullptr);
    Image* haloImage = halo->GetComponent<Image>();
    ASSERT_NE(haloImage, nullptr);
    EXPECT_FLOAT_EQ(haloImage->GetColor().A, 0.8f);
    EXPECT_EQ(haloImage->ReceivesClicks(), ClickReceiving::Ignores);
    const Sprite* sprite = picture->GetComponent<Image>()->GetSprite();
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->Path, "Items/Katana");
    EXPECT_GT(sprite->Width, 0);
    // Compares addresses: a second Load must return the very sprite the Image already holds.
    EXPECT_EQ(&_sprites.Load("Items/Katana"), sprite) << "one texture per path";
    // Positioned 260 px above the centre of the canvas, y up.
    EXPECT_EQ(picture->GetComponent<RectTransform>()->Rect(), (CanvasRect{284, 444, 512, 512}));
    EXPECT_EQ(&_templates.Load("Items/Katana"), &_templates.Load("Items/Katana"));

    // Every background template of the game loads and covers the canvas.
    for (const auto& entry : std::filesystem::directory_iterator(GameResources / "Backgrounds")) {
        // The folder holds pictures beside the templates, and only the templates are wanted here.
        if (entry.path().extension() != ".json") continue;
        // Load takes a path without extension, so a file X.json becomes "Backgrounds/X".
        std::string path = "Backgrounds/" + entry.path().stem().string();
        SCOPED_TRACE(path);
        GameObject& background = _ui.GetWorld().Instantiate(_templates.Load(path), _ui.CanvasObject(), "Background");
        EXPECT_EQ(background.Name(), "Background") << "the caller's name wins";
        EXPECT_EQ(background.GetComponent<RectTransform>()->Rect(), ReferenceCanvasRect());
        EXPECT_NE(background.GetComponent<Image>()->GetSprite(), nullptr);
    }
    _ui.Driver().Step();
}

TEST_F(TemplateTest, MistakesAreFoundAtLoadAndNameWhereTheyAre)
{
    struct Case {
        const char* Json;
        // Only a part of the expected text. It starts with the name given to Parse, followed by
        // the path of the faulty key, as in children[1].image.colour with children counted from 0.
        const char* Message;
    };
    // The last two numbers are valid JSON but beyond the range of a float (about 3.4e38), so they
    // must be refused rather than become infinite.
    const Case cases[] = {
        {"{", "Bad: not valid JSON"},
        {"[]", "Bad: the top level must be an object"},
        {R"({"nmae": "x"})", "Bad: nmae is not a template key"},
        {R"({"size": [1]})", "Bad: size must be a pair of numbers"},
        {R"({"children": [{}, {"image": {"colour": "#fff"}}]})", "Bad: children[1].image.colour is not an image key"},
        {R"({"image": {"color": "red"}})", "Bad: image.color must be a colour"},
        {R"({"image": {"sprite": "Items/Nothing"}})", "Bad: image.sprite cannot be loaded"},
        {R"({"image": {"sprite": "../secret"}})", "Bad: image.sprite cannot be loaded"},
        {R"({"label": {"align": "middle"}})", "Bad: label.align must be"},
        {R"({"image": {"slices": [1, 2, 3]}})", "Bad: image.slices must be [left, right, top, bottom]"},
        {R"({"image": {"blend": "screen"}})", "Bad: image.blend must be"},
        {R"({"rotation": 1e300})", "Bad: rotation must be a number"},
        {R"({"position": [0, -1e39]})", "Bad: position must be a pair of numbers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Json);
        try {
            _templates.Parse(c.Json, "Bad");
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const TemplateError& error) {
            EXPECT_NE(std::string(error.what()).find(c.Message), std::string::npos) << error.what();
        }
    }
    // A template that does not exist is reported with a different exception type than one whose
    // content is wrong.
    EXPECT_THROW(_templates.Load("Items/Nothing"), MissingResourceError);
}

TEST_F(TemplateTest, NestingIsBoundedWithAClearError)
{
    // Wraps an empty object in the given number of children lists: 2 gives {"children":
    // [{"children": [{}]}]}. The innermost object comes on top of the count.
    auto nested = [](int levels) {
        std::string json;
        for (int i = 0; i < levels; ++i) json += R"({"children": [)";
        json += "{}";
        for (int i = 0; i < levels; ++i) json += "]}";
        return json;
    };
    EXPECT_NO_THROW(_templates.Parse(nested(MaxTemplateDepth), "Deep"));
    // Ten thousand levels (150 KB) used to overflow the stack.
    for (int levels : {MaxTemplateDepth + 1, 10'000}) {
        try {
            _templates.Parse(nested(levels), "Deep");
            ADD_FAILURE() << levels << " levels accepted";
        } catch (const TemplateError& error) {
            // The 64 is spelled out, so this text has to follow if the limit named in the message
            // changes.
            EXPECT_NE(std::string(error.what()).find("deeper than 64 levels"), std::string::npos) << error.what();
        }
    }
}

TEST_F(TemplateTest, EveryKeyReachesItsComponent)
{
    ObjectTemplate made = _templates.Parse(R"({
        "name": "Panel", "anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0], "position": [0, 10],
        "size": [-20, 300], "canvasGroup": {"alpha": 0.5, "blocksClicks": false},
        "children": [
          {"name": "Back", "stretch": true, "image": {"color": "#FF000080", "receivesClicks": true,
                                                       "slices": [4, 5, 6, 7], "blend": "multiply"}},
          {"name": "Glow", "light": {"intensity": 2, "radius": 50, "color": "#00FF00"}},
          {"name": "Title", "stretch": true, "label": {"text": "<b>霧</b>", "size": 60, "align": "center"}},
          {"name": "Hidden", "active": false, "scale": [2, 2], "rotation": 15}
        ]})",
                                           "Panel");
    GameObject& panel = _ui.GetWorld().Instantiate(made, _ui.CanvasObject());
    // On the 1080 by 1920 canvas the anchors span the full width, so the width is 1080 - 20 =
    // 1060, centred at x = 10. The bottom edge sits 10 above the canvas bottom, at 1910, and 300
    // of height puts the top at 1610.
    EXPECT_EQ(panel.GetComponent<RectTransform>()->Rect(), (CanvasRect{10, 1610, 1060, 300}));
    EXPECT_FALSE(panel.GetComponent<CanvasGroup>()->BlocksClicks());
    Image* back = panel.Find("Back")->GetComponent<Image>();
    EXPECT_EQ(back->ReceivesClicks(), ClickReceiving::Receives);
    // The last two hex digits of #FF000080 are the alpha: 80 is 128 of 255.
    EXPECT_NEAR(back->GetColor().A, 128 / 255.0f, 1e-6);
    EXPECT_EQ(back->GetSliceBorder(), (SliceBorder{4, 5, 6, 7}));
    EXPECT_EQ(back->GetBlendMode(), BlendMode::Multiply);
    // Stretch makes the child cover its parent, so it has the panel's rectangle and not the
    // canvas's.
    EXPECT_EQ(back->GetComponent<RectTransform>()->Rect(), (CanvasRect{10, 1610, 1060, 300}));
    EXPECT_FLOAT_EQ(panel.Find("Glow")->GetComponent<Light2D>()->Intensity(), 2);
    EXPECT_EQ(panel.Find("Title")->GetComponent<RichTextLabel>()->Text(), "<b>霧</b>");
    EXPECT_EQ(panel.Find("Title")->GetComponent<RichTextLabel>()->Style().Horizontal, HorizontalAlignment::Center);
    // Find compares names only, so an inactive child is found as well.
    GameObject* hidden = panel.Find("Hidden");
    EXPECT_FALSE(hidden->ActiveSelf());
    EXPECT_FLOAT_EQ(hidden->GetTransform().LocalRotation.Z, 15);
}

// F5 in the novel screen: a changed picture and a changed template are read
// again in place, so what already holds them sees the new ones.
TEST(ResourceReload, ASpriteAndATemplateAreReadAgainInPlaceAndABrokenFileKeepsTheOld)
{
    testing::UiHarness ui;
    TemporaryFolder folder;
    std::filesystem::create_directories(folder / "Items");
    std::filesystem::copy_file(GameResources / "Items/Katana.png", folder / "Items/Thing.png");
    WriteFileAtomically(folder / "Items/Thing.json", R"({"name": "Old", "image": {"sprite": "Items/Thing"}})");
    ResourceRoot resources(folder.Path());
    SpriteCache sprites(resources, ui.Target().Renderer());
    TemplateLibrary templates(resources, &sprites);
    // Both references are kept across the reloads below; that they stay valid and show the new
    // content is the point of the test.
    const ObjectTemplate& thing = templates.Load("Items/Thing");
    const Sprite& picture = sprites.Load("Items/Thing");
    // Copied, because Reload changes the sprite that picture refers to.
    int oldWidth = picture.Width;

    std::filesystem::copy_file(GameResources / "Backgrounds/Black.png", folder / "Items/Thing.png",
                               std::filesystem::copy_options::overwrite_existing);
    WriteFileAtomically(folder / "Items/Thing.json", R"({"name": "New", "image": {"sprite": "Items/Thing"}})");
    EXPECT_TRUE(sprites.Reload("Items/Thing"));
    EXPECT_TRUE(templates.Reload("Items/Thing"));
    EXPECT_EQ(&sprites.Load("Items/Thing"), &picture) << "the same sprite, a new picture";
    // Works as proof of the new picture only while Katana.png and Black.png differ in width.
    EXPECT_NE(picture.Width, oldWidth);
    GameObject& built = ui.GetWorld().Instantiate(thing, ui.CanvasObject());
    EXPECT_EQ(built.Name(), "New");
    // A path that was never loaded has nothing to refresh: Reload returns false and does not
    // throw.
    EXPECT_FALSE(sprites.Reload("Items/NeverLoaded"));
    EXPECT_FALSE(templates.Reload("Items/NeverLoaded"));

    WriteFileAtomically(folder / "Items/Thing.json", "{ not json");
    WriteFileAtomically(folder / "Items/Thing.png", "not a picture");
    EXPECT_THROW(templates.Reload("Items/Thing"), TemplateError);
    EXPECT_THROW(sprites.Reload("Items/Thing"), std::runtime_error);
    // The failed reload must leave the earlier template whole, so the object is still built from
    // the "New" version.
    EXPECT_EQ(ui.GetWorld().Instantiate(thing, ui.CanvasObject()).Name(), "New");
    EXPECT_NE(picture.Texture, nullptr);
    // Lists the sprite paths a template text names, the parent's before its children's. A and B
    // need not exist, as no library or cache takes part.
    EXPECT_EQ(TemplateLibrary::SpritesOf(R"({"image": {"sprite": "A"}, "children": [{"image": {"sprite": "B"}}]})", "t"),
              (std::vector<std::string>{"A", "B"}));
    // The local cache is destroyed before the harness, so the objects showing its sprites have to
    // be freed first.
    for (auto& child : ui.CanvasObject().Children()) {
        ui.GetWorld().Destroy(*child);
    }
    ui.Driver().Step();
}

}  // namespace
}  // namespace engine
