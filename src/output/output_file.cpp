// Safe writing of output files.
//
// Each output is written whole into a new file beside it and only then
// renamed over its name, so the name always holds either the old content
// or the complete new one: a full disk, an interrupt or a second run
// writing the same name at once can never leave a truncated or mixed file.
// The work runs in two steps over the whole list, so that one failure
// leaves every output as it was:
//   1. staging: every new file is written, synced and closed, with a
//      hidden hard link kept to the old output it replaces; an output
//      written in place has its content formed and its old bytes read; a
//      device or FIFO is opened;
//   2. committing: a descriptor output (standard output) is written, then
//      devices and FIFOs; then, with the terminating signals held, each
//      in-place output gets its room reserved (a full disk fails there,
//      before any old byte changes) and is overwritten and cut to length,
//      the new files are renamed over their targets, and their directories
//      synced. A failure there puts every output already changed back: a
//      kept link is renamed back, an overwritten file gets its old bytes.
// Until its rename, a new file is removed on every failure, and a handler
// of the terminating signals removes it (and the kept links) before the
// process dies.
//
// A symbolic link is followed to its final target, which is replaced the
// same way. A file with other hard links is written in place, so the other
// names see the new content; so is one whose directory takes no new file
// or forbids the rename (a sticky directory and a file of another user).
#include "output/output_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <optional>
#include <thread>
#include <unistd.h>

#include "common/fatal.h"
#include "common/files.h"
#include "output/new_files.h"

namespace {



/// True when the test hook makes `step` fail (errno then set).
bool step_fails(const char* step)
{
    if (output_step_hook == nullptr) [[likely]]
        return false;
    if (int error = output_step_hook(step)) {
        errno = error;
        return true;
    }
    return false;
}

bool write_all(int fd, std::string_view text)
{
    if (step_fails("write"))
        return false;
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
    piece_writer(int fd, bool start_writeback) : fd_(fd), start_writeback_(start_writeback)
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
            if (written_)
                wrote(piece.size());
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
            if (write_it && written)
                wrote(piece.size());
            lock.lock();
            written_ = written_ && written;
            has_piece_ = false;
            changed_.notify_all();
        }
    }

    /// Counts `bytes` more written and, for a file that is synced at its
    /// end, has the kernel start writing out each few megabytes as they
    /// come, so that the closing sync overlaps the forming of the content
    /// instead of waiting for all of it.
    void wrote(std::size_t bytes)
    {
        if (!start_writeback_)
            return;
        written_bytes_ += bytes;
        if (written_bytes_ - started_bytes_ < writeback_step)
            return;
#if defined(__linux__)
        ::sync_file_range(fd_, static_cast<off_t>(started_bytes_), static_cast<off_t>(written_bytes_ - started_bytes_),
                          SYNC_FILE_RANGE_WRITE);
#endif
        started_bytes_ = written_bytes_;
    }

    static constexpr std::size_t writeback_step = std::size_t{8} << 20;

    int fd_;
    bool start_writeback_;
    std::size_t written_bytes_ = 0; // touched only by the thread that writes
    std::size_t started_bytes_ = 0;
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
bool write_content(int fd, const output_file& file, bool start_writeback = false)
{
    if (!file.produce)
        return write_all(fd, file.content);
    piece_writer writer(fd, start_writeback);
    file.produce([&](std::string& piece) { writer.write(piece); });
    return writer.finish();
}

