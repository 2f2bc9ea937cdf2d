REM Strings hold at most 32 characters, as on a board: longer ones are cut.
OPTION target = "kvx"
INPUT line$
PRINT LEN(line$); " "; line$
half$ = "abcdefghijklmnopqrstuvwxyz"
whole$ = half$ + half$
PRINT LEN(whole$); " "; whole$
PRINT LEN(whole$ + "!"); " "; RIGHT$(whole$ + "!", 3)
PRINT LEN(LEFT$(whole$, 30) + "+"); " "; LEN(LEFT$(whole$, 31) + "+"); " "; LEN(LEFT$(whole$, 20) + LEFT$(whole$, 13))
