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
/// whole in memory. With `descriptor` set (standard output), the content
/// goes to that open descriptor instead of a file, before any file is
/// renamed into place, and `name` is unused.
struct output_file {
    std::string name;
    std::string content;
    std::function<void(const content_sink&)> produce = {};
    std::size_t expected_size = 0; // about what `produce` hands over, when known
    int descriptor = -1;
};

/// Writes every output so that a failure leaves each existing one as it
/// was, all of them or none:
/// - a plain file gets a new file beside it, written and synced, then
///   renamed over it, keeping the old file's permission bits (and owner
///   and group where the process may set them); a new output gets 0666
///   less the umask;
/// - a symbolic link is followed to its final target, which is replaced
///   that way (a dangling link's target is created so);
/// - a file with other hard links, or one whose directory takes no new
///   file or no rename over it, is written in place: its whole content
///   formed first, its room reserved before any old byte changes, the
///   terminating signals held while it is overwritten and cut to length;
/// - a device or FIFO is written through;
/// - a descriptor output is written before any rename.
/// Until the renames, each old output is kept under a hidden hard link
/// beside it, so that a failed later rename puts every replaced output
/// back. Throws assembly_error: "Could not open output file for
/// writing.\n" when a target cannot be opened (its name too long
/// included), "Could not write output file.\n" when a write, sync, close
/// or rename fails, "Could not write to standard output.\n" when the
/// descriptor output fails.
void write_output_files(const std::vector<output_file>& files);

/// For tests only: when set, called before each step of a write with the
/// step's name ("keep", "create", "write", "sync", "close", "open",
/// "reserve", "standard output", "overwrite", "rename", "sync directory");
/// a nonzero return makes that step fail as its call would with that errno.
extern int (*output_step_hook)(const char* step);
