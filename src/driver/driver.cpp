// The run of the assembler.
//
// The source is read in large blocks and cut into lines by their line
// feeds, found 64 bytes at a time; a line of any length is assembled whole.
// With a listing asked for, the source is read whole first, since the
// listing shows every line's text after the last one is assembled.
//
// The command line and the browser page go through one call,
// assemble_with, which assembles, checks for a waiting reference and
// makes every output in memory; only then does the command line write its
// files, so a failed run never creates or changes one.
#include "driver/driver.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "common/fatal.h"
#include "common/files.h"
#include "common/state.h"
#include "common/warnings.h"
#include "driver/command_line.h"
#include "driver/listing.h"
#include "labels/labels.h"
#include "parse/parser.h"
#include "parse/tokens.h"

namespace {

constexpr std::size_t read_block_bytes = std::size_t{1} << 20;

/// Bit i set where data[i] is a line feed, for the 64 bytes at `data`.
std::uint64_t line_feed_mask(const char* data)
{
#ifdef __SSE2__
    const __m128i line_feed = _mm_set1_epi8('\n');
    std::uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i));
        mask |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, line_feed)))}
                << (16 * i);
    }
    return mask;
#else
    std::uint64_t mask = 0;
    for (int i = 0; i < 64; ++i)
        mask |= std::uint64_t{data[i] == '\n'} << i;
    return mask;
#endif
}

/// The text of a line: a NUL byte ends it.
std::string_view text_before_nul(std::string_view line)
{
    const void* nul = std::memchr(line.data(), '\0', line.size());
    return nul == nullptr ? line : line.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - line.data()));
}

/// Counts and assembles one line, noting it for a listing if one is made.
/// A caller that knows no listing is made says so with `may_be_listed`
/// false (a template argument, so that the many lines of such a run pay no
/// test each).
template <bool may_be_listed = true>
void assemble_one_line(std::string_view text)
{
    ++line_number;
    if constexpr (may_be_listed)
        note_listed_line(text, location_counter);
    assemble_line(text);
}

/// Assembles every line of `data` that ends before `size`, from
/// `line_start` on; returns where the unfinished last line starts.
///
/// Line feeds are found 64 bytes at a time as a bit mask, so that a short
/// line costs no search call of its own. `cut_at_nul` and `may_be_listed` are
/// template arguments so that a block without NUL bytes, the rule, and a
/// run without a listing pay no test per line.
template <bool cut_at_nul, bool may_be_listed>
std::size_t assemble_complete_lines(const char* data, std::size_t size, std::size_t line_start)
{
    auto line_ends_at = [&](std::size_t line_feed) {
        std::string_view line(data + line_start, line_feed + 1 - line_start);
        line_start = line_feed + 1;
        assemble_one_line<may_be_listed>(cut_at_nul ? text_before_nul(line) : line);
    };
    std::size_t base = line_start;
    for (; base + 64 <= size; base += 64)
        for (std::uint64_t mask = line_feed_mask(data + base); mask != 0; mask &= mask - 1)
            line_ends_at(base + static_cast<std::size_t>(__builtin_ctzll(mask)));
    for (; base < size; ++base)
        if (data[base] == '\n')
            line_ends_at(base);
    return line_start;
}

/// Assembles every complete line of `block`; `carry` holds the start of a
/// line begun in an earlier block. Returns the unfinished last line.
/// NUL bytes are rare, so a block is searched for one once, and its lines
/// only when it holds one.
std::string_view assemble_lines(std::string_view block, std::string& carry)
{
    const char* const data = block.data();
    std::size_t line_start = 0;
    if (!carry.empty()) {
        const void* line_feed = std::memchr(data, '\n', block.size());
        if (line_feed == nullptr)
            return block;
        line_start = static_cast<std::size_t>(static_cast<const char*>(line_feed) - data) + 1;
        carry.append(data, line_start);
        assemble_one_line(text_before_nul(carry));
        carry.clear();
    }
    const bool holds_nul = std::memchr(data + line_start, '\0', block.size() - line_start) != nullptr;
    if (listing_enabled())
        line_start = holds_nul ? assemble_complete_lines<true, true>(data, block.size(), line_start)
                               : assemble_complete_lines<false, true>(data, block.size(), line_start);
    else
        line_start = holds_nul ? assemble_complete_lines<true, false>(data, block.size(), line_start)
                               : assemble_complete_lines<false, false>(data, block.size(), line_start);
    return block.substr(line_start);
}

/// The size of a regular file, or none.
std::optional<std::size_t> regular_file_size(const file_descriptor& source)
{
    struct stat info {};
    if (::fstat(source.get(), &info) == 0 && S_ISREG(info.st_mode))
        return static_cast<std::size_t>(info.st_size);
    return std::nullopt;
}

/// Reads and assembles the whole source, block by block. Throws the open
/// message if it cannot be read to its end.
void assemble_source(const char* path)
{
    const file_descriptor source = open_source(path);
    // A small source is read in one block of its own size (one byte more,
    // to see the end at once); a large one in blocks of read_block_bytes.
    std::size_t block_size = read_block_bytes;
    if (auto size = regular_file_size(source); size && *size < read_block_bytes)
        block_size = *size + 1;
    auto block = std::make_unique_for_overwrite<char[]>(block_size);
    std::string carry;
    while (std::size_t got = read_block(source, path, block.get(), block_size)) {
        std::string_view rest = assemble_lines({block.get(), got}, carry);
        carry.append(rest);
    }
    if (!carry.empty())
        assemble_one_line(text_before_nul(carry));
}

