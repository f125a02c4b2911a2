/*
 * Turns JSON descriptions of object trees into callables that build those trees on a GameObject.
 * Parse runs the text through Parser, which checks each value, resolves sprites and fills a
 * TemplateNode tree; the returned callable hands that tree to Apply, which sets transforms, adds
 * components and recurses into children. Load keeps one such callable per path, and Reload
 * replaces it in place. Prefetch takes a lighter route: SpritesOf only collects sprite paths from
 * the JSON, and the sprite cache starts on them before a Load needs them.
 */
#include "engine/resources/TemplateLibrary.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "engine/text/RichTextMarkup.h"
#include "engine/resources/SpriteCache.h"
#include "engine/storage/Files.h"
#include "engine/storage/ResourceRoot.h"
#include "engine/ui/RichTextLabel.h"
#include "engine/ui/Widgets.h"

namespace engine {

namespace {

using Json = nlohmann::json;

// One object of a template, checked and with its sprites resolved.
struct TemplateNode {
    // Empty when the template gives no name, in which case Apply leaves the object's name alone.
    std::optional<std::string> Name;
    bool Active = true;
    Vector2 AnchorMin{0.5f, 0.5f};
    Vector2 AnchorMax{0.5f, 0.5f};
    Vector2 Pivot{0.5f, 0.5f};
    Vector2 Position;
    Vector2 Size{100, 100};
    Vector2 Scale{1, 1};
    float Rotation = 0;

    // The Has flags record that the key was present, whatever it held: "image": {} still adds an
    // Image, with the defaults below and no sprite.
    bool HasImage = false;
    // Not owned. The node tree lives as long as any copy of the template built from it, so the
    // sprite has to stay alive that long too.
    const Sprite* ImageSprite = nullptr;
    Color ImageColor = Color::White();
    ClickReceiving ImageClicks = ClickReceiving::Ignores;
    SliceBorder ImageSlices;
    BlendMode ImageBlend = BlendMode::Normal;

    bool HasGroup = false;
    float GroupAlpha = 1;
    bool GroupBlocksClicks = true;

    bool HasLight = false;
    float LightIntensity = 1;
    Color LightColor = Color::White();
    float LightRadius = 200;

    bool HasLabel = false;
    std::string LabelText;
    TextStyle LabelStyle;

    // A vector of the type still being defined is allowed since C++17, so the tree owns its nodes
    // by value.
    std::vector<TemplateNode> Children;
};

// Checks and converts in one pass. The first fault throws through Fail and the half-filled node is
// dropped, so a TemplateNode that comes back has passed every check.
class Parser {
public:
    Parser(std::string_view name, SpriteCache* sprites)
        : _name(name)
        , _sprites(sprites)
    {
    }

