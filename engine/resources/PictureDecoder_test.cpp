#include "engine/resources/PictureDecoder.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/Files.h"
#include "engine/storage/TemporaryFolder.h"

namespace engine {
namespace {

// Built from this source file's own path, two folders up, so the source tree has to be where it
// was when the test was compiled.
const std::filesystem::path GameResources = std::filesystem::path(__FILE__).parent_path() / "../../resources";

// A PNG of the given layout, its samples random.
struct PngLayout {
    // Both the trace label and the file name, so two layouts with one name would write over each
    // other.
    const char* Name;
    int ColourType;
    // Bits per sample, not per pixel: 16-bit RGBA takes 8 bytes a pixel, while a 2-bit palette
    // packs four pixels into one byte.
    int Depth;
    bool Interlaced = false;
    bool Transparency = false;  // a tRNS chunk (palette and grey only)
};

// Palette and transparency are set on `info` before png_write_info, which writes them out ahead of
// the pixels. A failed open returns from this function alone: the calling test goes on and fails
// at its own decode.
void WritePng(const std::filesystem::path& file, const PngLayout& layout, int width, int height, unsigned seed)
{
    std::FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), layout.Depth,
                 layout.ColourType, layout.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    if (layout.ColourType == PNG_COLOR_TYPE_PALETTE) {
        // A full palette for the depth, 16 colours at 4 bits, so whatever index the random bytes
        // hold names a colour that exists. The casts wrap: entry 7 has red 7 * 37 = 259, stored as
        // 3.
        for (int i = 0; i < (1 << layout.Depth); ++i) {
            palette.push_back({static_cast<png_byte>(i * 37), static_cast<png_byte>(255 - i * 11), static_cast<png_byte>(i * 5)});
        }
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    }
    // One alpha for each colour of a 2-bit palette: index 0 is wholly transparent, 1 and 2 partly,
    // 3 opaque.
    png_byte alphas[4] = {0, 128, 200, 255};
    png_color_16 grey{};
    if (layout.Transparency && layout.ColourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_tRNS(png, info, alphas, 4, nullptr);
    } else if (layout.Transparency) {
        grey.gray = 3;
        png_set_tRNS(png, info, nullptr, 0, &grey);
    }
    png_write_info(png, info);
    // Small samples are packed, so libpng is asked for the length: 37 pixels at 2 bits are 74
    // bits, which take 10 bytes.
    std::size_t rowBytes = png_get_rowbytes(png, info);
    // The standard fixes this generator's sequence, so one seed gives the same samples on each run
    // and a failure can be repeated.
    std::mt19937 random(seed);
    std::vector<std::vector<png_byte>> rows(static_cast<std::size_t>(height), std::vector<png_byte>(rowBytes));
    for (auto& row : rows) {
        for (png_byte& byte : row) {
            byte = static_cast<png_byte>(random());
        }
    }
    if (layout.Transparency && layout.ColourType == PNG_COLOR_TYPE_GRAY && layout.Depth == 8) {
        rows[0][0] = static_cast<png_byte>(grey.gray);  // at least one transparent pixel
    }
    // png_write_image wants one pointer per row and runs over them again for each pass of an
    // interlaced file, so `rows` must not change from here on.
    std::vector<png_bytep> pointers;
    for (auto& row : rows) {
        pointers.push_back(row.data());
    }
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
}

// What SDL_image makes of the file, in the same layout.
std::vector<std::uint32_t> PixelsOf(SDL_Surface* surface)
{
    std::vector<std::uint32_t> pixels;
    // Row by row, because the pitch may be more than four bytes times the width. Leaving the
    // padding out lets surfaces of different pitch compare equal.
    for (int y = 0; y < surface->h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch);
        pixels.insert(pixels.end(), row, row + surface->w);
    }
    return pixels;
}

// A file SDL_image cannot load records a failure and gives an empty list, so the test carries on
// to its other layouts.
std::vector<std::uint32_t> SdlImagePixels(const std::filesystem::path& file)
{
    SDL_Surface* loaded = IMG_Load(file.c_str());
    if (loaded == nullptr) {
        ADD_FAILURE() << IMG_GetError();
        return {};
    }
    // The loaded surface's format depends on the file, so it is converted before its pixels can be
    // read as 32-bit ARGB values.
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    std::vector<std::uint32_t> pixels = PixelsOf(converted);
    SDL_FreeSurface(converted);
    return pixels;
}

// Ignores the file's size and hands the numbers on as they are, even zero or negative, which
// leaves the limits to DecodePicture.
PictureSizeFor Exactly(int width, int height)
{
    return [width, height](int, int, int& w, int& h) {
        w = width;
        h = height;
    };
}

