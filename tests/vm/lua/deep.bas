REM The deepest recursion the board's stack allows, 100000 times: a SUB of one
REM parameter takes four stack words, so 24 calls nest in the 100 words.
OPTION target = "kvx"
DIM deepest
SUB down(n)
  IF n > deepest THEN deepest = n
  IF n < 24 THEN down(n + 1)
END SUB
FOR thousand = 1 TO 100
  FOR round = 1 TO 1000
    down(1)
  NEXT round
NEXT thousand
PRINT deepest
