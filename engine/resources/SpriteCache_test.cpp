#include "engine/resources/SpriteCache.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <random>

#include "engine/storage/Files.h"
#include "engine/storage/ResourceRoot.h"
#include "engine/storage/TemporaryFolder.h"
#include "engine/ui/UiTesting.h"

namespace engine {
namespace {

const std::filesystem::path GameResources = std::filesystem::path(__FILE__).parent_path() / "../../resources";
constexpr std::size_t Background = 1080 * 1920 * 4;
constexpr std::size_t Portrait = 640 * 960 * 4;

TEST(SpriteCache, PrefetchedPicturesComeFromTheWorkerAndLoadsUseThem)
{
    testing::UiHarness ui;
    ResourceRoot resources(GameResources);
    SpriteCache sprites(resources, ui.Target().Renderer());

    EXPECT_TRUE(sprites.Prefetch("Backgrounds/LampRoom"));
    EXPECT_TRUE(sprites.Prefetch("Characters/Chikage_Normal"));
    EXPECT_TRUE(sprites.Prefetch("Backgrounds/LampRoom")) << "already on its way: no second decode";
    EXPECT_FALSE(sprites.Prefetch("Backgrounds/NoSuchPlace"));
    sprites.FinishDecodes();
    EXPECT_EQ(sprites.PendingDecodes(), 0u);
    EXPECT_EQ(sprites.ResidentCount(), 2u);
    EXPECT_EQ(sprites.ResidentBytes(), Background + Portrait);

    const Sprite& room = sprites.Load("Backgrounds/LampRoom");
    const Sprite& chikage = sprites.Load("Characters/Chikage_Normal");
    EXPECT_EQ(sprites.FrameThreadDecodes(), 0u);
    EXPECT_EQ(sprites.WorkerDecodes(), 2u);
    EXPECT_EQ(room.Width, 1080);
    EXPECT_TRUE(room.IsOpaque);
    EXPECT_EQ(chikage.Height, 960);
    EXPECT_FALSE(chikage.IsOpaque);
    EXPECT_NE(room.Texture, nullptr);

    // Loaded while the worker has it queued behind others or is at it: the
    // load waits for the worker (the queued one goes first) rather than
    // decode it here as well, and the picture is whole.
    sprites.Prefetch("Backgrounds/Festival");
    sprites.Prefetch("Backgrounds/Mansion");
    sprites.Prefetch("Backgrounds/Station");
    const Sprite& station = sprites.Load("Backgrounds/Station");
    EXPECT_EQ(sprites.FrameThreadDecodes(), 0u);
    EXPECT_EQ(station.Width, 1080);
    EXPECT_NE(station.Texture, nullptr);
    sprites.FinishDecodes();
    EXPECT_EQ(sprites.FrameThreadDecodes(), 0u);
    EXPECT_EQ(sprites.WorkerDecodes(), 5u);
    EXPECT_EQ(&sprites.Load("Backgrounds/Station"), &station);
    sprites.Load("Backgrounds/Festival");
    sprites.Load("Backgrounds/Mansion");
    EXPECT_EQ(sprites.FrameThreadDecodes(), 0u);

    // Nothing prefetched: decoded here, and counted.
    sprites.Load("Characters/Chikage_Sad");
    EXPECT_EQ(sprites.FrameThreadDecodes(), 1u);
    EXPECT_EQ(sprites.WorkerDecodes(), 5u);

    // A screen going frees what it loaded, not what waits for the next one;
    // nor does the budget.
    sprites.Prefetch("Backgrounds/Dawn");
    sprites.FinishDecodes();
    sprites.SetBudget(1);
    EXPECT_EQ(sprites.TrimToBudget({}), 6u);
    EXPECT_EQ(sprites.ResidentCount(), 1u);
    sprites.Load("Backgrounds/LampRoom");
    EXPECT_EQ(sprites.ReleaseUnused({}, 0), 1u);
    EXPECT_EQ(sprites.ResidentCount(), 1u);
    const Sprite& dawn = sprites.Load("Backgrounds/Dawn");
    EXPECT_NE(dawn.Texture, nullptr);
    EXPECT_EQ(sprites.ReleaseUnused({}, 0), 1u);
}

// Given a synchronous pool, the test decides when the worker's decodes run.
TEST(SpriteCache, WithASynchronousPoolPicturesDecodeOnlyWhenThePoolRunsOrALoadWaits)
{
    testing::UiHarness ui;
    ResourceRoot resources(GameResources);
    std::unique_ptr<JobPool> pool = JobPool::Synchronous();
    SpriteCache sprites(resources, ui.Target().Renderer(), pool.get());
    sprites.Prefetch("Backgrounds/LampRoom");
    sprites.Prefetch("Characters/Chikage_Normal");
    EXPECT_EQ(sprites.TakeDecoded(), 0u);
    EXPECT_EQ(sprites.PendingDecodes(), 2u);
    EXPECT_TRUE(sprites.IsDecoding("Backgrounds/LampRoom"));
    pool->RunQueued();
    EXPECT_EQ(sprites.TakeDecoded(), 2u);
    EXPECT_EQ(sprites.ResidentBytes(), Background + Portrait);

    // A load of a picture still queued runs the pool rather than decode it again.
    sprites.Prefetch("Backgrounds/Station");
    const Sprite& station = sprites.Load("Backgrounds/Station");
    EXPECT_NE(station.Texture, nullptr);
    EXPECT_EQ(sprites.WorkerDecodes(), 3u);
    EXPECT_EQ(sprites.FrameThreadDecodes(), 0u);
    const Sprite& pending = sprites.LoadWithoutWaiting("Backgrounds/Festival");
    EXPECT_TRUE(sprites.IsPending(pending));
    pool->RunQueued();
    sprites.TakeDecoded();
    EXPECT_FALSE(sprites.IsPending(pending));
    EXPECT_NE(pending.Texture, nullptr);
}

TEST(SpriteCache, AFreedPictureDecodedAheadAgainIsPendingUntilItsTextureIsMade)
{
    testing::UiHarness ui;
    ResourceRoot resources(GameResources);
    SpriteCache sprites(resources, ui.Target().Renderer());
    sprites.SetBudget(1);
    const Sprite& room = sprites.Load("Backgrounds/LampRoom");
    EXPECT_FALSE(sprites.IsPending(room)) << "it has its texture";
    ASSERT_EQ(sprites.TrimToBudget({}), 1u);
    EXPECT_FALSE(sprites.IsPending(room)) << "freed, and nothing is decoding it";
    sprites.Prefetch("Backgrounds/LampRoom");
    EXPECT_TRUE(sprites.IsPending(room));
    sprites.FinishDecodes();
    EXPECT_FALSE(sprites.IsPending(room));
    EXPECT_NE(room.Texture, nullptr) << "the decode came back into the same sprite";

    // Asked for through the sprite itself (a view about to show it).
    sprites.Load("Backgrounds/LampRoom");
    ASSERT_EQ(sprites.TrimToBudget({}), 1u);
    room.Source->Prepare(room);
    EXPECT_TRUE(sprites.IsPending(room));
    sprites.FinishDecodes();
    EXPECT_NE(room.Texture, nullptr);
    EXPECT_EQ(sprites.FrameThreadDecodes(), 1u) << "only the first Load decoded here";
}

TEST(SpriteCache, ALoadWithoutWaitingTakesAPictureTheWorkerHasWhenItIsDone)
{
    testing::UiHarness ui;
    ResourceRoot resources(GameResources);
    SpriteCache sprites(resources, ui.Target().Renderer());
    sprites.Prefetch("Backgrounds/LampRoom");
    const Sprite& room = sprites.LoadWithoutWaiting("Backgrounds/LampRoom");
    // Done or not, the decode is the frame thread's to take: until then the
    // sprite has the file's size and no texture.
    EXPECT_EQ(room.Width, 1080);
    EXPECT_EQ(room.Height, 1920);
    EXPECT_EQ(room.Texture, nullptr);
    EXPECT_TRUE(sprites.IsPending(room));
    sprites.FinishDecodes();
    EXPECT_FALSE(sprites.IsPending(room));
    EXPECT_NE(room.Texture, nullptr);
    EXPECT_TRUE(room.IsOpaque);
    EXPECT_EQ(&sprites.Load("Backgrounds/LampRoom"), &room);
    EXPECT_EQ(sprites.FrameThreadDecodes(), 0u);
    EXPECT_EQ(sprites.WorkerDecodes(), 1u);

    // Nothing on its way, even declined for the ahead budget: handed to
    // the worker then and there, pending the same way.
    sprites.SetAheadBudget(1);
    const Sprite& chikage = sprites.LoadWithoutWaiting("Characters/Chikage_Normal");
    EXPECT_EQ(chikage.Texture, nullptr);
    EXPECT_TRUE(sprites.IsPending(chikage));
    // A draw before the worker is done waits for it rather than decode again.
    EXPECT_NE(EnsureTexture(chikage), nullptr);
    EXPECT_EQ(sprites.FrameThreadDecodes(), 0u);
    EXPECT_EQ(sprites.WorkerDecodes(), 2u);
}

TEST(SpriteCache, ASmallPictureStillDecodingIsLeftOutOfTheFramesItNeedsInsteadOfWaitedFor)
{
    // The worker's decodes are taken only when the test says (the
    // application takes them every frame).
    testing::UiHarness ui;
    ResourceRoot resources(GameResources);
    SpriteCache sprites(resources, ui.Target().Renderer());
    Image& item = ui.AddImage("Item", {340, 600, 400, 400}, Color::White());
    ui.Driver().Step();
    std::size_t drawnWithout = ui.Renderer().DrawnItems();
    sprites.Prefetch("Items/FurubitaZyuuen");
    const Sprite& picture = sprites.LoadWithoutWaiting("Items/FurubitaZyuuen");
    item.SetSprite(&picture);
    ui.Driver().Step(5);
    EXPECT_EQ(picture.Texture, nullptr) << "not waited for in a draw";
    EXPECT_EQ(sprites.Work().WaitSeconds, 0);
    EXPECT_EQ(ui.Renderer().DrawnItems(), drawnWithout - 1) << "left out, not drawn as a plain box";
    sprites.FinishDecodes();
    ui.Driver().Step();
    EXPECT_EQ(ui.Renderer().DrawnItems(), drawnWithout) << "drawn in the frame after it is there";

    // Half a second of frames at most: then the draw waits for it.
    sprites.Prefetch("Items/Halo");
    const Sprite& halo = sprites.LoadWithoutWaiting("Items/Halo");
    item.SetSprite(&halo);
    ui.Driver().Step(31);
    EXPECT_NE(halo.Texture, nullptr);
    EXPECT_EQ(ui.Renderer().DrawnItems(), drawnWithout);
    EXPECT_EQ(sprites.FrameThreadDecodes(), 0u);
    item.SetSprite(nullptr);
}

TEST(SpriteCache, AFileThatDoesNotDecodeFailsAtItsLoadNotInThePrefetch)
{
    testing::UiHarness ui;
    TemporaryFolder folder;
    std::filesystem::create_directories(folder / "Items");
    WriteFileAtomically(folder / "Items/Broken.png", "not a picture");
    ResourceRoot resources(folder.Path());
    SpriteCache sprites(resources, ui.Target().Renderer());
    EXPECT_TRUE(sprites.Prefetch("Items/Broken"));
    sprites.FinishDecodes();
    EXPECT_EQ(sprites.ResidentCount(), 0u);
    try {
        sprites.Load("Items/Broken");
        ADD_FAILURE() << "a broken file loaded";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("Items/Broken"), std::string::npos) << error.what();
    }
}

TEST(SpriteCache, TheBudgetFreesTheOldestUnshownPicturesAndTheyComeBackWhole)
{
    testing::UiHarness ui;
    ResourceRoot resources(GameResources);
    SpriteCache sprites(resources, ui.Target().Renderer());
    // Room for one unshown background beside what is shown.
    sprites.SetBudget(Background + Portrait);
    const Sprite& shrine = sprites.Load("Backgrounds/ShrineGrounds");
    const Sprite& room = sprites.Load("Backgrounds/LampRoom");
    const Sprite& chikage = sprites.Load("Characters/Chikage_Normal");
    const Sprite& station = sprites.Load("Backgrounds/Station");
    std::unordered_set<const Sprite*> shown{&station};
    EXPECT_TRUE(sprites.IsOverBudget(shown));

    // Unshown: shrine (oldest), room, chikage; 2 backgrounds and a portrait
    // over a budget of one background and a portrait: the shrine goes.
    EXPECT_EQ(sprites.TrimToBudget(shown), 1u);
    EXPECT_EQ(shrine.Texture, nullptr);
    EXPECT_NE(room.Texture, nullptr);
    EXPECT_NE(chikage.Texture, nullptr);
    EXPECT_NE(station.Texture, nullptr) << "shown pictures are never freed";
    EXPECT_FALSE(sprites.IsOverBudget(shown));

    // Loading counts as use: the room is now the newest, chikage goes next.
    sprites.Load("Backgrounds/LampRoom");
    sprites.SetBudget(Background);
    EXPECT_EQ(sprites.TrimToBudget(shown), 1u);
    EXPECT_EQ(chikage.Texture, nullptr);
    EXPECT_NE(room.Texture, nullptr);

    // A freed picture comes back in place, as a Load or as a draw asks.
    EXPECT_EQ(&sprites.Load("Backgrounds/ShrineGrounds"), &shrine);
    EXPECT_NE(shrine.Texture, nullptr);
    EXPECT_EQ(shrine.Width, 1080);
    EXPECT_NE(EnsureTexture(chikage), nullptr);
    EXPECT_EQ(chikage.Width, 640);
    EXPECT_FALSE(chikage.IsOpaque);

    // A picture still there when a coming line asks for it ahead is kept
    // for that line as a picture ahead, however old its last load (the
    // shrine was loaded after it): the budget frees the others.
    const std::uint64_t decodes = sprites.FrameThreadDecodes() + sprites.WorkerDecodes();
    sprites.SetBudget(Background);
    EXPECT_TRUE(sprites.Prefetch("Backgrounds/LampRoom"));
    EXPECT_EQ(sprites.AheadBytes(), Background);
    sprites.TrimToBudget(shown);
    EXPECT_NE(room.Texture, nullptr);
    EXPECT_EQ(chikage.Texture, nullptr) << "the oldest unshown goes";
    EXPECT_NE(shrine.Texture, nullptr) << "within the budget beside the picture ahead";
    sprites.FinishDecodes();
    EXPECT_EQ(sprites.FrameThreadDecodes() + sprites.WorkerDecodes(), decodes) << "nothing decoded again";
    // Held by an image, it has arrived: no longer ahead, it counts in the
    // budget again (the image keeps it).
    shown.insert(&room);
    sprites.TrimToBudget(shown);
    EXPECT_EQ(sprites.AheadBytes(), 0u);
    EXPECT_NE(room.Texture, nullptr);

    sprites.SetBudget(0);  // no budget: nothing is ever trimmed
    EXPECT_FALSE(sprites.IsOverBudget({}));
    EXPECT_EQ(sprites.TrimToBudget({}), 0u);
}

TEST(SpriteCache, TexturesAreKeptAtTheScaleTheyAreDrawnAndMadeAgainWhenThatGrows)
{
    testing::UiHarness ui;
    ResourceRoot resources(GameResources);
    SpriteCache sprites(resources, ui.Target().Renderer());
    sprites.SetViewScale(0.5f);  // a 540 x 960 window
    const Sprite& room = sprites.Load("Backgrounds/LampRoom");
    EXPECT_EQ(room.Width, 1080) << "laid out at its own size";
    EXPECT_EQ(room.TexturePixelWidth(), 540);
    EXPECT_EQ(room.TexturePixelHeight(), 960);
    sprites.Prefetch("Characters/Mio_Normal");
    sprites.FinishDecodes();
    const Sprite& mio = sprites.Load("Characters/Mio_Normal");
    EXPECT_EQ(mio.TexturePixelWidth(), 320);
    EXPECT_EQ(sprites.ResidentBytes(), Background / 4 + Portrait / 4);

    // Shown at one and a half times its size: made again so, on the worker,
    // in place.
    SDL_Texture* before = mio.Texture;
    sprites.NoteDrawnScale(mio, 0.75f);
    sprites.NoteDrawnScale(mio, 0.75f);
    EXPECT_EQ(mio.Texture, before) << "the old texture stays until the new one is there";
    sprites.FinishDecodes();
    EXPECT_EQ(mio.TexturePixelWidth(), 480);
    EXPECT_EQ(mio.Width, 640);
    EXPECT_NE(mio.Texture, before);
    EXPECT_EQ(sprites.Retakes(), 1u);
    EXPECT_EQ(sprites.FrameThreadDecodes(), 1u) << "only the room's first load";
    // Another portrait, not drawn yet, is made at the scale its folder is drawn at.
    const Sprite& sad = sprites.Load("Characters/Mio_Sad");
    EXPECT_EQ(sad.TexturePixelWidth(), 480);

    // The window made full screen, and back.
    sprites.SetViewScale(1);
    sprites.TakeDecoded();
    sprites.FinishDecodes();
    EXPECT_EQ(room.TexturePixelWidth(), 1080);
    EXPECT_EQ(mio.TexturePixelWidth(), 640) << "never larger than the file";
    sprites.SetViewScale(0.5f);
    sprites.TakeDecoded();
    sprites.FinishDecodes();
    EXPECT_EQ(room.TexturePixelWidth(), 540);
    EXPECT_EQ(mio.TexturePixelWidth(), 640) << "a third more than needed is kept rather than decoded again";
    EXPECT_EQ(sprites.Retakes(), 5u) << "the room twice, the portraits to full size, Mio first to one and a half";

    // Released while it is being made again: it stays released, and comes
    // back at its scale when drawn.
    sprites.SetViewScale(1);
    sprites.TakeDecoded();
    EXPECT_EQ(sprites.ReleaseUnused({}, 0), 3u);
    sprites.FinishDecodes();
    EXPECT_EQ(room.Texture, nullptr);
    EXPECT_NE(EnsureTexture(room), nullptr);
    EXPECT_EQ(room.TexturePixelWidth(), 1080);
    EXPECT_NE(EnsureTexture(mio), nullptr);
    EXPECT_EQ(mio.TexturePixelWidth(), 640);
}

// A portrait decoded ahead at the window's scale, taken in only after its
// folder was seen drawn larger: drawn so itself, it is made again at that
// scale like any other (it used to keep the smaller texture for good).
TEST(SpriteCache, APictureTakenInAfterItsFolderWasSeenDrawnLargerIsMadeAgainWhenDrawnSo)
{
    testing::UiHarness ui;
    ResourceRoot resources(GameResources);
    SpriteCache sprites(resources, ui.Target().Renderer());
    sprites.SetViewScale(0.5f);
    sprites.Prefetch("Characters/Mio_Sad");  // at half size: nothing drawn larger yet
    const Sprite& mio = sprites.Load("Characters/Mio_Normal");
    sprites.NoteDrawnScale(mio, 0.75f);
    sprites.FinishDecodes();
    ASSERT_EQ(mio.TexturePixelWidth(), 480);
    const Sprite& sad = sprites.Load("Characters/Mio_Sad");
    ASSERT_EQ(sad.TexturePixelWidth(), 320) << "decoded before the folder's scale was learned";
    sprites.NoteDrawnScale(sad, 0.75f);
    sprites.FinishDecodes();
    EXPECT_EQ(sad.TexturePixelWidth(), 480);
    EXPECT_EQ(sprites.Retakes(), 2u);
}

// A picture made of 2 x 2 squares of one colour each: at half its size it
// is the same picture whichever way it is made smaller.
void WriteSquares(const std::filesystem::path& file, int width, int height)
{
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    std::mt19937 random(11);
    std::vector<std::uint32_t> row(static_cast<std::size_t>(width / 2));
    for (int y = 0; y < height; y += 2) {
        for (std::uint32_t& colour : row) {
            colour = random() | 0xFF000000u;
        }
        for (int line = y; line < y + 2; ++line) {
            auto* pixels = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) + line * surface->pitch);
            for (int x = 0; x < width; ++x) {
                pixels[x] = row[static_cast<std::size_t>(x / 2)];
            }
        }
    }
    IMG_SavePNG(surface, file.c_str());
    SDL_FreeSurface(surface);
}

