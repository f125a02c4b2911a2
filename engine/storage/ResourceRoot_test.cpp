/*
 * Exercises ResourceRoot against real files in temporary folders: refusal of bad names, links,
 * order of extensions, error messages and text decoding. Most tests walk a table of cases, with
 * SCOPED_TRACE naming the failing one. A test usually builds a "root" folder inside the temporary
 * folder, so files can also be placed beside the root to prove that they stay out of reach. Where
 * an exception is expected and its text matters, the test catches it by hand and calls ADD_FAILURE
 * if nothing was thrown.
 */
#include "engine/storage/ResourceRoot.h"

#include "engine/storage/Files.h"
#include "engine/storage/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

using namespace std::string_literals;

// Names are checked before the kind picks any extensions, so each refusal must hold for all of
// these. A new ResourceKind has to be added here by hand.
constexpr ResourceKind AllKinds[] = {ResourceKind::Text, ResourceKind::Sprite, ResourceKind::Template,
    ResourceKind::Audio};

// Creates the parent folders first, so that cases can name nested files such as
// "BGM/Tumugumono.ogg" directly.
void WriteFile(const std::filesystem::path& file, std::string_view content)
{
    std::filesystem::create_directories(file.parent_path());
    WriteFileAtomically(file, content);
}

// Reason is a fragment that the message must contain, not the full text. Path is a std::string
// because one case holds an embedded NUL, which a plain C string could not carry.
struct RefusedCase {
    std::string Path;
    const char* Reason;
};

TEST(ResourceRoot, PathsThatCouldLeaveTheRootAreRefusedByName)
{
    TemporaryFolder folder;
    // This file really exists where "../outside" read as text would lead, so a missing check would
    // show up as a successful lookup and not as an absent file.
    WriteFile(folder / "outside.csv", "secret");
    WriteFile(folder / "root/NovelData/Chapter0.csv", "a");
    ResourceRoot root(folder / "root");
    const RefusedCase cases[] = {
        {"", "empty"},
        {"/etc/passwd", "absolute"},
        {(folder / "outside").string(), "absolute"},
        {"..", "'..'"},
        {"../outside", "'..'"},
        {"a/../../outside", "'..'"},
        {"NovelData/..", "'..'"},
        {"NovelData\\Chapter0", "backslash"},
        {"..\\outside", "backslash"},
        {"NovelData/Chapter0\0.png"s, "NUL"},
        {"NovelData/\nChapter0", "control character"},
        {"NovelData//Chapter0", "empty segment"},
        {"NovelData/", "empty segment"},
        {"./NovelData/Chapter0", "'.' segment"},
    };
    for (const RefusedCase& refused : cases) {
        for (ResourceKind kind : AllKinds) {
            SCOPED_TRACE(refused.Path + " as " + std::string(ResourceKindName(kind)));
            try {
                root.TryResolve(refused.Path, kind);
                ADD_FAILURE() << "not refused";
            } catch (const ResourcePathError& error) {
                std::string message = error.what();
                EXPECT_EQ(error.Path(), refused.Path);
                EXPECT_NE(message.find(refused.Reason), std::string::npos) << message;
                // Paths with a NUL or a newline appear escaped in the message, so the literal
                // comparison is skipped for them. The s suffix is needed: as a plain C string,
                // this set would end at its first character and be empty.
                if (refused.Path.find_first_of("\0\n"s) == std::string::npos) {
                    EXPECT_NE(message.find("'" + refused.Path + "'"), std::string::npos) << message;
                }
            }
        }
    }
    // The refusal must also pass through the reading functions unchanged.
    EXPECT_THROW(root.ReadText("../outside"), ResourcePathError);
}

// Covers a linked folder, a linked file and a link that stays within the root. The spelling of
// each name is acceptable, so only the comparison of real paths can tell them apart.
TEST(ResourceRoot, ALinkOutOfTheRootIsRefusedAndALinkWithinIsFollowed)
{
    TemporaryFolder folder;
    WriteFile(folder / "elsewhere/secret.csv", "secret");
    WriteFile(folder / "root/NovelData/Chapter0.csv", "chapter");
    std::filesystem::create_directory_symlink(folder / "elsewhere", folder / "root/Escape");
    std::filesystem::create_symlink(folder / "elsewhere/secret.csv", folder / "root/Secret.csv");
    // The target is relative, so it is resolved from the folder that holds the link, which is the
    // root.
    std::filesystem::create_symlink("NovelData/Chapter0.csv", folder / "root/Alias.csv");
    // A sibling whose name starts with the root's name is still outside.
    WriteFile(folder / "root-other/Sibling.csv", "sibling");
    std::filesystem::create_symlink(folder / "root-other/Sibling.csv", folder / "root/Sibling.csv");
    ResourceRoot root(folder / "root");
    EXPECT_THROW(root.ReadText("Sibling"), ResourcePathError);
    EXPECT_THROW(root.ReadText("Escape/secret"), ResourcePathError);
    EXPECT_THROW(root.ReadText("Secret"), ResourcePathError);
    EXPECT_EQ(root.ReadText("Alias"), "chapter");
}

