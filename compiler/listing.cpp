#include "listing.h"

#include <cstdio>

#include "code.h"
#include "message.h"
#include "symbols.h"

void list_code(int start_address, const uint8_t* code, int length) {
  int position = 0;
  while (position < length) position += list_instruction(start_address, code, position);
}

int list_instruction(int start_address, const uint8_t* code, int position) {
  int address = start_address + position;
  int op = code[position];
  message_printf("%04x %02x ", address, op);
  const OpcodeInfo* row = find_opcode(op);
  if (!row) {
    message_printf("      <UNKNOWN>\n");
    return 1;
  }
  int low = row->format >= OPERAND_BYTE ? code[position + 1] : 0;
  int high = row->format >= OPERAND_WORD ? code[position + 2] : 0;
  switch (row->format) {
    case OPERAND_NONE:
      message_printf("      %s\n", row->mnemonic);
      return 1;
    case OPERAND_BYTE:
      message_printf("%02x    %s %02x\n", low, row->mnemonic, low);
      return 2;
    case OPERAND_WORD:
      message_printf("%02x %02x %s %02x%02x\n", low, high, row->mnemonic, high, low);
      return 3;
    case OPERAND_BRANCH: {
      int target = address + 3 + static_cast<int16_t>(low | (high << 8));
      message_printf("%02x %02x %s %02x%02x # %04x\n", low, high, row->mnemonic, high, low,
                     target & 0xFFFF);
      return 3;
    }
  }
  return 1;
}

namespace {

// A 16-bit value widened as a signed number, so -1 shows as ffffffff.
unsigned widened(int16_t value) { return static_cast<unsigned>(static_cast<int>(value)); }

}  // namespace

void dump_symbols(const SymbolTable& table, bool headings) {
  bool first = true;
  for (const Symbol* symbol = table.head; symbol; symbol = symbol->next) {
    if (symbol->storage_class != CLASS_CONSTANT) continue;
    if (first && headings) std::printf("constants:\n");
    first = false;
    std::printf("  %s %04x\n", symbol->name, widened(symbol->value));
  }
  first = true;
  for (const Symbol* symbol = table.head; symbol; symbol = symbol->next) {
    if (symbol->storage_class == CLASS_CONSTANT) continue;
    if (first && headings) std::printf("variables:\n");
    first = false;
    std::printf("  %04x: %s %04x\n", static_cast<unsigned>(symbol->address), symbol->name,
                widened(symbol->value));
  }
  std::fflush(stdout);
}
