// A whole source in memory, for a run that shows every line's text again
// after the last one is assembled (the listing).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// The whole content of a source file, read-only. A regular file is mapped:
/// its pages in the kernel's cache are used as they are, with nothing
/// copied and no fresh memory cleared, which for a source of hundreds of
/// megabytes costs more than assembling it. Anything else (a FIFO, a
/// terminal, a file the system will not map) is read into memory.
class source_text {
public:
    /// Opens and maps or reads `path`. Ends the run with "File %s not found
    /// or could not be opened.\n" (naming `path`) when it cannot be opened
    /// or read to its end.
    explicit source_text(const char* path);
    ~source_text();
    source_text(const source_text&) = delete;
    source_text& operator=(const source_text&) = delete;

    std::string_view text() const { return text_; }

private:
    void* mapping_ = nullptr;
    std::size_t mapping_size_ = 0;
    std::string read_; // the text when it was read rather than mapped
    std::string_view text_;
};
