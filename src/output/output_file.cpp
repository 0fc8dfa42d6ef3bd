// Safe writing of output files.
//
// Each output is written whole into a new file beside it and only then
// renamed over its name, so the name always holds either the old content
// or the complete new one: a full disk, an interrupt or a second run
// writing the same name at once can never leave a truncated or mixed file.
// The work runs in three steps over the whole list, so that one failure
// leaves every output as it was:
//   1. every content goes into its new file, which is closed; targets that
//      are written in place are only opened; a content that a producer
//      hands over in pieces is written as each piece comes;
//   2. the targets written in place are written;
//   3. the new files are renamed over their targets, in order.
// Until its rename, a new file is removed on every failure, and a handler
// of the terminating signals removes it before the process dies.
//
// A symbolic link or something that is not a regular file (a device, a
// FIFO) under the output name is written through, as the user put it there
// and it is not ours to replace; so is an existing output in a directory
// that cannot take a new file.
#include "output/output_file.h"

#include <array>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "common/fatal.h"
#include "common/files.h"

namespace {

const char open_failed[] = "Could not open output file for writing.\n";
const char write_failed[] = "Could not write output file.\n";

// Signals whose default action ends the process; each would otherwise
// leave a new file behind.
constexpr std::array<int, 9> terminating_signals = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE,
                                                     SIGXFSZ, SIGALRM, SIGUSR1, SIGUSR2};

// The new files that exist now and are not yet renamed. It is changed only
// while the terminating signals are blocked, so the handler, which reads
// it, never sees it half changed.
std::vector<std::string> new_files;

sigset_t terminating_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : terminating_signals)
        sigaddset(&set, signal_number);
    return set;
}

/// Holds the terminating signals back for the length of a scope; one that
/// arrives meanwhile is delivered at its end.
class signals_held {
public:
    signals_held()
    {
        const sigset_t set = terminating_set();
        ::sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~signals_held() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    signals_held(const signals_held&) = delete;
    signals_held& operator=(const signals_held&) = delete;

private:
    sigset_t previous_;
};

/// Removes the new files, then dies of the signal as it would have without
/// the handler. Only async-signal-safe calls.
extern "C" void remove_new_files_and_die(int signal_number)
{
    for (const std::string& name : new_files)
        ::unlink(name.c_str());
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    ::sigaction(signal_number, &default_action, nullptr);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    ::sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    ::raise(signal_number);
}

/// Installs the handler, for the length of a scope, on every terminating
/// signal left at its default action (one that is ignored or handled by
/// the program that runs us is left alone).
class cleanup_on_signals {
public:
    cleanup_on_signals()
    {
        struct sigaction action {};
        action.sa_handler = remove_new_files_and_die;
        action.sa_mask = terminating_set();
        for (std::size_t i = 0; i < terminating_signals.size(); ++i) {
            struct sigaction current {};
            if (::sigaction(terminating_signals[i], nullptr, &current) == 0 && current.sa_handler == SIG_DFL
                && (current.sa_flags & SA_SIGINFO) == 0)
                installed_[i] = ::sigaction(terminating_signals[i], &action, &previous_[i]) == 0;
        }
    }
    ~cleanup_on_signals()
    {
        for (std::size_t i = 0; i < terminating_signals.size(); ++i)
            if (installed_[i])
                ::sigaction(terminating_signals[i], &previous_[i], nullptr);
    }
    cleanup_on_signals(const cleanup_on_signals&) = delete;
    cleanup_on_signals& operator=(const cleanup_on_signals&) = delete;

private:
    std::array<struct sigaction, terminating_signals.size()> previous_{};
    std::array<bool, terminating_signals.size()> installed_{};
};

void forget_new_file(const std::string& path)
{
    for (std::size_t i = 0; i < new_files.size(); ++i)
        if (new_files[i] == path) {
            new_files.erase(new_files.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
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

/// Writes the pieces of a produced content to a file on a thread of its
/// own, one piece behind the producer, so that the kernel's copy of a
/// piece into the file overlaps the forming of the next: for a listing,
/// the two take about as long. Where no thread can be started, each piece
/// is written at once instead.
class piece_writer {
public:
    explicit piece_writer(int fd) : fd_(fd)
    {
        // The thread starts with the terminating signals held, and keeps
        // them so: their handler then runs only on the calling thread,
        // which changes the list of new files only while it holds them.
        signals_held held;
        try {
            thread_ = std::thread([this] { write_pieces(); });
        } catch (const std::system_error&) {
        }
    }
    ~piece_writer() { finish(); }
    piece_writer(const piece_writer&) = delete;
    piece_writer& operator=(const piece_writer&) = delete;

    /// Waits until the piece before is written, then has `piece` written,
    /// leaving that piece's string in its place.
    void write(std::string& piece)
    {
        if (!thread_.joinable()) {
            written_ = written_ && write_all(fd_, piece);
            return;
        }
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !has_piece_; });
        piece_.swap(piece);
        has_piece_ = true;
        changed_.notify_all();
    }

    /// Waits for the last piece; true when every write succeeded.
    bool finish()
    {
        if (thread_.joinable()) {
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return !has_piece_; });
                ending_ = true;
                changed_.notify_all();
            }
            thread_.join();
        }
        return written_;
    }

