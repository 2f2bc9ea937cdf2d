// The bytecode listing of the -d option: instruction lines and symbol dumps,
// appended to the text given.
#pragma once

#include <cstdint>
#include <string>

struct SymbolTable;

void list_code(std::string& out, int start_address, const uint8_t* code, int length);
// Lists the instruction at code[position]; returns its length in bytes.
int list_instruction(std::string& out, int start_address, const uint8_t* code, int position);
// Constants first, then variables; headings adds "constants:" and "variables:".
void dump_symbols(std::string& out, const SymbolTable& table, bool headings);