    // `where` is the dotted path of this object within the template, empty for the top one; it
    // serves only the error messages. `depth` is 0 at the top and grows by one per level of
    // children.
    TemplateNode ParseNode(const Json& json, const std::string& where, int depth = 0)
    {
        RequireObject(json, where);
        // Depth 64 still passes and 65 is refused, before any of that object's keys are read. The
        // bound also limits Apply, which recurses over the same tree.
        if (depth > MaxTemplateDepth) {
            Fail(where, "nests children deeper than " + std::to_string(MaxTemplateDepth) + " levels");
        }
        TemplateNode node;
        // nlohmann::json keeps object keys sorted, so they arrive alphabetically and not in file
        // order. Faults under "children" are therefore reported before those under "image".
        for (const auto& [key, value] : json.items()) {
            std::string at = Join(where, key);
            if (key == "name") {
                node.Name = String(value, at);
            } else if (key == "active") {
                node.Active = Bool(value, at);
            } else if (key == "anchorMin") {
                node.AnchorMin = Pair(value, at);
            } else if (key == "anchorMax") {
                node.AnchorMax = Pair(value, at);
            } else if (key == "pivot") {
                node.Pivot = Pair(value, at);
            } else if (key == "position") {
                node.Position = Pair(value, at);
            } else if (key == "size") {
                node.Size = Pair(value, at);
            } else if (key == "stretch") {
                // Wins over "anchorMin", "anchorMax" and "size" in the same object, because
                // "stretch" sorts after them and overwrites what they set. With false, those
                // values stay.
                if (Bool(value, at)) {
                    node.AnchorMin = {0, 0};
                    node.AnchorMax = {1, 1};
                    node.Size = {0, 0};
                }
            } else if (key == "scale") {
                node.Scale = Pair(value, at);
            } else if (key == "rotation") {
                node.Rotation = Number(value, at);
            } else if (key == "image") {
                ParseImage(value, at, node);
            } else if (key == "canvasGroup") {
                ParseGroup(value, at, node);
            } else if (key == "light") {
                ParseLight(value, at, node);
            } else if (key == "label") {
                ParseLabel(value, at, node);
            } else if (key == "children") {
                if (!value.is_array()) {
                    Fail(at, "must be an array of objects");
                }
                // Array order is kept, and Apply creates the children in that order. The index
                // goes into the path, so a bad sprite in the second child is reported at
                // "children[1].image.sprite".
                for (std::size_t i = 0; i < value.size(); ++i) {
                    node.Children.push_back(ParseNode(value[i],
                        where.empty() ? "children[" + std::to_string(i) + "]" : at + "[" + std::to_string(i) + "]",
                        depth + 1));
                }
            } else {
                // Unknown keys are errors, so a misspelt key cannot silently leave a default in
                // place. A new key needs a branch here.
                Fail(at, "is not a template key");
            }
        }
        return node;
    }

private:
    static std::string Join(const std::string& where, const std::string& key)
    {
        return where.empty() ? key : where + "." + key;
    }
    // Builds messages such as "Items/Katana: the top level must be an object". Being noreturn, it
    // lets callers go on below a failed check as if the value were good.
    [[noreturn]] void Fail(const std::string& where, const std::string& fault) const
    {
        throw TemplateError(_name + ": " + (where.empty() ? "the top level" : where) + " " + fault);
    }
    void RequireObject(const Json& value, const std::string& where) const
    {
        if (!value.is_object()) {
            Fail(where, "must be an object");
        }
    }
    std::string String(const Json& value, const std::string& where) const
    {
        if (!value.is_string()) {
            Fail(where, "must be a string");
        }
        return value.get<std::string>();
    }
    bool Bool(const Json& value, const std::string& where) const
    {
        if (!value.is_boolean()) {
            Fail(where, "must be true or false");
        }
        return value.get<bool>();
    }
    // A double beyond a float's range does not convert (undefined), so it is refused.
    static bool FitsFloat(const Json& value)
    {
        double number = value.get<double>();
        return std::isfinite(number) && std::abs(number) <= std::numeric_limits<float>::max();
    }
    float Number(const Json& value, const std::string& where) const
    {
        // The type check must come first: get<double> on a non-number throws the JSON library's
        // own exception instead of a TemplateError. A number like 1e39, above the float maximum of
        // about 3.4e38, gets the same message as a wrong type.
        if (!value.is_number() || !FitsFloat(value)) {
            Fail(where, "must be a number");
        }
        return value.get<float>();
    }
    Vector2 Pair(const Json& value, const std::string& where) const
    {
        // Type and size are tested before the elements are indexed, and elements are known to be
        // numbers before FitsFloat converts them; the short-circuit order matters.
        if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number()
            || !FitsFloat(value[0]) || !FitsFloat(value[1])) {
            Fail(where, "must be a pair of numbers [x, y]");
        }
        return {value[0].get<float>(), value[1].get<float>()};
    }
    Color ColorValue(const Json& value, const std::string& where) const
    {
        // A value that is not a string becomes empty text, so it fails below with the same message
        // as a malformed colour.
        std::string text = value.is_string() ? value.get<std::string>() : std::string();
        // The markup parser knows the colour syntax; reuse it.
        MarkupTag tag{};
        // The match has to cover the whole built string: "#FF0000" gives "<color=#FF0000>", 15
        // characters. Comparing with the full size refuses text that closes the tag early and
        // carries on with something else.
        std::string markup = "<color=" + text + ">";
        if (text.empty() || MatchMarkupTag(markup, tag) != markup.size() || tag.Kind != MarkupTagKind::ColorOpen) {
            Fail(where, "must be a colour \"#RRGGBB\" or \"#RRGGBBAA\"");
        }
        return Color::FromRgba(tag.Rgba);
    }

