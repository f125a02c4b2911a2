// The chapter reader, as the game reads a chapter resource: the file's bytes
// decoded (byte-order marks, UTF-16), split into rows and cells, every line
// built with its method calls parsed, and the script integers of the call
// arguments read as the chapter player would.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "csv_reader/CsvReader.h"
#include "engine/storage/TextEncoding.h"
#include "novel/model/Chapter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string text;
    try {
        text = engine::DecodeTextFile(bytes);
    } catch (const std::exception&) {
        // Not text: the reader never sees it. Read the raw bytes anyway, as
        // a text already in memory.
        text = bytes;
    }
    oboro::Chapter chapter("NovelData/Fuzz", 0);
    try {
        oboro::CsvReader::ReadText("NovelData/Fuzz", text, chapter);
    } catch (const std::exception&) {
    }
    for (const oboro::Conversation& line : chapter.Values()) {
        for (const oboro::ConversationMethod& method : line.Methods) {
            for (const std::string& argument : method.Args) {
                try {
                    oboro::ParseScriptInteger(argument, method.Name);
                } catch (const std::exception&) {
                }
            }
        }
    }
    // The method parser on its own, on the raw bytes as one cell.
    oboro::ParseMethods(bytes);
    return 0;
}
