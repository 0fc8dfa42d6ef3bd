// Safe writing of output files: a failed or interrupted run leaves every
// existing output exactly as it was.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

/// Takes the next piece of an output's content, `piece`, and leaves in
/// its place a string to fill with the one after (whatever it holds):
/// the piece may still be being written while its producer goes on.
using content_sink = std::function<void(std::string& piece)>;

/// One output: the file name and its whole content, or a producer that
/// hands the content to a sink piece by piece (then `content` is unused),
/// so that an output of hundreds of megabytes never needs to be held
/// whole in memory.
struct output_file {
    std::string name;
    std::string content;
    std::function<void(const content_sink&)> produce = {};
    std::size_t expected_size = 0; // about what `produce` hands over, when known
};

/// Writes every file so that a failure leaves each existing output as it
/// was: each content (or what its producer hands over, in order) goes
/// into a new file in its target's directory (mode
/// as a fresh output would get), all are written and closed, and only then
/// renamed into place, in order. On any failure, interrupts included, every
/// new file is removed. A target that is a symbolic link or not a regular
/// file is written through in place; a directory that cannot take a new
/// file falls back to writing the existing target in place. Throws
/// assembly_error: "Could not open output file for writing.\n" when a
/// target cannot be opened, "Could not write output file.\n" when a write
/// or close fails.
void write_output_files(const std::vector<output_file>& files);