TEST(PictureDecoder, AtItsOwnSizeEveryLayoutDecodesAsSdlImageDoes)
{
    const PngLayout layouts[] = {
        {"rgb", PNG_COLOR_TYPE_RGB, 8},
        {"rgba", PNG_COLOR_TYPE_RGB_ALPHA, 8},
        {"rgb16", PNG_COLOR_TYPE_RGB, 16},
        {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16},
        {"grey", PNG_COLOR_TYPE_GRAY, 8},
        {"grey2", PNG_COLOR_TYPE_GRAY, 2},
        {"grey-transparent", PNG_COLOR_TYPE_GRAY, 8, false, true},
        {"grey-alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
        {"palette", PNG_COLOR_TYPE_PALETTE, 4},
        {"palette-transparent", PNG_COLOR_TYPE_PALETTE, 2, false, true},
        {"interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true},
    };
    TemporaryFolder folder;
    for (const PngLayout& layout : layouts) {
        SCOPED_TRACE(layout.Name);
        std::filesystem::path file = folder / (std::string(layout.Name) + ".png");
        // At 2 and 4 bits a row of 37 pixels ends partway through a byte, and unequal sides would
        // show a swapped width and height.
        WritePng(file, layout, 37, 23, 7);
        DecodedPicture decoded = DecodePicture(file);
        ASSERT_NE(decoded.Surface, nullptr) << decoded.Error;
        EXPECT_EQ(decoded.Width, 37);
        EXPECT_EQ(decoded.Height, 23);
        EXPECT_EQ(decoded.Surface->format->format, SDL_PIXELFORMAT_ARGB8888);
        std::vector<std::uint32_t> pixels = PixelsOf(decoded.Surface);
        if (layout.ColourType == PNG_COLOR_TYPE_GRAY && layout.Transparency) {
            // SDL_image gives such a file colours it does not have: grey,
            // transparent where the sample is the transparent one (3).
            for (std::uint32_t pixel : pixels) {
                // With the three colours equal, one byte times 0x010101 rebuilds them: 0x2A gives
                // 0x2A2A2A.
                std::uint32_t grey = pixel & 0xFF;
                EXPECT_EQ(pixel & 0xFFFFFF, grey * 0x010101) << std::hex << pixel;
                EXPECT_EQ(pixel >> 24, grey == 3 ? 0u : 0xFFu) << std::hex << pixel;
            }
        } else {
            EXPECT_TRUE(pixels == SdlImagePixels(file)) << "pixels differ from SDL_image's";
        }
        // The flag has to match the pixels, not the layout: a file with an alpha channel still
        // counts as opaque when each alpha is 0xFF.
        bool opaque = std::all_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return (p >> 24) == 0xFF; });
        EXPECT_EQ(decoded.Opaque, opaque);
        SDL_FreeSurface(decoded.Surface);
    }
    // The shipped pictures too.
    for (const char* name : {"Backgrounds/LampRoom.png", "Characters/Mio_Normal.png", "Items/Halo.png"}) {
        SCOPED_TRACE(name);
        DecodedPicture decoded = DecodePicture(GameResources / name);
        ASSERT_NE(decoded.Surface, nullptr) << decoded.Error;
        EXPECT_TRUE(PixelsOf(decoded.Surface) == SdlImagePixels(GameResources / name));
        SDL_FreeSurface(decoded.Surface);
    }
}

// A picture of one colour per square of `block` pixels (alpha included).
SDL_Surface* Blocks(int width, int height, int block, unsigned seed)
{
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    std::mt19937 random(seed);
    // One more colour each way than whole blocks need, for a partial block at the edge: 10 pixels
    // in blocks of 4 use indices 0 to 2, and 10 / 4 + 1 is 3.
    std::vector<std::uint32_t> colours(static_cast<std::size_t>((width / block + 1) * (height / block + 1)));
    for (std::uint32_t& colour : colours) {
        // A block of alpha 0 would average to plain 0 and lose its stored colour, which the exact
        // comparison below would report.
        colour = random() | 0x01000000u;  // never wholly transparent
    }
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < width; ++x) {
            row[x] = colours[static_cast<std::size_t>((y / block) * (width / block + 1) + x / block)];
        }
    }
    return surface;
}

