#include "engine/resources/SpriteCache.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/resources/PictureDecoder.h"
#include "engine/resources/SdlAllocationOffer.h"
#include "engine/storage/ResourceRoot.h"

namespace engine {

namespace {

// Scans a 32-bit surface with alpha in its top byte (ARGB8888).
bool IsOpaqueArgb(const SDL_Surface* surface)
{
    // Rows are found by the pitch, since they may end in padding. The scan stops at the first
    // pixel that is not fully opaque, so an opaque picture costs the whole of it.
    for (int y = 0; y < surface->h; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface->pixels) +
                                                          static_cast<std::ptrdiff_t>(y) * surface->pitch);
        for (int x = 0; x < surface->w; ++x) {
            if ((row[x] >> 24) != 0xFF) {
                return false;
            }
        }
    }
    return true;
}

// A palette format has no alpha bits, yet its colours may carry alpha, so it is converted and
// scanned. When the conversion fails the answer is false, which promises nothing the pixels could
// contradict.
bool IsOpaque(SDL_Surface* surface)
{
    if (!SDL_ISPIXELFORMAT_ALPHA(surface->format->format) && surface->format->palette == nullptr) {
        return true;
    }
    if (surface->format->format == SDL_PIXELFORMAT_ARGB8888) {
        return IsOpaqueArgb(surface);
    }
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    if (converted == nullptr) {
        return false;
    }
    bool opaque = IsOpaqueArgb(converted);
    SDL_FreeSurface(converted);
    return opaque;
}

// The size a PNG file's header gives, without decoding it; none for a file
// larger than a picture may be, which a Load then refuses with the reason.
std::optional<PictureSize> HeaderSize(const std::filesystem::path& file)
{
    std::optional<PictureSize> size = ReadPngSize(file);
    if (!size || size->Width <= 0 || size->Height <= 0 || !PictureSizeError(file, size->Width, size->Height).empty()) {
        return std::nullopt;
    }
    return size;
}

// Counts the texture's pixels at four bytes each, not the file's: a 1080 x 1920 picture held at
// 540 x 960 is 2,073,600 bytes.
std::size_t TextureBytes(const Sprite& sprite)
{
    return static_cast<std::size_t>(sprite.TexturePixelWidth()) * static_cast<std::size_t>(sprite.TexturePixelHeight()) * 4;
}

}  // namespace

SpriteCache::SpriteCache(const ResourceRoot& resources, SDL_Renderer* renderer, JobPool* pool)
    : _resources(resources)
    , _renderer(renderer)
{
    // The decoders' own set-up is not safe to race: done here, before the
    // worker may decode beside the frame thread.
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    SDL_RendererInfo info{};
    _software = renderer != nullptr && SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    if (_software) {
        // The worker makes the pages of each texture ready (SdlAllocationOffer.h).
        InstallSdlAllocationOffer();
    }
#ifndef __EMSCRIPTEN__
    if (pool == nullptr) {
        _ownPool = std::make_unique<JobPool>(2, [] { SDL_TLSCleanup(); });
        pool = _ownPool.get();
    }
#else
    pool = nullptr;
#endif
    _decodes = std::make_unique<PictureDecodeQueue>(pool, _software);
}

SpriteCache::~SpriteCache()
{
    _decodes.reset();
    _ownPool.reset();
    for (auto& [path, entry] : _sprites) {
        SDL_DestroyTexture(entry.Picture->Texture);
    }
}

namespace {

// A texture on screen was made again: the frame shows it.
void RequestRedraw()
{
    if (FrameLoop* loop = FrameLoop::TryCurrent()) {
        loop->RequestRedraw();
    }
}

}  // namespace

// Without a frame loop the time stays 0, so ages never grow and pictures can be told apart only by
// _loadCounter.
double SpriteCache::Now()
{
    FrameLoop* loop = FrameLoop::TryCurrent();
    return loop != nullptr ? loop->Time().UnscaledTime : 0;
}

// [SECTION] Textures

