// The formats an assembled image can be written in, for the tools that load
// memory images: this project's own hex text, logic simulators, Verilog,
// and the memory initialisation files of FPGA tools.
//
// The output folder owns what a run writes: the image formats, the listing,
// the symbol map and the safe writer. It may include labels, encode and
// common; the driver and the disassembler include it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

enum class image_format { hex, logisim, readmemh, mif, coe, bin };
inline constexpr std::size_t image_format_count = 6; // bin is the last

/// The format named `name` ("hex", "logisim", "readmemh", "mif", "coe",
/// "bin"; exact, lower case), or none.
std::optional<image_format> image_format_named(std::string_view name);

/// The first line of a logisim image, without its line feed.
inline constexpr std::string_view logisim_first_line = "v2.0 raw";
/// The keys of a coe image: its radix, which comes first, then its words.
inline constexpr std::string_view coe_radix_key = "memory_initialization_radix";
inline constexpr std::string_view coe_vector_key = "memory_initialization_vector";

/// The name of `format`, as image_format_named takes it.
std::string_view image_format_name(image_format format);

/// The names of every format, in the order of the enum, each followed by a
/// blank: the list a page or a usage text offers.
std::string image_format_names();

/// The extension of the image's default file name in `format`, dot
/// included: ".hex", ".img", ".mem", ".mif", ".coe" or ".bin".
std::string_view image_extension(image_format format);

/// The whole file content of the image `words` (address 0 on) in `format`.
std::string format_image(image_format format, std::span<const std::uint16_t> words);
