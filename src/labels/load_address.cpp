// The load-address sequence: six instructions that bring bits 11-0 of an
// address into a register, since one instruction carries only five bits.
//   addi $pr, $zero, bits 11-8
//   addi r, $zero, bits 7-3
//   add r, r, r   (three times: shift left by 3)
//   addi r, r, bits 2-0
// Bits 15-12 of the address are dropped.
#include "common/state.h"
#include "encode/tables.h"
#include "labels/labels.h"

void emit_load_address(std::uint32_t start, std::uint32_t label_address, std::uint8_t la_register)
{
    const unsigned r = la_register;
    const std::uint16_t doubling = instruction_word(add_opcode, r, r, r);
    const std::uint16_t words[6] = {
        instruction_word(addi_opcode, pr_register, 0, (label_address >> 8) & 0xF),
        instruction_word(addi_opcode, r, 0, (label_address >> 3) & 0x1F),
        doubling,
        doubling,
        doubling,
        instruction_word(addi_opcode, r, r, label_address & 0x7),
    };
    for (std::uint32_t i = 0; i < 6; ++i)
        patch_word(start + i, words[i]);
}
