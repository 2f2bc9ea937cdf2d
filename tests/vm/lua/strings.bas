REM 32-character strings built a character at a time and compared, 20000 times.
OPTION target = "kvx"
same = 0
FOR round = 1 TO 20000
  s$ = ""
  FOR k = 1 TO 32
    s$ = s$ + CHR$(65 + (round + k) MOD 26)
  NEXT k
  IF s$ = "BCDEFGHIJKLMNOPQRSTUVWXYZABCDEFG" THEN same = same + 1
NEXT round
PRINT same; " "; LEN(s$)
