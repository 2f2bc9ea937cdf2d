REM Call-heavy code: a FUNCTION and a SUB called in a loop, 900000 times each.
OPTION target = "kvx"
DIM total
DEF mix(a, b)
  mix = (a * 3 + b) & 1023
END DEF
SUB add(v)
  total = (total + v) & 8191
END SUB
FOR thousand = 1 TO 900
  FOR round = 1 TO 1000
    add(mix(round, total))
  NEXT round
NEXT thousand
PRINT total
