// The options of assemble-lsp, as data (see common/command_options.h).
#pragma once

#include <array>

#include "common/command_options.h"

/// Every option of assemble-lsp; it takes no operand.
inline constexpr std::array<command_option, 4> lsp_option_table{{
    {"--log", option_value::file, false, {}, "append every message, in and out, to FILE"},
    {"--stdio", option_value::none, false, {}, "talk over standard input and output (the only channel)"},
    {"--help", option_value::none, false, {}, "print the usage text"},
    {"--version", option_value::none, false, {}, "print the version"},
}};

/// What assemble-lsp takes besides its options.
inline constexpr option_value lsp_operand = option_value::none;
