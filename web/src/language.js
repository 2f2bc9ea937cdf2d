// The kit's BASIC for the editor: keywords and names in any letter case,
// REM and // comments to the end of the line, /* */ comments across lines,
// strings and character literals with backslash escapes, decimal, 0x and 0b
// numbers, and labels at the start of a line.
import { StreamLanguage } from '@codemirror/language';

const KEYWORDS = new Set(
  ('OPTION DEF SUB DIM AS LET CALL GOTO STOP INCLUDE PRINT DISPLAY INPUT IF THEN ELSE SELECT CASE ' +
    'FOR TO STEP NEXT DO WHILE UNTIL LOOP END').split(' '));
const OPERATORS = new Set(['AND', 'OR', 'NOT', 'MOD']);
const TYPES = new Set(['INTEGER', 'BYTE', 'STRING']);
const FUNCTIONS = new Set(['ABS', 'RND', 'ASC', 'LEN', 'VAL', 'LEFT$', 'RIGHT$', 'MID$', 'CHR$', 'STR$']);

function blockComment(stream, state) {
  while (!stream.eol()) {
    if (stream.match('*/')) {
      state.inComment = false;
      return 'comment';
    }
    stream.next();
  }
  return 'comment';
}

function token(stream, state) {
  if (state.inComment) return blockComment(stream, state);
  if (stream.eatSpace()) return null;
  if (stream.match('/*')) {
    state.inComment = true;
    return blockComment(stream, state);
  }
  if (stream.match('//') || stream.match(/^REM\b/i)) {
    stream.skipToEnd();
    return 'comment';
  }
  if (stream.match(/^"(\\.|[^"\\])*"?/)) return 'string';
  if (stream.match(/^'(\\.|[^'\\])'/)) return 'string';
  if (stream.match(/^0x[0-9a-f_]+/i) || stream.match(/^0b[01_]+/i) || stream.match(/^\d[0-9_]*/)) return 'number';
  if (stream.sol() && stream.match(/^[A-Za-z_]\w*:/)) return 'labelName';
  const word = stream.match(/^[A-Za-z_]\w*\$?/);
  if (word) {
    const name = word[0].toUpperCase();
    if (KEYWORDS.has(name)) return 'keyword';
    if (OPERATORS.has(name)) return 'operatorKeyword';
    if (TYPES.has(name)) return 'typeName';
    if (FUNCTIONS.has(name)) return 'variableName.standard';
    return 'variableName';
  }
  stream.next();
  return null;
}

export const zorvbasic = StreamLanguage.define({
  name: 'zorvbasic',
  startState: () => ({ inComment: false }),
  token,
  languageData: { commentTokens: { line: '//', block: { open: '/*', close: '*/' } } },
});
