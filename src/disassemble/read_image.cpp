// Image readers, one for each format assemble writes. They share one lexer
// over a block-read stream; a token keeps at most the bytes a message
// quotes, so a file of one endless token is refused after its first block.
#include "disassemble/read_image.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/fatal.h"
#include "common/state.h"
#include "common/text.h"

namespace {

constexpr std::size_t block_size = 1 << 16;
constexpr std::int64_t first_word_past_memory = static_cast<std::int64_t>(memory_words) + 1;

class byte_stream {
public:
    explicit byte_stream(const read_bytes& input) : input_(input), buffer_(block_size) {}

    /// Buffers at least `n` bytes where the input still has them; returns
    /// how many are buffered.
    std::size_t fill(std::size_t n)
    {
        while (end_ - position_ < n && !at_end_) {
            if (position_ > 0) {
                std::memmove(buffer_.data(), buffer_.data() + position_, end_ - position_);
                end_ -= position_;
                position_ = 0;
            }
            const std::size_t got = input_(buffer_.data() + end_, buffer_.size() - end_);
            if (got == 0)
                at_end_ = true;
            end_ += got;
        }
        return end_ - position_;
    }

    /// The byte `ahead` places on, or -1 past the end.
    int peek(std::size_t ahead = 0)
    {
        if (end_ - position_ <= ahead && fill(ahead + 1) <= ahead)
            return -1;
        return static_cast<unsigned char>(buffer_[position_ + ahead]);
    }

    int get()
    {
        const int c = peek();
        if (c >= 0) {
            ++position_;
            if (c == '\n')
                ++line_;
        }
        return c;
    }

    std::string_view buffered() const { return {buffer_.data() + position_, end_ - position_}; }
    std::int64_t line() const { return line_; }

private:
    const read_bytes& input_;
    std::vector<char> buffer_;
    std::size_t position_ = 0;
    std::size_t end_ = 0;
    bool at_end_ = false;
    std::int64_t line_ = 1;
};

struct token {
    std::string text;
    std::int64_t line = 0;
    bool cut = false; // longer than the bytes kept
    bool end = false; // the end of the file, no token

    bool is(std::string_view word) const
    {
        if (cut || end || text.size() != word.size())
            return false;
        for (std::size_t i = 0; i < word.size(); ++i)
            if (ascii_lower(text[i]) != ascii_lower(word[i]))
                return false;
        return true;
    }
    std::string quoted() const { return quoted_token(text, cut); }

private:
    static char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
};

/// Splits the stream at white space and at each byte of `punctuation`, which
/// is a token of its own; skips from `comment` to the line's end.
class lexer {
public:
    lexer(byte_stream& stream, std::string_view punctuation, std::string_view comment)
        : stream_(stream), punctuation_(punctuation), comment_(comment)
    {
    }

    token next()
    {
        for (;;) {
            const int c = stream_.peek();
            if (c < 0)
                return {{}, stream_.line(), false, true};
            if (is_white_space(static_cast<char>(c))) {
                stream_.get();
            } else if (at_comment()) {
                for (int d = stream_.peek(); d >= 0 && d != '\n'; d = stream_.peek())
                    stream_.get();
            } else {
                break;
            }
        }
        // One return of one token, built in place: gcc 12's link-time
        // optimiser misreads the copies of several returns as overflows.
        token t;
        t.line = stream_.line();
        if (is_punctuation(stream_.peek()))
            t.text.push_back(static_cast<char>(stream_.get()));
        else
            for (int c = stream_.peek(); c >= 0 && !is_white_space(static_cast<char>(c)) && !is_punctuation(c);
                 c = stream_.peek()) {
                if (t.text.size() == quoted_bytes) {
                    t.cut = true;
                    break;
                }
                t.text.push_back(static_cast<char>(stream_.get()));
            }
        return t;
    }

    /// The next token, which must be `word`.
    token expect(std::string_view word, std::string_view what)
    {
        token t = next();
        if (!t.is(word))
            expected(what, t);
        return t;
    }

