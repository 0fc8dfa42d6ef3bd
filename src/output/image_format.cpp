// Image formats. Each is written as its loading tool documents it:
//
//   hex       "XXXX " per word, one line without a line end
//   logisim   "v2.0 raw", then eight words a line (a ROM or RAM's "Load
//             Image" reads hex values separated by white space from address 0)
//   readmemh  "@0000", then one word a line, as Verilog's $readmemh reads
//             it; the address line tells a reader that the file may hold
//             fewer words than its memory, so none warns of a short file
//   mif       the Memory Initialization File: WIDTH, DEPTH, radixes, then
//             "address : word;" between CONTENT BEGIN and END;
//   coe       memory_initialization_radix=16; and the words, comma
//             separated, in memory_initialization_vector=...;
//   bin       two bytes a word, most significant first
//
// A MIF or COE file needs at least one word (a memory of depth 0 is not
// one), so an empty program gives a memory of one zero word there; the
// other formats give no words at all.
#include "output/image_format.h"

#include <array>

#include "common/hex.h"

namespace {

struct format_info {
    std::string_view name;
    std::string_view extension;
};

constexpr std::array<format_info, image_format_count> format_table = {{
    {"hex", ".hex"},
    {"logisim", ".img"},
    {"readmemh", ".mem"},
    {"mif", ".mif"},
    {"coe", ".coe"},
    {"bin", ".bin"},
}};
static_assert(format_table.size() == static_cast<std::size_t>(image_format::bin) + 1);

/// Appends `word` as four upper-case hex digits.
void append_word(std::string& text, std::uint16_t word)
{
    char digits[4];
    put_hex_word(digits, word);
    text.append(digits, 4);
}

/// The line "@0000", then each word as four digits and a line feed.
std::string readmemh_image(std::span<const std::uint16_t> words)
{
    constexpr std::string_view start = "@0000\n";
    std::string text(start.size() + words.size() * 5, '\n');
    start.copy(text.data(), start.size());
    for (std::size_t i = 0; i < words.size(); ++i)
        put_hex_word(text.data() + start.size() + 5 * i, words[i]);
    return text;
}

constexpr std::size_t logisim_words_per_line = 8;

std::string logisim_image(std::span<const std::uint16_t> words)
{
    std::string text = std::string(logisim_first_line) + "\n";
    text.reserve(text.size() + words.size() * 5);
    for (std::size_t i = 0; i < words.size(); ++i) {
        append_word(text, words[i]);
        text += (i + 1) % logisim_words_per_line == 0 || i + 1 == words.size() ? '\n' : ' ';
    }
    return text;
}

/// The words of a MIF or COE file: the image, or one zero word for an
/// empty one.
std::span<const std::uint16_t> at_least_one_word(std::span<const std::uint16_t> words)
{
    static constexpr std::uint16_t zero_word[1] = {0};
    return words.empty() ? std::span<const std::uint16_t>(zero_word) : words;
}

std::string mif_image(std::span<const std::uint16_t> words)
{
    words = at_least_one_word(words);
    std::string text = "WIDTH=16;\nDEPTH=" + std::to_string(words.size())
                       + ";\n\nADDRESS_RADIX=HEX;\nDATA_RADIX=HEX;\n\nCONTENT BEGIN\n";
    text.reserve(text.size() + words.size() * 14 + 5);
    for (std::size_t address = 0; address < words.size(); ++address) {
        text += '\t';
        append_word(text, static_cast<std::uint16_t>(address));
        text += " : ";
        append_word(text, words[address]);
        text += ";\n";
    }
    text += "END;\n";
    return text;
}

std::string coe_image(std::span<const std::uint16_t> words)
{
    words = at_least_one_word(words);
    std::string text = std::string(coe_radix_key) + "=16;\n" + std::string(coe_vector_key) + "=\n";
    text.reserve(text.size() + words.size() * 6);
    for (std::size_t i = 0; i < words.size(); ++i) {
        append_word(text, words[i]);
        text += i + 1 == words.size() ? ";\n" : ",\n";
    }
    return text;
}

std::string binary_image(std::span<const std::uint16_t> words)
{
    std::string bytes(words.size() * 2, '\0');
    for (std::size_t i = 0; i < words.size(); ++i) {
        bytes[2 * i] = static_cast<char>(words[i] >> 8);
        bytes[2 * i + 1] = static_cast<char>(words[i] & 0xFF);
    }
    return bytes;
}

} // namespace

std::optional<image_format> image_format_named(std::string_view name)
{
    for (std::size_t i = 0; i < format_table.size(); ++i)
        if (format_table[i].name == name)
            return static_cast<image_format>(i);
    return std::nullopt;
}

std::string_view image_format_name(image_format format)
{
    return format_table[static_cast<std::size_t>(format)].name;
}

std::string image_format_names()
{
    std::string text;
    for (const format_info& info : format_table)
        (text += info.name) += ' ';
    return text;
}

std::string_view image_extension(image_format format)
{
    return format_table[static_cast<std::size_t>(format)].extension;
}

std::string format_image(image_format format, std::span<const std::uint16_t> words)
{
    switch (format) {
    case image_format::hex:
        return hex_image(words);
    case image_format::logisim:
        return logisim_image(words);
    case image_format::readmemh:
        return readmemh_image(words);
    case image_format::mif:
        return mif_image(words);
    case image_format::coe:
        return coe_image(words);
    case image_format::bin:
        return binary_image(words);
    }
    return {};
}
