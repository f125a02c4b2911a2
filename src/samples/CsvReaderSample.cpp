/*
 * Turns table rows into steps through a callback: Start hands _data to the reader, which passes
 * rows to Read, and then logs the collected steps in order.
 */
#include "samples/CsvReaderSample.h"

#include "csv_reader/CsvReader.h"
#include "engine/core/Log.h"
#include "novel/model/Conversation.h"

namespace oboro::samples {

void StoryData::Read(const CsvRow& lineData)
{
    Step step;
    step.ID = ParseScriptInteger(lineData.At("ID"), lineData.Location() + ": the ID");
    step.CharacterName = lineData.At("CharacterName");
    step.Text = lineData.At("Text");
    step.ImagePath = lineData.At("ImagePath");
    // Appended last, so a column that throws while being read leaves no half-filled step behind.
    Steps.push_back(std::move(step));
}

void CsvReaderSample::Start()
{
    try {
        CsvReader(_resources).Read(path, _data);
    } catch (const std::exception& error) {
        engine::Log::Error(error.what());
        return;
    }
    for (const Step& step : _data.Steps) {
        engine::Log::Info("ID : " + std::to_string(step.ID) + ", CharacterName : " + step.CharacterName +
                          ", Text : " + step.Text + ", ImagePath : " + step.ImagePath);
    }
}

}  // namespace oboro::samples