// Files are created under the root before the lookup, and Expected is relative to the root as
// well.
struct ResolveCase {
    std::vector<std::string> Files;
    std::string Path;
    ResourceKind Kind;
    std::string Expected;  // empty: missing
};

TEST(ResourceRoot, EachKindTriesItsExtensionsInOrder)
{
    // Some cases list the less preferred file first, to show that creation order does not matter.
    // "A.csv/inner.txt" makes "A.csv" a folder, which must not answer as a file. Asking for
    // "A.csv" looks for "A.csv.csv" and finds nothing. The ".PNG" case expects a file system that
    // distinguishes upper and lower case.
    const ResolveCase cases[] = {
        {{"A.csv", "A.txt", "A.json"}, "A", ResourceKind::Text, "A.csv"},
        {{"A.txt", "A.json"}, "A", ResourceKind::Text, "A.txt"},
        {{"A.json"}, "A", ResourceKind::Text, "A.json"},
        {{"A.json"}, "A", ResourceKind::Template, "A.json"},
        {{"A.csv"}, "A", ResourceKind::Template, ""},
        {{"Portraits/Hero.jpg", "Portraits/Hero.png"}, "Portraits/Hero", ResourceKind::Sprite, "Portraits/Hero.png"},
        {{"Portraits/Hero.jpeg"}, "Portraits/Hero", ResourceKind::Sprite, "Portraits/Hero.jpeg"},
        {{"Portraits/Hero.PNG"}, "Portraits/Hero", ResourceKind::Sprite, ""},
        {{"BGM/Tumugumono.wav", "BGM/Tumugumono.ogg"}, "BGM/Tumugumono", ResourceKind::Audio, "BGM/Tumugumono.ogg"},
        {{"SE/ClickYes.wav"}, "SE/ClickYes", ResourceKind::Audio, "SE/ClickYes.wav"},
        {{"SE/ClickYes.wav"}, "SE/ClickYes", ResourceKind::Text, ""},
        {{"A.csv/inner.txt"}, "A", ResourceKind::Text, ""},
        {{"A.csv"}, "A.csv", ResourceKind::Text, ""},
        {{"背景/神社.png"}, "背景/神社", ResourceKind::Sprite, "背景/神社.png"},
    };
    for (const ResolveCase& test : cases) {
        SCOPED_TRACE(test.Path + " as " + std::string(ResourceKindName(test.Kind)));
        // Each case gets a fresh folder, because several share the name "A" and files left by one
        // would answer for another.
        TemporaryFolder folder;
        for (const std::string& file : test.Files) {
            WriteFile(folder / "root" / file, "x");
        }
        ResourceRoot root(folder / "root");
        std::optional<std::filesystem::path> found = root.TryResolve(test.Path, test.Kind);
        if (test.Expected.empty()) {
            EXPECT_EQ(found, std::nullopt);
            EXPECT_FALSE(root.Exists(test.Path, test.Kind));
        } else {
            // Compared with root.Root() and not with the temporary folder, since the root was made
            // canonical and may be spelled differently.
            EXPECT_EQ(found, root.Root() / test.Expected);
            EXPECT_EQ(root.Resolve(test.Path, test.Kind), root.Root() / test.Expected);
        }
    }
}

