REM PLOT over the whole 160 by 120 screen, 100 times.
OPTION target = "kvx"
FOR round = 1 TO 100
  FOR y = 0 TO 119
    FOR x = 0 TO 159
      PLOT(x, y, (x + y + round) & 15)
    NEXT x
  NEXT y
NEXT round
PRINT round
