// Object templates from JSON text: any text is a template or a TemplateError.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/resources/TemplateLibrary.h"
#include "engine/storage/ResourceRoot.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const engine::ResourceRoot root(OBORO_RESOURCE_DIR);
    static engine::TemplateLibrary templates(root, nullptr);
    try {
        templates.Parse(std::string_view(reinterpret_cast<const char*>(data), size), "Fuzz");
    } catch (const engine::TemplateError&) {
    }
    return 0;
}