TEST(ResourceRoot, AMissingResourceIsAnErrorNamingThePathAndTheKind)
{
    TemporaryFolder folder;
    WriteFile(folder / "root/NovelData/Chapter0.csv", "a");
    ResourceRoot root(folder / "root");
    try {
        root.Resolve("NovelData/Chapter9", ResourceKind::Text);
        ADD_FAILURE() << "no error";
    } catch (const MissingResourceError& error) {
        EXPECT_EQ(error.Path(), "NovelData/Chapter9");
        EXPECT_EQ(error.Kind(), ResourceKind::Text);
        // The whole message is pinned here, including the order in which the extensions are
        // listed; the other checks look only for fragments.
        EXPECT_STREQ(error.what(),
            "no text resource 'NovelData/Chapter9' (tried NovelData/Chapter9.csv NovelData/Chapter9.txt "
            "NovelData/Chapter9.json)");
    }
    try {
        // The file exists under exactly this name, but the lookup appends an extension to it, so
        // it counts as missing and the message gains its hint.
        root.ReadText("NovelData/Chapter0.csv");
        ADD_FAILURE() << "no error";
    } catch (const MissingResourceError& error) {
        EXPECT_NE(std::string(error.what()).find("without their extension"), std::string::npos) << error.what();
    }
    try {
        root.Resolve("Backgrounds/Shrine", ResourceKind::Template);
        ADD_FAILURE() << "no error";
    } catch (const MissingResourceError& error) {
        EXPECT_NE(std::string(error.what()).find("no template resource 'Backgrounds/Shrine'"), std::string::npos);
    }
    // The same absent name is not an error for the Try variant.
    EXPECT_EQ(root.TryReadText("NovelData/Chapter9"), std::nullopt);
}

// Shared by two tests: Expected is the decoded text in the first and a fragment of the error
// message in the second.
struct TextCase {
    const char* Name;
    std::string Bytes;
    std::string Expected;
};

TEST(ResourceRoot, TextComesBackAsUtf8WithoutAByteOrderMark)
{
    // The UTF-16 cases use the s suffix because their bytes include NULs, where a plain literal
    // would be cut short. A mark is dropped only at the start; later in the text it is content and
    // must survive.
    const TextCase cases[] = {
        {"plain UTF-8", "Name,Text\r\n朧,灯\r\n", "Name,Text\r\n朧,灯\r\n"},
        {"UTF-8 with mark", "\xEF\xBB\xBF" "Name,Text\n", "Name,Text\n"},
        {"only a mark", "\xEF\xBB\xBF", ""},
        {"empty", "", ""},
        {"a mark later is kept", "a\xEF\xBB\xBF", "a\xEF\xBB\xBF"},
        {"UTF-16 little-endian", "\xFF\xFE" "A\0\x27\x67\n\0"s, "A朧\n"},
        {"UTF-16 big-endian", "\xFE\xFF" "\0A\x67\x27"s, "A朧"},
        {"UTF-16 surrogate pair", "\xFF\xFE\x3D\xD8\x19\xDE"s, "\xF0\x9F\x98\x99"},
    };
    for (const TextCase& text : cases) {
        SCOPED_TRACE(text.Name);
        TemporaryFolder folder;
        WriteFile(folder / "root/NovelData/Chapter0.csv", text.Bytes);
        ResourceRoot root(folder / "root");
        EXPECT_EQ(root.ReadText("NovelData/Chapter0"), text.Expected);
    }
}

TEST(ResourceRoot, BytesThatAreNotTextAreAnErrorNamingThePath)
{
    // Offsets count bytes from zero: in "caf\xE9" the three letters take 0 to 2, so the fault is
    // at 3.
    const TextCase cases[] = {
        {"Latin-1", "caf\xE9", "malformed byte at offset 3"},
        {"Shift_JIS", "\x82\xA0", "malformed byte at offset 0"},
        {"overlong slash", "\xC0\xAF", "malformed"},
        {"UTF-8 surrogate", "\xED\xA0\x80", "malformed"},
        {"truncated sequence", "\xE6\x9C", "malformed"},
        {"odd UTF-16", "\xFF\xFE" "A"s, "odd number of bytes"},
        {"lone UTF-16 surrogate", "\xFF\xFE\x3D\xD8"s, "unpaired surrogate"},
    };
    for (const TextCase& text : cases) {
        SCOPED_TRACE(text.Name);
        TemporaryFolder folder;
        WriteFile(folder / "root/Notes.txt", text.Bytes);
        ResourceRoot root(folder / "root");
        try {
            root.ReadText("Notes");
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            // The handler would also catch MissingResourceError, so it is the fragment from
            // Expected that proves the file was found and then rejected by the decoder.
            std::string message = error.what();
            EXPECT_NE(message.find("'Notes'"), std::string::npos) << message;
            EXPECT_NE(message.find(text.Expected), std::string::npos) << message;
        }
    }
}

}  // namespace
}  // namespace engine
