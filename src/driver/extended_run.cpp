#include "driver/extended_run.h"

#include "common/lines.h"
#include "common/state.h"
#include "common/text.h"
#include "diagnose/run.h"
#include "output/listing.h"
#include "parse/extended.h"

void assemble_extended_text(std::string_view text, diagnostic_run* diagnosed)
{
    for_each_line_of(text, [&](std::string_view line) {
        ++line_number;
        note_line_start(location_counter);
        if (diagnosed != nullptr) {
            if (line.empty() || !is_comment_start(line.front()))
                diagnosed->assemble_line<true>(line);
            return;
        }
        const std::uint32_t first = assemble_extended_line(line);
        if (listing_enabled())
            note_line_words(first, location_counter);
    });
}
