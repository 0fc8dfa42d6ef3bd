// The tokens the assembler reports to an observer (an editor's language
// server highlights from them): each operand of each form as what it was
// read as.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "common/source_events.h"
#include "driver/driver.h"

namespace {

using token = std::pair<std::string, source_role>;

/// The tokens reported while `source` is assembled, in text order.
std::vector<token> reported(const std::string& source)
{
    struct collected {
        const std::string* text;
        std::vector<std::pair<std::size_t, token>> tokens;
    } seen{&source, {}};
    observe_source(
        [](void* context, const source_event& event) {
            auto& self = *static_cast<collected*>(context);
            self.tokens.push_back(
                {static_cast<std::size_t>(event.text.data() - self.text->data()), {std::string(event.text), event.role}});
        },
        &seen);
    assemble_program(source, assembly_options{});
    observe_source(nullptr, nullptr);
    std::stable_sort(seen.tokens.begin(), seen.tokens.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<token> tokens;
    for (auto& [offset, reported_token] : seen.tokens)
        tokens.push_back(std::move(reported_token));
    return tokens;
}

constexpr source_role mnemonic = source_role::mnemonic;
constexpr source_role reg = source_role::register_name;
constexpr source_role number = source_role::number;
constexpr source_role reference = source_role::label_reference;
constexpr source_role definition = source_role::label_definition;

} // namespace

TEST(SourceRoles, EachOperandOfEachFormAsItWasRead)
{
    const struct {
        std::string source;
        std::vector<token> tokens;
    } cases[] = {
        {"add $t0, $t1, $zero\n", {{"add", mnemonic}, {"$t0", reg}, {"$t1", reg}, {"$zero", reg}}},
        {"nand $a0,$a1,$a2\n", {{"nand", mnemonic}, {"$a0", reg}, {"$a1", reg}, {"$a2", reg}}},
        {"addi $t0, $t1, -3\n", {{"addi", mnemonic}, {"$t0", reg}, {"$t1", reg}, {"-3", number}}},
        {"x: beq $t0, $t1, x\n", {{"x", definition}, {"beq", mnemonic}, {"$t0", reg}, {"$t1", reg}, {"x", reference}}},
        {"lw $t0, 4($sp)\n", {{"lw", mnemonic}, {"$t0", reg}, {"4", number}, {"$sp", reg}}},
        {"jalr $ra, $t0\n", {{"jalr", mnemonic}, {"$ra", reg}, {"$t0", reg}}},
        {"spop 1\n", {{"spop", mnemonic}, {"1", number}}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.source);
        EXPECT_EQ(reported(row.source), row.tokens);
    }
}
