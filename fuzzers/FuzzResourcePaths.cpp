// Resource paths as scripts and templates give them: a path the rules let
// through never resolves to a file outside the resource root.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/storage/ResourceRoot.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Static, so the root is built once for the process and not for each input.
    static const engine::ResourceRoot root(OBORO_RESOURCE_DIR);
    std::string_view path(reinterpret_cast<const char*>(data), size);
    try {
        engine::CheckResourcePath(path);
    } catch (const engine::ResourcePathError&) {
        // A refusal is a correct outcome, so the input ends here; the checks below concern paths
        // that were let through.
        return 0;
    }
    for (engine::ResourceKind kind :
         {engine::ResourceKind::Text, engine::ResourceKind::Sprite, engine::ResourceKind::Template}) {
        try {
            if (auto file = root.TryResolve(path, kind)) {
                std::filesystem::path real = std::filesystem::canonical(*file);
                // canonical has followed links and ".." steps, so this compares real places. The
                // closing slash keeps a sibling out: with the root /a/res, the file /a/res2/x
                // starts with /a/res but not with /a/res/.
                std::string inside = root.Root().string() + "/";
                if (real.string().compare(0, inside.size(), inside) != 0) {
                    std::abort();
                }
            }
        } catch (const engine::ResourcePathError&) {
        }
    }
    try {
        root.TryReadText(path);
    } catch (const std::exception&) {
    }
    return 0;
}
