#pragma once
// The one argument parser of every program of the project: CLI11's App with
// what all of them share.
//
// A program makes a CommandLine with its name, a line saying what it does and
// its version, adds its own options to App() (CLI11: add_option, add_flag,
// each with its help text), and calls Parse. Every program so gets:
//   --help, -h       every option with its help, printed on standard output;
//                    the program then exits with 0 (Parse throws ProgramExit)
//   --version        the program's name and version, the same way
//   --data-dir DIR   (or --data-dir=DIR) the persistent data folder
//                    (DataFolders.h); taken against the working folder at
//                    start-up, so a later change of folder does not move it;
//                    without it, the per-user default
// and errors that name the option ("--frames: ...", "The following argument
// was not expected: --fast"), thrown as std::invalid_argument with a hint to
// --help. --data-dir is parsed here and nowhere else.

#include <CLI/CLI.hpp>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace engine {

// --help or --version was given: print Text on standard output and exit with
// Code (0). Not an error.
class ProgramExit : public std::exception {
public:
    ProgramExit(int code, std::string text)
        : Code(code)
        , Text(std::move(text))
    {
    }
    const char* what() const noexcept override { return Text.c_str(); }
    int Code;
    std::string Text;
};

class CommandLine {
public:
    CommandLine(const std::string& program, const std::string& description, const std::string& version);
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    CLI::App& App() { return _app; }

    // Throws ProgramExit for --help and --version, std::invalid_argument for
    // anything else that does not parse.
    void Parse(int argc, const char* const* argv);

    // After Parse: absolute, from --data-dir or the default; std::runtime_error
    // when there is no --data-dir and neither XDG_DATA_HOME nor HOME gives a
    // default (a program that needs no folder never asks).
    std::filesystem::path DataFolder() const;
    bool DataFolderGiven() const { return _dataFolderOption->count() > 0; }

private:
    CLI::App _app;
    std::string _dataFolderText;
    CLI::Option* _dataFolderOption = nullptr;
    std::filesystem::path _dataFolder;
};

}  // namespace engine
