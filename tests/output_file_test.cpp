// Writing the outputs: an existing output, of whatever kind (a plain file,
// one behind a link, one with other hard links, one in a directory that
// takes no new file), keeps every byte when the write fails at any step,
// is interrupted or meets another run writing the same name, several
// outputs change all or none, and no other file is left behind; devices
// and FIFOs are written through; modes and owners are kept.
//
// Nothing here is timed. A write is interrupted by the file-size limit with
// SIGXFSZ at its default action (the kernel sends it on the very write that
// crosses the limit), or held between its new file and its rename by a
// second output (the listing of `assemble -l`, or a second file handed to
// write_output_files) that is a FIFO no one reads yet: opening it blocks
// until the test opens the other end. A failure at each step is made by
// the writer's test hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "common/fatal.h"
#include "output/output_file.h"
#include "harness.h"

namespace {

using entries = std::vector<std::string>;

const std::string old_output = "0CE8 0CE8 0CE8 0CE8 0CE8 0CE8 0CE8 0CE8 0CE8 0CE8 old output ";

/// A source of `words` halt lines, and its image.
std::string halts(int words)
{
    std::string source;
    for (int i = 0; i < words; ++i)
        source += "halt\n";
    return source;
}

std::string halt_image(int words)
{
    std::string image;
    for (int i = 0; i < words; ++i)
        image += "E000 ";
    return image;
}

/// Waits until a file whose name starts with `prefix` exists in `dir`.
/// Not a timing: the wait ends when the file appears, and one that has not
/// appeared after ten seconds never will.
bool wait_for_entry(const std::string& dir, const std::string& prefix)
{
    for (int i = 0; i < 10000; ++i) {
        for (const std::string& name : folder_entries(dir))
            if (name.rfind(prefix, 0) == 0)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

/// A child process that writes outputs: either write_output_files called
/// in a fork of this process (exit 0, or 1 on assembly_error), or the built
/// program. One still running when the test leaves (a failed check) is
/// killed, so that none is left blocked on a FIFO.
class writer_child {
public:
    static writer_child calling(std::vector<output_file> files)
    {
        return writer_child([&] {
            try {
                write_output_files(files);
            } catch (const assembly_error&) {
                ::_exit(1);
            }
            ::_exit(0);
        });
    }

    static writer_child running_assemble(const std::vector<std::string>& args, const std::string& cwd)
    {
        return writer_child([&] {
            int null = ::open("/dev/null", O_RDWR);
            if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0
                || ::chdir(cwd.c_str()) != 0)
                ::_exit(126);
            std::vector<char*> argv{const_cast<char*>(ASSEMBLE_BINARY)};
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            ::execv(ASSEMBLE_BINARY, argv.data());
            ::_exit(127);
        });
    }

    writer_child(writer_child&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }
    ~writer_child()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            end();
        }
    }
    writer_child(const writer_child&) = delete;
    writer_child& operator=(const writer_child&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    void signal(int signal_number) const { ::kill(pid_, signal_number); }

    /// What the child ended with: its exit status, or 128 + the signal.
    int end()
    {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    template <typename Body>
    explicit writer_child(Body body) : pid_(::fork())
    {
        if (pid_ == 0) {
            restore_default_signals();
            body(); // never returns
        }
    }

    pid_t pid_;
};

/// Opens the other end of a FIFO without blocking (read and write, so
/// Linux never waits for a partner), which releases a writer blocked in
/// its open.
int release_fifo(const std::string& path)
{
    return ::open(path.c_str(), O_RDWR);
}

/// Makes a directory refuse new files for the length of a scope: by its
/// mode, or for root, whom modes do not stop, by the immutable attribute
/// (which leaves the files in it writable).
class no_new_files {
public:
    explicit no_new_files(const std::string& dir) : dir_(dir)
    {
        if (::geteuid() != 0) {
            made_ = ::chmod(dir.c_str(), 0555) == 0;
            if (!made_)
                reason_ = "chmod failed";
            return;
        }
        int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            made_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0)
            ::close(fd);
        if (!made_)
            reason_ = "running as root, and this file system or process cannot make a directory immutable";
    }
    ~no_new_files()
    {
        if (!made_)
            return;
        if (::geteuid() != 0) {
            ::chmod(dir_.c_str(), 0755);
            return;
        }
        int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0)
            ::close(fd);
    }
    no_new_files(const no_new_files&) = delete;
    no_new_files& operator=(const no_new_files&) = delete;
    bool made() const { return made_; }
    const std::string& reason() const { return reason_; }

private:
    std::string dir_;
    bool made_ = false;
    std::string reason_;
};


/// The kinds of existing output whose old bytes a failed run must keep.
enum class output_kind { plain, link, hard_linked, closed_directory };

constexpr output_kind every_kind[] = {output_kind::plain, output_kind::link, output_kind::hard_linked,
                                      output_kind::closed_directory};

std::string kind_name(output_kind kind)
{
    switch (kind) {
    case output_kind::plain: return "a plain file";
    case output_kind::link: return "a symbolic link";
    case output_kind::hard_linked: return "a file with a second name";
    case output_kind::closed_directory: return "a file in a directory that takes no new file";
    }
    return "?";
}

