// The run of the assembler.
//
// The source is read in large blocks and cut into lines by their line
// feeds, found 64 bytes at a time; a line of any length is assembled whole. The output is formed in memory
// and written with one write only after every line was assembled and every
// reference resolved, so a failed run never creates or changes the output
// file. A failed write removes what it left behind.
#include "driver/driver.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <span>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "common/fatal.h"
#include "common/files.h"
#include "common/hex.h"
#include "common/state.h"
#include "labels/labels.h"
#include "parse/parser.h"
#include "parse/tokens.h"

namespace {

constexpr std::size_t read_block_bytes = std::size_t{1} << 20;

const char usage_text[] = "Usage: ./assemble file.s\n\tOutputs the assembled file.hex\n";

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

void assemble_one_line(std::string_view text)
{
    ++line_number;
    assemble_line(text);
}

/// Assembles every complete line of `block`; `carry` holds the start of a
/// line begun in an earlier block. Returns the unfinished last line.
///
/// Line feeds are found 64 bytes at a time as a bit mask, so that a short
/// line costs no search call of its own; NUL bytes are rare, so a block is
/// searched for one once and its lines only when it holds one.
std::string_view assemble_lines(std::string_view block, std::string& carry)
{
    const char* const data = block.data();
    const bool block_holds_nul = std::memchr(data, '\0', block.size()) != nullptr;
    std::size_t line_start = 0;
    auto line_ends_at = [&](std::size_t line_feed) {
        std::string_view line(data + line_start, line_feed + 1 - line_start);
        line_start = line_feed + 1;
        if (!carry.empty()) {
            carry.append(line);
            assemble_one_line(text_before_nul(carry));
            carry.clear();
        } else {
            assemble_one_line(block_holds_nul ? text_before_nul(line) : line);
        }
    };
    std::size_t base = 0;
    for (; base + 64 <= block.size(); base += 64)
        for (std::uint64_t mask = line_feed_mask(data + base); mask != 0; mask &= mask - 1)
            line_ends_at(base + static_cast<std::size_t>(__builtin_ctzll(mask)));
    for (; base < block.size(); ++base)
        if (data[base] == '\n')
            line_ends_at(base);
    return block.substr(line_start);
}

/// Reads and assembles the whole source. Throws the open message if it
/// cannot be read to its end.
void assemble_source(const char* path)
{
    const file_descriptor source = open_source(path);

    // A small source is read in one block of its own size (one byte more,
    // to see the end at once); a large one in blocks of read_block_bytes.
    std::size_t block_size = read_block_bytes;
    struct stat info {};
    if (::fstat(source.get(), &info) == 0 && S_ISREG(info.st_mode)
        && static_cast<std::uint64_t>(info.st_size) < read_block_bytes)
        block_size = static_cast<std::size_t>(info.st_size) + 1;
    auto block = std::make_unique_for_overwrite<char[]>(block_size);
    std::string carry;
    while (std::size_t got = read_block(source, path, block.get(), block_size)) {
        std::string_view rest = assemble_lines({block.get(), got}, carry);
        carry.append(rest);
    }
    if (!carry.empty())
        assemble_one_line(text_before_nul(carry));
}

void report_waiting_reference()
{
    if (auto waiting = first_pending_reference())
        fatal_error("%d: Unresolved reference to undefined label '%s'.\n", {waiting->line, waiting->name});
}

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

void write_output(const std::string& name)
{
    const std::string text = hex_image(std::span(memory_image.data(), location_counter));
    file_descriptor output(::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (output.get() < 0)
        fatal_error("Could not open output file for writing.\n");
    bool written = write_all(output.get(), text);
    struct stat info {};
    bool regular = ::fstat(output.get(), &info) == 0 && S_ISREG(info.st_mode);
    if (::close(output.release()) != 0)
        written = false;
    if (!written) {
        // Remove a partial file; a device or pipe named by the output is
        // not ours to remove.
        if (regular)
            ::unlink(name.c_str());
        fatal_error("Could not write output file.\n");
    }
}

} // namespace

std::string output_name_for(std::string_view argument)
{
    std::size_t slash = argument.rfind('/');
    std::size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
    std::string_view cursor = argument.substr(name_start);
    static constexpr delimiter_set dot(".");
    std::string_view stem = next_token(cursor, dot).value_or(std::string_view{});
    std::string name(argument.substr(0, name_start));
    name += stem;
    name += ".hex";
    return name;
}

void reset_assembler()
{
    reset_common_state();
    reset_labels();
}

void assemble_text(std::string_view text)
{
    std::string carry;
    std::string_view rest = assemble_lines(text, carry);
    if (!rest.empty())
        assemble_one_line(text_before_nul(rest));
    report_waiting_reference();
}

run_result run_assembler(int argc, const char* const* argv)
{
    if (argc != 2)
        return {1, usage_text};
    const std::string_view argument = argv[1];
    if (argument.find(".s") == std::string_view::npos)
        return {1, std::string("The file passed in does not have the correct extension\n") + usage_text};

    reset_assembler();
    try {
        assemble_source(argv[1]);
        report_waiting_reference();
        write_output(output_name_for(argument));
    } catch (const assembly_error& error) {
        return {1, error.message()};
    } catch (const std::bad_alloc&) {
        // A source too large for this machine's memory fails in order, like
        // any other error, rather than aborting.
        return {1, format_message("Line %d: Out of memory\n", {line_number})};
    }
    return {0, {}};
}
