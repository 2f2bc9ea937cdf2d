" A .bas file is a zorvbasic program when it names its board's runtime with
" OPTION target; other BASICs keep the file type vim gives them. A library
" without that line can say so in a modeline: REM vim: filetype=zorvbasic
autocmd BufRead,BufNewFile *.bas,*.BAS
      \ if search('\c^\s*option\s\+target\>', 'nw') | set filetype=zorvbasic | endif
