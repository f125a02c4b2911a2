#pragma once
// Sprites: pictures from the resource root as textures of one renderer.
//
// A sprite is named like every resource, by its path without extension
// ("Backgrounds/Shrine", "Items/Halo"); the file is a PNG or a JPEG
// (ResourceKind::Sprite decides the order). The first Load of a path
// decodes the file with SDL_image and uploads it as a texture of the cache's
// renderer; later loads of the same path return the same sprite. Sprites
// live as long as the cache, which must be destroyed before its renderer and
// after every object that shows one of its sprites (the application owns
// the cache and destroys the world first).
//
// Releasing. ReleaseUnused frees the texture of every sprite that is not in
// the given set, was not loaded in the last `keepSeconds` of frame time and
// is not a prefetched picture still waiting for its first Load;
// the application calls it after every scene unload with the sprites the
// loaded scenes' images show, so the pictures of a screen that has gone do
// not stay in memory. A released sprite stays a valid Sprite (pointers to
// it held anywhere stay good): its texture is made again by the next Load
// of its path, or when an image draws it (EnsureTexture), at the cost of a
// decode then. The ones loaded very recently are kept because a screen
// that is being built loads its pictures before it shows them.
//
// Budget. Besides that, textures that no image shows are kept only within a
// byte budget (SetBudget; none by default): when they pass it, the least
// recently loaded ones are freed, at the end of the frame (the application
// calls TrimToBudget with the shown set). Pictures decoded ahead and not yet
// loaded do not count for their first ten seconds: they are kept for the
// line that will show them. Those have a budget of their
// own (SetAheadBudget, the decodes on their way included): a prefetch that
// would pass it is declined, and asked again, as the presenter does, once
// the line comes nearer and the pictures before it have been shown. A
// picture stops being ahead once it is loaded, once an image holds it
// (TrimToBudget, given what images hold, sees that), or when the rounds of
// looking ahead move on without it (BeginAheadRound: every line asks for
// what it and the next lines show, so a guess for a branch not taken, or
// a picture of a line gone, is asked for no more): it is then kept only
// within the first budget, and freed first. A picture an image wants now
// (Prepare) is never declined. The policy, with both budgets, is
// SpriteResidency.h; the cache walks its sprites and frees what it picks.
//
// Decoding off the frame thread. Prefetch(path) hands the file to the
// decode worker, which reads and decodes it into a surface; the frame thread
// turns finished surfaces into textures in TakeDecoded (the application
// calls it every frame), so a picture that was prefetched in time costs its
// frame only the upload. A Load of a path that the worker has queued or is
// busy with waits for that decode (a queued one goes first) instead of
// starting another; a Load of anything else decodes on the frame thread, and
// FrameThreadDecodes() counts those. A picture wanted now (a Load or a draw
// waiting for it, LoadWithoutWaiting, Prepare) goes to the front of the
// queue, where a second worker takes it if the first is busy. Prefetching a picture that still has
// its texture counts as loading it, and keeps it as a picture ahead until
// it is shown (not freed by the budget before the line that shows it).
// FinishDecodes() waits for every prefetch and takes it: tests call it where
// they need the results, so what they see does not depend on the worker's
// speed. The decodes are jobs of the engine's pool (PictureDecodeQueue.h,
// JobPool.h; the cache makes a pool of two of its own when given none): a
// wanted-now picture is a High job, so it never waits behind a picture
// decoded ahead. A test that
// hands the cache a synchronous pool decides when the decodes run: nothing
// is decoded until the pool runs its jobs or a load or FinishDecodes waits
// for them. The web build has no worker: a prefetch does nothing there.
//
// Scale. Textures are kept at the scale they are drawn (SetViewScale: the
// output pixels per canvas pixel, as the application's render target has
// it; 1, full size, until set), never larger than the file: a 1080 x 1920
// background in a 540 x 960 window is a 540 x 960 texture, decoded straight
// to that size (PictureDecoder.h). A picture that images draw larger than
// the canvas's own scale (a portrait shown at one and a half times its
// size) is learned from the draws (NoteDrawnScale) and made again larger
// (and the pictures of its folder not drawn yet are decoded at that scale),
// and so is every texture when the view grows (a window made full screen)
// or much smaller when it shrinks: on the worker, each keeping its old
// texture until the new one is there. A sprite's Width and Height stay the
// file's size; its TextureWidth and TextureHeight say what the texture has.
//
// Refused and missing paths throw the resource root's errors, which name the
// path; a file that is there but cannot be decoded throws
// std::runtime_error naming the path and the decoder's reason (a prefetch
// that fails is dropped quietly: the Load that follows reports it).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/core/JobPool.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/Sprite.h"
#include "engine/resources/PictureDecodeQueue.h"
#include "engine/resources/SpriteResidency.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace engine {

class ResourceRoot;

