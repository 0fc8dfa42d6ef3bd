// Reading a memory image back into words, in any format assemble writes.
// The file is read in blocks, never whole: reading stops at the first
// fault or at the first word past the machine's memory, so no input costs
// more memory than a full image of 65,536 words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "output/image_format.h"

/// Gives the next bytes of the input into a buffer (at most its size):
/// how many, 0 only at the end.
using read_bytes = std::function<std::size_t(char* buffer, std::size_t size)>;

/// The format told from the first line of `start` (the first bytes of the
/// file): logisim for "v2.0 raw", mif for "WIDTH=" or "DEPTH=", coe for
/// "memory_initialization_radix", and none (hex words, with readmemh's
/// "@address" lines) otherwise. bin is never told.
std::optional<image_format> detected_format(std::string_view start);

/// Reads the words of an image in `format`, or in the format its first
/// line tells when none is given. Throws assembly_error naming the first
/// fault: a bad token (quoted, at most 32 bytes, bytes outside printable
/// ASCII as \xNN), a structure the format does not have, or the first word
/// past 65,536.
std::vector<std::uint16_t> read_image(const read_bytes& input, std::optional<image_format> format);

/// read_image of a text held in memory.
std::vector<std::uint16_t> read_image_text(std::string_view text, std::optional<image_format> format);

/// The quote of a bad token in a message: at most `quoted_bytes` bytes,
/// each outside printable ASCII as \xNN, and "..." after a cut one.
std::string quoted_token(std::string_view token, bool cut);

inline constexpr std::size_t quoted_bytes = 32;