std::string directory_of(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

/// Every temporary name starts so, then the creating process's id and a
/// '-': a later run knows a leftover by it, and that it is no one's once
/// that process is gone.
constexpr std::string_view temporary_prefix = ".assemble-";

/// A name not likely to be taken; O_EXCL settles it when it is.
std::string candidate_name(const std::string& directory)
{
    static std::uint64_t counter = 0;
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t bits = (static_cast<std::uint64_t>(::getpid()) << 40) ^ static_cast<std::uint64_t>(now.tv_nsec)
                         ^ (static_cast<std::uint64_t>(now.tv_sec) << 30) ^ (++counter * 0x9E3779B97F4A7C15ull);
    static constexpr char letters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string name = directory + std::string(temporary_prefix) + std::to_string(::getpid()) + "-";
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
        make_room_for_new_file();
        int fd = step_fails("create") ? -1 : ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            record_new_file(path);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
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

/// A hidden hard link to `target` beside it, recorded for removal, that
/// keeps the old output until the new one is in place. Returns false with
/// errno set.
bool keep_old_output(const std::string& target, std::string& kept)
{
    const std::string directory = directory_of(target);
    for (int attempt = 0; attempt < 64; ++attempt) {
        kept = candidate_name(directory);
        signals_held held;
        make_room_for_new_file();
        if (!step_fails("keep") && ::link(target.c_str(), kept.c_str()) == 0) {
            record_new_file(kept);
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    kept.clear();
    return false;
}

/// Removes a new file or kept link; false (errno set) when it stays.
bool remove_recorded(std::string& path)
{
    if (path.empty())
        return true;
    signals_held held;
    const bool removed = ::unlink(path.c_str()) == 0 || errno == ENOENT;
    forget_new_file(path);
    path.clear();
    return removed;
}

/// The id of the process that made the temporary `name` (a last path
/// component), or 0 when the name is none of ours.
pid_t maker_of(std::string_view name)
{
    if (!name.starts_with(temporary_prefix))
        return 0;
    name.remove_prefix(temporary_prefix.size());
    pid_t id = 0;
    std::size_t digits = 0;
    for (; digits < name.size() && name[digits] >= '0' && name[digits] <= '9' && digits < 9; ++digits)
        id = id * 10 + (name[digits] - '0');
    return digits > 0 && digits < name.size() && name[digits] == '-' ? id : 0;
}

/// Removes the temporaries that earlier runs left in `directory` (a
/// SIGKILL, or a failed unlink): a new file never renamed, or a kept link
/// that would make the output look hard-linked. One whose maker still runs
/// is left to it. A leftover that cannot be removed is no failure here: it
/// is as if it were not ours.
void remove_leftovers(const std::string& directory)
{
    DIR* folder = ::opendir(directory.empty() ? "." : directory.c_str());
    if (folder == nullptr)
        return;
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(folder)) {
        const pid_t maker = maker_of(entry->d_name);
        if (maker <= 0 || maker == self || ::kill(maker, 0) == 0 || errno != ESRCH)
            continue;
        const std::string path = directory + entry->d_name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            ::unlink(path.c_str());
    }
    ::closedir(folder);
}

bool sync_file(int fd) { return !step_fails("sync") && ::fsync(fd) == 0; }

bool close_file(int fd)
{
    const bool failing = step_fails("close");
    return ::close(fd) == 0 && !failing;
}

/// How one output is written.
enum class write_way {
    replace,    // a new file renamed over the target
    in_place,   // the target overwritten
    through,    // a device or FIFO, written as it is
    descriptor, // an open descriptor (standard output)
};

/// One output on its way.
struct staged_output {
    explicit staged_output(const output_file* output) : file(output) {}

    const output_file* file;
    write_way way = write_way::replace;
    std::string target;         // the file written: the name, or the end of its links
    bool exists = false;        // the target exists (its stat in `old`)
    struct stat old {};
    std::string new_path;       // replace: the new file, until renamed
    std::string kept_path;      // replace: a link to the old output, until the end
    bool renamed = false;
    int fd = -1;                // in_place, through: the target, open
    std::string formed;         // in_place: a produced content, formed whole
    bool readable = true;       // in_place: opened for reading too
    std::optional<std::string> old_bytes; // in_place: what to put back
    bool overwritten = false;
    bool restore_failed = false; // in_place: overwritten, and not put back
    std::string now_holds;       // then: what it holds, in words

    std::string_view in_place_content() const { return file->produce ? std::string_view(formed) : file->content; }
};

/// The outputs of one call; whatever is still staged when it ends (a
/// failure, an exception) is undone: descriptors closed, new files and
/// kept links removed.
class staging {
public:
    std::vector<staged_output> outputs;

    ~staging()
    {
        for (staged_output& output : outputs) {
            if (output.fd >= 0)
                ::close(output.fd);
            remove_recorded(output.new_path);
            remove_recorded(output.kept_path);
        }
    }
};

/// The target of a symbolic link at `path`, as a path from here.
std::optional<std::string> link_target(const std::string& path)
{
    std::string target(256, '\0');
    for (;;) {
        const ssize_t got = ::readlink(path.c_str(), target.data(), target.size());
        if (got < 0)
            return std::nullopt;
        if (static_cast<std::size_t>(got) < target.size()) {
            target.resize(static_cast<std::size_t>(got));
            break;
        }
        target.resize(target.size() * 2);
    }
    return target.front() == '/' ? target : directory_of(path) + target;
}

/// Finds what the output's name leads to, following links, and how it is
/// to be written. A name that cannot be looked up (too long, a missing
/// search right, a file used as a directory, a loop of links) cannot be
/// opened.
void find_target(staged_output& output)
{
    std::string path = output.file->name;
    for (int links = 0;; ++links) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            if (errno != ENOENT)
                fatal_error(diagnostic_kind::output_unwritable);
            output.target = path; // a new output, or a dangling link's target
            return;
        }
        if (!S_ISLNK(info.st_mode)) {
            output.target = path;
            output.exists = true;
            output.old = info;
            break;
        }
        std::optional<std::string> next = links < 40 ? link_target(path) : std::nullopt;
        if (!next || next->empty())
            fatal_error(diagnostic_kind::output_unwritable);
        path = std::move(*next);
    }
    if (!S_ISREG(output.old.st_mode))
        output.way = write_way::through;
    else if (output.old.st_nlink > 1)
        output.way = write_way::in_place; // the other names see the new content
}

/// True when a rename over the existing target would be refused: a sticky
/// directory lets only the file's or the directory's owner (or root)
/// replace it.
bool sticky_forbids_rename(const staged_output& output)
{
    const uid_t user = ::geteuid();
    if (user == 0 || output.old.st_uid == user)
        return false;
    std::string directory = directory_of(output.target);
    struct stat info {};
    return ::stat(directory.empty() ? "." : directory.c_str(), &info) == 0 && (info.st_mode & S_ISVTX) != 0
           && info.st_uid != user;
}

/// Gives the new file the old output's owner and group, then its
/// permission bits (set-user, set-group and sticky bits included), in that
/// order because a change of owner clears the set-user and set-group bits.
/// False (errno set) when the mode cannot be kept, or when root cannot
/// keep the owner; an ordinary user who may not give a file away keeps
/// the new file as theirs (their own group where they are no member of
/// the old one), which is no failure.
bool keep_owner_and_mode(int fd, const struct stat& old)
{
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
        const bool root = ::geteuid() == 0;
        if (step_fails("chown") || ::fchown(fd, old.st_uid, old.st_gid) != 0) {
            if (root)
                return false;
            // At least the group, where it may be kept; nothing more to do if not.
            if (old.st_gid != ::getegid()) {
                [[maybe_unused]] const int kept_group = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
            }
        }
    }
    return !step_fails("chmod") && ::fchmod(fd, old.st_mode & 07777) == 0;
}