TEST(PictureDecoder, MadeSmallerEachPixelIsTheMeanOfTheAreaItCovers)
{
    TemporaryFolder folder;
    // Blocks of 4 x 4 made a quarter the size: every pixel is one block.
    SDL_Surface* blocks = Blocks(64, 48, 4, 3);
    IMG_SavePNG(blocks, (folder / "blocks.png").c_str());
    DecodedPicture quarter = DecodePicture(folder / "blocks.png", Exactly(16, 12));
    ASSERT_NE(quarter.Surface, nullptr) << quarter.Error;
    EXPECT_EQ(quarter.Width, 64) << "the file's own size";
    ASSERT_EQ(quarter.Surface->w, 16);
    ASSERT_EQ(quarter.Surface->h, 12);
    std::vector<std::uint32_t> small = PixelsOf(quarter.Surface);
    std::vector<std::uint32_t> full = PixelsOf(blocks);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Each small pixel is held against the top left corner of its block: x 1, y 2 is index
            // 33 here and 2 * 4 * 64 + 4 = 516 in the full picture. The mean of 16 equal pixels
            // must come back exactly, even at a low alpha.
            EXPECT_EQ(small[static_cast<std::size_t>(y * 16 + x)], full[static_cast<std::size_t>(y * 4 * 64 + x * 4)])
                << x << "," << y;
        }
    }
    // The same from a surface already in memory.
    SDL_Surface* shrunk = ShrinkPicture(blocks, 16, 12);
    EXPECT_TRUE(PixelsOf(shrunk) == small);
    SDL_FreeSurface(shrunk);
    SDL_FreeSurface(quarter.Surface);
    SDL_FreeSurface(blocks);

    struct Case {
        const char* Name;
        std::uint32_t Left, Right;  // the two halves of a 2 x 1 picture
        std::uint32_t Mean;          // made 1 x 1
    };
    // Black and white average to 127.5, so 0x7F and 0x80 both pass. Beside a transparent pixel the
    // alpha halves (0xFF to 0x80, 0x80 to 0x40), but the colour stays that of the visible pixel.
    const Case cases[] = {
        {"black and white", 0xFF000000, 0xFFFFFFFF, 0xFF808080},
        // A transparent pixel lends no colour, whatever it stores.
        {"opaque blue beside transparent red", 0xFF0000FF, 0x00FF0000, 0x800000FF},
        {"half and wholly transparent", 0x80FF0000, 0x0000FF00, 0x40FF0000},
        {"nothing at all", 0x00123456, 0x00654321, 0x00000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SDL_Surface* pair = SDL_CreateRGBSurfaceWithFormat(0, 2, 1, 32, SDL_PIXELFORMAT_ARGB8888);
        static_cast<std::uint32_t*>(pair->pixels)[0] = c.Left;
        static_cast<std::uint32_t*>(pair->pixels)[1] = c.Right;
        SDL_Surface* one = ShrinkPicture(pair, 1, 1);
        std::uint32_t mean = static_cast<std::uint32_t*>(one->pixels)[0];
        // Within one step of rounding in each channel.
        for (int shift : {0, 8, 16, 24}) {
            int got = static_cast<int>((mean >> shift) & 0xFF);
            int want = static_cast<int>((c.Mean >> shift) & 0xFF);
            EXPECT_LE(std::abs(got - want), 1) << "channel at bit " << shift << ": " << std::hex << mean;
        }
        SDL_FreeSurface(one);
        SDL_FreeSurface(pair);
    }
}

TEST(PictureDecoder, AnyScaleKeepsAFlatColourFlatAndNeverGrowsThePicture)
{
    TemporaryFolder folder;
    SDL_Surface* flat = SDL_CreateRGBSurfaceWithFormat(0, 1080, 1920, 32, SDL_PIXELFORMAT_ARGB8888);
    // The fill stores the value as given, without blending. Alpha 0xC0 makes the averaging weigh
    // by alpha and divide it out again, so lost rounding would show as a changed colour.
    SDL_FillRect(flat, nullptr, 0xC0336699);
    IMG_SavePNG(flat, (folder / "flat.png").c_str());
    SDL_FreeSurface(flat);
    struct Case {
        int AskedWidth, AskedHeight, Width, Height;
    };
    // At 563 and 1079 the output pixels cover fractions of file pixels (1080 / 1079 is just over
    // one), so edge weights come into play. A size above the file's gives the file's own, and 0 or
    // -5 gives 1.
    const Case cases[] = {{540, 960, 540, 960}, {563, 1000, 563, 1000}, {1, 1, 1, 1}, {1079, 1919, 1079, 1919},
                          {2160, 3840, 1080, 1920}, {0, -5, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.AskedWidth) + "x" + std::to_string(c.AskedHeight));
        DecodedPicture decoded = DecodePicture(folder / "flat.png", Exactly(c.AskedWidth, c.AskedHeight));
        ASSERT_NE(decoded.Surface, nullptr) << decoded.Error;
        EXPECT_EQ(decoded.Surface->w, c.Width);
        EXPECT_EQ(decoded.Surface->h, c.Height);
        std::vector<std::uint32_t> pixels = PixelsOf(decoded.Surface);
        EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return p == 0xC0336699; }))
            << std::hex << pixels.front();
        EXPECT_FALSE(decoded.Opaque);
        SDL_FreeSurface(decoded.Surface);
    }
}