    void ParseImage(const Json& json, const std::string& where, TemplateNode& node)
    {
        RequireObject(json, where);
        node.HasImage = true;
        // Held back until all keys are read, since assigning "color" replaces the alpha too and
        // would wipe out an opacity applied before it.
        float opacity = 1;
        for (const auto& [key, value] : json.items()) {
            std::string at = Join(where, key);
            if (key == "sprite") {
                std::string path = String(value, at);
                // Checked outside the try block, so this message is not wrapped in "cannot be
                // loaded".
                if (_sprites == nullptr) {
                    Fail(at, "names a sprite, but sprites cannot be loaded here");
                }
                try {
                    // Made into a texture when the decode worker has it,
                    // if it is at it: the template is shown later.
                    node.ImageSprite = &_sprites->LoadWithoutWaiting(path);
                } catch (const std::exception& error) {
                    // Rethrown as a TemplateError, which adds the template's name and the position
                    // of the key to the cache's own message.
                    Fail(at, std::string("cannot be loaded: ") + error.what());
                }
            } else if (key == "color") {
                node.ImageColor = ColorValue(value, at);
            } else if (key == "opacity") {
                opacity = Number(value, at);
            } else if (key == "receivesClicks") {
                node.ImageClicks = Bool(value, at) ? ClickReceiving::Receives : ClickReceiving::Ignores;
            } else if (key == "slices") {
                if (!value.is_array() || value.size() != 4) {
                    Fail(at, "must be [left, right, top, bottom]");
                }
                // Each element is checked on its own, but all four report the position of "slices"
                // without an index.
                node.ImageSlices = {Number(value[0], at), Number(value[1], at), Number(value[2], at),
                                    Number(value[3], at)};
            } else if (key == "blend") {
                std::string mode = String(value, at);
                if (mode == "normal") {
                    node.ImageBlend = BlendMode::Normal;
                } else if (mode == "additive") {
                    node.ImageBlend = BlendMode::Additive;
                } else if (mode == "multiply") {
                    node.ImageBlend = BlendMode::Multiply;
                } else {
                    Fail(at, "must be \"normal\", \"additive\" or \"multiply\"");
                }
            } else {
                Fail(at, "is not an image key");
            }
        }
        // Multiplies instead of replacing: an opacity of 0.5 halves whatever alpha the colour
        // brought, and the default of 1 leaves it as it is.
        node.ImageColor.A *= opacity;
    }
    void ParseGroup(const Json& json, const std::string& where, TemplateNode& node)
    {
        RequireObject(json, where);
        node.HasGroup = true;
        for (const auto& [key, value] : json.items()) {
            std::string at = Join(where, key);
            if (key == "alpha") {
                node.GroupAlpha = Number(value, at);
            } else if (key == "blocksClicks") {
                node.GroupBlocksClicks = Bool(value, at);
            } else {
                Fail(at, "is not a canvas group key");
            }
        }
    }
    void ParseLight(const Json& json, const std::string& where, TemplateNode& node)
    {
        RequireObject(json, where);
        node.HasLight = true;
        for (const auto& [key, value] : json.items()) {
            std::string at = Join(where, key);
            if (key == "intensity") {
                node.LightIntensity = Number(value, at);
            } else if (key == "color") {
                node.LightColor = ColorValue(value, at);
            } else if (key == "radius") {
                node.LightRadius = Number(value, at);
            } else {
                Fail(at, "is not a light key");
            }
        }
    }
    void ParseLabel(const Json& json, const std::string& where, TemplateNode& node)
    {
        RequireObject(json, where);
        node.HasLabel = true;
        for (const auto& [key, value] : json.items()) {
            std::string at = Join(where, key);
            if (key == "text") {
                node.LabelText = String(value, at);
            } else if (key == "size") {
                node.LabelStyle.DefaultSize = Number(value, at);
            } else if (key == "color") {
                node.LabelStyle.DefaultColor = ColorValue(value, at);
            } else if (key == "align") {
                std::string align = String(value, at);
                if (align == "left") {
                    node.LabelStyle.Horizontal = HorizontalAlignment::Left;
                } else if (align == "center") {
                    node.LabelStyle.Horizontal = HorizontalAlignment::Center;
                } else if (align == "right") {
                    node.LabelStyle.Horizontal = HorizontalAlignment::Right;
                } else {
                    Fail(at, "must be \"left\", \"center\" or \"right\"");
                }
            } else {
                Fail(at, "is not a label key");
            }
        }
    }