    [[noreturn]] static void expected(std::string_view what, const token& found)
    {
        if (found.end)
            fatal_error(diagnostic_kind::image_ends_early, {found.line, what});
        fatal_error(diagnostic_kind::image_unexpected, {found.line, what, found.quoted()});
    }

private:
    bool is_punctuation(int c) const { return c >= 0 && punctuation_.find(static_cast<char>(c)) != std::string_view::npos; }

    bool at_comment()
    {
        if (comment_.empty())
            return false;
        for (std::size_t i = 0; i < comment_.size(); ++i)
            if (stream_.peek(i) != static_cast<unsigned char>(comment_[i]))
                return false;
        return true;
    }

    byte_stream& stream_;
    std::string_view punctuation_;
    std::string_view comment_;
};

constexpr int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

/// The value of 1 to `max_digits` hexadecimal digits, or none; a value
/// past 2^32 - 1 is taken as that, which is past any address too.
std::optional<std::uint32_t> hex_value(std::string_view digits, std::size_t max_digits)
{
    if (digits.empty() || digits.size() > max_digits)
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        const int digit = hex_digit(c);
        if (digit < 0)
            return std::nullopt;
        value = std::min<std::uint64_t>(value * 16 + static_cast<std::uint64_t>(digit), UINT32_MAX);
    }
    return static_cast<std::uint32_t>(value);
}

/// The value of decimal digits, or none; a value past 2^32 - 1 is taken
/// as that, which is past any memory too.
std::optional<std::uint32_t> decimal_value(std::string_view digits)
{
    if (digits.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(c - '0'), UINT32_MAX);
    }
    return static_cast<std::uint32_t>(value);
}

/// The word a token holds: 1 to 4 hexadecimal digits. `ordinal` counts the
/// image's words from 1, for the message.
std::uint16_t word_of(const token& t, std::int64_t ordinal)
{
    std::optional<std::uint32_t> value = t.cut ? std::nullopt : hex_value(t.text, 4);
    if (!value)
        fatal_error(diagnostic_kind::image_not_word, {ordinal, t.quoted()});
    return static_cast<std::uint16_t>(*value);
}

[[noreturn]] void does_not_fit(std::int64_t ordinal)
{
    fatal_error(diagnostic_kind::image_too_large, {ordinal});
}

/// Hex words separated by white space; with `addresses`, "@hex" moves the
/// next word's address, as $readmemh reads it. Words skipped over are 0.
std::vector<std::uint16_t> read_hex_words(byte_stream& stream, bool addresses)
{
    lexer lex(stream, "", "");
    std::vector<std::uint16_t> words;
    std::size_t address = 0;
    std::int64_t ordinal = 0;
    for (token t = lex.next(); !t.end; t = lex.next()) {
        if (addresses && t.text.front() == '@') {
            std::optional<std::uint32_t> value =
                t.cut ? std::nullopt : hex_value(std::string_view(t.text).substr(1), quoted_bytes);
            if (!value || *value >= memory_words)
                fatal_error(diagnostic_kind::image_address, {t.line, t.quoted()});
            address = *value;
            continue;
        }
        const std::uint16_t word = word_of(t, ++ordinal);
        if (address >= memory_words)
            does_not_fit(ordinal);
        if (address >= words.size())
            words.resize(address + 1);
        words[address++] = word;
    }
    return words;
}

/// "v2.0 raw", then words and runs "COUNT*word" (COUNT in decimal),
/// "#" to the line's end a comment.
std::vector<std::uint16_t> read_logisim(byte_stream& stream)
{
    lexer lex(stream, "", "#");
    const std::string_view first_line = logisim_first_line;
    const std::size_t space = first_line.find(' ');
    lex.expect(first_line.substr(0, space), first_line);
    lex.expect(first_line.substr(space + 1), first_line);
    std::vector<std::uint16_t> words;
    for (token t = lex.next(); !t.end; t = lex.next()) {
        const std::int64_t ordinal = static_cast<std::int64_t>(words.size()) + 1;
        const std::size_t star = t.cut ? std::string::npos : t.text.find('*');
        std::uint32_t count = 1;
        std::uint16_t word = 0;
        if (star == std::string::npos) {
            word = word_of(t, ordinal);
        } else {
            const std::string_view text = t.text;
            std::optional<std::uint32_t> run = decimal_value(text.substr(0, star));
            std::optional<std::uint32_t> value = hex_value(text.substr(star + 1), 4);
            if (!run || *run == 0 || !value)
                fatal_error(diagnostic_kind::image_run,
                            {ordinal, t.quoted()});
            count = *run;
            word = static_cast<std::uint16_t>(*value);
        }
        if (count > memory_words - words.size())
            does_not_fit(first_word_past_memory);
        words.insert(words.end(), count, word);
    }
    return words;
}

