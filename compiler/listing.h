// The bytecode listing of the -d option: instruction lines and symbol dumps,
// through the message output like every other text of the compiler.
#pragma once

#include <cstdint>

struct SymbolTable;

void list_code(int start_address, const uint8_t* code, int length);
// Prints the instruction at code[position]; returns its length in bytes.
int list_instruction(int start_address, const uint8_t* code, int position);
// Constants first, then variables; headings adds "constants:" and "variables:".
void dump_symbols(const SymbolTable& table, bool headings);