bool refused_new_name(int error) { return error == EACCES || error == EPERM || error == EROFS; }

/// The open descriptor that `name` stands for: /dev/stdout, /dev/stderr,
/// /dev/stdin, /dev/fd/N or /proc/self/fd/N while N is open; -1 otherwise.
/// Such a name is written to its descriptor, as `-` is to standard output,
/// and never replaced: it is a link only to say where the stream goes.
int descriptor_named(std::string_view name)
{
    int fd = -1;
    if (name == "/dev/stdin")
        fd = 0;
    else if (name == "/dev/stdout")
        fd = 1;
    else if (name == "/dev/stderr")
        fd = 2;
    else {
        for (std::string_view folder : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/")}) {
            if (!name.starts_with(folder) || name.size() == folder.size() || name.size() > folder.size() + 9)
                continue;
            fd = 0;
            for (char digit : name.substr(folder.size())) {
                if (digit < '0' || digit > '9')
                    return -1;
                fd = fd * 10 + (digit - '0');
            }
        }
    }
    return fd >= 0 && ::fcntl(fd, F_GETFD) != -1 ? fd : -1;
}

/// Opens a device or FIFO (or a directory, which fails) to be written.
void open_through(staged_output& output)
{
    output.fd = step_fails("open") ? -1 : ::open(output.target.c_str(), O_WRONLY | O_CLOEXEC);
    if (output.fd < 0)
        fatal_error(diagnostic_kind::output_unwritable);
}

