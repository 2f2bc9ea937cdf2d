" Vim compiler file
" Compiler: zorvbasic, the BASIC compiler of the zorvbasic kit
"
" :make compiles the current file with "zorvbasic -b BOARD -c FILE" and puts
" the error into the quickfix list: file, line, the column of the caret and
" the message. The board (required on zorvbasic's command line, though a
" compile does not depend on it) is b:zorvbasic_board or g:zorvbasic_board,
" "za" when neither is set. :make's arguments go before the file name.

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
      \ . '\ -c\ $*\ \%:S'

" A report is one line "error: MESSAGE", and for an error in a source line
" four more: "  file 'NAME', line N", the line as read (indented by four),
" an empty line when the line fitted the line buffer, and the caret under the
" error, also indented by four. Everything else (the size report) is noise.
CompilerSet errorformat=
      \%Eerror:\ %m,
      \%C\ \ file\ '%f'\\,\ line\ %l,
      \%Z\ \ \ \ %p^,
      \%C\ \ \ \ %.%#,
      \%C,
      \%-G%.%#

let &cpo = s:cpo_save
unlet s:cpo_save