/// A MIF setting's value: the token after "=", followed by ";".
token setting_value(lexer& lex)
{
    lex.expect("=", "=");
    token value = lex.next();
    lex.expect(";", ";");
    return value;
}

/// WIDTH=16; DEPTH=N; the radixes HEX; then CONTENT BEGIN, entries
/// "address : word ... ;" or "[first..last] : word ... ;", and END;.
/// Addresses left out hold 0; "--" to the line's end is a comment.
std::vector<std::uint16_t> read_mif(byte_stream& stream)
{
    lexer lex(stream, "=;:[]", "--");
    std::optional<std::uint32_t> depth;
    bool width = false;
    for (;;) {
        token key = lex.next();
        if (key.is("CONTENT")) {
            if (!width || !depth)
                lex.expected("WIDTH and DEPTH before CONTENT", key);
            break;
        }
        if (key.is("WIDTH")) {
            token value = setting_value(lex);
            if (!value.is("16"))
                fatal_error(diagnostic_kind::image_width, {value.line, value.quoted()});
            width = true;
        } else if (key.is("DEPTH")) {
            token value = setting_value(lex);
            depth = value.cut ? std::nullopt : decimal_value(value.text);
            if (!depth || *depth == 0)
                fatal_error(diagnostic_kind::image_depth, {value.line, value.quoted()});
            if (*depth > memory_words)
                fatal_error(diagnostic_kind::image_depth_too_large, {value.line, value.quoted()});
        } else if (key.is("ADDRESS_RADIX") || key.is("DATA_RADIX")) {
            token value = setting_value(lex);
            if (!value.is("HEX"))
                fatal_error(diagnostic_kind::image_radix_name, {value.line, value.quoted()});
        } else {
            lex.expected("WIDTH, DEPTH, ADDRESS_RADIX, DATA_RADIX or CONTENT", key);
        }
    }
    lex.expect("BEGIN", "BEGIN");
    std::vector<std::uint16_t> words(*depth, 0);
    const auto address_of = [&](const token& t) {
        std::optional<std::uint32_t> value = t.cut ? std::nullopt : hex_value(t.text, quoted_bytes);
        if (!value || *value >= *depth)
            fatal_error(diagnostic_kind::image_address_depth, {t.line, t.quoted()});
        return *value;
    };
    for (token t = lex.next(); !t.is("END"); t = lex.next()) {
        if (t.end)
            lex.expected("END", t);
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        bool range = t.is("[");
        if (range) {
            token span = lex.next();
            const std::size_t dots = span.cut ? std::string::npos : span.text.find("..");
            if (dots == std::string::npos)
                lex.expected("an address range first..last", span);
            token first_token = span, last_token = span;
            first_token.text.resize(dots);
            last_token.text.erase(0, dots + 2);
            first = address_of(first_token);
            last = address_of(last_token);
            if (last < first)
                lex.expected("an address range first..last", span);
            lex.expect("]", "]");
        } else {
            first = last = address_of(t);
        }
        lex.expect(":", ":");
        // Words for one address fill the next addresses; words for a range
        // repeat across it.
        std::uint32_t address = first;
        for (token w = lex.next(); !w.is(";"); w = lex.next()) {
            if (w.end)
                lex.expected(";", w);
            const std::uint16_t word = word_of(w, std::int64_t{address} + 1);
            if (address >= *depth || (range && address > last))
                fatal_error(diagnostic_kind::image_past_depth, {w.line, w.quoted()});
            words[address++] = word;
        }
        if (address == first)
            lex.expected("a word", lex.next());
        for (std::uint32_t next = address; range && next <= last; ++next)
            words[next] = words[first + (next - first) % (address - first)];
    }
    return words;
}

