#pragma once
// Object templates: object trees described by JSON files in the resource
// root, so that a background or an item picture is content, not code.
//
// A template is named by its resource path without extension
// ("Backgrounds/Shrine", "Items/Katana"; ResourceKind::Template, a .json
// file). Load parses and checks the whole file once, resolves every sprite
// it names through the sprite cache, and returns an engine::ObjectTemplate
// that World::Instantiate applies to a fresh object; later loads of the same
// path return the same template. Every mistake is found at load time, not
// when the template is used: a parse error, an unknown key, a value of the
// wrong type, a missing sprite. The error names the template's path and
// where in it the fault lies ("Items/Katana: children[1].image.sprite").
//
// The format, one JSON object per object (every key optional):
//
//   name          string          the object's name (the Instantiate call's
//                                 name, when given, wins for the root)
//   active        bool            whether the object starts active (true)
//   anchorMin     [x, y]          RectTransform anchors, fractions of the
//   anchorMax     [x, y]          parent, y up (both 0.5, 0.5)
//   pivot         [x, y]          fraction of the object's rectangle (0.5, 0.5)
//   position      [x, y]          anchored position, canvas pixels, y up (0, 0)
//   size          [w, h]          size delta, canvas pixels (100, 100)
//   stretch       bool            fill the parent: anchors 0..1, size 0, 0
//   scale         [x, y]          local scale (1, 1)
//   rotation      number          z rotation in degrees, counter-clockwise
//   image         object          an Image:
//       sprite    string          sprite path; absent: a plain rectangle
//       color     "#RRGGBB[AA]"   colour tint (white)
//       opacity   number          multiplies the colour's alpha (1)
//       receivesClicks  bool      (false: template pictures are scenery and
//                                 let taps through to what lies below)
//       slices    [l, r, t, b]    nine-slice border in sprite pixels (none)
//       blend     string          "normal" | "additive" | "multiply"
//   canvasGroup   object          a CanvasGroup: alpha (1), blocksClicks (true)
//   light         object          a Light2D: intensity (1), color, radius (200)
//   label         object          a RichTextLabel: text, size (48), color,
//                                 align ("left" | "center" | "right")
//   children      [object, ...]   child objects, in drawing order
//
// Children nest at most MaxTemplateDepth levels below the top object; a
// deeper template is refused like any other fault (parsing and applying
// recurse once per level).
//
// Every template object gets a RectTransform, so a template can be
// instantiated under any interface object.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/scene/World.h"

namespace engine {

class ResourceRoot;
class SpriteCache;

inline constexpr int MaxTemplateDepth = 64;

class TemplateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TemplateLibrary {
public:
    // Without a sprite cache, sprites are not allowed in templates.
    TemplateLibrary(const ResourceRoot& resources, SpriteCache* sprites);

    const ObjectTemplate& Load(std::string_view path);
    // Reads a loaded template's file again; the reference Load gave now
    // builds the new tree (objects already built stay as they are). False
    // when the path was never loaded; a file that no longer parses throws as
    // Load does and leaves the old template.
    bool Reload(std::string_view path);
    // Starts decoding the pictures of a template on the sprite cache's
    // worker (SpriteCache::Prefetch), so that loading it or drawing what it
    // builds later finds them ready. Quiet about every fault: the Load that
    // follows reports it.
    void Prefetch(std::string_view path);
    // The sprite paths a template's JSON names, at any depth, in order.
    // Throws TemplateError when the text is not JSON.
    static std::vector<std::string> SpritesOf(std::string_view json, std::string_view name);
    // Parses a template from JSON text; `name` is used in error messages.
    ObjectTemplate Parse(std::string_view json, std::string_view name);

private:
    const ResourceRoot& _resources;
    SpriteCache* _sprites;
    std::unordered_map<std::string, ObjectTemplate> _templates;
    // The sprites of each template prefetched, read once.
    std::unordered_map<std::string, std::vector<std::string>> _prefetchSprites;
};

}  // namespace engine