class SpriteCache : public SpriteSource {
public:
    SpriteCache(const ResourceRoot& resources, SDL_Renderer* renderer, JobPool* pool = nullptr);
    ~SpriteCache();
    SpriteCache(const SpriteCache&) = delete;
    SpriteCache& operator=(const SpriteCache&) = delete;

    const Sprite& Load(std::string_view path);
    // The same, without waiting for the decode worker: a PNG it is decoding
    // (or, not resident and not on its way, is handed now, whatever the
    // ahead budget) comes as a sprite without a texture (its size from the file's header),
    // pending (IsPending) until the frame thread takes the decode and makes
    // the texture into it; a draw before then waits as a Load would. For
    // pictures loaded well before they are shown (a template's, parsed when
    // a line names a background that comes in from black).
    const Sprite& LoadWithoutWaiting(std::string_view path);
    // A sprite made from pixels (0xAARRGGBB) rather than a file, found by
    // Load under `path` from then on; such a sprite is never released. A path
    // already loaded keeps its first picture. Throws std::runtime_error when
    // the texture cannot be made.
    const Sprite& AddPicture(std::string path, const PixelBuffer& pixels);
    // The picture of `path` made smaller to fit within the given size (its
    // proportions kept; never larger than the file), as a picture of its
    // own that stays while the cache does: for a thumbnail that would
    // otherwise hold the full-size texture all game long. Found again under
    // the same path and size. The same decode makes the full-size sprite of
    // `path` when it is not loaded yet (as by a Load). Throws as Load does.
    const Sprite& LoadScaled(std::string_view path, int maxWidth, int maxHeight);
    // Decodes a loaded sprite's file again, in place: every image showing it
    // shows the new picture at its next draw. False when the path was never
    // loaded; a file that no longer decodes throws as Load does and leaves
    // the old picture.
    bool Reload(std::string_view path);
    std::size_t Count() const { return _sprites.size(); }
    // Frees the textures of the sprites not in `inUse` and not loaded in the
    // last `keepSeconds`; returns how many were freed.
    std::size_t ReleaseUnused(const std::unordered_set<const Sprite*>& inUse, double keepSeconds = 1.0);

    // Output pixels per canvas pixel the pictures are drawn at (see Scale).
    void SetViewScale(float scale);
    float ViewScale() const { return _viewScale; }
    void NoteDrawnScale(const Sprite& sprite, float scale) override;
    // Textures made again at another scale so far.
    std::uint64_t Retakes() const { return _retakes; }

    // Bytes of textures kept beyond those shown and those decoded ahead
    // (0: no budget).
    void SetBudget(std::size_t bytes) { _residency.SetBudget(bytes); }
    std::size_t Budget() const { return _residency.Budget(); }
    // Bytes the pictures decoded ahead and not loaded yet may take, with the
    // decodes on their way (0: no limit).
    void SetAheadBudget(std::size_t bytes) { _residency.SetAheadBudget(bytes); }
    std::size_t AheadBudget() const { return _residency.AheadBudget(); }
    std::size_t AheadBytes() const;
    // Prefetches declined for the ahead budget so far.
    std::uint64_t DeclinedPrefetches() const { return _residency.DeclinedPrefetches(); }
    // Whether the textures not in `inUse` take more than the budget.
    bool IsOverBudget(const std::unordered_set<const Sprite*>& inUse) const;
    // Frees the least recently loaded textures not in `inUse` until those
    // left take no more than the budget; returns how many were freed. The
    // pictures decoded ahead that are in `inUse` are ahead no more.
    std::size_t TrimToBudget(const std::unordered_set<const Sprite*>& inUse);

    // Pictures are not decoded when loaded but when first drawn (a PNG's
    // size is read from its header): for runs that draw next to nothing
    // (--no-draw). Prefetches do nothing then.
    void SetDecodeWhenDrawn(bool lazy) { _decodeWhenDrawn = lazy; }

