REM Recursive fib as a SUB: the call tree of the 16th Fibonacci number, counted, 1000 times.
OPTION target = "kvx"
DIM calls, thousands
SUB walk(n)
  calls = calls + 1
  IF calls = 1000 THEN
    calls = 0
    thousands = thousands + 1
  END IF
  IF n > 1 THEN
    walk(n - 1)
    walk(n - 2)
  END IF
END SUB
FOR round = 1 TO 1000
  walk(16)
NEXT round
PRINT thousands; " "; calls
