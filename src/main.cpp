// The game program: the start-up scene "GameInitializer", then the title,
// the novel screen and every dialog (program/GameProgram.h).

#include <cstdio>
#include <exception>
#include <stdexcept>

#include "engine/storage/CommandLine.h"
#include "program/GameProgram.h"

int main(int argc, char** argv)
{
    try {
#ifdef __EMSCRIPTEN__
        // In the browser Run() only starts the frames, which the page calls
        // after main has returned: the program lives as long as the page.
        auto* program = new oboro::GameProgram(oboro::GameProgramOptions::Parse(argc, argv, OBORO_RESOURCE_DIR));
        return program->Run();
#else
        oboro::GameProgram program(oboro::GameProgramOptions::Parse(argc, argv, OBORO_RESOURCE_DIR));
        return program.Run();
#endif
    } catch (const engine::ProgramExit& exit) {
        std::fputs(exit.Text.c_str(), stdout);
        return exit.Code;
    } catch (const std::invalid_argument& error) {
        std::fprintf(stderr, "oboro: %s\n", error.what());
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "oboro: %s\n", error.what());
        return 1;
    }
}