/// Stages an output written in place: opened, and its whole content
/// formed. Its old bytes are read when it is locked, at the commit.
void stage_in_place(staged_output& output)
{
    output.way = write_way::in_place;
    output.fd = step_fails("open") ? -1 : ::open(output.target.c_str(), O_RDWR | O_CLOEXEC);
    if (output.fd < 0 && errno == EACCES) {
        output.readable = false;
        output.fd = ::open(output.target.c_str(), O_WRONLY | O_CLOEXEC);
    }
    if (output.fd < 0)
        fatal_error(diagnostic_kind::output_unwritable);
    if (output.file->produce)
        output.file->produce([&](std::string& piece) { output.formed += piece; });
}

/// The `size` bytes of the open file `fd` from its start, or none when
/// they cannot all be read.
std::optional<std::string> read_whole(int fd, std::size_t size)
{
    std::string bytes(size, '\0');
    std::size_t have = 0;
    while (have < bytes.size()) {
        const ssize_t got = ::pread(fd, bytes.data() + have, bytes.size() - have, static_cast<off_t>(have));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        have += static_cast<std::size_t>(got);
    }
    return bytes;
}

/// Takes the lock of an in-place output, so that runs writing one file at
/// once take turns, and reads what it holds now, to be put back on a
/// failure. False (errno set) when the lock cannot be taken.
bool lock_in_place(staged_output& output)
{
    int locked;
    do
        locked = step_fails("lock") ? -1 : ::flock(output.fd, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    if (locked != 0)
        return false;
    // Another run may have changed it while this one waited.
    if (::fstat(output.fd, &output.old) != 0)
        return false;
    if (output.readable)
        output.old_bytes = read_whole(output.fd, static_cast<std::size_t>(output.old.st_size));
    return true;
}

/// Stages an output replaced by a new file, or hands it on to be written
/// in place when its directory takes no new name.
void stage_replace(staged_output& output)
{
    if (output.exists && sticky_forbids_rename(output)) {
        stage_in_place(output);
        return;
    }
    std::string path;
    int fd = create_new_file(output.target, path);
    if (fd < 0) {
        const int error = errno;
        if (output.exists && refused_new_name(error)) {
            stage_in_place(output);
            return;
        }
        // No room for a new file: as a write into the old one would fail.
        fatal_error(output.exists && (error == ENOSPC || error == EDQUOT) ? diagnostic_kind::output_write_failed
                                                                   : diagnostic_kind::output_unwritable);
    }
    output.new_path = path;
    file_descriptor written_to(fd); // closed if a producer throws
    // A file that the process may replace but not link to (another user's,
    // where links to it are restricted) or that has all the links it may
    // have is replaced without a kept link, and renamed last, so that no
    // rename after it can fail.
    for (int attempt = 0; output.exists && !keep_old_output(output.target, output.kept_path); ++attempt) {
        if (refused_new_name(errno) || errno == EMLINK)
            break;
        // Another run renamed over the name, or removed it, between its
        // lookup and the link: the name is looked up again.
        struct stat info {};
        if (errno != ENOENT || attempt == 16)
            fatal_error(diagnostic_kind::output_write_failed);
        if (::lstat(output.target.c_str(), &info) != 0) {
            if (errno != ENOENT)
                fatal_error(diagnostic_kind::output_write_failed);
            output.exists = false;
        } else if (S_ISREG(info.st_mode)) {
            output.old = info;
        } else {
            fatal_error(diagnostic_kind::output_write_failed);
        }
    }
    if (output.exists && !keep_owner_and_mode(fd, output.old))
        fatal_error(diagnostic_kind::output_write_failed);
    // Only a rename over an existing output makes ext4 write the new file
    // out at once.
    const bool room_set_aside = output.exists && set_aside_room(fd, output.file->expected_size);
    const bool written = write_content(fd, *output.file, true) && (!room_set_aside || cut_to_what_was_written(fd))
                         && sync_file(fd);
    if (!close_file(written_to.release()) || !written)
        fatal_error(diagnostic_kind::output_write_failed);
}

/// Step 1 for one output. `cleaned`: the directories already rid of
/// leftovers.
void stage(staged_output& output, std::vector<std::string>& cleaned)
{
    if (output.file->descriptor >= 0 || descriptor_named(output.file->name) >= 0) {
        output.way = write_way::descriptor;
        return;
    }
    find_target(output);
    if (std::find(cleaned.begin(), cleaned.end(), directory_of(output.target)) == cleaned.end()) {
        cleaned.push_back(directory_of(output.target));
        remove_leftovers(cleaned.back());
    }
    if (output.way == write_way::in_place && output.exists) {
        // Its other name may have been a kept link that a run which died left.
        struct stat info {};
        if (::lstat(output.target.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1) {
            output.old = info;
            output.way = write_way::replace;
        }
    }
    if (output.way == write_way::through)
        open_through(output);
    else if (output.way == write_way::in_place)
        stage_in_place(output);
    else
        stage_replace(output);
}

bool write_at_start(int fd, std::string_view text)
{
    off_t at = 0;
    while (!text.empty()) {
        const ssize_t put = ::pwrite(fd, text.data(), text.size(), at);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(put));
        at += put;
    }
    return true;
}

/// Overwrites an in-place output with its content and cuts it to length,
/// after reserving the room for it, so that a full disk fails before any
/// old byte changes. Runs with the signals held: the reservation may have
/// grown the file, which must be cut back on every failure.
bool overwrite(staged_output& output)
{
    const std::string_view content = output.in_place_content();
    output.overwritten = true; // from here on, the old length and bytes must be put back
    if (!content.empty()) {
        const int error = step_fails("reserve") ? errno
                                                : ::posix_fallocate(output.fd, 0, static_cast<off_t>(content.size()));
        // A file system that reserves no room still gets the write.
        if (error != 0 && error != EOPNOTSUPP && error != ENOSYS && error != EINVAL) {
            // Back to the old size; the refusal stands whether or not it could.
            [[maybe_unused]] const int truncated = ::ftruncate(output.fd, output.old.st_size);
            output.overwritten = false; // no old byte was touched
            return false;
        }
    }
    return !step_fails("overwrite") && write_at_start(output.fd, content)
           && ::ftruncate(output.fd, static_cast<off_t>(content.size())) == 0 && sync_file(output.fd);
}

/// Syncs the directory that holds `target`, so that a rename into it lasts.
bool sync_directory_of(const std::string& target)
{
    if (step_fails("sync directory"))
        return false;
    const std::string directory = directory_of(target);
    const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL; // a file system that cannot sync one
    ::close(fd);
    return synced;
}

/// What an in-place output holds once it could not be put back, as far
/// as reading it shows.
std::string what_it_holds(const staged_output& output)
{
    struct stat info {};
    if (output.readable && ::fstat(output.fd, &info) == 0) {
        const std::optional<std::string> now = read_whole(output.fd, static_cast<std::size_t>(info.st_size));
        if (now && output.old_bytes && *now == *output.old_bytes)
            return "its old content";
        if (now && *now == output.in_place_content())
            return "the new content";
    }
    return "neither its old content nor the new";
}

/// After a failure of the commit: every output already changed gets its
/// old content back, as nearly as the system lets it.
void put_back(staging& staged)
{
    for (auto output = staged.outputs.rbegin(); output != staged.outputs.rend(); ++output) {
        if (output->renamed) {
            if (!output->kept_path.empty()) {
                if (::rename(output->kept_path.c_str(), output->target.c_str()) == 0) {
                    forget_new_file(output->kept_path);
                    output->kept_path.clear();
                }
            } else if (!output->exists) {
                ::unlink(output->target.c_str());
            }
            output->renamed = false;
        }
        if (output->overwritten) {
            // The old bytes are written back from the copy kept of them; a
            // failure (a passing fault of the disk) is tried again.
            bool restored = false;
            for (int attempt = 0; attempt < 3 && !restored; ++attempt) {
                const bool written = output->old_bytes && !step_fails("restore")
                                     && write_at_start(output->fd, *output->old_bytes);
                // Cut back even when the write failed: the room reserved
                // beyond the old end is given back, and bytes never
                // overwritten are then the old ones.
                const bool cut = ::ftruncate(output->fd, output->old.st_size) == 0;
                restored = written && cut && ::fsync(output->fd) == 0;
            }
            // Bytes that never changed need no putting back.
            if (!restored)
                output->now_holds = what_it_holds(*output);
            output->restore_failed = !restored && output->now_holds != "its old content";
            output->overwritten = false;
        }
    }
}

/// The changes that cannot be undone or that change no file: the
/// descriptor output first, then devices and FIFOs.
void write_streams(staging& staged)
{
    for (staged_output& output : staged.outputs) {
        if (output.way != write_way::descriptor)
            continue;
        const int fd = output.file->descriptor >= 0 ? output.file->descriptor : descriptor_named(output.file->name);
        if (step_fails("standard output") || !write_content(fd, *output.file))
            fatal_error(output.file->descriptor >= 0 ? diagnostic_kind::standard_output_failed
                                                     : diagnostic_kind::output_write_failed);
    }
    for (staged_output& output : staged.outputs) {
        if (output.way != write_way::through)
            continue;
        const bool written = write_content(output.fd, *output.file);
        const bool closed = close_file(output.fd);
        output.fd = -1;
        if (!written || !closed)
            fatal_error(diagnostic_kind::output_write_failed);
    }
}

/// Step 2, with the terminating signals held: the in-place outputs
/// overwritten, the new files renamed over their targets, the directories
/// synced. True when all of it succeeded; otherwise all of it is put back.
bool commit(staging& staged)
{
    signals_held held;
    bool done = true;
    // The locks are taken in the order of the files, so two runs that
    // write the same files never wait for each other's.
    std::vector<staged_output*> in_place;
    for (staged_output& output : staged.outputs)
        if (output.way == write_way::in_place)
            in_place.push_back(&output);
    std::sort(in_place.begin(), in_place.end(), [](const staged_output* a, const staged_output* b) {
        return std::pair(a->old.st_dev, a->old.st_ino) < std::pair(b->old.st_dev, b->old.st_ino);
    });
    for (staged_output* output : in_place)
        done = done && lock_in_place(*output);
    for (staged_output& output : staged.outputs)
        if (done && output.way == write_way::in_place)
            done = overwrite(output);
    // The outputs that can be put back are renamed first.
    for (bool restorable_pass : {true, false}) {
        for (staged_output& output : staged.outputs) {
            const bool can_be_put_back = !output.exists || !output.kept_path.empty();
            if (!done || output.way != write_way::replace || can_be_put_back != restorable_pass)
                continue;
            if (step_fails("rename") || ::rename(output.new_path.c_str(), output.target.c_str()) != 0) {
                done = false;
                break;
            }
            forget_new_file(output.new_path);
            output.new_path.clear();
            output.renamed = true;
        }
    }
    std::vector<std::string> synced;
    for (const staged_output& output : staged.outputs) {
        if (!done || output.way != write_way::replace)
            continue;
        const std::string directory = directory_of(output.target);
        bool seen = false;
        for (const std::string& other : synced)
            seen = seen || other == directory;
        if (seen)
            continue;
        synced.push_back(directory);
        done = sync_directory_of(output.target);
    }
    if (!done)
        put_back(staged);
    return done;
}

} // namespace

