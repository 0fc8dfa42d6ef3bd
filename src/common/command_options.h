// The options of a program's command line, as data: each program keeps one
// table of them, its parser reads its options through the table, and the
// shell completions and editor files are made from the same table (see
// editors/language_facts.cpp), so none of them can name an option the
// program does not take.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

/// What an option takes, or what a program's operand is.
enum class option_value : std::uint8_t {
    none,   // a flag
    file,   // any file name (an output, a log)
    source, // an assembly source, FILE.s
    image,  // a memory image in one of the image formats
    format, // the name of an image format
    number, // a count, decimal digits
    choice, // one of the option's choices
    directory, // a folder
};

/// The name of an option_value, as the language facts print it.
constexpr std::string_view option_value_name(option_value value)
{
    constexpr std::string_view names[] = {"none", "file", "source", "image", "format", "number", "choice", "directory"};
    return names[static_cast<std::size_t>(value)];
}

struct command_option {
    std::string_view name; // as written: "-o", "--max-errors"
    option_value value;
    bool joined;           // the value follows '=' in the same argument ("--color=never"), else the next argument
    std::span<const std::string_view> choices; // what a choice option takes
    std::string_view summary;                  // one line, for a completion's description
};

/// The row of `options` that `argument` names: a joined option by the
/// text before its first '=', any other by the whole argument; or null.
constexpr const command_option* find_option(std::span<const command_option> options, std::string_view argument)
{
    const std::string_view before_equals = argument.substr(0, argument.find('='));
    for (const command_option& option : options)
        if (option.name == (option.joined ? before_equals : argument))
            return &option;
    return nullptr;
}

/// The position of `value` among `choices`, or -1.
constexpr int choice_index(std::span<const std::string_view> choices, std::string_view value)
{
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (choices[i] == value)
            return static_cast<int>(i);
    return -1;
}