/// Every path under `dir`, relative to it, links not followed, sorted.
entries tree_of(const std::string& dir)
{
    entries paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        paths.push_back(entry.path().lexically_relative(dir).string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

/// An output NAME in a folder, of one kind, holding `content` (none: the
/// output is absent, or, for a link, dangling): a plain file; a link to
/// store/NAME; a file with a second name, NAME.other; a plain file in the
/// folder once close() has made it take no new file.
class old_output_of_kind {
public:
    old_output_of_kind(const temp_dir& dir, output_kind kind, const std::string& name,
                       const std::optional<std::string>& content)
        : dir_(dir.path()), kind_(kind), target_(dir.file(name))
    {
        if (kind == output_kind::link) {
            std::filesystem::create_directories(dir.file("store"));
            target_ = dir.file("store/" + name);
            if (::symlink(("store/" + name).c_str(), dir.file(name).c_str()) != 0)
                throw std::runtime_error("symlink failed");
        }
        if (!content)
            return;
        write_file(target_, *content);
        holders_.push_back(target_);
        if (kind == output_kind::hard_linked) {
            if (::link(target_.c_str(), (target_ + ".other").c_str()) != 0)
                throw std::runtime_error("link failed");
            holders_.push_back(target_ + ".other");
        }
    }

    /// The paths that hold the output's bytes.
    const std::vector<std::string>& holders() const { return holders_; }
    /// The file that the name leads to.
    const std::string& target() const { return target_; }
    /// True when the output is written in place rather than replaced.
    bool in_place() const { return kind_ == output_kind::hard_linked || kind_ == output_kind::closed_directory; }

    /// For closed_directory, makes the folder take no new file; false
    /// (with reason()) when this system cannot.
    bool close()
    {
        if (kind_ != output_kind::closed_directory)
            return true;
        lock_ = std::make_unique<no_new_files>(dir_);
        return lock_->made();
    }
    std::string reason() const { return lock_ ? lock_->reason() : ""; }

private:
    std::string dir_;
    output_kind kind_;
    std::string target_;
    std::vector<std::string> holders_;
    std::unique_ptr<no_new_files> lock_;
};

/// Waits until process `pid` has the file at `path` open. Not a timing,
/// like wait_for_entry.
bool wait_for_open(pid_t pid, const std::string& path)
{
    struct stat wanted {};
    if (::stat(path.c_str(), &wanted) != 0)
        return false;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (int i = 0; i < 10000; ++i) {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(fds, ignored)) {
            struct stat open_file {};
            if (::stat(entry.path().c_str(), &open_file) == 0 && open_file.st_dev == wanted.st_dev
                && open_file.st_ino == wanted.st_ino)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

} // namespace

TEST(SafeWrite, KeepsTheOldOutputWhenTheDiskFillsOrTheWriteIsKilled)
{
    struct write_case {
        const char* what;
        bool killed;
        int status;
        std::string error;
    };
    const write_case ways[] = {
        {"disk full", false, 1, "Could not write output file.\n"},
        {"killed mid-write", true, 128 + SIGXFSZ, ""},
    };
    std::string skipped;
    for (output_kind kind : every_kind) {
        for (bool old_output_present : {true, false}) {
            // Only a plain name or a link can lead to an output not yet there.
            if (!old_output_present && (kind == output_kind::hard_linked || kind == output_kind::closed_directory))
                continue;
            for (const write_case& way : ways) {
                SCOPED_TRACE(kind_name(kind) + (old_output_present ? "" : ", not there yet") + ", " + way.what);
                temp_dir dir;
                write_file(dir.file("prog.s"), halts(2000)); // 10,000 bytes of output
                old_output_of_kind output(dir, kind, "prog.hex",
                                          old_output_present ? std::optional(old_output) : std::nullopt);
                if (!output.close()) {
                    skipped = output.reason();
                    continue;
                }
                const entries before = tree_of(dir.path());
                process_limits limits;
                limits.file_size = 4096;
                limits.killed_past_file_size = way.killed;
                process_result result = run_assemble({"prog.s"}, dir.path(), limits);
                EXPECT_EQ(result.status, way.status);
                EXPECT_EQ(result.err, way.error);
                for (const std::string& holder : output.holders())
                    EXPECT_EQ(read_file(holder), old_output) << holder;
                EXPECT_EQ(tree_of(dir.path()), before);
            }
        }
    }
    if (!skipped.empty())
        GTEST_SKIP() << "rows in a closed directory: " << skipped;
}

TEST(SafeWrite, RemovesTheNewFileWhenASignalEndsTheWrite)
{
    // The image is staged (its new file written and closed, or, written in
    // place, its target open); opening the second output, a FIFO no one
    // reads, holds the write there until the signal. Once through the
    // built program (its listing goes to the FIFO), once calling the
    // writer directly.
    std::string skipped;
    for (output_kind kind : every_kind) {
        for (bool through_program : {true, false}) {
            for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
                SCOPED_TRACE(kind_name(kind) + (through_program ? ", assemble -l, " : ", in-process, ")
                             + strsignal(signal_number));
                temp_dir dir;
                write_file(dir.file("prog.s"), halts(100));
                ASSERT_EQ(::mkfifo(dir.file("list.fifo").c_str(), 0600), 0);
                old_output_of_kind output(dir, kind, "prog.hex", old_output);
                if (!output.close()) {
                    skipped = output.reason();
                    continue;
                }
                const entries before = tree_of(dir.path());
                writer_child child = through_program
                                         ? writer_child::running_assemble({"-l", "list.fifo", "prog.s"}, dir.path())
                                         : writer_child::calling({{dir.file("prog.hex"), halt_image(100)},
                                                                  {dir.file("list.fifo"), "x"}});
                ASSERT_TRUE(child.started());
                if (output.in_place()) {
                    ASSERT_TRUE(wait_for_open(child.pid(), output.target()));
                } else {
                    ASSERT_TRUE(wait_for_entry(std::filesystem::path(output.target()).parent_path(), ".assemble-"));
                }
                child.signal(signal_number);
                EXPECT_EQ(child.end(), 128 + signal_number);
                for (const std::string& holder : output.holders())
                    EXPECT_EQ(read_file(holder), old_output) << holder;
                EXPECT_EQ(tree_of(dir.path()), before);
            }
        }
    }
    if (!skipped.empty())
        GTEST_SKIP() << "rows in a closed directory: " << skipped;
}

TEST(SafeWrite, TwoWritersOfOneNameLeaveOneWholeImage)
{
    // Writer A has its whole image in a new file and waits before its
    // rename (its second output is a FIFO no one reads yet); meanwhile run
    // B writes the same name to its end. Then A goes on. Each image is
    // whole when it lands: never B's bytes followed by the tail of A's
    // longer image.
    for (bool through_program : {true, false}) {
        SCOPED_TRACE(through_program ? "A is assemble -o prog.hex -l hold.fifo" : "A calls the writer");
        temp_dir dir;
        write_file(dir.file("prog.hex"), old_output);
        write_file(dir.file("prog.s"), halts(3));
        std::string long_source;
        for (int i = 0; i < 500; ++i)
            long_source += "add $t0, $t1, $t2\n";
        write_file(dir.file("long.s"), long_source);
        ASSERT_EQ(::mkfifo(dir.file("hold.fifo").c_str(), 0600), 0);
        const std::string image_a = hex_of(std::vector<unsigned>(500, 0x0CE8));
        writer_child writer_a =
            through_program
                ? writer_child::running_assemble({"-o", "prog.hex", "-l", "hold.fifo", "long.s"}, dir.path())
                : writer_child::calling({{dir.file("prog.hex"), image_a}, {dir.file("hold.fifo"), ""}});
        ASSERT_TRUE(writer_a.started());
        ASSERT_TRUE(wait_for_entry(dir.path(), ".assemble-"));

        process_result run_b = run_assemble({"prog.s"}, dir.path());
        EXPECT_EQ(run_b.status, 0);
        EXPECT_EQ(run_b.err, "");
        EXPECT_EQ(read_file(dir.file("prog.hex")), halt_image(3));

        // The listing fits in the FIFO's buffer, so A need not wait for it
        // to be read.
        int other_end = release_fifo(dir.file("hold.fifo"));
        ASSERT_GE(other_end, 0);
        EXPECT_EQ(writer_a.end(), 0);
        ::close(other_end);
        EXPECT_EQ(read_file(dir.file("prog.hex")), image_a);
        EXPECT_EQ(folder_entries(dir.path()), (entries{"hold.fifo", "long.s", "prog.hex", "prog.s"}));
    }
}

TEST(SafeWrite, WritesThroughLinksAndFifos)
{
    {
        SCOPED_TRACE("a link to an existing, longer file");
        temp_dir dir;
        write_file(dir.file("prog.s"), "halt\n");
        write_file(dir.file("real.hex"), old_output);
        ASSERT_EQ(::symlink("real.hex", dir.file("prog.hex").c_str()), 0);
        process_result result = run_assemble({"prog.s"}, dir.path());
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(std::filesystem::is_symlink(dir.file("prog.hex")));
        EXPECT_EQ(read_file(dir.file("real.hex")), "E000 ");
        EXPECT_EQ(folder_entries(dir.path()), (entries{"prog.hex", "prog.s", "real.hex"}));
    }
    {
        SCOPED_TRACE("a link to a file not yet there");
        temp_dir dir;
        write_file(dir.file("prog.s"), "halt\n");
        ASSERT_EQ(::symlink("made.hex", dir.file("prog.hex").c_str()), 0);
        process_result result = run_assemble({"prog.s"}, dir.path());
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(std::filesystem::is_symlink(dir.file("prog.hex")));
        EXPECT_EQ(read_file(dir.file("made.hex")), "E000 ");
        EXPECT_EQ(folder_entries(dir.path()), (entries{"made.hex", "prog.hex", "prog.s"}));
    }
    {
        SCOPED_TRACE("a link to a device");
        temp_dir dir;
        write_file(dir.file("prog.s"), "halt\n");
        ASSERT_EQ(::symlink("/dev/null", dir.file("prog.hex").c_str()), 0);
        process_result result = run_assemble({"prog.s"}, dir.path());
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(std::filesystem::is_symlink(dir.file("prog.hex")));
        EXPECT_EQ(folder_entries(dir.path()), (entries{"prog.hex", "prog.s"}));
    }
    {
        SCOPED_TRACE("a FIFO");
        temp_dir dir;
        write_file(dir.file("prog.s"), "halt\nspop 1\n");
        ASSERT_EQ(::mkfifo(dir.file("prog.hex").c_str(), 0600), 0);
        // A reader waits already, so the program's open and short write do
        // not block.
        int reader = ::open(dir.file("prog.hex").c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        process_result result = run_assemble({"prog.s"}, dir.path());
        char buffer[64];
        ssize_t got = ::read(reader, buffer, sizeof buffer);
        ::close(reader);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0), "E000 E001 ");
        EXPECT_TRUE(std::filesystem::is_fifo(dir.file("prog.hex")));
        EXPECT_EQ(folder_entries(dir.path()), (entries{"prog.hex", "prog.s"}));
    }
}


TEST(SafeWrite, WritesInPlaceWhereTheDirectoryTakesNoNewFile)
{
    struct place_case {
        const char* what;
        bool old_output_present;
        int status;
        std::string error;
        entries after;
    };
    const place_case rows[] = {
        {"an existing output is written in place", true, 0, "", {"prog.hex", "prog.s"}},
        {"no output to write in place", false, 1, "Could not open output file for writing.\n", {"prog.s"}},
    };
    for (const place_case& row : rows) {
        SCOPED_TRACE(row.what);
        temp_dir dir;
        write_file(dir.file("prog.s"), "halt\n");
        if (row.old_output_present)
            write_file(dir.file("prog.hex"), old_output);
        no_new_files refuse(dir.path());
        if (!refuse.made())
            GTEST_SKIP() << refuse.reason();
        process_result result = run_assemble({"prog.s"}, dir.path());
        EXPECT_EQ(result.status, row.status);
        EXPECT_EQ(result.err, row.error);
        if (row.old_output_present) {
            EXPECT_EQ(read_file(dir.file("prog.hex")), "E000 ");
        }
        EXPECT_EQ(folder_entries(dir.path()), row.after);
    }
}

TEST(SafeWrite, WritesAListAllOrNothing)
{
    struct list_case {
        const char* what;
        const char* second_target; // made as a "dir", a "full" link, or left "new"
        std::string error;
    };
    const list_case rows[] = {
        {"second target cannot be opened", "dir", "Could not open output file for writing.\n"},
        {"second target cannot be written", "full", "Could not write output file.\n"},
        {"both written", "new", ""},
    };
    for (const list_case& row : rows) {
        SCOPED_TRACE(row.what);
        temp_dir dir;
        write_file(dir.file("a.hex"), old_output);
        write_file(dir.file("c.hex"), old_output);
        const std::string second = row.second_target;
        if (second == "dir")
            std::filesystem::create_directory(dir.file("b.hex"));
        if (second == "full") {
            ASSERT_EQ(::symlink("/dev/full", dir.file("b.hex").c_str()), 0);
        }
        std::string error;
        try {
            write_output_files({{dir.file("a.hex"), "E000 "}, {dir.file("b.hex"), "E001 "}, {dir.file("c.hex"), ""}});
        } catch (const assembly_error& e) {
            error = e.message();
        }
        EXPECT_EQ(error, row.error);
        EXPECT_EQ(folder_entries(dir.path()), (entries{"a.hex", "b.hex", "c.hex"}));
        if (row.error.empty()) {
            EXPECT_EQ(read_file(dir.file("a.hex")), "E000 ");
            EXPECT_EQ(read_file(dir.file("b.hex")), "E001 ");
            EXPECT_EQ(read_file(dir.file("c.hex")), "");
        } else {
            EXPECT_EQ(read_file(dir.file("a.hex")), old_output);
            EXPECT_EQ(read_file(dir.file("c.hex")), old_output);
        }
    }
}

namespace {

/// A producer that hands over `pieces` in turn, and throws after them when
/// `then_fails`, as a producer whose output cannot be made would.
std::function<void(const content_sink&)> producing(std::vector<std::string> pieces, bool then_fails = false)
{
    return [pieces, then_fails](const content_sink& sink) {
        for (std::string piece : pieces)
            sink(piece);
        if (then_fails)
            fatal_error(diagnostic_kind::output_write_failed);
    };
}

} // namespace

TEST(SafeWrite, WritesAProducedContentPieceByPieceAllOrNothing)
{
    struct produced_case {
        const char* what;
        const char* target; // b.hex made as a "link" to a file, a "full" link, or left "new"
        bool producer_fails;
        std::string error;
    };
    const produced_case rows[] = {
        {"into a new file", "new", false, ""},
        {"through a link, in place", "link", false, ""},
        {"into a target that cannot be written", "full", false, "Could not write output file.\n"},
        {"by a producer that fails", "new", true, "Could not write output file.\n"},
    };
    const std::string produced = "E000 E001 " + std::string(100000, 'x') + "E002 ";
    for (const produced_case& row : rows) {
        SCOPED_TRACE(row.what);
        temp_dir dir;
        write_file(dir.file("a.hex"), old_output);
        write_file(dir.file("real.hex"), old_output);
        const std::string target = row.target;
        if (target == "link") {
            ASSERT_EQ(::symlink("real.hex", dir.file("b.hex").c_str()), 0);
        }
        if (target == "full") {
            ASSERT_EQ(::symlink("/dev/full", dir.file("b.hex").c_str()), 0);
        }
        std::string error;
        try {
            write_output_files({{dir.file("a.hex"), "E000 "},
                                {dir.file("b.hex"), "unused",
                                 producing({"E000 ", "", "E001 ", std::string(100000, 'x'), "E002 "},
                                           row.producer_fails)}});
        } catch (const assembly_error& e) {
            error = e.message();
        }
        EXPECT_EQ(error, row.error);
        const std::string b_content = target == "link" ? "real.hex" : "b.hex";
        if (row.error.empty()) {
            EXPECT_EQ(read_file(dir.file("a.hex")), "E000 ");
            EXPECT_EQ(read_file(dir.file(b_content)), produced);
        } else {
            EXPECT_EQ(read_file(dir.file("a.hex")), old_output);
        }
        entries expected = {"a.hex", "real.hex"};
        if (target != "new" || row.error.empty())
            expected.insert(expected.begin() + 1, "b.hex");
        EXPECT_EQ(folder_entries(dir.path()), expected);
    }
}

namespace {

/// The steps a write went through, as the test hook saw them, and the one
/// to fail (by its place in that order), with EIO.
struct step_log {
    std::mutex lock;
    std::vector<std::string> seen;
    std::ptrdiff_t fail_at = -1;
};

step_log* active_log = nullptr;

int logging_hook(const char* step)
{
    std::lock_guard guard(active_log->lock);
    const auto index = static_cast<std::ptrdiff_t>(active_log->seen.size());
    active_log->seen.emplace_back(step);
    return index == active_log->fail_at ? EIO : 0;
}

/// Sets the writer's test hook to log into `log` for a scope.
class hooked {
public:
    explicit hooked(step_log& log)
    {
        active_log = &log;
        output_step_hook = logging_hook;
    }
    ~hooked()
    {
        output_step_hook = nullptr;
        active_log = nullptr;
    }
    hooked(const hooked&) = delete;
    hooked& operator=(const hooked&) = delete;
};

/// One output of a run in the failure table.
struct planned_output {
    std::string name;
    std::optional<output_kind> kind; // none: no output there yet
    bool produced = false;           // handed over in pieces
};

/// The message a failure at step `index` of `steps` gives: a write right
/// after "standard output" is standard output's.
std::string message_for(const std::vector<std::string>& steps, std::size_t index)
{
    const std::string& step = steps[index];
    if (step == "create" || step == "open")
        return "Could not open output file for writing.\n";
    if (step == "standard output" || (step == "write" && index > 0 && steps[index - 1] == "standard output"))
        return "Could not write to standard output.\n";
    return "Could not write output file.\n";
}

} // namespace

TEST(SafeWrite, AFailureAtAnyStepLeavesEveryOutputAsItWas)
{
    // Each run is made once with no failure, which lists its steps, then
    // once for each step with that step failing. A failed run leaves every
    // old output byte for byte (its mode too) and no other file; one that
    // succeeds gives every output its new content, through every name.
    struct plan {
        const char* what;
        std::vector<planned_output> outputs;
        bool standard_output;
    };
    const plan plans[] = {
        {"one plain file", {{"a.hex", output_kind::plain}}, false},
        {"one new file", {{"a.hex", std::nullopt}}, false},
        {"one link, produced", {{"a.hex", output_kind::link, true}}, false},
        {"one file with a second name", {{"a.hex", output_kind::hard_linked}}, false},
        {"two: plain, then one with a second name", {{"a.hex", output_kind::plain}, {"b.hex", output_kind::hard_linked}},
         false},
        {"two: new, then a link", {{"a.hex", std::nullopt}, {"b.hex", output_kind::link}}, true},
        {"three: plain, new, plain", {{"a.hex", output_kind::plain}, {"b.hex", std::nullopt}, {"c.hex", output_kind::plain, true}},
         false},
        {"three: link, second name (produced), plain, and standard output",
         {{"a.hex", output_kind::link}, {"b.hex", output_kind::hard_linked, true}, {"c.hex", output_kind::plain}},
         true},
    };
    for (const plan& plan : plans) {
        SCOPED_TRACE(plan.what);
        std::vector<std::string> steps;
        for (std::ptrdiff_t fail_at = -1; fail_at < static_cast<std::ptrdiff_t>(steps.size()); ++fail_at) {
            const std::string failing = fail_at < 0 ? "" : steps[static_cast<std::size_t>(fail_at)];
            SCOPED_TRACE(fail_at < 0 ? std::string("no failure")
                                     : "failing step " + std::to_string(fail_at) + ", " + failing);
            temp_dir dir;
            temp_dir elsewhere;
            std::vector<old_output_of_kind> olds;
            std::vector<std::string> old_contents, new_contents;
            std::vector<output_file> files;
            for (std::size_t i = 0; i < plan.outputs.size(); ++i) {
                const planned_output& planned = plan.outputs[i];
                old_contents.push_back(old_output + planned.name);
                new_contents.push_back(std::string(3 + i, 'n') + " new " + planned.name);
                olds.emplace_back(dir, planned.kind.value_or(output_kind::plain), planned.name,
                                  planned.kind ? std::optional(old_contents.back()) : std::nullopt);
                if (planned.kind) {
                    ASSERT_EQ(::chmod(olds.back().target().c_str(), 0640), 0);
                }
                if (planned.produced) {
                    const std::string content = new_contents.back();
                    files.push_back({dir.file(planned.name), "unused",
                                     producing({content.substr(0, 2), "", content.substr(2)})});
                } else {
                    files.push_back({dir.file(planned.name), new_contents.back()});
                }
            }
            const int standard_output =
                ::open(elsewhere.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            ASSERT_GE(standard_output, 0);
            if (plan.standard_output)
                files.push_back({"-", "to standard output", {}, 0, standard_output});
            const entries before = tree_of(dir.path());

            step_log log;
            log.fail_at = fail_at;
            std::string error;
            {
                hooked hook(log);
                try {
                    write_output_files(files);
                } catch (const assembly_error& e) {
                    error = e.message();
                }
            }
            ::close(standard_output);
            if (fail_at < 0)
                steps = log.seen;
            EXPECT_EQ(error, fail_at < 0 ? "" : message_for(steps, static_cast<std::size_t>(fail_at)));
            for (std::size_t i = 0; i < plan.outputs.size(); ++i) {
                SCOPED_TRACE(plan.outputs[i].name);
                const std::string& target = olds[i].target();
                if (fail_at < 0) {
                    EXPECT_EQ(read_file(target), new_contents[i]);
                    for (const std::string& holder : olds[i].holders())
                        EXPECT_EQ(read_file(holder), new_contents[i]) << holder;
                } else if (!plan.outputs[i].kind) {
                    EXPECT_FALSE(std::filesystem::exists(target));
                } else {
                    for (const std::string& holder : olds[i].holders())
                        EXPECT_EQ(read_file(holder), old_contents[i]) << holder;
                }
                struct stat info {};
                if (plan.outputs[i].kind) {
                    ASSERT_EQ(::stat(target.c_str(), &info), 0);
                    EXPECT_EQ(info.st_mode & 07777, 0640u);
                }
            }
            if (fail_at < 0) {
                EXPECT_EQ(read_file(elsewhere.file("out")), plan.standard_output ? "to standard output" : "");
                entries after = before;
                for (std::size_t i = 0; i < plan.outputs.size(); ++i)
                    if (!plan.outputs[i].kind)
                        after.push_back(std::filesystem::path(olds[i].target()).lexically_relative(dir.path()).string());
                std::sort(after.begin(), after.end());
                EXPECT_EQ(tree_of(dir.path()), after);
            } else {
                EXPECT_EQ(tree_of(dir.path()), before);
            }
        }
        EXPECT_FALSE(steps.empty());
    }
}

TEST(SafeWrite, ANewOutputTakesTheUmaskAndAReplacedOneKeepsItsModeAndOwner)
{
    // Through the built program, under a umask, as root or as an ordinary
    // user (65534, with no supplementary groups). A new output gets 0666
    // less the umask; a replaced one keeps its permission bits, and its
    // owner and group where the process may set them.
    struct mode_case {
        const char* what;
        bool as_root;
        mode_t mask;
        std::optional<output_kind> kind; // none: no output yet
        mode_t old_mode;
        uid_t old_user;
        gid_t old_group;
        mode_t mode;
        uid_t user;
        gid_t group;
        bool sticky = false; // the folder is root's, sticky and open to all
    };
    constexpr uid_t nobody = 65534;
    const mode_case rows[] = {
        {"root, new, umask 022", true, 022, std::nullopt, 0, 0, 0, 0644, 0, 0},
        {"root, new, umask 000", true, 000, std::nullopt, 0, 0, 0, 0666, 0, 0},
        {"root, new, umask 077", true, 077, std::nullopt, 0, 0, 0, 0600, 0, 0},
        {"root, another user's 0600", true, 022, output_kind::plain, 0600, nobody, nobody, 0600, nobody, nobody},
        {"root, 0640 of 1234:5678, umask 000", true, 000, output_kind::plain, 0640, 1234, 5678, 0640, 1234, 5678},
        {"root, behind a link, 0664", true, 077, output_kind::link, 0664, nobody, nobody, 0664, nobody, nobody},
        {"root, with a second name, 0604", true, 022, output_kind::hard_linked, 0604, nobody, nobody, 0604, nobody,
         nobody},
        // The set-user, set-group and sticky bits are kept too.
        {"root, own 06755", true, 022, output_kind::plain, 06755, 0, 0, 06755, 0, 0},
        {"root, own 01644", true, 022, output_kind::plain, 01644, 0, 0, 01644, 0, 0},
        {"user, new, umask 022", false, 022, std::nullopt, 0, 0, 0, 0644, nobody, nobody},
        {"user, new, umask 007", false, 007, std::nullopt, 0, 0, 0, 0660, nobody, nobody},
        {"user, own 0660, umask 077", false, 077, output_kind::plain, 0660, nobody, nobody, 0660, nobody, nobody},
        {"user, own 0640 of a group not theirs", false, 022, output_kind::plain, 0640, nobody, 0, 0640, nobody, nobody},
        {"user, root's 0666", false, 022, output_kind::plain, 0666, 0, 0, 0666, nobody, nobody},
        // Replaced by a rename, though the user may neither write nor link it.
        {"user, root's 0644", false, 022, output_kind::plain, 0644, 0, 0, 0644, nobody, nobody},
        {"user, behind a link, own 0600", false, 000, output_kind::link, 0600, nobody, nobody, 0600, nobody, nobody},
        // A sticky folder forbids replacing another user's file: it is
        // written in place.
        {"user, root's 0666 in a sticky folder", false, 022, output_kind::plain, 0666, 0, 0, 0666, 0, 0, true},
    };
    if (::geteuid() != 0)
        GTEST_SKIP() << "the rows make files of other users and run as user 65534, which needs root";
    if (::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "setpriv is not installed, so the rows of an ordinary user cannot run";
    for (const mode_case& row : rows) {
        SCOPED_TRACE(row.what);
        temp_dir dir;
        write_file(dir.file("prog.s"), "halt\n");
        ASSERT_EQ(::chmod(dir.file("prog.s").c_str(), 0644), 0);
        std::optional<old_output_of_kind> old;
        old.emplace(dir, row.kind.value_or(output_kind::plain), "prog.hex",
                    row.kind ? std::optional(old_output) : std::nullopt);
        if (row.kind) {
            ASSERT_EQ(::chown(old->target().c_str(), row.old_user, row.old_group), 0);
            ASSERT_EQ(::chmod(old->target().c_str(), row.old_mode), 0);
        }
        if (row.sticky) {
            ASSERT_EQ(::chmod(dir.path().c_str(), 01777), 0);
        } else if (!row.as_root) {
            ASSERT_EQ(::chown(dir.path().c_str(), nobody, nobody), 0);
            if (std::filesystem::exists(dir.file("store"))) {
                ASSERT_EQ(::chown(dir.file("store").c_str(), nobody, nobody), 0);
            }
        }
        char mask[8];
        std::snprintf(mask, sizeof mask, "%03o", static_cast<unsigned>(row.mask));
        const std::string become = row.as_root ? "" : "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        process_result result = run_process(
            "/bin/sh", {"-c", std::string("umask ") + mask + "; exec " + become + "\"" + ASSEMBLE_BINARY + "\" prog.s"},
            dir.path());
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(read_file(old->target()), "E000 ");
        for (const std::string& holder : old->holders())
            EXPECT_EQ(read_file(holder), "E000 ") << holder;
        struct stat info {};
        ASSERT_EQ(::stat(old->target().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, row.mode);
        EXPECT_EQ(info.st_uid, row.user);
        EXPECT_EQ(info.st_gid, row.group);
        if (row.kind == output_kind::link) {
            EXPECT_TRUE(std::filesystem::is_symlink(dir.file("prog.hex")));
        }
        entries expected = {"prog.hex", "prog.s"};
        if (row.kind == output_kind::link)
            expected = {"prog.hex", "prog.s", "store", "store/prog.hex"};
        if (row.kind == output_kind::hard_linked)
            expected = {"prog.hex", "prog.hex.other", "prog.s"};
        EXPECT_EQ(tree_of(dir.path()), expected);
    }
}

TEST(SafeWrite, AFailedStandardOutputLeavesEveryFileAsItWas)
{
    // Standard output is written before any file is renamed into place.
    struct stdout_case {
        std::vector<std::string> args;
    };
    const stdout_case rows[] = {
        {{"-o", "-", "-l", "prog.lst", "-m", "prog.map", "prog.s"}},
        {{"-l", "-", "-m", "prog.map", "prog.s"}},
        {{"-m", "-", "-l", "prog.lst", "prog.s"}},
    };
    for (const stdout_case& row : rows) {
        std::string command = "\"" + std::string(ASSEMBLE_BINARY) + "\"";
        for (const std::string& arg : row.args)
            command += " " + arg;
        SCOPED_TRACE(command);
        temp_dir dir;
        write_file(dir.file("prog.s"), "start: halt\n");
        for (const char* name : {"prog.hex", "prog.lst", "prog.map"})
            write_file(dir.file(name), old_output + name);
        process_result result = run_process("/bin/sh", {"-c", command + " >/dev/full"}, dir.path());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "Could not write to standard output.\n");
        for (const char* name : {"prog.hex", "prog.lst", "prog.map"})
            EXPECT_EQ(read_file(dir.file(name)), old_output + name) << name;
        EXPECT_EQ(tree_of(dir.path()), (entries{"prog.hex", "prog.lst", "prog.map", "prog.s"}));
    }
}

namespace {

/// Runs the dynamically linked assembler with the fault shim loaded:
/// `fault` as its ASSEMBLE_FAULT, and the calls made logged to `log`.
process_result run_with_faults(const std::vector<std::string>& args, const std::string& cwd, const std::string& fault,
                               const std::string& log = "/dev/null")
{
    std::vector<std::string> command = {"LD_PRELOAD=" FAULT_SHIM, "ASSEMBLE_FAULT=" + fault,
                                        "ASSEMBLE_FAULT_LOG=" + log,
                                        // A sanitizer's runtime would otherwise insist on coming first.
                                        "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1", ASSEMBLE_DYNAMIC_BINARY};
    command.insert(command.end(), args.begin(), args.end());
    return run_process("/usr/bin/env", command, cwd);
}

ino_t inode_of(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

mode_t mode_of(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

} // namespace

TEST(SafeWrite, SystemCallsThatFailThroughTheProgram)
{
    // Real system calls made to fail in a run of the program. An in-place
    // output (a second name) whose write fails is put back, trying again;
    // one that cannot be is named with what it holds. A mode that cannot
    // be kept fails the run. A temporary that cannot be removed is
    // reported, and the next run removes it; a lost race for the link to
    // the old output is run again.
    struct fault_case {
        const char* what;
        std::vector<std::string> args;
        bool second_names; // each output has another name (written in place)
        mode_t mode;       // of each old output
        const char* fault;
        int status;
        std::string err;
        bool new_content; // the image is the new one (else the old one)
    };
    const std::string cannot_remove = "Could not remove the temporary file .assemble-";
    const fault_case rows[] = {
        {"every pwrite fails after the first", {"-l", "prog.lst", "prog.s"}, true, 0644, "pwrite:5:2:0", 1,
         "Could not write output file; prog.hex could not be put back and now holds neither its old content nor "
         "the new.\n",
         false},
        {"the overwrite and the first restore fail", {"prog.s"}, true, 0644, "pwrite:5:1:2", 1,
         "Could not write output file.\n", false},
        {"the overwrite fails, and its listing's", {"-l", "prog.lst", "prog.s"}, true, 0644, "pwrite:5:1:1", 1,
         "Could not write output file.\n", false},
        {"fchmod fails on a 0600 output", {"prog.s"}, false, 0600, "fchmod:1:1:0", 1, "Could not write output file.\n",
         false},
        {"fchmod fails on a 0444 output", {"-l", "prog.lst", "prog.s"}, false, 0444, "fchmod:1:2:1", 1,
         "Could not write output file.\n", false},
        {"link loses a race once", {"prog.s"}, false, 0644, "link:2:1:1", 0, "", true},
        {"unlink of the old output's kept link fails", {"prog.s"}, false, 0644, "unlink:5:1:0", 1, cannot_remove,
         true},
    };
    for (const fault_case& row : rows) {
        SCOPED_TRACE(row.what);
        temp_dir dir;
        write_file(dir.file("prog.s"), "start: halt\n");
        std::vector<std::string> outputs = {"prog.hex"};
        if (row.args.size() > 1)
            outputs.push_back("prog.lst");
        entries names = {"prog.s"};
        for (const std::string& name : outputs) {
            write_file(dir.file(name), old_output + name);
            ASSERT_EQ(::chmod(dir.file(name).c_str(), row.mode), 0);
            names.push_back(name);
            if (row.second_names) {
                ASSERT_EQ(::link(dir.file(name).c_str(), dir.file(name + ".other").c_str()), 0);
                names.push_back(name + ".other");
            }
        }
        std::sort(names.begin(), names.end());
        const process_result result = run_with_faults(row.args, dir.path(), row.fault);
        EXPECT_EQ(result.status, row.status);
        EXPECT_EQ(result.err.substr(0, row.err.size()), row.err);
        if (row.err == cannot_remove) {
            // The next run finds the leftover of a run that has ended.
            EXPECT_EQ(folder_entries(dir.path()).size(), names.size() + 1);
            EXPECT_EQ(run_assemble(row.args, dir.path()).status, 0);
        }
        EXPECT_EQ(folder_entries(dir.path()), names);
        if (row.status == 1 && row.err != cannot_remove) {
            for (const std::string& name : outputs) {
                if (result.err.find(name + " could not be put back") == std::string::npos) {
                    EXPECT_EQ(read_file(dir.file(name)), old_output + name) << name;
                }
                EXPECT_EQ(mode_of(dir.file(name)), row.mode) << name;
            }
        }
        if (row.new_content) {
            EXPECT_EQ(read_file(dir.file("prog.hex")), "E000 ");
            EXPECT_EQ(mode_of(dir.file("prog.hex")), row.mode);
        }
    }
}

TEST(SafeWrite, RootWhoCannotKeepTheOwnerFailsTheRun)
{
    // An ordinary user may not give a file away, so a new file of theirs is
    // no failure; root may, so a refusal fails the run and keeps the old
    // file, its owner and its bytes.
    if (::geteuid() != 0)
        GTEST_SKIP() << "the old output must belong to another user, which needs root";
    temp_dir dir;
    write_file(dir.file("prog.s"), "halt\n");
    write_file(dir.file("prog.hex"), old_output);
    ASSERT_EQ(::chown(dir.file("prog.hex").c_str(), 1234, 5678), 0);
    const process_result result = run_with_faults({"prog.s"}, dir.path(), "fchown:1:1:0");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Could not write output file.\n");
    EXPECT_EQ(read_file(dir.file("prog.hex")), old_output);
    struct stat info {};
    ASSERT_EQ(::stat(dir.file("prog.hex").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 1234u);
    EXPECT_EQ(folder_entries(dir.path()), (entries{"prog.hex", "prog.s"}));
}

TEST(SafeWrite, StandardOutputIsWrittenBeforeTheFilesAreCommitted)
{
    // With "-" and a file, standard output has the image when the file's
    // rename then fails; the file stays old.
    temp_dir dir;
    write_file(dir.file("prog.s"), "start: halt\n");
    write_file(dir.file("prog.lst"), old_output);
    const process_result result = run_with_faults({"-o", "-", "-l", "prog.lst", "prog.s"}, dir.path(), "rename:5:1:0");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Could not write output file.\n");
    EXPECT_EQ(result.out, "E000 ");
    EXPECT_EQ(read_file(dir.file("prog.lst")), old_output);
    EXPECT_EQ(folder_entries(dir.path()), (entries{"prog.lst", "prog.s"}));
}

TEST(SafeWrite, TheNewFileIsSyncedBeforeItsRename)
{
    temp_dir dir;
    write_file(dir.file("prog.s"), "halt\n");
    write_file(dir.file("prog.hex"), old_output);
    const process_result result = run_with_faults({"prog.s"}, dir.path(), "", dir.file("calls"));
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string calls = read_file(dir.file("calls")).value_or("");
    ASSERT_NE(calls.find("rename\n"), std::string::npos) << calls;
    EXPECT_LT(calls.find("fsync\n"), calls.find("rename\n")) << calls;
}

TEST(SafeWrite, RunsThatDiedLeaveNothingThatSteersTheNext)
{
    // A run killed between its link to the old output and its rename
    // leaves the link and its new file; the next run removes both (their
    // maker is gone) and replaces the output rather than writing it in
    // place. The temporary of a run still alive is left to it.
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    temp_dir dir;
    write_file(dir.file("prog.s"), "halt\n");
    write_file(dir.file("prog.hex"), old_output);
    const std::string dead = ".assemble-" + std::to_string(gone) + "-";
    ASSERT_EQ(::link(dir.file("prog.hex").c_str(), dir.file(dead + "kept").c_str()), 0);
    write_file(dir.file(dead + "new"), "E0");
    const std::string alive = ".assemble-" + std::to_string(::getpid()) + "-mine";
    write_file(dir.file(alive), "x");
    write_file(dir.file(".assemble-notours"), "y");
    const ino_t before = inode_of(dir.file("prog.hex"));
    const process_result result = run_assemble({"prog.s"}, dir.path());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(dir.file("prog.hex")), "E000 ");
    EXPECT_NE(inode_of(dir.file("prog.hex")), before); // replaced, not written in place
    EXPECT_EQ(folder_entries(dir.path()), (entries{alive, ".assemble-notours", "prog.hex", "prog.s"}));
}

TEST(SafeWrite, ConcurrentRunsOfHardLinkedOutputsEachLeaveOneRunsFiles)
{
    // Runs at once, each writing image, listing and map, every one of them
    // with a second name, so that all are written in place: each file ends
    // as one run wrote it whole, never a mix.
    constexpr int runs = 4;
    constexpr int rounds = 40;
    temp_dir dir;
    std::vector<std::array<std::string, 3>> expected;
    for (int run = 0; run < runs; ++run) {
        std::string source;
        for (int line = 0; line <= 2000 + run * 3000; ++line)
            source += "l" + std::to_string(run) + "_" + std::to_string(line) + ": addi $t0, $t0, " +
                      std::to_string(line % 15) + "\n";
        const std::string name = "p" + std::to_string(run);
        write_file(dir.file(name + ".s"), source);
        ASSERT_EQ(run_assemble({"-o", name + ".hex", "-l", name + ".lst", "-m", name + ".map", name + ".s"},
                               dir.path())
                      .status,
                  0);
        expected.push_back({*read_file(dir.file(name + ".hex")), *read_file(dir.file(name + ".lst")),
                            *read_file(dir.file(name + ".map"))});
    }
    const char* outputs[] = {"out.hex", "out.lst", "out.map"};
    for (const char* name : outputs) {
        write_file(dir.file(name), old_output);
        ASSERT_EQ(::link(dir.file(name).c_str(), (dir.file(name) + ".other").c_str()), 0);
    }
    int mixed = 0;
    for (int round = 0; round < rounds; ++round) {
        std::vector<writer_child> children;
        for (int run = 0; run < runs; ++run)
            children.push_back(writer_child::running_assemble(
                {"-o", "out.hex", "-l", "out.lst", "-m", "out.map", "p" + std::to_string(run) + ".s"}, dir.path()));
        for (writer_child& child : children)
            EXPECT_EQ(child.end(), 0);
        for (int file = 0; file < 3; ++file) {
            const std::string content = read_file(dir.file(outputs[file])).value_or("");
            bool whole = false;
            for (const auto& run : expected)
                whole = whole || content == run[file];
            mixed += whole ? 0 : 1;
            EXPECT_EQ(read_file(dir.file(outputs[file]) + ".other"), content);
        }
    }
    EXPECT_EQ(mixed, 0) << "of " << rounds * 3 << " files";
}

TEST(SafeWrite, AStandardStreamNamedAsAFileIsWrittenToIt)
{
    // The name of a standard stream, or of an open descriptor, is the
    // stream: appended to a file it goes to, through a pipe, and never
    // replacing what the stream leads to.
    struct stream_case {
        const char* command;
        std::string out;
        std::string log;
    };
    const stream_case rows[] = {
        {"-o /dev/stdout prog.s >>log", "", "old\nE000 "},
        {"-o /dev/stdout prog.s | cat", "E000 ", "old\n"},
        {"-o /proc/self/fd/1 prog.s | cat", "E000 ", "old\n"},
        {"-o /dev/fd/3 prog.s 3>>log", "", "old\nE000 "},
        {"-m /dev/stdout -o /dev/stderr prog.s 2>>log | cat", "0000 start\n", "old\nE000 "},
    };
    for (const stream_case& row : rows) {
        SCOPED_TRACE(row.command);
        temp_dir dir;
        write_file(dir.file("prog.s"), "start: halt\n");
        write_file(dir.file("log"), "old\n");
        const process_result result =
            run_process("/bin/sh", {"-c", "\"" + std::string(ASSEMBLE_BINARY) + "\" " + row.command}, dir.path());
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, row.out);
        EXPECT_EQ(read_file(dir.file("log")), row.log);
        EXPECT_EQ(folder_entries(dir.path()), (entries{"log", "prog.s"}));
    }
}

namespace {

/// Waits until process `pid` is blocked in an open (openat, number 257 on
/// x86-64; elsewhere, or where its calls cannot be seen, true at once).
bool waits_in_open(pid_t pid)
{
#if defined(__x86_64__)
    for (int i = 0; i < 10000; ++i) {
        const std::optional<std::string> call = read_file("/proc/" + std::to_string(pid) + "/syscall");
        if (!call || call->empty())
            return true;
        if (call->rfind("257 ", 0) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
#else
    (void)pid;
    return true;
#endif
}

} // namespace

TEST(SafeWrite, AFifoSourceIsNotOpenedAgainForItsDiagnostics)
{
    // A line shown again (a label never defined) or a fix to prove would
    // read the source again; a FIFO's second opening would wait for a
    // writer that has gone, so the run ends without it.
    const std::vector<std::pair<std::vector<std::string>, std::string>> rows = {
        {{"--error-format=json", "in.s"}, "nop\n"},
        {{"--error-format=gnu", "in.s"}, "beq $t0, $t0, nowhere\n"},
    };
    for (const auto& [args, text] : rows) {
        SCOPED_TRACE(text);
        temp_dir dir;
        ASSERT_EQ(::mkfifo(dir.file("in.s").c_str(), 0600), 0);
        writer_child run = writer_child::running_assemble(args, dir.path());
        ASSERT_TRUE(run.started());
        const int source = ::open(dir.file("in.s").c_str(), O_WRONLY);
        ASSERT_GE(source, 0);
        ASSERT_EQ(::write(source, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(source);
        // A run that waits is ended after a while, rather than the test.
        bool ended = false;
        for (int i = 0; i < 200 && !ended; ++i) {
            siginfo_t info{};
            ended = ::waitid(P_PID, static_cast<id_t>(run.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0
                    && info.si_pid == run.pid();
            if (!ended)
                ::usleep(50000);
        }
        if (!ended)
            ::kill(run.pid(), SIGKILL);
        EXPECT_TRUE(ended);
        EXPECT_EQ(run.end(), ended ? 1 : 128 + SIGKILL);
    }
}

TEST(SafeWrite, AFifoWaitsInItsOpeningForTheOtherEnd)
{
    // As cat does: a FIFO source with no writer, and a FIFO output with no
    // reader, wait in their opening; once the other end comes, the run
    // reads or writes it and ends as it would with a file.
    temp_dir dir;
    ASSERT_EQ(::mkfifo(dir.file("in.s").c_str(), 0600), 0);
    writer_child reader = writer_child::running_assemble({"-o", "in.hex", "in.s"}, dir.path());
    ASSERT_TRUE(reader.started());
    EXPECT_TRUE(waits_in_open(reader.pid()));
    const int source = ::open(dir.file("in.s").c_str(), O_WRONLY);
    ASSERT_GE(source, 0);
    ASSERT_EQ(::write(source, "halt\n", 5), 5);
    ::close(source);
    EXPECT_EQ(reader.end(), 0);
    EXPECT_EQ(read_file(dir.file("in.hex")), "E000 ");

    ASSERT_EQ(::mkfifo(dir.file("out.fifo").c_str(), 0600), 0);
    write_file(dir.file("prog.s"), "halt\nhalt\n");
    writer_child writer = writer_child::running_assemble({"-o", "out.fifo", "prog.s"}, dir.path());
    ASSERT_TRUE(writer.started());
    EXPECT_TRUE(waits_in_open(writer.pid()));
    const int output = ::open(dir.file("out.fifo").c_str(), O_RDONLY);
    ASSERT_GE(output, 0);
    char got[64] = {};
    std::size_t have = 0;
    for (ssize_t n; (n = ::read(output, got + have, sizeof got - 1 - have)) > 0;)
        have += static_cast<std::size_t>(n);
    ::close(output);
    EXPECT_EQ(std::string(got, have), "E000 E000 ");
    EXPECT_EQ(writer.end(), 0);
}
