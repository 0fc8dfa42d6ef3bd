// For any bytes read as a hex image: either they are refused with one
// message line, or their disassembly assembles back to the same words.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/fatal.h"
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
    bool same = location_counter == words.size();
    for (std::size_t i = 0; same && i < words.size(); ++i)
        same = memory_image[i] == words[i];
    if (!same) {
        std::fprintf(stderr, "the disassembly assembles to other words\n");
        std::abort();
    }
    return 0;
}