TEST(PictureDecoder, ABrokenFileGivesNoPictureAndSaysWhy)
{
    TemporaryFolder folder;
    SDL_Surface* blocks = Blocks(64, 64, 8, 5);
    IMG_SavePNG(blocks, (folder / "whole.png").c_str());
    SDL_FreeSurface(blocks);
    std::string whole = ReadWholeFile(folder / "whole.png");
    // Half the file still begins with a valid signature and size, so the failure comes only while
    // rows are being read, after the output size is known.
    WriteFileAtomically(folder / "cut.png", whole.substr(0, whole.size() / 2));
    std::string corrupt = whole;
    // Starts past the first 33 bytes, which hold the signature and the size, so the damage lies
    // further in and has to be found during decoding.
    for (std::size_t i = 60; i < corrupt.size() - 20; i += 7) {
        corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
    }
    WriteFileAtomically(folder / "corrupt.png", corrupt);
    WriteFileAtomically(folder / "text.png", "not a picture");
    for (const char* name : {"cut.png", "corrupt.png", "text.png", "missing.png"}) {
        for (int size : {64, 16}) {  // read straight, and made smaller
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(size));
            DecodedPicture decoded = DecodePicture(folder / name, Exactly(size, size));
            EXPECT_EQ(decoded.Surface, nullptr);
            EXPECT_FALSE(decoded.Error.empty());
            // Does nothing for the null expected here, and frees the picture if the check above
            // has failed.
            SDL_FreeSurface(decoded.Surface);
        }
    }
}

// A PNG that claims width x height but holds two pixels of one row: a few
// bytes that, read as they claim, would take gigabytes.
std::string PngClaiming(std::uint32_t width, std::uint32_t height, bool interlaced)
{
    auto number = [](std::string& into, std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            into.push_back(static_cast<char>((value >> shift) & 0xFF));
        }
    };
    std::string file("\x89PNG\r\n\x1a\n", 8);
    auto chunk = [&](const char* type, const std::string& data) {
        number(file, static_cast<std::uint32_t>(data.size()));
        std::string body = type + data;
        file += body;
        number(file, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
    };
    std::string header;
    number(header, width);
    number(header, height);
    header += std::string{8, 6, 0, 0, static_cast<char>(interlaced ? 1 : 0)};  // 8-bit RGBA
    chunk("IHDR", header);
    unsigned char row[9] = {0, 10, 20, 30, 255, 40, 50, 60, 255};  // filter byte, two pixels
    Bytef packed[64];
    uLongf packedSize = sizeof packed;
    compress(packed, &packedSize, row, sizeof row);
    chunk("IDAT", std::string(reinterpret_cast<char*>(packed), packedSize));
    chunk("IEND", "");
    return file;
}

TEST(PictureDecoder, APictureLargerThanTheLimitIsRefusedByItsSizeNamingTheFile)
{
    TemporaryFolder folder;
    struct Case {
        const char* Name;
        std::uint32_t Width;
        std::uint32_t Height;
        bool Interlaced;
    };
    const Case cases[] = {
        {"bomb.png", 60000, 60000, false},
        {"interlaced-bomb.png", 60000, 60000, true},
        {"wide.png", 4097, 1, false},
        {"tall.png", 1, 4097, true},
        {"many-bytes.png", 4096, 4096, false},  // each side allowed, not the bytes
    };
    for (const Case& bomb : cases) {
        SCOPED_TRACE(bomb.Name);
        std::string bytes = PngClaiming(bomb.Width, bomb.Height, bomb.Interlaced);
        if (bomb.Width == 60000) {
            EXPECT_EQ(bytes.size(), 74u);  // the file of the attack
        }
        WriteFileAtomically(folder / bomb.Name, bytes);
        std::optional<PictureSize> size = ReadPngSize(folder / bomb.Name);
        ASSERT_TRUE(size.has_value());
        EXPECT_EQ(size->Width, static_cast<int>(bomb.Width));
        EXPECT_EQ(size->Height, static_cast<int>(bomb.Height));
        // Asked at its own size and at a hundredth of it: refused either way,
        // before the pixels are read.
        for (int divisor : {1, 100}) {
            DecodedPicture decoded = DecodePicture(folder / bomb.Name, [divisor](int w, int h, int& width, int& height) {
                width = w / divisor;
                height = h / divisor;
            });
            EXPECT_EQ(decoded.Surface, nullptr);
            SDL_FreeSurface(decoded.Surface);
            std::string claimed = std::to_string(bomb.Width) + " x " + std::to_string(bomb.Height);
            EXPECT_NE(decoded.Error.find(bomb.Name), std::string::npos) << decoded.Error;
            EXPECT_NE(decoded.Error.find(claimed), std::string::npos) << decoded.Error;
            EXPECT_NE(decoded.Error.find("4096 x 4096 and 32 MB"), std::string::npos) << decoded.Error;
        }
    }
}