    // Starts decoding the picture on the worker, unless it is loaded already
    // or on its way. Returns false for a path that does not resolve.
    bool Prefetch(std::string_view path);
    // A new round of looking ahead begins (a line is shown): the pictures
    // decoded ahead that neither the last round nor this one asks for are
    // no longer kept as ahead, only within the budget, and go first.
    void BeginAheadRound();
    // Makes textures of the decodes the worker finished; returns how many.
    std::size_t TakeDecoded();
    // Waits for every prefetch in progress, then takes them.
    void FinishDecodes();
    std::size_t PendingDecodes() const;
    // Pictures decoded on the frame thread (a Load or a draw that found
    // nothing prefetched), and those that came from the worker.
    std::uint64_t FrameThreadDecodes() const { return _frameThreadDecodes; }
    std::uint64_t WorkerDecodes() const { return _workerDecodes; }
    // Loads of file pictures so far, made or found, and textures made again
    // for a draw: each is a picture being put on screen.
    std::uint64_t PictureRequests() const { return _pictureRequests; }
    // What making textures has cost the frame thread so far, for the
    // report's breakdown of long frames: textures made and their bytes, the
    // time spent making them and waiting for the decode worker, and the
    // path of the last one made.
    struct TextureWork {
        std::uint64_t Made = 0;
        std::uint64_t Bytes = 0;
        double MakeSeconds = 0;
        double WaitSeconds = 0;
    };
    const TextureWork& Work() const { return _work; }
    const std::string& LastMade() const { return _lastMade; }
    // Sprites that hold a texture now, and its bytes (4 per pixel).
    std::size_t ResidentCount() const;
    std::size_t ResidentBytes() const;
    bool Restore(const Sprite& sprite) override;
    // The sprite has no texture and the decode worker has its picture in
    // hand (queued, being decoded, or done and not taken yet).
    bool IsPending(const Sprite& sprite) const override;
    // The decode worker has the path's picture in hand (queued, being
    // decoded, or done and not taken yet).
    bool IsDecoding(std::string_view path) const;
    // A textureless sprite's picture handed to the decode worker (Prefetch).
    void Prepare(const Sprite& sprite) override;
    SDL_Renderer* Renderer() const { return _renderer; }

private:
    // A sprite and its record for the residency policy.
    struct Entry : Residency {
        std::unique_ptr<Sprite> Picture;
        // How much larger than the canvas's own scale images draw it (1
        // until one is seen drawing it larger), and whether the worker is
        // making its texture again at another scale.
        float DrawnPerView = 1;
        bool Retaking = false;
        // The load count when that was asked for.
        std::uint64_t RetakeAsked = 0;
    };
    using Decoded = DecodedSprite;
    // The scale a texture of this entry (or of a path not seen yet) is made at.
    float ScaleFor(const Entry* entry, std::string_view path) const;
    // How much larger than the canvas's scale the last picture drawn from
    // the path's folder was drawn (1 when none was).
    float FolderDrawnPerView(std::string_view path) const;
    // Whether the entry's texture is far enough from its scale to be made again.
    bool NeedsRetake(const Entry& entry) const;
    // Makes the entry's texture again at its scale: on the worker, or here
    // where there is none (or pictures are decoded only when drawn).
    void Retake(const std::string& path, Entry& entry);
    void RetakeWhereNeeded();
    Sprite MakeSprite(Decoded& decoded);
    // A texture of the surface's pixels: a streaming one on the software
    // renderer, whose pixels go in `pages` when they are of its size.
    SDL_Texture* MakeTexture(SDL_Surface* surface, ReadyPages pages = {});
    // Frees a surface on the worker (here where there is none).
    void FreeOffThread(SDL_Surface* surface);
    // A prefetch of a picture wanted on screen in a few frames, not ahead:
    // the ahead budget does not hold it back (declined, it would be decoded
    // in the frame that draws it), and it goes first in the worker's queue.
    void PrefetchNow(std::string_view path);
    // The picture of `path`, from the worker when it has it or is busy
    // with it, else decoded here.
    Sprite Decode(std::string_view path, bool fromWorker = true);
    Entry& Store(std::string path, Sprite sprite);
    bool HasWorkers() const { return _decodes->Available(); }
    static double Now();

    const ResourceRoot& _resources;
    SDL_Renderer* _renderer;
    // SDL's software renderer, whose streaming textures hand out their pixels.
    bool _software = false;
    std::unordered_map<std::string, Entry> _sprites;
    // Which textures are kept, with both budgets (SpriteResidency.h).
    SpriteResidency _residency;
    // The expected bytes of the prefetches on their way (frame thread), and
    // the round of looking ahead that last asked for each.
    struct Queued {
        std::size_t Bytes = 0;
        std::uint64_t Round = 0;
    };
    std::unordered_map<std::string, Queued> _queuedBytes;
    // Prefetch, or (not `ahead`) a picture wanted now: never declined.
    bool Ask(std::string_view path, bool ahead);
    float _viewScale = 1;
    // The view's scale changed, or a texture came back at an older one.
    bool _rescan = false;
    std::uint64_t _retakes = 0;
    std::unordered_map<std::string, float> _folderDrawnPerView;
    bool _decodeWhenDrawn = false;
    std::uint64_t _pictureRequests = 0;
    std::size_t UnshownBytes(const std::unordered_set<const Sprite*>& inUse) const;
    bool IsTrimmable(const Entry& entry, const std::unordered_set<const Sprite*>& inUse) const;
    std::uint64_t _frameThreadDecodes = 0;
    std::uint64_t _workerDecodes = 0;
    TextureWork _work;
    std::string _lastMade;

    // The pool made here when none was given (outlives the queue), and the
    // decodes off the frame thread.
    std::unique_ptr<JobPool> _ownPool;
    std::unique_ptr<PictureDecodeQueue> _decodes;
};

}  // namespace engine
