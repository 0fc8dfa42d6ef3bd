// Feeds arbitrary bytes as a source to assemble_program with every output
// asked for, and checks what comes back against a plain assembly of the
// same bytes, not only the absence of a crash:
// - the options change neither the status, the message nor the image;
// - every warning is one line "Line N: warning: ...";
// - -Werror fails exactly when there are warnings;
// - the listing numbers its rows 1, 2, ... one per source line (rows of
//   further words carry no number), every row as wide as the number column
//   at least, and ends with "Symbols:" and the symbol map;
// - the symbol map is "XXXX name" lines in order of address.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "driver/driver.h"
#include "common/lines.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool is_hex_digit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

void check_symbol_map(std::string_view map)
{
    std::uint32_t previous = 0;
    while (!map.empty()) {
        const std::size_t end = map.find('\n');
        check(end != std::string_view::npos);
        const std::string_view line = map.substr(0, end);
        std::size_t digits = 0;
        std::uint32_t address = 0;
        while (digits < line.size() && is_hex_digit(line[digits])) {
            const char c = line[digits];
            address = address * 16 + static_cast<std::uint32_t>(c <= '9' ? c - '0' : c - 'A' + 10);
            ++digits;
        }
        check((digits == 4 || (digits == 5 && address == 0x10000)) && digits < line.size() && line[digits] == ' ');
        check(address >= previous);
        previous = address;
        map.remove_prefix(end + 1);
    }
}

void check_listing(std::string_view source, std::string_view listing, std::string_view map)
{
    std::size_t lines = 0;
    for_each_line_of(source, [&](std::string_view) { ++lines; });
    const std::string tail = "\nSymbols:\n" + std::string(map);
    check(listing.size() >= tail.size() && listing.substr(listing.size() - tail.size()) == tail);
    std::string_view rows = listing.substr(0, listing.size() - tail.size());
    std::size_t width = 4;
    for (std::size_t n = lines; n >= 10000; n /= 10)
        ++width;
    std::size_t expected = 1;
    while (!rows.empty()) {
        const std::size_t end = rows.find('\n');
        check(end != std::string_view::npos);
        const std::string_view row = rows.substr(0, end);
        check(row.size() >= width && row.back() != ' ');
        const std::string_view number = row.substr(0, width);
        const std::size_t first_digit = number.find_first_not_of(' ');
        if (first_digit != std::string_view::npos) {
            check(std::to_string(expected) == number.substr(first_digit));
            ++expected;
        } else {
            check(expected > 1); // further words follow a numbered row
        }
        rows.remove_prefix(end + 1);
    }
    check(expected == lines + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    const assembly_result plain = assemble_program(source, {});

    assembly_options options;
    options.listing = options.symbol_map = options.warnings = true;
    const assembly_result full = assemble_program(source, options);
    check(full.status == plain.status && full.message == plain.message && full.image == plain.image);
    check(plain.warnings.empty());
    for (std::string_view rest = full.warnings; !rest.empty();) {
        const std::size_t end = rest.find('\n');
        check(end != std::string_view::npos && rest.substr(0, 5) == "Line "
              && rest.substr(0, end).find(": warning: ") != std::string_view::npos);
        rest.remove_prefix(end + 1);
    }
    if (full.status == 0) {
        check_symbol_map(full.symbol_map);
        check_listing(source, full.listing, full.symbol_map);
    } else {
        check(full.listing.empty() && full.symbol_map.empty());
    }

    options = {};
    options.warnings_are_errors = true;
    const assembly_result strict = assemble_program(source, options);
    check(strict.warnings == full.warnings);
    check(strict.status == (plain.status != 0 || !full.warnings.empty() ? 1 : 0));
    check(strict.status != 0 || strict.image == plain.image);
    return 0;
}
