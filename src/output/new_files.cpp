// The record of new files, and the handler that removes them.
#include "output/new_files.h"

#include <unistd.h>
#include <vector>

namespace {

// The new files and kept links that exist now and are not yet renamed or
// removed. It is changed only while the terminating signals are blocked,
// so the handler, which reads it, never sees it half changed.
std::vector<std::string> new_files;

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

} // namespace

sigset_t terminating_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : terminating_signals)
        sigaddset(&set, signal_number);
    return set;
}

void make_room_for_new_file()
{
    new_files.reserve(new_files.size() + 1);
}

void record_new_file(const std::string& path)
{
    new_files.push_back(path);
}

void forget_new_file(const std::string& path)
{
    for (std::size_t i = 0; i < new_files.size(); ++i)
        if (new_files[i] == path) {
            new_files.erase(new_files.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

cleanup_on_signals::cleanup_on_signals()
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

cleanup_on_signals::~cleanup_on_signals()
{
    for (std::size_t i = 0; i < terminating_signals.size(); ++i)
        if (installed_[i])
            ::sigaction(terminating_signals[i], &previous_[i], nullptr);
}
