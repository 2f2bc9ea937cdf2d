REM functions.bas: uses the library in mathlib.bas.
REM Functions must come before the main code, so the INCLUDE comes first.
OPTION target = "kvx"
INCLUDE "mathlib.bas"

DIM scores(5) = {12, 7, 30, 4, 18}

SHOW("max of 3 and 9", MAX(3, 9))
SHOW("gcd of 84 and 36", GCD(84, 36))
SHOW("sum of scores", SUM(scores, 5))
PRINT REPEAT$("=-", 10)