SDL_Texture* SpriteCache::MakeTexture(SDL_Surface* surface, ReadyPages pages)
{
    if (_software && surface->format->format == SDL_PIXELFORMAT_ARGB8888) {
        // A streaming texture, whose pixels the UI renderer reads to blend
        // stretched and tinted pictures itself (engine/render/SoftwareBlend.h).
        std::size_t bytes = static_cast<std::size_t>(surface->w) * static_cast<std::size_t>(surface->h) * 4;
        std::optional<OfferedToSdl> offer;
        if (pages.Holds(bytes)) {
            offer.emplace(pages);
        }
        SDL_Texture* texture =
            SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, surface->w, surface->h);
        offer.reset();  // not taken (SDL asked for another size): freed with `pages`
        if (texture != nullptr && SDL_UpdateTexture(texture, nullptr, surface->pixels, surface->pitch) == 0) {
            return texture;
        }
        SDL_DestroyTexture(texture);
    }
    return SDL_CreateTextureFromSurface(_renderer, surface);
}

Sprite SpriteCache::MakeSprite(Decoded& decoded)
{
    if (decoded.Surface == nullptr) {
        throw std::runtime_error(decoded.Error);
    }
    auto started = std::chrono::steady_clock::now();
    SDL_Texture* texture = MakeTexture(decoded.Surface, std::move(decoded.Pages));
    int width = decoded.Surface->w;
    int height = decoded.Surface->h;
    _work.MakeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ++_work.Made;
    _work.Bytes += static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4;
    _lastMade = decoded.Path;
    FreeOffThread(decoded.Surface);
    decoded.Surface = nullptr;
    if (texture == nullptr) {
        throw std::runtime_error("The sprite \"" + decoded.Path + "\" cannot be made a texture: " + SDL_GetError());
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    Sprite sprite{decoded.Path, texture, decoded.Width, decoded.Height, decoded.Opaque, this};
    if (width != decoded.Width || height != decoded.Height) {
        sprite.TextureWidth = width;
        sprite.TextureHeight = height;
    }
    return sprite;
}

Sprite SpriteCache::Decode(std::string_view path, bool fromWorker)
{
    std::string key(path);
    if (fromWorker) {
        _decodes->PutFirst(key);  // not started: wanted now, so it goes first
        if (_decodes->Has(key)) {
            // The worker has it, is at it or is next to be: wait for that
            // rather than decode the same file here as well.
            double waited = 0;
            Decoded decoded = _decodes->WaitFor(key, waited);
            _work.WaitSeconds += waited;
            _queuedBytes.erase(key);
            if (auto entry = _sprites.find(key); entry != _sprites.end()) {
                entry->second.Retaking = false;  // this decode is the one it waited for
            }
            ++_workerDecodes;
            if (decoded.Surface != nullptr) {
                return MakeSprite(decoded);
            }
            // Failed there: try here, for the error of this moment.
        }
    }
    std::filesystem::path file = _resources.Resolve(path, ResourceKind::Sprite);
    ++_frameThreadDecodes;
    auto found = _sprites.find(key);
    Decoded decoded =
        PictureDecodeQueue::DecodeNow(file, key, ScaleFor(found != _sprites.end() ? &found->second : nullptr, key));
    return MakeSprite(decoded);
}

void SpriteCache::FreeOffThread(SDL_Surface* surface) { _decodes->FreeLater(surface); }

bool SpriteCache::Prefetch(std::string_view path) { return Ask(path, true); }

bool SpriteCache::Ask(std::string_view path, bool ahead)
{
    std::string key(path);
    if (auto found = _sprites.find(key); found != _sprites.end() && found->second.Picture->Texture != nullptr) {
        // Still there from before: wanted again by a coming line, so kept
        // as a picture ahead (and, as just loaded, freed last). One an image
        // holds stops being ahead at the end of the frame (TrimToBudget).
        if (!found->second.Generated) {
            _residency.Ahead(found->second, Now(), _residency.Round());
        }
        return true;
    }
    std::filesystem::path file;
    try {
        file = _resources.Resolve(path, ResourceKind::Sprite);
    } catch (const std::exception&) {
        return false;
    }
    if (!HasWorkers() || _decodeWhenDrawn) {
        // No threads here (the web build): pictures decode when loaded; or
        // they decode only when drawn.
        return true;
    }
    if (auto queued = _queuedBytes.find(key); queued != _queuedBytes.end()) {
        queued->second.Round = _residency.Round();  // on its way, and still wanted
        return true;
    }
    auto found = _sprites.find(key);
    float scale = ScaleFor(found != _sprites.end() ? &found->second : nullptr, key);
    std::size_t bytes = 0;
    if (_residency.CountsBytesAhead()) {
        if (auto size = HeaderSize(file)) {
            bytes = static_cast<std::size_t>(ScaledSize(size->Width, scale)) * static_cast<std::size_t>(ScaledSize(size->Height, scale)) * 4;
        }
        if (!_residency.Admit(ahead, AheadBytes(), bytes)) {
            return true;
        }
    }
    if (_decodes->Queue(key, std::move(file), scale)) {
        _queuedBytes[key] = {bytes, _residency.Round()};
    }
    return true;
}

void SpriteCache::BeginAheadRound()
{
    for (auto& [path, entry] : _sprites) {
        _residency.EndRound(entry);
    }
    _residency.NextRound();
}

// [SECTION] Scale

float SpriteCache::ScaleFor(const Entry* entry, std::string_view path) const
{
    // Never above 1, as a file has no more detail than its own size. A view scale of 0.5 and a
    // picture drawn at 1.2 per view give 0.6. With an entry the path is not looked at, so callers
    // may pass an empty one.
    return std::min(1.0f, _viewScale * (entry != nullptr ? entry->DrawnPerView : FolderDrawnPerView(path)));
}

// The folder is the path up to its last slash, "Characters" for "Characters/Mio_Normal"; a path
// without a slash goes under the empty name. A folder not yet noted counts as drawn at 1.
float SpriteCache::FolderDrawnPerView(std::string_view path) const
{
    std::size_t slash = path.rfind('/');
    auto found = _folderDrawnPerView.find(std::string(path.substr(0, slash == std::string_view::npos ? 0 : slash)));
    return found != _folderDrawnPerView.end() ? found->second : 1.0f;
}

bool SpriteCache::NeedsRetake(const Entry& entry) const
{
    const Sprite& sprite = *entry.Picture;
    if (entry.Generated || sprite.Texture == nullptr || sprite.Width <= 0) {
        return false;
    }
    int want = ScaledSize(sprite.Width, ScaleFor(&entry, {}));
    int have = sprite.TexturePixelWidth();
    // Sharper when drawn larger than it is (beyond rounding); smaller only
    // when it holds half as many pixels again as it needs.
    return want > have + have / 32 + 1 || want * 3 < have * 2;
}

void SpriteCache::Retake(const std::string& path, Entry& entry)
{
    if (!HasWorkers() || _decodeWhenDrawn) {
        // Nothing decodes ahead here: made again now, before it is drawn.
        try {
            Sprite fresh = Decode(path, false);
            SDL_DestroyTexture(entry.Picture->Texture);
            *entry.Picture = std::move(fresh);
            ++_retakes;
            RequestRedraw();
        } catch (const std::exception& error) {
            Log::Error(error.what());
        }
        return;
    }
    std::filesystem::path file;
    try {
        file = _resources.Resolve(path, ResourceKind::Sprite);
    } catch (const std::exception&) {
        return;
    }
    if (!_decodes->Queue(path, std::move(file), ScaleFor(&entry, {}))) {
        return;  // looked at again when that decode comes back
    }
    entry.Retaking = true;
    entry.RetakeAsked = _residency.Loads();
}

// Only marks the change; the pictures are gone through at the next TakeDecoded, so several changes
// in between cost one pass. Zero and negative scales are ignored, as NoteDrawnScale divides by
// this value.
void SpriteCache::SetViewScale(float scale)
{
    if (scale > 0 && scale != _viewScale) {
        _viewScale = scale;
        _rescan = true;
    }
}

void SpriteCache::NoteDrawnScale(const Sprite& sprite, float scale)
{
    auto found = _sprites.find(sprite.Path);
    if (found == _sprites.end() || found->second.Picture.get() != &sprite || found->second.Generated) {
        return;
    }
    Entry& entry = found->second;
    float perView = scale / _viewScale;
    if (perView > entry.DrawnPerView * 1.01f) {
        entry.DrawnPerView = perView;
        // The other pictures of its folder (portraits, items) are most likely
        // drawn alike: decoded at that scale from the first.
        std::size_t slash = sprite.Path.rfind('/');
        _folderDrawnPerView[sprite.Path.substr(0, slash == std::string::npos ? 0 : slash)] = perView;
    }
    // Even when the scale is not new to it: a picture decoded ahead before
    // its folder's scale was learned takes that scale when it is stored,
    // with a texture of the older one.
    if (!entry.Retaking && NeedsRetake(entry)) {
        Retake(found->first, entry);
    }
}

void SpriteCache::RetakeWhereNeeded()
{
    _rescan = false;
    for (auto& [path, entry] : _sprites) {
        if (!entry.Retaking && NeedsRetake(entry)) {
            Retake(path, entry);
        }
    }
}

std::size_t SpriteCache::TakeDecoded()
{
    _decodes->ReportFailures();
    if (_rescan) {
        RetakeWhereNeeded();
    }
    std::vector<Decoded> done = _decodes->TakeDone();
    if (done.empty()) {
        return 0;
    }
    std::size_t made = 0;
    for (Decoded& decoded : done) {
        ++_workerDecodes;
        std::uint64_t asked = _residency.Round();
        if (auto queued = _queuedBytes.find(decoded.Path); queued != _queuedBytes.end()) {
            asked = queued->second.Round;
            _queuedBytes.erase(queued);
        }
        if (decoded.Surface == nullptr) {
            continue;  // the Load that wants it will say why
        }
        auto found = _sprites.find(decoded.Path);
        bool retaking = found != _sprites.end() && std::exchange(found->second.Retaking, false);
        if (retaking && found->second.Picture->Texture == nullptr && found->second.LastLoad <= found->second.RetakeAsked) {
            FreeOffThread(decoded.Surface);  // released meanwhile, and not asked for since: it stays so
            continue;
        }
        if (found != _sprites.end() && found->second.Picture->Texture != nullptr) {
            Entry& entry = found->second;
            Sprite& current = *entry.Picture;
            if (!retaking || (decoded.Surface->w == current.TexturePixelWidth() &&
                              decoded.Surface->h == current.TexturePixelHeight())) {
                FreeOffThread(decoded.Surface);  // loaded meanwhile
                continue;
            }
            // The new texture is made before the old one goes, so it never
            // has the old one's address: a renderer comparing textures
            // sees the change.
            try {
                Sprite fresh = MakeSprite(decoded);
                SDL_DestroyTexture(current.Texture);
                current = std::move(fresh);
                ++_retakes;
                RequestRedraw();
            } catch (const std::exception& error) {
                Log::Error(error.what());
            }
            // The view may have changed again while it was decoded.
            _rescan = _rescan || NeedsRetake(entry);
            continue;
        }
        try {
            Sprite sprite = MakeSprite(decoded);
            Entry& entry = found != _sprites.end() ? found->second : Store(decoded.Path, Sprite{});
            *entry.Picture = std::move(sprite);
            _residency.Ahead(entry, Now(), asked);
            ++made;
        } catch (const std::exception& error) {
            Log::Error(error.what());
        }
    }
    return made;
}

void SpriteCache::FinishDecodes()
{
    _decodes->Finish();
    TakeDecoded();
}

std::size_t SpriteCache::PendingDecodes() const
{
    return _decodes->InHand();
}

// [SECTION] Loading

SpriteCache::Entry& SpriteCache::Store(std::string path, Sprite sprite)
{
    float drawnPerView = FolderDrawnPerView(path);
    auto [place, added] = _sprites.emplace(std::move(path), Entry{{}, std::make_unique<Sprite>(std::move(sprite))});
    _residency.Touch(place->second, Now());
    place->second.DrawnPerView = drawnPerView;
    return place->second;
}

const Sprite& SpriteCache::LoadWithoutWaiting(std::string_view path)
{
    std::string key(path);
    auto found = _sprites.find(key);
    bool textureless = found == _sprites.end() || found->second.Picture->Texture == nullptr;
    bool decoding = false;
    if (textureless && !_decodeWhenDrawn && HasWorkers()) {
        // Wanted now: handed to the worker if it is not on its way (never
        // asked for, or declined for the ahead budget), and first in its queue.
        PrefetchNow(path);
        decoding = _decodes->Has(key);
    }
    if (!decoding) {
        return Load(path);
    }
    ++_pictureRequests;
    if (found != _sprites.end()) {
        _residency.Touch(found->second, Now());
        return *found->second.Picture;
    }
    std::optional<PictureSize> size = HeaderSize(_resources.Resolve(path, ResourceKind::Sprite));
    if (!size) {
        return Load(path);
    }
    return *Store(std::move(key), Sprite{std::string(path), nullptr, size->Width, size->Height, false, this}).Picture;
}

const Sprite& SpriteCache::Load(std::string_view path)
{
    ++_pictureRequests;
    if (auto found = _sprites.find(std::string(path)); found != _sprites.end()) {
        _residency.Loaded(found->second, Now());
        if (found->second.Picture->Texture == nullptr && !_decodeWhenDrawn) {
            // Released since: decoded again, into the same sprite.
            *found->second.Picture = Decode(path);
        }
        return *found->second.Picture;
    }
    if (_decodeWhenDrawn) {
        if (auto size = HeaderSize(_resources.Resolve(path, ResourceKind::Sprite))) {
            // Made when an image first draws it (EnsureTexture).
            return *Store(std::string(path), Sprite{std::string(path), nullptr, size->Width, size->Height, false, this})
                        .Picture;
        }
    }
    return *Store(std::string(path), Decode(path)).Picture;
}

const Sprite& SpriteCache::AddPicture(std::string path, const PixelBuffer& pixels)
{
    if (auto found = _sprites.find(path); found != _sprites.end()) {
        return *found->second.Picture;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint32_t*>(pixels.Pixels.data()), pixels.Size.Width, pixels.Size.Height, 32,
        pixels.Size.Width * 4, SDL_PIXELFORMAT_ARGB8888);
    SDL_Texture* texture = surface != nullptr ? SDL_CreateTextureFromSurface(_renderer, surface) : nullptr;
    bool opaque = surface != nullptr && IsOpaque(surface);
    SDL_FreeSurface(surface);
    if (texture == nullptr) {
        throw std::runtime_error("The picture \"" + path + "\" cannot be made a texture: " + SDL_GetError());
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    auto sprite = std::make_unique<Sprite>(Sprite{path, texture, pixels.Size.Width, pixels.Size.Height, opaque, this});
    const Sprite& added = *sprite;
    _sprites.emplace(std::move(path), Entry{{.LoadedAt = Now(), .Generated = true}, std::move(sprite)});
    return added;
}

const Sprite& SpriteCache::LoadScaled(std::string_view path, int maxWidth, int maxHeight)
{
    std::string key = std::string(path) + "@" + std::to_string(maxWidth) + "x" + std::to_string(maxHeight);
    if (auto found = _sprites.find(key); found != _sprites.end()) {
        return *found->second.Picture;
    }
    auto full = _sprites.find(std::string(path));
    bool makeFull = full == _sprites.end() || full->second.Picture->Texture == nullptr;
    float fullScale = ScaleFor(full != _sprites.end() ? &full->second : nullptr, path);
    // One decode, at the larger of the two sizes wanted: the copy's and,
    // when it is not there yet, the sprite's own texture.
    int copyWidth = 1, copyHeight = 1;
    auto fit = [&](int fileWidth, int fileHeight, int& width, int& height) {
        double scale = std::min({1.0, static_cast<double>(maxWidth) / fileWidth, static_cast<double>(maxHeight) / fileHeight});
        copyWidth = std::max(1, static_cast<int>(fileWidth * scale + 0.5));
        copyHeight = std::max(1, static_cast<int>(fileHeight * scale + 0.5));
        width = copyWidth;
        height = copyHeight;
        if (makeFull) {
            width = std::max(width, ScaledSize(fileWidth, fullScale));
            height = std::max(height, ScaledSize(fileHeight, fullScale));
        }
    };
    DecodedPicture picture = DecodePicture(_resources.Resolve(path, ResourceKind::Sprite), fit);
    if (picture.Surface == nullptr) {
        throw std::runtime_error("The sprite \"" + std::string(path) + "\" cannot be decoded: " + picture.Error);
    }
    ++_frameThreadDecodes;
    SDL_Surface* source = picture.Surface;
    SDL_Surface* copy = source->w == copyWidth && source->h == copyHeight ? source
                                                                           : ShrinkPicture(source, copyWidth, copyHeight);
    if (copy == nullptr) {
        SDL_FreeSurface(source);
        throw std::runtime_error("The sprite \"" + std::string(path) + "\" cannot be scaled: " + SDL_GetError());
    }
    if (makeFull) {
        Decoded whole{std::string(path), copy == source ? SDL_DuplicateSurface(source) : source, picture.Width,
                      picture.Height, picture.Opaque, "The sprite \"" + std::string(path) + "\" cannot be copied"};
        try {
            Sprite sprite = MakeSprite(whole);
            Entry& entry = full != _sprites.end() ? full->second : Store(std::string(path), Sprite{});
            *entry.Picture = std::move(sprite);
            _residency.Touch(entry, Now());
        } catch (const std::exception& error) {
            Log::Error(error.what());
        }
    } else if (copy != source) {
        SDL_FreeSurface(source);
    }
    Decoded scaled{key, copy, copy->w, copy->h, picture.Opaque, {}};
    Entry& entry = Store(key, MakeSprite(scaled));
    entry.Generated = true;
    return *entry.Picture;
}

// Reads the file again into the same Sprite. False for a path never loaded or a picture not made
// from a file; a failed decode throws.
bool SpriteCache::Reload(std::string_view path)
{
    auto found = _sprites.find(std::string(path));
    if (found == _sprites.end() || found->second.Generated) {
        return false;
    }
    // The file as it is now, not what a prefetch read before it changed.
    Sprite fresh = Decode(path, false);
    // Only after the new decode has succeeded, so a failure leaves the old picture on screen.
    SDL_DestroyTexture(found->second.Picture->Texture);
    *found->second.Picture = std::move(fresh);
    return true;
}

void SpriteCache::Prepare(const Sprite& sprite)
{
    if (sprite.Texture == nullptr && sprite.Source == this) {
        // Wanted now, not ahead: never declined for the ahead budget.
        PrefetchNow(sprite.Path);
    }
}

void SpriteCache::PrefetchNow(std::string_view path)
{
    Ask(path, false);
    _decodes->PutFirst(path);
}

bool SpriteCache::IsDecoding(std::string_view path) const { return _decodes->Has(path); }

bool SpriteCache::IsPending(const Sprite& sprite) const
{
    if (sprite.Texture != nullptr) {
        return false;
    }
    return _decodes->Has(sprite.Path);
}

bool SpriteCache::Restore(const Sprite& sprite)
{
    ++_pictureRequests;
    auto found = _sprites.find(sprite.Path);
    if (found == _sprites.end() || found->second.Picture.get() != &sprite) {
        return false;
    }
    try {
        *found->second.Picture = Decode(sprite.Path);
    } catch (const std::exception& error) {
        // The file went away since it was first loaded: the image draws as
        // a plain rectangle, and the reason is in the log once per attempt.
        Log::Error(error.what());
        return false;
    }
    return true;
}

std::size_t SpriteCache::ReleaseUnused(const std::unordered_set<const Sprite*>& inUse, double keepSeconds)
{
    double now = Now();
    std::size_t released = 0;
    for (auto& [path, entry] : _sprites) {
        Sprite& sprite = *entry.Picture;
        if (!SpriteResidency::IsReleasable(entry, sprite.Texture != nullptr, inUse.contains(&sprite), now, keepSeconds)) {
            continue;
        }
        SDL_DestroyTexture(sprite.Texture);
        sprite.Texture = nullptr;
        ++released;
    }
    return released;
}

bool SpriteCache::IsTrimmable(const Entry& entry, const std::unordered_set<const Sprite*>& inUse) const
{
    return SpriteResidency::IsTrimmable(entry, entry.Picture->Texture != nullptr, inUse.contains(entry.Picture.get()),
                                        Now());
}

std::size_t SpriteCache::AheadBytes() const
{
    std::size_t bytes = 0;
    double now = Now();
    for (const auto& [path, entry] : _sprites) {
        if (entry.Picture->Texture != nullptr && SpriteResidency::IsFreshAhead(entry, now)) {
            bytes += TextureBytes(*entry.Picture);
        }
    }
    for (const auto& [path, queued] : _queuedBytes) {
        bytes += queued.Bytes;
    }
    return bytes;
}

std::size_t SpriteCache::UnshownBytes(const std::unordered_set<const Sprite*>& inUse) const
{
    std::size_t bytes = 0;
    for (const auto& [path, entry] : _sprites) {
        if (IsTrimmable(entry, inUse)) {
            bytes += TextureBytes(*entry.Picture);
        }
    }
    return bytes;
}

bool SpriteCache::IsOverBudget(const std::unordered_set<const Sprite*>& inUse) const
{
    return _residency.IsOverBudget(UnshownBytes(inUse));
}

std::size_t SpriteCache::TrimToBudget(const std::unordered_set<const Sprite*>& inUse)
{
    for (auto& [path, entry] : _sprites) {
        if (entry.AwaitingUse && inUse.contains(entry.Picture.get())) {
            SpriteResidency::Arrived(entry);  // an image holds it
        }
    }
    if (!IsOverBudget(inUse)) {
        return 0;  // (called every frame: nothing to sort, nothing allocated)
    }
    std::size_t unshown = 0;
    std::vector<Residency*> candidates;
    for (auto& [path, entry] : _sprites) {
        if (IsTrimmable(entry, inUse)) {
            candidates.push_back(&entry);
            unshown += TextureBytes(*entry.Picture);
        }
    }
    SpriteResidency::SortForTrimming(candidates);
    std::size_t released = 0;
    for (Residency* record : candidates) {
        if (_residency.IsWithinBudget(unshown)) {
            break;
        }
        auto& entry = static_cast<Entry&>(*record);
        Sprite& sprite = *entry.Picture;
        unshown -= TextureBytes(sprite);
        SDL_DestroyTexture(sprite.Texture);
        sprite.Texture = nullptr;
        SpriteResidency::Arrived(entry);
        ++released;
    }
    return released;
}

std::size_t SpriteCache::ResidentCount() const
{
    std::size_t count = 0;
    for (const auto& [path, entry] : _sprites) {
        count += entry.Picture->Texture != nullptr ? 1 : 0;
    }
    return count;
}

// Counts all textures held, shown and generated ones too, so it can be well above the budget,
// which covers only pictures that may be freed.
std::size_t SpriteCache::ResidentBytes() const
{
    std::size_t bytes = 0;
    for (const auto& [path, entry] : _sprites) {
        if (entry.Picture->Texture != nullptr) {
            bytes += TextureBytes(*entry.Picture);
        }
    }
    return bytes;
}

}  // namespace engine