TEST(SpriteCache, AHalfSizeTextureDrawsThePictureTheFullSizeOneDraws)
{
    TemporaryFolder folder;
    std::filesystem::create_directories(folder / "Items");
    WriteSquares(folder / "Items/Squares.png", 240, 160);
    ResourceRoot resources(folder.Path());
    auto draw = [&](bool keptAtItsScale, Vector2 size, float rotation) {
        testing::UiHarness ui;  // 540 x 960: the canvas at half its size
        SpriteCache sprites(resources, ui.Target().Renderer());
        if (keptAtItsScale) {
            sprites.SetViewScale(ui.Target().Viewport().Scale);
        }
        int taking = ui.Loop().AddStageCallback(FrameStage::EarlyUpdate, [&] { sprites.FinishDecodes(); }, -1000);
        const Sprite& squares = sprites.Load("Items/Squares");
        Image& plain = ui.AddImage("Plain", {100, 100, 240, 160}, Color::White());
        plain.SetSprite(&squares);
        Image& framed = ui.AddImage("Framed", {100, 400, size.X, size.Y}, Color::White());
        framed.SetSprite(&squares);
        framed.SetSliceBorder({40, 40, 20, 60});
        Image& turned = ui.AddImage("Turned", {500, 400, size.X, size.Y}, Color::White());
        turned.SetSprite(&squares);
        turned.GetComponent<RectTransform>()->SetLocalRotation(rotation);
        ui.Driver().Step(3);
        std::vector<std::uint32_t> pixels = ui.Pixels().Pixels;
        EXPECT_EQ(squares.TexturePixelWidth(), keptAtItsScale ? static_cast<int>(std::max(size.X / 240, 1.0f) * 120) : 240);
        ui.Loop().RemoveStageCallback(taking);
        ui.GetWorld().Destroy(ui.CanvasObject());
        ui.Driver().Step();
        return pixels;
    };
    // At its own size, and a nine-slice frame at its own size: the same pixels.
    EXPECT_TRUE(draw(true, {240, 160}, 0) == draw(false, {240, 160}, 0));
    // Drawn larger than its own size, it is made again larger.
    draw(true, {480, 320}, 0);
    // Turned: close (the turn samples both pictures alike but for edges).
    std::vector<std::uint32_t> half = draw(true, {240, 160}, 30);
    std::vector<std::uint32_t> full = draw(false, {240, 160}, 30);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < half.size(); ++i) {
        differing += half[i] != full[i] ? 1 : 0;
    }
    EXPECT_LT(differing, half.size() / 200);
}

