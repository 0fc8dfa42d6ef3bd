// The formatter's command line. Each file is read whole, laid out, and
// then written to standard output, written back in place through the
// assembler's safe writer (a failure leaves the file as it was), or only
// named when it would change.
#include "format/command.h"

#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "common/fatal.h"
#include "format/format.h"
#include "output/output_file.h"

#ifndef ASSEMBLE_VERSION
// Must be a string literal, since the --version text joins it to its neighbours.
#define ASSEMBLE_VERSION "1.0"
#endif

namespace {

// The higher status wins over a whole run: trouble replaces would-change, never the reverse.
constexpr int status_would_change = 1;
constexpr int status_trouble = 2;

std::string usage_text()
{
    return "Usage: assemble-format [-i | --check] [FILE...]\n"
           "\tLays out each assembly source FILE (standard input when none, or -) in the one layout\n"
           "\t-i writes each FILE back in place, --check names each FILE that would change and exits 1\n"
           "\t--help prints this text, --version the version\n";
}

/// The name --check prints for standard input.
constexpr std::string_view standard_input_name = "<standard input>";

} // namespace

// Parses all arguments before it opens a file, so a bad option leaves every file untouched. After
// that, a failure is recorded for its own file and the loop goes on to the next; texts and
// messages gather in one result.
run_result run_formatter(int argc, const char* const* argv, bool (*read_input)(std::string& text))
{
    bool in_place = false;
    bool check = false;
    bool options_ended = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // A lone "-" is shorter than two characters and so counts as a file name, as does
        // everything after "--".
        if (options_ended || argument.size() < 2 || argument.front() != '-') {
            files.emplace_back(argument);
        } else if (argument == "--") {
            options_ended = true;
        } else if (find_option(format_option_table, argument) == nullptr) {
            return {status_trouble, format_message("Unknown option '%s'\n", {argument}) + usage_text()};
        } else if (argument == "-i") {
            in_place = true;
        } else if (argument == "--check") {
            check = true;
        } else if (argument == "--help") {
            // Returns at once, so arguments after --help are not checked, but an unknown option
            // before it has already ended the run.
            return {0, {}, usage_text()};
        } else {
            // Takes whatever format_option_table accepts and no branch above handles, so a new
            // option in the table needs its own branch before this one.
            return {0, {}, "assemble-format " ASSEMBLE_VERSION "\n"};
        }
    }
    if (in_place && check)
        return {status_trouble, "Options -i and --check cannot be given together\n" + usage_text()};
    // Has to come before the default "-" is added, or the loop would report standard input instead
    // of the lacking name.
    if (in_place && files.empty())
        return {status_trouble, "Option -i needs a file name\n" + usage_text()};
    if (files.empty())
        files.emplace_back("-");

    run_result result{0, {}};
    for (const std::string& file : files) {
        const bool from_input = file == "-";
        if (in_place && from_input) {
            result.message += "Option -i cannot write standard input back\n";
            result.status = status_trouble;
            continue;
        }
        try {
            std::string source;
            if (!from_input)
                source = read_whole_file(file.c_str());
            else if (!read_input(source)) {
                result.message += "Could not read standard input.\n";
                result.status = status_trouble;
                continue;
            }
            const std::vector<line_change> changes = layout_changes(source);
            if (check) {
                if (!changes.empty()) {
                    result.output += from_input ? standard_input_name : std::string_view(file);
                    result.output += '\n';
                    // Keeps an earlier status 2: an unreadable file followed by one that would
                    // change still ends with 2.
                    if (result.status == 0)
                        result.status = status_would_change;
                }
            } else if (in_place) {
                // A file already in the layout is not written at all.
                if (!changes.empty())
                    write_output_files({{file, apply_changes(source, changes)}});
            } else if (result.output.empty()) {
                // While there is no output yet, the text is moved in rather than appended, which
                // spares a copy for a single file.
                result.output = apply_changes(source, changes);
            } else {
                result.output += apply_changes(source, changes);
            }
        } catch (const assembly_error& error) {
            // Caught inside the loop, so the remaining files are still handled.
            result.message += error.message();
            result.status = status_trouble;
        } catch (const std::bad_alloc&) {
            result.message += format_message("File %s is too large to lay out in memory\n", {file});
            result.status = status_trouble;
        }
    }
    return result;
}
