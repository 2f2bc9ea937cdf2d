REM Nested FOR loops with arithmetic; values stay inside 16 bits.
OPTION target = "kvx"
total = 0
FOR round = 1 TO 300
  FOR i = 1 TO 150
    FOR j = 1 TO 150
      total = (total + i * j) MOD 1000
    NEXT j
  NEXT i
NEXT round
PRINT total