TEST(SpriteCache, PicturesDecodedAheadStayWithinTheirOwnBudget)
{
    testing::UiHarness ui;
    ResourceRoot resources(GameResources);
    SpriteCache sprites(resources, ui.Target().Renderer());
    // Room ahead for two backgrounds: the third is declined while they wait.
    sprites.SetAheadBudget(2 * Background);
    EXPECT_TRUE(sprites.Prefetch("Backgrounds/Dawn"));
    EXPECT_TRUE(sprites.Prefetch("Backgrounds/Study"));
    EXPECT_TRUE(sprites.Prefetch("Backgrounds/River"));
    EXPECT_EQ(sprites.DeclinedPrefetches(), 1u);
    EXPECT_EQ(sprites.AheadBytes(), 2 * Background) << "the two on their way count";
    sprites.FinishDecodes();
    EXPECT_EQ(sprites.ResidentCount(), 2u);
    EXPECT_EQ(sprites.AheadBytes(), 2 * Background);
    // One shown: the next may come, asked again as the line comes nearer.
    sprites.Load("Backgrounds/Dawn");
    EXPECT_EQ(sprites.AheadBytes(), Background);
    EXPECT_TRUE(sprites.Prefetch("Backgrounds/River"));
    sprites.FinishDecodes();
    EXPECT_EQ(sprites.ResidentCount(), 3u);
    EXPECT_EQ(sprites.DeclinedPrefetches(), 1u);
    sprites.Load("Backgrounds/River");
    EXPECT_EQ(sprites.FrameThreadDecodes(), 0u);
}