private:
    void write_pieces()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return has_piece_ || ending_; });
            if (!has_piece_)
                return;
            const std::string_view piece = piece_;
            const bool write_it = written_; // after a failed write, none more
            lock.unlock();
            const bool written = !write_it || write_all(fd_, piece);
            lock.lock();
            written_ = written_ && written;
            has_piece_ = false;
            changed_.notify_all();
        }
    }

    int fd_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string piece_; // being written while has_piece_
    bool has_piece_ = false;
    bool ending_ = false;
    bool written_ = true;
    std::thread thread_;
};

/// Writes the content of `file` to `fd`: whole, or each piece as its
/// producer hands it over. A failed write makes the rest of the pieces
/// pass unwritten and gives false.
bool write_content(int fd, const output_file& file)
{
    if (!file.produce)
        return write_all(fd, file.content);
    piece_writer writer(fd);
    file.produce([&](std::string& piece) { writer.write(piece); });
    return writer.finish();
}

std::string directory_of(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

/// A name not likely to be taken; O_EXCL settles it when it is.
std::string candidate_name(const std::string& directory)
{
    static std::uint64_t counter = 0;
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t bits = (static_cast<std::uint64_t>(::getpid()) << 40) ^ static_cast<std::uint64_t>(now.tv_nsec)
                         ^ (static_cast<std::uint64_t>(now.tv_sec) << 30) ^ (++counter * 0x9E3779B97F4A7C15ull);
    static constexpr char letters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string name = directory + ".assemble-";
    for (int i = 0; i < 12; ++i, bits /= 36)
        name += letters[bits % 36];
    return name;
}

/// Creates a new file for `target` in its directory and records it for
/// removal. Mode 0666 less the umask: what a fresh output gets. Returns the
/// descriptor, or -1 with errno set.
int create_new_file(const std::string& target, std::string& path)
{
    const std::string directory = directory_of(target);
    for (int attempt = 0; attempt < 64; ++attempt) {
        path = candidate_name(directory);
        signals_held held; // the file is recorded before a signal can see it
        new_files.reserve(new_files.size() + 1);
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            new_files.push_back(path);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

/// One output on its way: either a new file to rename over the target, or
/// the target itself, open for writing in place.
struct staged_output {
    const output_file* file;
    std::string new_path; // empty when written in place
    int fd = -1;          // the target, open, when written in place
};

/// The outputs of one call; whatever is still staged when it ends (a
/// failure, an exception) is undone: descriptors closed, new files removed.
class staging {
public:
    std::vector<staged_output> outputs;

    ~staging()
    {
        for (staged_output& output : outputs) {
            if (output.fd >= 0)
                ::close(output.fd);
            if (!output.new_path.empty()) {
                signals_held held;
                ::unlink(output.new_path.c_str());
                forget_new_file(output.new_path);
            }
        }
    }
};

/// Opens `name` to be written in place, as a plain write to it would.
void open_in_place(staged_output& output)
{
    output.fd = ::open(output.file->name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (output.fd < 0)
        fatal_error(open_failed);
}

/// Sets `bytes` aside in the empty new file `fd` before it is written,
/// where the file system can; true when it did. ext4 writes a file out to
/// disk at once when it is renamed over another unless its blocks were
/// allocated before its writes, and for a listing of hundreds of megabytes
/// that wait is longer than making the listing. A refusal costs nothing
/// but that wait.
bool set_aside_room(int fd, std::size_t bytes)
{
#if defined(__linux__)
    return bytes > 0 && ::fallocate(fd, 0, 0, static_cast<off_t>(bytes)) == 0;
#else
    (void)fd;
    (void)bytes;
    return false;
#endif
}

/// Cuts the file `fd` off where its writes ended (room set aside beyond
/// them is given back).
bool cut_to_what_was_written(int fd)
{
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    return end >= 0 && ::ftruncate(fd, end) == 0;
}

/// Step 1 for one file: its new file written and closed, or its target
/// opened to be written in place.
void stage(staged_output& output)
{
    const std::string& name = output.file->name;
    struct stat target {};
    const bool exists = ::lstat(name.c_str(), &target) == 0;
    if (exists && !S_ISREG(target.st_mode)) {
        open_in_place(output); // a link, device, FIFO (a directory fails here)
        return;
    }
    std::string path;
    int fd = create_new_file(name, path);
    if (fd < 0) {
        const int error = errno;
        if (exists && (error == EACCES || error == EPERM || error == EROFS)) {
            open_in_place(output); // the directory takes no new file
            return;
        }
        // No room for a new file: as a write into the old one would fail.
        fatal_error(exists && (error == ENOSPC || error == EDQUOT) ? write_failed : open_failed);
    }
    output.new_path = path;
    file_descriptor written_to(fd); // closed if a producer throws
    // Only a rename over an existing output makes ext4 write the new file
    // out at once.
    const bool room_set_aside = exists && set_aside_room(fd, output.file->expected_size);
    const bool written = write_content(fd, *output.file) && (!room_set_aside || cut_to_what_was_written(fd));
    if (::close(written_to.release()) != 0 || !written)
        fatal_error(write_failed);
}

/// Step 2 for one target written in place: emptied, written and closed.
void write_in_place(staged_output& output)
{
    struct stat info {};
    const bool regular = ::fstat(output.fd, &info) == 0 && S_ISREG(info.st_mode);
    bool written = (!regular || ::ftruncate(output.fd, 0) == 0) && write_content(output.fd, *output.file);
    if (::close(output.fd) != 0)
        written = false;
    output.fd = -1;
    if (!written)
        fatal_error(write_failed);
}

} // namespace

void write_output_files(const std::vector<output_file>& files)
{
    cleanup_on_signals cleanup;
    staging staged;
    staged.outputs.reserve(files.size());
    for (const output_file& file : files) {
        staged.outputs.push_back({&file, {}, -1});
        stage(staged.outputs.back());
    }
    for (staged_output& output : staged.outputs)
        if (output.new_path.empty())
            write_in_place(output);
    for (staged_output& output : staged.outputs) {
        if (output.new_path.empty())
            continue;
        signals_held held;
        if (::rename(output.new_path.c_str(), output.file->name.c_str()) != 0)
            fatal_error(write_failed);
        forget_new_file(output.new_path);
        output.new_path.clear();
    }
}