/// memory_initialization_radix=16; memory_initialization_vector= and the
/// words, separated by commas or white space, to ";".
std::vector<std::uint16_t> read_coe(byte_stream& stream)
{
    lexer lex(stream, "=,;", "");
    lex.expect(coe_radix_key, coe_radix_key);
    token radix = setting_value(lex);
    if (!radix.is("16"))
        fatal_error(diagnostic_kind::image_radix_number, {radix.line, radix.quoted()});
    lex.expect(coe_vector_key, coe_vector_key);
    lex.expect("=", "=");
    std::vector<std::uint16_t> words;
    for (token t = lex.next(); !t.is(";"); t = lex.next()) {
        if (t.end)
            lex.expected("; after the last word", t);
        if (t.is(","))
            continue;
        const std::int64_t ordinal = static_cast<std::int64_t>(words.size()) + 1;
        const std::uint16_t word = word_of(t, ordinal);
        if (words.size() == memory_words)
            does_not_fit(ordinal);
        words.push_back(word);
    }
    return words;
}

/// Two bytes a word, the most significant first.
std::vector<std::uint16_t> read_bin(byte_stream& stream)
{
    std::vector<std::uint16_t> words;
    for (int high = stream.get(); high >= 0; high = stream.get()) {
        const std::int64_t ordinal = static_cast<std::int64_t>(words.size()) + 1;
        if (words.size() == memory_words)
            does_not_fit(ordinal);
        const int low = stream.get();
        if (low < 0)
            fatal_error(diagnostic_kind::image_odd_bytes, {ordinal});
        words.push_back(static_cast<std::uint16_t>(high << 8 | low));
    }
    return words;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix)
{
    return token{std::string(text.substr(0, prefix.size()))}.is(prefix);
}

} // namespace

std::string quoted_token(std::string_view token, bool cut)
{
    std::string quote;
    if (token.size() > quoted_bytes) {
        token = token.substr(0, quoted_bytes);
        cut = true;
    }
    for (char c : token) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            quote += c;
        } else {
            constexpr char digits[] = "0123456789ABCDEF";
            quote += "\\x";
            quote += digits[byte >> 4];
            quote += digits[byte & 0xF];
        }
    }
    if (cut)
        quote += "...";
    return quote;
}

std::optional<image_format> detected_format(std::string_view start)
{
    std::string_view line = start.substr(0, start.find('\n'));
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    if (line.starts_with(logisim_first_line))
        return image_format::logisim;
    if (starts_with_ignoring_case(line, "WIDTH") || starts_with_ignoring_case(line, "DEPTH")) {
        std::string_view rest = line.substr(5);
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
            rest.remove_prefix(1);
        if (rest.starts_with('='))
            return image_format::mif;
    }
    if (starts_with_ignoring_case(line, coe_radix_key))
        return image_format::coe;
    return std::nullopt;
}

std::vector<std::uint16_t> read_image(const read_bytes& input, std::optional<image_format> format)
{
    byte_stream stream(input);
    // The first line tells the format; its first bytes are enough.
    constexpr std::size_t telling_bytes = 256;
    const bool told = !format.has_value();
    if (told) {
        stream.fill(telling_bytes);
        format = detected_format(stream.buffered());
    }
    switch (format.value_or(image_format::readmemh)) {
    case image_format::hex:
        return read_hex_words(stream, false);
    case image_format::readmemh:
        return read_hex_words(stream, true);
    case image_format::logisim:
        return read_logisim(stream);
    case image_format::mif:
        return read_mif(stream);
    case image_format::coe:
        return read_coe(stream);
    case image_format::bin:
        return read_bin(stream);
    }
    return {};
}

std::vector<std::uint16_t> read_image_text(std::string_view text, std::optional<image_format> format)
{
    return read_image(
        [&text](char* buffer, std::size_t size) {
            const std::size_t n = std::min(size, text.size());
            std::memcpy(buffer, text.data(), n);
            text.remove_prefix(n);
            return n;
        },
        format);
}
