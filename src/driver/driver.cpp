// The run of the assembler.
//
// The source is read in large blocks and cut into lines with memchr; a
// line of any length is assembled whole. The output is formed in memory
// and written with one write only after every line was assembled and every
// reference resolved, so a failed run never creates or changes the output
// file. A failed write removes what it left behind.
#include "driver/driver.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>

#include "common/fatal.h"
#include "common/state.h"
#include "labels/labels.h"
#include "parse/parser.h"
#include "parse/tokens.h"

namespace {

constexpr std::size_t read_block_bytes = std::size_t{1} << 20;

const char usage_text[] = "Usage: ./assemble file.s\n\tOutputs the assembled file.hex\n";

/// Owns a file descriptor for the length of a scope.
class file_descriptor {
public:
    explicit file_descriptor(int fd) : fd_(fd) {}
    file_descriptor(const file_descriptor&) = delete;
    file_descriptor& operator=(const file_descriptor&) = delete;
    ~file_descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    int release()
    {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

/// Hands one line to the parser. A NUL byte ends the line's text.
void assemble_one_line(std::string_view line, bool may_hold_nul)
{
    if (may_hold_nul) {
        if (const void* nul = std::memchr(line.data(), '\0', line.size()))
            line = line.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - line.data()));
    }
    ++line_number;
    assemble_line(line);
}

/// Assembles every line of `block`, which ends at a line end or at the end
/// of the source; `carry` holds the start of a line begun in an earlier
/// block. Returns the unfinished last line's start in `block`.
std::string_view assemble_lines(std::string_view block, std::string& carry)
{
    const bool may_hold_nul = std::memchr(block.data(), '\0', block.size()) != nullptr;
    while (const void* found = std::memchr(block.data(), '\n', block.size())) {
        std::size_t length = static_cast<std::size_t>(static_cast<const char*>(found) - block.data()) + 1;
        if (carry.empty()) {
            assemble_one_line(block.substr(0, length), may_hold_nul);
        } else {
            carry.append(block.data(), length);
            assemble_one_line(carry, true);
            carry.clear();
        }
        block.remove_prefix(length);
    }
    return block;
}

/// Reads and assembles the whole source. Throws the open message if it
/// cannot be read to its end.
void assemble_source(const char* path)
{
    file_descriptor source(::open(path, O_RDONLY | O_CLOEXEC));
    if (source.get() < 0)
        fatal_error("File %s not found or could not be opened.\n", {path});

    // A small source is read in one block of its own size (one byte more,
    // to see the end at once); a large one in blocks of read_block_bytes.
    std::size_t block_size = read_block_bytes;
    struct stat info {};
    if (::fstat(source.get(), &info) == 0 && S_ISREG(info.st_mode)
        && static_cast<std::uint64_t>(info.st_size) < read_block_bytes)
        block_size = static_cast<std::size_t>(info.st_size) + 1;
    auto block = std::make_unique_for_overwrite<char[]>(block_size);
    std::string carry;
    for (;;) {
        ssize_t got = ::read(source.get(), block.get(), block_size);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fatal_error("File %s not found or could not be opened.\n", {path});
        }
        if (got == 0)
            break;
        std::string_view rest = assemble_lines({block.get(), static_cast<std::size_t>(got)}, carry);
        carry.append(rest);
    }
    if (!carry.empty())
        assemble_one_line(carry, true);
}

void report_waiting_reference()
{
    if (auto waiting = first_pending_reference())
        fatal_error("%d: Unresolved reference to undefined label '%s'.\n", {waiting->line, waiting->name});
}

std::string hex_image()
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text(std::size_t{location_counter} * 5, ' ');
    char* out = text.data();
    for (std::uint32_t address = 0; address < location_counter; ++address, out += 5) {
        std::uint16_t word = memory_image[address];
        out[0] = digits[word >> 12];
        out[1] = digits[(word >> 8) & 0xF];
        out[2] = digits[(word >> 4) & 0xF];
        out[3] = digits[word & 0xF];
    }
    return text;
}

bool write_all(int fd, std::string_view text)
{
    while (!text.empty()) {
        ssize_t put = ::write(fd, text.data(), text.size());
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

void write_output(const std::string& name)
{
    const std::string text = hex_image();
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
        assemble_one_line(rest, true);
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
    }
    return {0, {}};
}