    std::string _name;
    SpriteCache* _sprites;
};

// Builds one node onto an existing object, then its children below it. The node is only read, so
// the same tree can be applied to many objects.
void Apply(const TemplateNode& node, GameObject& object)
{
    // A name the object already has wins, which is how a name given at instantiation overrides the
    // root's.
    if (node.Name && object.Name().empty()) {
        object.SetName(*node.Name);
    }
    auto& rect = RectTransform::Require(object);
    rect.SetAnchors(node.AnchorMin, node.AnchorMax);
    rect.SetPivot(node.Pivot);
    rect.SetAnchoredPosition(node.Position);
    rect.SetSizeDelta(node.Size);
    Transform& transform = object.GetTransform();
    // Only X and Y are written here, and only Z of the rotation below; the other components keep
    // what the object had.
    transform.LocalScale.X = node.Scale.X;
    transform.LocalScale.Y = node.Scale.Y;
    transform.LocalRotation.Z = node.Rotation;
    if (node.HasGroup) {
        auto& group = object.AddComponent<CanvasGroup>();
        group.SetAlpha(node.GroupAlpha);
        group.SetBlocksClicks(node.GroupBlocksClicks);
    }
    if (node.HasImage) {
        auto& image = object.AddComponent<Image>();
        image.SetSprite(node.ImageSprite);
        image.SetColor(node.ImageColor);
        image.SetReceivesClicks(node.ImageClicks);
        image.SetSliceBorder(node.ImageSlices);
        image.SetBlendMode(node.ImageBlend);
    }
    if (node.HasLight) {
        auto& light = object.AddComponent<Light2D>();
        light.SetIntensity(node.LightIntensity);
        light.SetLightColor(node.LightColor);
        light.SetRadius(node.LightRadius);
    }
    if (node.HasLabel) {
        auto& label = object.AddComponent<RichTextLabel>();
        label.SetStyle(node.LabelStyle);
        label.SetText(node.LabelText);
    }
    // The child is created with its name, so the name step in the nested call has nothing to
    // override. An unnamed node passes an empty string.
    for (const TemplateNode& child : node.Children) {
        Apply(child, object.CreateChild(child.Name.value_or("")));
    }
    // Done last, once the components and the whole subtree exist. An active node makes no call at
    // all, so an object that arrives inactive is not switched on.
    if (!node.Active) {
        object.SetActive(false);
    }
}

}  // namespace

TemplateLibrary::TemplateLibrary(const ResourceRoot& resources, SpriteCache* sprites)
    : _resources(resources)
    , _sprites(sprites)
{
}

