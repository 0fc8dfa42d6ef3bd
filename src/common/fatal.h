// Fatal errors: every error of a run is reported by throwing assembly_error,
// which names its kind (common/diagnostic_kinds.h) and carries the facts
// its site knew, with the plain message already formed; only the driver
// catches it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/diagnostic_kinds.h"

/// What a throw site knew about the fault besides its message's values.
struct fault_facts {
    /// The text at fault, a view into the line being assembled (valid
    /// while that line is).
    std::optional<std::string_view> token = std::nullopt;
    /// A number at fault that the plain message does not show, or shows
    /// otherwise (a branch's distance, a value before it was clamped).
    std::optional<std::int64_t> value = std::nullopt;
};

/// The one exception type of the assembler. message() is the full plain
/// message, line end included, ready to be written to standard error; it
/// may hold any byte, NUL included, so what() (a C string) can show less
/// of it. headline() is the kind's specific text for the same values.
class assembly_error : public std::runtime_error {
public:
    assembly_error(diagnostic_kind kind, std::string message, std::string headline, std::int64_t line,
                   fault_facts facts = {})
        : std::runtime_error(message), kind_(kind), message_(std::move(message)), headline_(std::move(headline)),
          line_(line), facts_(facts)
    {
    }

    /// The error that ends a run whose errors were all reported already:
    /// it has no message of its own.
    static assembly_error stop() { return assembly_error(diagnostic_kind::malformed_statement, "", "", 0); }

    diagnostic_kind kind() const { return kind_; }
    const std::string& message() const { return message_; }
    const std::string& headline() const { return headline_; }

    /// The line the message names, or 0 when it names none.
    std::int64_t line() const { return line_; }

    std::optional<std::string_view> token() const { return facts_.token; }
    std::optional<std::int64_t> value() const { return facts_.value; }

private:
    diagnostic_kind kind_;
    std::string message_;
    std::string headline_;
    std::int64_t line_;
    fault_facts facts_;
};

/// One value for a "%d" or "%s" of a message format.
class message_arg {
public:
    message_arg(std::int64_t number) : is_number_(true), number_(number) {}
    message_arg(std::string_view text) : is_number_(false), text_(text) {}
    message_arg(const char* text) : is_number_(false), text_(text) {}
    message_arg(const std::string& text) : is_number_(false), text_(text) {}

    bool is_number() const { return is_number_; }
    std::int64_t number() const { return number_; }
    std::string_view text() const { return text_; }

private:
    bool is_number_;
    std::int64_t number_ = 0;
    std::string_view text_;
};

/// `format` with each "%d" and "%s" replaced in turn by the next argument
/// (text copied byte for byte).
std::string format_message(std::string_view format, std::initializer_list<message_arg> args);

/// The error of `kind` with `args` for its plain text (the line number
/// first, when the text names one) and `facts`, unthrown.
assembly_error make_error(diagnostic_kind kind, std::initializer_list<message_arg> args, fault_facts facts = {});

/// Throws make_error(kind, args, facts).
[[noreturn]] void fatal_error(diagnostic_kind kind, std::initializer_list<message_arg> args = {},
                              fault_facts facts = {});

/// Ends the run with an error of `kind` at `token`, text of the line.
[[noreturn]] inline void fail_at(std::string_view token, diagnostic_kind kind, std::initializer_list<message_arg> args)
{
    fatal_error(kind, args, {.token = token});
}

/// Where an error is reported that a statement cannot simply be stopped
/// by: one found for an earlier line (a pending reference completed at its
/// label). With a sink set, the error is handed to it and the caller goes
/// on; otherwise it is thrown, as fatal_error does.
using error_sink = void (*)(const assembly_error& error);
void set_error_sink(error_sink sink);
void report_error(diagnostic_kind kind, std::initializer_list<message_arg> args, fault_facts facts = {});

/// Ends the run with a statement of the line being assembled that is not
/// one of the source language's forms, or lacks an operand its form needs
/// (`kind` says which, `token` where).
[[noreturn]] void malformed_statement(diagnostic_kind kind, std::optional<std::string_view> token = std::nullopt);
