// Warnings: what the source language accepts without a message but a
// learner most likely did not mean. They are collected only when asked for
// (-W), never change the image, and cost one flag test when off; a call
// site that must look at text first tests warnings_enabled() itself.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "common/fatal.h"

namespace warnings_detail {
extern bool enabled;
void record(std::int64_t line, diagnostic_kind kind, std::initializer_list<message_arg> args,
            std::optional<std::string_view> marked = std::nullopt);
} // namespace warnings_detail

/// True while warnings are collected.
inline bool warnings_enabled() { return warnings_detail::enabled; }

/// Records a warning of `kind` about the line being assembled ("Line %d:
/// warning: " is put in front of its plain text, filled in with `args` as
/// fatal_error does).
void warn(diagnostic_kind kind, std::initializer_list<message_arg> args = {});

/// The same about line `line`, for a statement completed later than its
/// own line (a pending reference).
void warn_at(std::int64_t line, diagnostic_kind kind, std::initializer_list<message_arg> args = {});

/// The same, about the text `marked` of line `line`, where the warning's
/// first quoted text is not that text (an expression's value, say).
void warn_about(std::int64_t line, std::string_view marked, diagnostic_kind kind,
                std::initializer_list<message_arg> args);

/// One warning as it is found.
struct found_warning {
    diagnostic_kind kind;
    std::int64_t line;
    std::string_view plain;    // the kind's plain text, filled in, line end included
    std::string_view headline; // the kind's specific text, filled in
    /// The text the warning is about (the first text it quotes, unless
    /// it was told another): a view into the line being assembled, for a
    /// warning about that line.
    std::optional<std::string_view> quoted;
};

/// Where each warning also goes, as it is found. None by default.
using warning_sink = void (*)(const found_warning& warning);
void set_warning_sink(warning_sink sink);

/// Starts collecting warnings (or not) and forgets any collected before.
void start_warnings(bool enabled);

/// Every warning collected, in order, one line each.
const std::string& collected_warnings();
