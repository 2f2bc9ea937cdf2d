" Vim syntax file
" Language: the BASIC of the zorvbasic kit (Zorvandel and KVX boards)
"
" Keywords and names in any letter case; REM and // comments to the end of
" the line, /* */ comments across lines; strings and character literals with
" backslash escapes; decimal, 0x and 0b numbers (with _ between digits);
" labels ("again:") at the start of a line.

if exists("b:current_syntax")
  finish
endif

syntax case ignore

syntax keyword zorvbasicStatement OPTION DEF SUB DIM AS LET CALL GOTO STOP INCLUDE
syntax keyword zorvbasicStatement PRINT DISPLAY INPUT
syntax keyword zorvbasicConditional IF THEN ELSE SELECT CASE
syntax keyword zorvbasicRepeat FOR TO STEP NEXT DO WHILE UNTIL LOOP
syntax keyword zorvbasicStatement END
syntax keyword zorvbasicOperator AND OR NOT MOD
syntax keyword zorvbasicType INTEGER BYTE STRING
syntax match zorvbasicFunction "\<\(ABS\|RND\|ASC\|LEN\|VAL\)\>"
syntax match zorvbasicFunction "\<\(LEFT\|RIGHT\|MID\|CHR\|STR\)\$"

syntax match zorvbasicNumber "\<\d[0-9_]*\>"
syntax match zorvbasicNumber "\<0x[0-9a-f_]\+\>"
syntax match zorvbasicNumber "\<0b[01_]\+\>"
syntax match zorvbasicSpecial "\\." contained
syntax region zorvbasicString start=+"+ skip=+\\.+ end=+"+ end=+$+ oneline contains=zorvbasicSpecial
syntax match zorvbasicCharacter "'\(\\.\|[^'\\]\)'" contains=zorvbasicSpecial

syntax match zorvbasicLabel "^\s*\h\w*:"

syntax keyword zorvbasicTodo TODO FIXME XXX contained
syntax match zorvbasicComment "\<REM\>.*$" contains=zorvbasicTodo
syntax match zorvbasicComment "//.*$" contains=zorvbasicTodo
syntax region zorvbasicComment start="/\*" end="\*/" contains=zorvbasicTodo
" A block comment may have opened many lines up; programs are small.
syntax sync fromstart

highlight default link zorvbasicStatement Statement
highlight default link zorvbasicConditional Conditional
highlight default link zorvbasicRepeat Repeat
highlight default link zorvbasicOperator Operator
highlight default link zorvbasicType Type
highlight default link zorvbasicFunction Function
highlight default link zorvbasicNumber Number
highlight default link zorvbasicString String
highlight default link zorvbasicCharacter Character
highlight default link zorvbasicSpecial SpecialChar
highlight default link zorvbasicLabel Label
highlight default link zorvbasicComment Comment
highlight default link zorvbasicTodo Todo

let b:current_syntax = "zorvbasic"