/// Assembles every line of a source held in memory.
void assemble_lines_of(std::string_view text)
{
    std::string carry;
    std::string_view rest = assemble_lines(text, carry);
    if (!rest.empty())
        assemble_one_line(text_before_nul(rest));
}

void report_waiting_reference()
{
    if (auto waiting = first_pending_reference())
        fatal_error("%d: Unresolved reference to undefined label '%s'.\n", {waiting->line, waiting->name});
}

/// The one assembling call: resets the state, runs `assemble_all_lines`,
/// reports a waiting reference, and makes every output asked for. A
/// failure, -Werror's included, leaves only the warnings and the message.
template <typename AssembleAllLines>
assembly_result assemble_with(const assembly_options& options, AssembleAllLines assemble_all_lines)
{
    assembly_result result;
    reset_assembler();
    start_warnings(options.warnings || options.warnings_are_errors);
    start_listing(options.listing);
    try {
        assemble_all_lines();
        report_waiting_reference();
        result.image = format_image(options.format, {memory_image.data(), location_counter});
        if (options.listing)
            result.listing = make_listing();
        if (options.symbol_map)
            result.symbol_map = make_symbol_map();
    } catch (const assembly_error& error) {
        result = {};
        result.status = 1;
        result.message = error.message();
    } catch (const std::bad_alloc&) {
        // A source too large for this machine's memory fails in order, like
        // any other error, rather than aborting.
        result = {};
        result.status = 1;
        result.message = format_message("Line %d: Out of memory\n", {line_number});
    }
    end_listing();
    result.warnings = collected_warnings();
    start_warnings(false);
    if (result.status == 0 && options.warnings_are_errors && !result.warnings.empty()) {
        result = {1, {}, {}, {}, std::move(result.warnings), {}};
    }
    return result;
}

/// Writes each file whole. (Stand-in for the safe writer of output_file.h.)
struct output_file {
    std::string name;
    std::string content;
};

bool write_all(int fd, std::string_view text)
{
    while (!text.empty()) {
        ssize_t put = ::write(fd, text.data(), text.size());
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) // nothing written is no progress: a failure too
            return false;
        text.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

void write_output_files(const std::vector<output_file>& files)
{
    for (const output_file& file : files) {
        file_descriptor output(::open(file.name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (output.get() < 0)
            fatal_error("Could not open output file for writing.\n");
        bool written = write_all(output.get(), file.content);
        struct stat info {};
        bool regular = ::fstat(output.get(), &info) == 0 && S_ISREG(info.st_mode);
        if (::close(output.release()) != 0)
            written = false;
        if (!written) {
            if (regular)
                ::unlink(file.name.c_str());
            fatal_error("Could not write output file.\n");
        }
    }
}

/// Runs one command: assembles the source, then writes every output.
run_result run_command(const assemble_command& command)
{
    assembly_result result;
    if (command.options.listing) {
        // The listing shows the lines' text, so the text is kept whole.
        std::string text;
        result = assemble_with(command.options, [&] {
            text = read_whole_file(command.source.c_str());
            assemble_lines_of(text);
        });
    } else {
        result = assemble_with(command.options, [&] { assemble_source(command.source.c_str()); });
    }
    std::string message = std::move(result.warnings) + result.message;
    if (result.status != 0)
        return {1, std::move(message), {}};

    std::vector<output_file> files;
    std::string standard_output;
    auto add = [&](const std::string& path, std::string& content) {
        if (path == "-")
            standard_output = std::move(content);
        else
            files.push_back({path, std::move(content)});
    };
    add(command.image_path, result.image);
    if (!command.listing_path.empty())
        add(command.listing_path, result.listing);
    if (!command.symbol_map_path.empty())
        add(command.symbol_map_path, result.symbol_map);
    try {
        write_output_files(files);
    } catch (const assembly_error& error) {
        return {1, message + error.message(), {}};
    }
    return {0, std::move(message), std::move(standard_output)};
}

} // namespace

std::string output_name_for(std::string_view argument, std::string_view extension)
{
    std::size_t slash = argument.rfind('/');
    std::size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
    std::string_view cursor = argument.substr(name_start);
    static constexpr delimiter_set dot(".");
    std::string_view stem = next_token(cursor, dot).value_or(std::string_view{});
    std::string name(argument.substr(0, name_start));
    name += stem;
    name += extension;
    return name;
}

void reset_assembler()
{
    reset_common_state();
    reset_labels();
}

void assemble_text(std::string_view text)
{
    assemble_lines_of(text);
    report_waiting_reference();
}

assembly_result assemble_program(std::string_view source, const assembly_options& options)
{
    return assemble_with(options, [&] { assemble_lines_of(source); });
}

run_result run_assembler(int argc, const char* const* argv)
{
    auto command = parse_command_line(argc, argv);
    if (auto* refusal = std::get_if<std::string>(&command))
        return {1, std::move(*refusal), {}};
    return run_command(std::get<assemble_command>(command));
}