TEST(SpriteCache, PicturesAheadThatTheLinesNoLongerAskForMakeRoomForThoseTheyDo)
{
    testing::UiHarness ui;
    ResourceRoot resources(GameResources);
    SpriteCache sprites(resources, ui.Target().Renderer());
    sprites.SetBudget(Background);
    sprites.SetAheadBudget(2 * Background + Portrait);
    const Sprite& station = sprites.Load("Backgrounds/Station");  // shown before, gone since
    const std::uint64_t decodedHere = sprites.FrameThreadDecodes();
    // A choice looks ahead to both its branches.
    sprites.BeginAheadRound();
    EXPECT_TRUE(sprites.Prefetch("Backgrounds/Dawn"));
    EXPECT_TRUE(sprites.Prefetch("Backgrounds/Study"));
    sprites.FinishDecodes();
    const Sprite& dawn = sprites.Load("Backgrounds/Dawn");  // the branch taken shows its picture
    // The lines after it look ahead to a portrait, then to the first lines
    // of the next chapter; the branch not taken is asked for no more.
    sprites.BeginAheadRound();
    EXPECT_TRUE(sprites.Prefetch("Characters/Mio_Normal"));
    sprites.BeginAheadRound();
    EXPECT_TRUE(sprites.Prefetch("Backgrounds/River"));
    EXPECT_TRUE(sprites.Prefetch("Backgrounds/ShrineGrounds"));
    EXPECT_EQ(sprites.DeclinedPrefetches(), 0u) << "the guess of two lines ago holds no room ahead";
    EXPECT_EQ(sprites.AheadBytes(), 2 * Background + Portrait);
    sprites.FinishDecodes();
    // Beside those ahead and the one shown, the budget keeps one picture:
    // the guess goes, though it was decoded after the station was shown.
    EXPECT_EQ(sprites.TrimToBudget({&dawn}), 1u);
    EXPECT_NE(station.Texture, nullptr);
    for (const char* path : {"Backgrounds/River", "Backgrounds/ShrineGrounds", "Characters/Mio_Normal"}) {
        SCOPED_TRACE(path);
        EXPECT_NE(sprites.Load(path).Texture, nullptr);
    }
    EXPECT_EQ(sprites.FrameThreadDecodes(), decodedHere);
    EXPECT_EQ(sprites.ResidentCount(), 5u) << "the study is freed";

    // A picture wanted now (an image about to draw it) is never declined,
    // however full the room ahead.
    sprites.BeginAheadRound();
    EXPECT_TRUE(sprites.Prefetch("Backgrounds/Festival"));
    EXPECT_TRUE(sprites.Prefetch("Backgrounds/Mansion"));
    sprites.ReleaseUnused({&dawn}, 0);
    ASSERT_EQ(station.Texture, nullptr);
    sprites.Prepare(station);
    EXPECT_TRUE(sprites.IsPending(station));
    EXPECT_EQ(sprites.DeclinedPrefetches(), 0u);
    sprites.FinishDecodes();
    EXPECT_NE(station.Texture, nullptr);
    EXPECT_EQ(sprites.FrameThreadDecodes(), decodedHere);
}

}  // namespace
}  // namespace engine
