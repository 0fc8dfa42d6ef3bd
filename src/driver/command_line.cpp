#include "driver/command_line.h"

#include <filesystem>
#include <sys/stat.h>
#include <vector>

#include "common/fatal.h"

#ifndef ASSEMBLE_VERSION
#define ASSEMBLE_VERSION "1.0"
#endif

namespace {

std::string refusal(std::string_view format, std::initializer_list<message_arg> args = {})
{
    return format_message(format, args) + std::string(usage_text);
}

/// True when `a` and `b` name one file: the same path once "." and ".."
/// are resolved, or one existing file reached by both.
bool same_file(const std::string& a, const std::string& b)
{
    if (std::filesystem::path(a).lexically_normal() == std::filesystem::path(b).lexically_normal())
        return true;
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev
           && sa.st_ino == sb.st_ino;
}

/// The refusal for outputs that would collide, or an empty text.
std::string check_outputs(const assemble_command& command)
{
    std::vector<const std::string*> outputs = {&command.image_path};
    if (!command.listing_path.empty())
        outputs.push_back(&command.listing_path);
    if (!command.symbol_map_path.empty())
        outputs.push_back(&command.symbol_map_path);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const std::string& path = *outputs[i];
        if (path == "-") {
            for (std::size_t j = i + 1; j < outputs.size(); ++j)
                if (*outputs[j] == "-")
                    return refusal("Only one output can go to standard output\n");
            continue;
        }
        if (same_file(path, command.source))
            return refusal("Output file %s would overwrite the source\n", {path});
        for (std::size_t j = i + 1; j < outputs.size(); ++j)
            if (*outputs[j] != "-" && same_file(path, *outputs[j]))
                return refusal("Two outputs would be written to %s\n", {*outputs[j]});
    }
    return {};
}

/// Reads the value of a "--name=value" option into `command`; an empty
/// text, or the refusal.
std::string read_diagnostic_option(const command_option& option, std::string_view argument,
                                   assemble_command& command, unsigned& given)
{
    const std::size_t equals = argument.find('=');
    const std::string_view name = option.name;
    const unsigned bit = 1u << (&option - assemble_option_table.data());
    if (equals == std::string_view::npos || equals + 1 == argument.size())
        return refusal("Option %s needs a value\n", {name});
    if (given & bit)
        return refusal("Option %s given more than once\n", {name});
    given |= bit;
    const std::string_view value = argument.substr(equals + 1);
    diagnostic_options& options = command.diagnostics;
    if (option.value == option_value::number) {
        std::int64_t limit = 0;
        for (char c : value) {
            if (c < '0' || c > '9' || limit > 1'000'000'000)
                return refusal("Unknown value '%s' for %s\n", {value, name});
            limit = limit * 10 + (c - '0');
        }
        options.max_errors = limit;
        return {};
    }
    const int index = choice_index(option.choices, value);
    if (index < 0)
        return refusal("Unknown value '%s' for %s\n", {value, name});
    if (option.choices.data() == diagnostic_format_names.data())
        options.format = static_cast<diagnostic_format>(index);
    else
        options.color = static_cast<color_mode>(index);
    return {};
}

} // namespace

std::variant<assemble_command, std::string> parse_command_line(int argc, const char* const* argv)
{
    if (argc < 2)
        return std::string(usage_text);
    assemble_command command;
    std::optional<std::string> source;
    std::string image_path;
    if (argc == 2) {
        source = argv[1];
    } else {
        bool options_ended = false;
        bool format_given = false;
        unsigned diagnostic_options_given = 0;
        for (int i = 1; i < argc; ++i) {
            const std::string_view argument = argv[i];
            const bool is_option = !options_ended && argument.size() > 1 && argument.front() == '-';
            if (!is_option) {
                // A wrong number of sources gets today's message for a
                // wrong number of arguments: the usage text alone.
                if (source)
                    return std::string(usage_text);
                source = argument;
                continue;
            }
            if (argument == "--") {
                options_ended = true;
                continue;
            }
            const command_option* option = find_option(assemble_option_table, argument);
            if (option == nullptr) {
                return refusal("Unknown option '%s'\n", {argument});
            } else if (argument == "--extended") {
                command.options.extended = true;
            } else if (argument == "--version") {
                command.show_version = true;
            } else if (argument == "-I") {
                if (i + 1 == argc || argv[i + 1][0] == '\0')
                    return refusal("Option %s needs a value\n", {argument});
                command.options.include_dirs.emplace_back(argv[++i]);
            } else if (argument == "-W") {
                command.options.warnings = true;
            } else if (argument == "-Werror") {
                command.options.warnings_are_errors = true;
            } else if (option->joined) {
                // A count may also follow as the next argument, as
                // "--max-errors 5".
                std::string spelled;
                if (option->value == option_value::number && argument.find('=') == std::string_view::npos
                    && i + 1 < argc)
                    spelled = std::string(argument) + "=" + argv[++i];
                std::string refused = read_diagnostic_option(*option, spelled.empty() ? argument : spelled, command,
                                                             diagnostic_options_given);
                if (!refused.empty())
                    return refused;
            } else {
                if (i + 1 == argc)
                    return refusal("Option %s needs a value\n", {argument});
                const std::string_view value = argv[++i];
                std::string* path = argument == "-o" ? &image_path
                                    : argument == "-l" ? &command.listing_path
                                    : argument == "-m" ? &command.symbol_map_path
                                                       : nullptr;
                const bool given_before = path != nullptr ? !path->empty() : format_given;
                if (given_before)
                    return refusal("Option %s given more than once\n", {argument});
                if (value.empty())
                    return refusal("Option %s needs a value\n", {argument});
                if (path != nullptr) {
                    *path = value;
                } else if (auto format = image_format_named(value)) {
                    command.options.format = *format;
                    format_given = true;
                } else {
                    return refusal("Unknown image format '%s'\n", {value});
                }
            }
        }
        if (command.show_version)
            return command;
        if (!source)
            return std::string(usage_text);
    }
    if (source->find(source_extension) == std::string::npos)
        return refusal("The file passed in does not have the correct extension\n");
    command.source = *source;
    command.options.source_path = *source;
    command.options.listing = !command.listing_path.empty();
    command.options.symbol_map = !command.symbol_map_path.empty();
    command.image_path =
        image_path.empty() ? output_name_for(command.source, image_extension(command.options.format)) : image_path;
    if (argc > 2) {
        std::string collision = check_outputs(command);
        if (!collision.empty())
            return collision;
    } else if (same_file(command.image_path, command.source)) {
        // The one-argument form prints its messages without the usage lines.
        return format_message("Output file %s would overwrite the source\n", {command.image_path});
    }
    return command;
}

std::string output_name_for(std::string_view argument, std::string_view extension)
{
    std::size_t slash = argument.rfind('/');
    std::size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
    std::string_view stem = argument.substr(name_start);
    stem = stem.substr(0, stem.find('.'));
    std::string name(argument.substr(0, name_start));
    name += stem;
    name += extension;
    return name;
}

std::string version_text(const assembly_options& options)
{
    return std::string("assemble ") + ASSEMBLE_VERSION + "\nlanguage: " + (options.extended ? "extended" : "base") + "\n";
}
