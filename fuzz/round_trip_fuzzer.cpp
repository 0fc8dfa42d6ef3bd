// For any bytes read as a hex image: either they are refused with one
// message line, or their disassembly assembles back to the same words.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "common/fatal.h"
#include "common/hex.h"
#include "common/state.h"
#include "disassemble/disassemble.h"
#include "driver/driver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint16_t> words;
    try {
        words = parse_hex_image({reinterpret_cast<const char*>(data), size});
    } catch (const assembly_error& error) {
        std::string message = error.message();
        if (message.empty() || message.find('\n') != message.size() - 1)
            std::abort();
        return 0;
    }
    const std::string listing = disassemble_words(words);
    reset_assembler();
    try {
        assemble_text(listing);
    } catch (const assembly_error& error) {
        std::fprintf(stderr, "the disassembly does not assemble: %s", error.message().c_str());
        std::abort();
    }
    // Compared as image text, so that the words survive the whole trip.
    if (hex_image(std::span(memory_image.data(), location_counter)) != hex_image(words)) {
        std::fprintf(stderr, "the disassembly assembles to other words\n");
        std::abort();
    }
    return 0;
}
