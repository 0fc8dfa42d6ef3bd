// A document's assembly that runs out of memory, at every allocation in
// turn: the text stays the client's and no observer of the run is left
// behind to be called, with its collector gone, by the next run.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "common/source_events.h"
#include "lsp/document.h"

namespace {

/// Allocations still allowed before one fails; negative: all are.
std::atomic<long> allocations_left{-1};

} // namespace

void* operator new(std::size_t size)
{
    if (allocations_left.load() >= 0 && allocations_left.fetch_sub(1) == 0)
        throw std::bad_alloc();
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Out of line, as the compiler would otherwise see free() take what a new
// expression made. Every form that may take a block of the forms above.
[[gnu::noinline]] void operator delete(void* block) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace {

TEST(Document, AnAssemblyOutOfMemoryLeavesTheTextAndNoObserver)
{
    // No line feed at the end: the run adds one for the assembler.
    const std::string text = "x: addi $t0, $t0, 1\n  beq $t0, $zero, x\n  la $t0, x\n  halt";
    int escaped = 0;
    for (long allowed = 0;; ++allowed) {
        document doc(text, 1);
        allocations_left = allowed;
        try {
            doc.assemble();
            // Done when no allocation failed; one the run caught makes a
            // failed run, which is no concern here.
            if (allocations_left.exchange(-1) >= 0)
                break;
        } catch (const std::bad_alloc&) {
            allocations_left = -1;
            ++escaped;
            SCOPED_TRACE(allowed);
            EXPECT_EQ(doc.text(), text);
            EXPECT_FALSE(source_observed());
        }
    }
    EXPECT_GT(escaped, 0);
}

} // namespace