ObjectTemplate TemplateLibrary::Parse(std::string_view json, std::string_view name)
{
    Json document;
    try {
        document = Json::parse(json);
    } catch (const Json::exception& error) {
        throw TemplateError(std::string(name) + ": not valid JSON: " + error.what());
    }
    // Shared and const: copies of the callable refer to one tree instead of duplicating it, and
    // the tree lives until the last copy is gone. All checks and sprite lookups end here, before a
    // template is returned.
    auto root = std::make_shared<const TemplateNode>(Parser(name, _sprites).ParseNode(document, ""));
    return [root](GameObject& object) { Apply(*root, object); };
}

const ObjectTemplate& TemplateLibrary::Load(std::string_view path)
{
    if (auto found = _templates.find(std::string(path)); found != _templates.end()) {
        return found->second;
    }
    std::filesystem::path file = _resources.Resolve(path, ResourceKind::Template);
    std::string text = ReadWholeFile(file);
    // Parse runs before the insertion, so a faulty file leaves no entry and the next Load reads it
    // again. References into an unordered_map survive later insertions, which lets callers keep
    // the one returned.
    return _templates.emplace(std::string(path), Parse(text, path)).first->second;
}

void TemplateLibrary::Prefetch(std::string_view path)
{
    if (_sprites == nullptr) {
        return;
    }
    // The file is read and searched once per path, but the sprite cache is asked again on every
    // call.
    auto found = _prefetchSprites.find(std::string(path));
    if (found == _prefetchSprites.end()) {
        std::vector<std::string> sprites;
        try {
            // If resolving, reading or parsing throws, the list stays empty and is stored that
            // way. Later calls for the path then do nothing until Reload drops the entry.
            sprites = SpritesOf(ReadWholeFile(_resources.Resolve(path, ResourceKind::Template)), path);
        } catch (const std::exception&) {
        }
        found = _prefetchSprites.emplace(std::string(path), std::move(sprites)).first;
    }
    for (const std::string& sprite : found->second) {
        _sprites->Prefetch(sprite);
    }
}

bool TemplateLibrary::Reload(std::string_view path)
{
    // Dropped before anything can return or throw, so the next Prefetch reads the file anew even
    // if the template was never loaded or no longer parses.
    _prefetchSprites.erase(std::string(path));
    auto found = _templates.find(std::string(path));
    if (found == _templates.end()) {
        return false;
    }
    std::string text = ReadWholeFile(_resources.Resolve(path, ResourceKind::Template));
    // Parse finishes before the assignment, so a throw keeps the old template. Assigning into the
    // existing entry makes references from Load see the new one.
    found->second = Parse(text, path);
    return true;
}

namespace {

// Adds a node's own sprite before those of its children: a parent with A and children with B and C
// gives A, B, C. Repeated paths are kept. Parts of an unexpected type are skipped without
// complaint, since the checking belongs to Parser.
void CollectSprites(const Json& node, std::vector<std::string>& sprites)
{
    if (!node.is_object()) {
        return;
    }
    if (auto image = node.find("image"); image != node.end() && image->is_object()) {
        if (auto sprite = image->find("sprite"); sprite != image->end() && sprite->is_string()) {
            sprites.push_back(sprite->get<std::string>());
        }
    }
    if (auto children = node.find("children"); children != node.end() && children->is_array()) {
        for (const Json& child : *children) {
            CollectSprites(child, sprites);
        }
    }
}

}  // namespace

// Needs neither a sprite cache nor a valid template, only valid JSON; unknown keys and wrong
// values pass unnoticed, and a document that is not an object gives an empty list.
std::vector<std::string> TemplateLibrary::SpritesOf(std::string_view json, std::string_view name)
{
    Json document;
    try {
        document = Json::parse(json);
    } catch (const Json::exception& error) {
        throw TemplateError(std::string(name) + ": not valid JSON: " + error.what());
    }
    std::vector<std::string> sprites;
    CollectSprites(document, sprites);
    return sprites;
}

}  // namespace engine
