// The new files of a run that exist and are not yet renamed or removed,
// and the cleanup that removes them when a terminating signal would end
// the process first: an interrupted run leaves no stray file behind.
#pragma once

#include <array>
#include <csignal>
#include <cstddef>
#include <string>

/// Signals whose default action ends the process; each would otherwise
/// leave a new file behind.
inline constexpr std::array<int, 9> terminating_signals = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE,
                                                           SIGXFSZ, SIGALRM, SIGUSR1, SIGUSR2};

/// The set of the terminating signals.
sigset_t terminating_set();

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

/// Makes room to record one more new file, so that recording it cannot
/// fail once the file exists. Call with the signals held.
void make_room_for_new_file();

/// Records `path` for removal by the signal handler. Call with the signals
/// held, after make_room_for_new_file.
void record_new_file(const std::string& path);

/// Forgets `path` (renamed into place, or removed). Call with the signals
/// held.
void forget_new_file(const std::string& path);

/// Installs the handler, for the length of a scope, on every terminating
/// signal left at its default action (one that is ignored or handled by
/// the program that runs us is left alone).
class cleanup_on_signals {
public:
    cleanup_on_signals();
    ~cleanup_on_signals();
    cleanup_on_signals(const cleanup_on_signals&) = delete;
    cleanup_on_signals& operator=(const cleanup_on_signals&) = delete;

private:
    std::array<struct sigaction, terminating_signals.size()> previous_{};
    std::array<bool, terminating_signals.size()> installed_{};
};

