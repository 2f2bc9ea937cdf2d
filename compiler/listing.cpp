/*
 * Turns bytecode and symbol tables into listing text. list_code steps through the buffer by the
 * lengths list_instruction returns, so a wrong length for one format would put the lines after it
 * out of step. Each line is gathered in a ListingLine, and send adds it to the output and empties
 * it for the next.
 */
#include "listing.h"

#include <string>

#include "code.h"
#include "map_text.h"
#include "symbols.h"

namespace {

// The lines are put together by hand: formatting each with printf would cost
// more than compiling the code it lists.
class ListingLine {
 public:
  // value in hexadecimal, at least min_digits digits (as "%0*x" prints it).
  ListingLine& hex(unsigned value, int min_digits) {
    append_hex(text_, value, min_digits);
    return *this;
  }
  ListingLine& text(const char* words) {
    text_ += words;
    return *this;
  }
  void send(std::string& out) {
    text_ += '\n';
    out += text_;
    text_.clear();
  }

 private:
  std::string text_;
};

// A 16-bit value widened as a signed number, so -1 shows as ffffffff.
unsigned widened(int16_t value) { return static_cast<unsigned>(static_cast<int>(value)); }

}  // namespace

void list_code(std::string& out, int start_address, const uint8_t* code, int length) {
  int position = 0;
  while (position < length) position += list_instruction(out, start_address, code, position);
}

int list_instruction(std::string& out, int start_address, const uint8_t* code, int position) {
  int address = start_address + position;
  int op = code[position];
  ListingLine line;
  line.hex(address, 4).text(" ").hex(op, 2).text(" ");
  const OpcodeInfo* row = find_opcode(op);
  if (!row) {
    line.text("      <UNKNOWN>").send(out);
    // An unknown opcode counts as one byte, so the walk in list_code still moves on.
    return 1;
  }
  // Relies on the order of the OPERAND_ values: those with two operand bytes must not sort below
  // OPERAND_WORD. Operands are read only when the format has them, so a one-byte instruction at
  // the end of the buffer is not read past.
  int low = row->format >= OPERAND_BYTE ? code[position + 1] : 0;
  int high = row->format >= OPERAND_WORD ? code[position + 2] : 0;
  int length = 1;
  switch (row->format) {
    case OPERAND_NONE:
      line.text("      ").text(row->mnemonic);
      break;
    case OPERAND_BYTE:
      line.hex(low, 2).text("    ").text(row->mnemonic).text(" ").hex(low, 2);
      length = 2;
      break;
    case OPERAND_WORD:
    case OPERAND_BRANCH:
      line.hex(low, 2).text(" ").hex(high, 2).text(" ").text(row->mnemonic).text(" ");
      // Operands lie low byte first in the code but are shown as a number: the bytes 34 12 print
      // as 1234.
      line.hex(high, 2).hex(low, 2);
      length = 3;
      break;
  }
  if (row->format == OPERAND_BRANCH) {
    // The distance is signed and counts from the end of the three-byte instruction: at 0x0010 the
    // operand fd ff is -3, so the target is 0x0010 itself.
    int target = address + 3 + static_cast<int16_t>(low | (high << 8));
    line.text(" # ").hex(target & 0xFFFF, 4);
  }
  line.send(out);
  return length;
}

// Walks the list once for each group. A heading is written at the group's first symbol, so an
// empty group has none.
void dump_symbols(std::string& out, const SymbolTable& table, bool headings) {
  ListingLine line;
  bool first = true;
  for (const Symbol* symbol = table.head; symbol; symbol = symbol->next) {
    if (symbol->storage_class != CLASS_CONSTANT) continue;
    if (first && headings) out += "constants:\n";
    first = false;
    line.text("  ").text(symbol->name).text(" ").hex(widened(symbol->value), 4).send(out);
  }
  first = true;
  for (const Symbol* symbol = table.head; symbol; symbol = symbol->next) {
    if (symbol->storage_class == CLASS_CONSTANT) continue;
    if (first && headings) out += "variables:\n";
    first = false;
    line.text("  ").hex(static_cast<unsigned>(symbol->address), 4).text(": ").text(symbol->name).text(" ");
    line.hex(widened(symbol->value), 4).send(out);
  }
}