int (*output_step_hook)(const char* step) = nullptr;

void write_output_files(const std::vector<output_file>& files)
{
    cleanup_on_signals cleanup;
    staging staged;
    staged.outputs.reserve(files.size());
    std::vector<std::string> cleaned;
    for (const output_file& file : files) {
        staged.outputs.emplace_back(&file);
        stage(staged.outputs.back(), cleaned);
    }
    write_streams(staged);
    if (!commit(staged)) {
        // Each output that could not be put back is named, with what it holds.
        std::string lost;
        for (const staged_output& output : staged.outputs)
            if (output.restore_failed)
                lost += "; " + output.target + " could not be put back and now holds " + output.now_holds;
        if (!lost.empty())
            fatal_error(diagnostic_kind::output_not_restored, {std::string_view(lost).substr(2)});
        fatal_error(diagnostic_kind::output_write_failed);
    }
    std::string left_behind;
    for (staged_output& output : staged.outputs) {
        const std::string kept = output.kept_path;
        if (!remove_recorded(output.kept_path) && left_behind.empty()) // the old output, now replaced
            left_behind = kept;
        if (output.fd >= 0) {
            ::close(output.fd);
            output.fd = -1;
        }
    }
    if (!left_behind.empty())
        fatal_error(diagnostic_kind::temporary_left, {left_behind});
}