// A real JPEG whose frame header is made to claim 60000 x 60000: refused by
// that size before SDL_image is given it.
TEST(PictureDecoder, AJpegLargerThanTheLimitIsRefusedByItsHeaderSize)
{
    TemporaryFolder folder;
    std::string bytes = ReadWholeFile(GameResources / "StreamingAssets/Ending.jpg");
    std::optional<PictureSize> real = ReadJpegSize(GameResources / "StreamingAssets/Ending.jpg");
    ASSERT_TRUE(real.has_value());
    EXPECT_GT(real->Width, 0);
    std::size_t frame = std::string::npos;
    for (const char* marker : {"\xFF\xC0", "\xFF\xC2"}) {  // baseline or progressive
        frame = std::min(frame, bytes.find(marker));
    }
    ASSERT_NE(frame, std::string::npos);
    for (std::size_t at : {frame + 5, frame + 7}) {  // height, then width
        bytes[at] = static_cast<char>(60000 >> 8);
        bytes[at + 1] = static_cast<char>(60000 & 0xFF);
    }
    WriteFileAtomically(folder / "bomb.jpg", bytes);
    std::optional<PictureSize> claimed = ReadJpegSize(folder / "bomb.jpg");
    ASSERT_TRUE(claimed.has_value());
    EXPECT_EQ(claimed->Width, 60000);
    DecodedPicture decoded = DecodePicture(folder / "bomb.jpg", Exactly(600, 600));
    EXPECT_EQ(decoded.Surface, nullptr);
    SDL_FreeSurface(decoded.Surface);
    EXPECT_NE(decoded.Error.find("bomb.jpg is 60000 x 60000 pixels"), std::string::npos) << decoded.Error;
    EXPECT_FALSE(ReadJpegSize(folder / "missing.jpg").has_value());
    EXPECT_FALSE(ReadPngSize(GameResources / "StreamingAssets/Ending.jpg").has_value());
}

TEST(PictureDecoder, TheLimitTakesEachSideAndTheBytes)
{
    struct Case {
        long long Width;
        long long Height;
        bool Allowed;
    };
    const Case cases[] = {
        {1080, 1920, true}, {4096, 2048, true}, {4096, 2049, false}, {2048, 4096, true},
        {4097, 1, false},   {1, 4097, false},   {4096, 4096, false}, {60000, 60000, false},
    };
    for (const Case& size : cases) {
        SCOPED_TRACE(std::to_string(size.Width) + " x " + std::to_string(size.Height));
        EXPECT_EQ(PictureSizeError("a.png", size.Width, size.Height).empty(), size.Allowed);
    }
}

TEST(PictureDecoder, AnInterlacedFileMadeSmallerGivesThePixelsOfTheSameFileNotInterlaced)
{
    TemporaryFolder folder;
    WritePng(folder / "plain.png", {"rgba", PNG_COLOR_TYPE_RGBA, 8}, 97, 61, 7);
    WritePng(folder / "interlaced.png", {"rgba", PNG_COLOR_TYPE_RGBA, 8, true}, 97, 61, 7);
    for (int width : {97, 40, 13}) {
        SCOPED_TRACE(width);
        DecodedPicture plain = DecodePicture(folder / "plain.png", Exactly(width, width * 61 / 97));
        DecodedPicture interlaced = DecodePicture(folder / "interlaced.png", Exactly(width, width * 61 / 97));
        ASSERT_NE(plain.Surface, nullptr) << plain.Error;
        ASSERT_NE(interlaced.Surface, nullptr) << interlaced.Error;
        EXPECT_EQ(interlaced.Width, 97);
        EXPECT_EQ(PixelsOf(interlaced.Surface), PixelsOf(plain.Surface));
        SDL_FreeSurface(plain.Surface);
        SDL_FreeSurface(interlaced.Surface);
    }
}

}  // namespace
}  // namespace engine
