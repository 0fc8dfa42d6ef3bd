// Room for outputs and sources of hundreds of megabytes.
#pragma once

#include <cstddef>
#include <string>

/// An empty string with room for `capacity` bytes. A large one is put on
/// huge pages where the kernel gives them for the asking: faulting in
/// hundreds of megabytes on 4 KiB pages costs more than filling them.
std::string string_with_room(std::size_t capacity);
