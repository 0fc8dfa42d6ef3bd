// Natively a regular file is mapped with mmap; the mapping holds the file
// that was opened even if another is renamed over its name meanwhile (one
// cut short in place while it is assembled would end the run with SIGBUS,
// as it would any program that maps its input). WebAssembly has no files
// to map: there, and wherever mapping fails, the file is read.
#include "common/source_text.h"

#include <optional>
#ifndef __EMSCRIPTEN__
#include <sys/mman.h>
#endif

#include "common/files.h"
#include "common/memory.h"

namespace {

/// The rest of the file, read straight into a string of its size (or
/// grown as it goes, for one whose size is not known).
std::string read_rest(const file_descriptor& source, const char* path, std::optional<std::size_t> size)
{
    std::string text = string_with_room(size.value_or(read_block_bytes) + 1);
    text.resize(text.capacity());
    std::size_t used = 0;
    while (std::size_t got = read_block(source, path, text.data() + used, text.size() - used)) {
        used += got;
        if (used == text.size())
            text.resize(text.size() * 2);
    }
    text.resize(used);
    return text;
}

#ifndef __EMSCRIPTEN__
void unmap(void* mapping, std::size_t size) { ::munmap(mapping, size); }
#else
void unmap(void*, std::size_t) {} // nothing is mapped there
#endif

} // namespace

source_text::source_text(const char* path)
{
    const file_descriptor source = open_source(path);
    const std::optional<std::size_t> size = regular_file_size(source);
#ifndef __EMSCRIPTEN__
    if (size && *size > 0) {
        // MAP_POPULATE: the pages are mapped in one call rather than a
        // fault every few of them.
        void* mapping = ::mmap(nullptr, *size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, source.get(), 0);
        if (mapping != MAP_FAILED) {
            mapping_ = mapping;
            mapping_size_ = *size;
            text_ = {static_cast<const char*>(mapping), *size};
            return;
        }
    }
#endif
    read_ = read_rest(source, path, size);
    text_ = read_;
}

source_text::~source_text()
{
    if (mapping_ != nullptr)
        unmap(mapping_, mapping_size_);
}
