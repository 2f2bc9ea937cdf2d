" Vim compiler file
" Compiler: zorvbasic, the BASIC compiler of the zorvbasic kit
"
" :make compiles the current file with
" "zorvbasic -b BOARD -c --diagnostics-format=gcc FILE" and puts the error and
" each of its notes (where an open block began, where a missing label was
" jumped to, what a routine takes, "did you mean") into the quickfix list with
" file, line and column. The board (required on zorvbasic's command line,
" though a compile does not depend on it) is b:zorvbasic_board or
" g:zorvbasic_board, "za" when neither is set. :make's arguments go before the
" file name.

if exists("current_compiler")
  finish
endif
let current_compiler = "zorvbasic"

if exists(":CompilerSet") != 2
  command -nargs=* CompilerSet setlocal <args>
endif

let s:cpo_save = &cpo
set cpo&vim

execute 'CompilerSet makeprg=zorvbasic\ -b\ '
      \ . get(b:, 'zorvbasic_board', get(g:, 'zorvbasic_board', 'za'))
      \ . '\ -c\ --diagnostics-format=gcc\ $*\ \%:S'

" The reports come in gcc's form on standard error: "FILE:LINE:COLUMN: error:
" MESSAGE" and a "FILE:LINE:COLUMN: note: MESSAGE" line for each note; a
" report about no file at all is "error: MESSAGE". Everything else (the size
" report) is noise.
CompilerSet errorformat=
      \%f:%l:%c:\ %trror:\ %m,
      \%f:%l:%c:\ %tarning:\ %m,
      \%f:%l:%c:\ %tote:\ %m,
      \%trror:\ %m,
      \%tote:\ %m,
      \%-G%.%#

let &cpo = s:cpo_save
unlet s:cpo_save
