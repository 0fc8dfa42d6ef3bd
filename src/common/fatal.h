// Fatal errors: every error of a run is reported by throwing assembly_error
// with the exact message text; only the driver catches it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

/// The one exception type of the assembler. message() is the full message,
/// line end included, ready to be written to standard error; it may hold
/// any byte, NUL included, so what() (a C string) can show less of it.
class assembly_error : public std::runtime_error {
public:
    explicit assembly_error(const std::string& message, std::optional<std::string_view> token = std::nullopt,
                            std::optional<std::int64_t> value = std::nullopt)
        : std::runtime_error(message), message_(message), token_(token), value_(value)
    {
    }
    const std::string& message() const { return message_; }

    /// The text at fault, a view into the line being assembled (valid
    /// while that line is), when the error site knows it.
    std::optional<std::string_view> token() const { return token_; }

    /// The number at fault that the message does not show (a branch's
    /// distance), when the error site gives it.
    std::optional<std::int64_t> value() const { return value_; }

private:
    std::string message_;
    std::optional<std::string_view> token_;
    std::optional<std::int64_t> value_;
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

/// Formats `format`, replacing each "%d" and "%s" in turn with the next
/// argument (text is copied byte for byte), and throws assembly_error.
[[noreturn]] void fatal_error(std::string_view format, std::initializer_list<message_arg> args = {});

/// fatal_error, naming `token` (text of the line being assembled) as the
/// text at fault; the message is the same.
[[noreturn]] void fatal_error_at(std::string_view token, std::string_view format,
                                 std::initializer_list<message_arg> args = {},
                                 std::optional<std::int64_t> value = std::nullopt);

/// Where an error is reported that a statement cannot simply be stopped
/// by: one found for an earlier line (a pending reference completed at its
/// label). With a sink set, the error is handed to it and the caller goes
/// on; otherwise it is thrown, as fatal_error does.
using error_sink = void (*)(const assembly_error& error);
void set_error_sink(error_sink sink);
void report_error(std::string_view format, std::initializer_list<message_arg> args = {},
                  std::optional<std::int64_t> value = std::nullopt);

/// The text fatal_error would throw, for a message that a run returns
/// without throwing (running out of memory).
std::string format_message(std::string_view format, std::initializer_list<message_arg> args);

/// Ends the run with the message for a statement that is not one of the
/// source language's forms, or lacks an operand its form needs.
[[noreturn]] void malformed_statement();
