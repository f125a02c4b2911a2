#include "engine/storage/CommandLine.h"

#include "engine/storage/DataFolders.h"

namespace engine {
namespace {

const std::string Hint = "\nRun with --help for the options.";

}  // namespace

CommandLine::CommandLine(const std::string& program, const std::string& description, const std::string& version)
    : _app(description, program)
{
    _app.set_version_flag("--version", program + " " + version, "Print the program's name and version and exit");
    _dataFolderOption =
        _app.add_option("--data-dir", _dataFolderText,
                        "Keep the saved state (preferences, save files, the log) in DIR instead of the per-user "
                        "folder ($XDG_DATA_HOME/oboro or ~/.local/share/oboro)")
            ->type_name("DIR")
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

void CommandLine::Parse(int argc, const char* const* argv)
{
    try {
        _app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        throw ProgramExit(0, _app.help());
    } catch (const CLI::CallForAllHelp&) {
        throw ProgramExit(0, _app.help("", CLI::AppFormatMode::All));
    } catch (const CLI::CallForVersion& version) {
        throw ProgramExit(0, std::string(version.what()) + "\n");
    } catch (const CLI::ParseError& error) {
        throw std::invalid_argument(error.what() + Hint);
    } catch (const std::invalid_argument& error) {
        // A program's own check of a value, in its option's callback.
        throw std::invalid_argument(error.what() + Hint);
    }
    if (DataFolderGiven()) {
        if (_dataFolderText.empty()) {
            throw std::invalid_argument("--data-dir needs a folder (got an empty one)" + Hint);
        }
        _dataFolder = std::filesystem::absolute(std::filesystem::path(_dataFolderText)).lexically_normal();
    }
}

std::filesystem::path CommandLine::DataFolder() const
{
    return DataFolderGiven() ? _dataFolder : DefaultDataFolder();
}

}  // namespace engine
