// Test harness: runs the built assemble in a fresh temporary folder, and
// assembles source text in-process, for tables of expected results.
#pragma once

#include <optional>
#include <string>
#include <vector>

/// A folder made for one case and removed with everything in it.
class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

struct process_result {
    int status;
    std::string out;
    std::string err;
};

/// Limits for a child process.
struct process_limits {
    std::optional<long> file_size;     // files it writes may not grow beyond this
    std::optional<long> address_space; // bytes of memory it may map
    // With file_size: leave SIGXFSZ at its default action, so that a write
    // past the limit kills the process there, as an interrupt would,
    // instead of failing with EFBIG.
    bool killed_past_file_size = false;
};

/// In a child about to run what is tested: the signals that end a process
/// back at their default action and unblocked, as a shell started from a
/// terminal gives them, whatever the test run itself inherited (a run in
/// the background ignores SIGINT and SIGQUIT).
void restore_default_signals();

/// Runs `program` with `args` in folder `cwd`; stdin is /dev/null.
process_result run_process(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                           const process_limits& limits = {});

/// Runs the built assemble with `args` in `cwd`.
process_result run_assemble(const std::vector<std::string>& args, const std::string& cwd,
                            const process_limits& limits = {});

void write_file(const std::string& path, const std::string& content);
/// The file's bytes, or none when it does not exist.
std::optional<std::string> read_file(const std::string& path);

/// The names in a folder (not "." or ".."), sorted.
std::vector<std::string> folder_entries(const std::string& path);

/// One row: a source and what assembling it must give. A row with
/// expected_hex succeeds with exactly that output; a row without fails
/// with exactly expected_error, writes nothing and leaves an existing
/// output file unchanged.
struct source_case {
    std::string source;
    std::optional<std::string> expected_hex;
    std::string expected_error;
};

inline source_case ok(std::string source, std::string hex) { return {std::move(source), std::move(hex), {}}; }
inline source_case fails(std::string source, std::string error) { return {std::move(source), std::nullopt, std::move(error)}; }

/// Checks a row through the built program over a longer stale output:
/// status, standard error, nothing on standard output, and afterwards
/// exactly the new output (success) or the stale one (failure), with no
/// other file left beside it.
void expect_assembles(const source_case& row);

/// Checks a row in-process through assemble_text: the same words or the
/// same message, without starting a process.
void expect_assembles_in_process(const source_case& row);

/// Checks every row both ways, each under a trace naming its source.
void expect_table(const std::vector<source_case>& rows);

/// The hex text of `words` as the output file holds it.
std::string hex_of(const std::vector<unsigned>& words);
