// What both programs share about a run: its result, the owner of a file
// descriptor, and reading a file to its end.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

/// What a run ends with: the exit status, the text for standard error
/// (empty on success) and the text for standard output (empty unless the
/// program prints its result).
struct run_result {
    int status;
    std::string message;
    std::string output = {};
};

/// What a program's main does with its run: writes the message to
/// standard error and the output to standard output, and returns the exit
/// status, `write_failure_status` (after "Could not write to standard
/// output.") when the output could not be written whole.
int finish_run(const run_result& result, int write_failure_status = 1);

/// Owns a file descriptor for the length of a scope.
class file_descriptor {
public:
    explicit file_descriptor(int fd) : fd_(fd) {}
    file_descriptor(file_descriptor&& other) noexcept : fd_(other.release()) {}
    file_descriptor(const file_descriptor&) = delete;
    file_descriptor& operator=(const file_descriptor&) = delete;
    ~file_descriptor();
    int get() const { return fd_; }
    /// Gives the descriptor up without closing it.
    int release();

private:
    int fd_;
};

/// Opens `path` for reading. Ends the run with "File %s not found or could
/// not be opened.\n" (naming `path`) when it cannot.
file_descriptor open_source(const char* path);

/// The size of `source` when it is a regular file, or none (a FIFO, a
/// terminal, a device: its size says nothing of what a read gives).
std::optional<std::size_t> regular_file_size(const file_descriptor& source);

/// The size of the blocks a source is read in when it is large or its
/// size is not known.
inline constexpr std::size_t read_block_bytes = std::size_t{1} << 20;

/// Reads the next bytes of `source` into `buffer` (at most `size`); returns
/// how many, 0 only at the end. Ends the run with the open message naming
/// `path` when a read fails.
std::size_t read_block(const file_descriptor& source, const char* path, char* buffer, std::size_t size);

/// The whole content of the file at `path`; the open message when it
/// cannot be opened or read to its end.
std::string read_whole_file(const char* path);
