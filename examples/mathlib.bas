REM mathlib.bas: a small library of functions, included by functions.bas.
REM Put a file like this beside your program, or in the kit's include
REM directory, and INCLUDE it before the main code.

REM The larger of two numbers. A DEF returns what is assigned to its name.
DEF MAX(a, b)
  MAX = a
  IF b > a THEN MAX = b
END DEF

REM Greatest common divisor, by Euclid's algorithm.
DEF GCD(a, b)
  DO WHILE b <> 0
    t = b
    b = a MOD b
    a = t
  LOOP
  GCD = a
END DEF

REM n copies of a text, joined.
DEF REPEAT$(text$, n)
  REPEAT$ = ""
  FOR i = 1 TO n
    REPEAT$ = REPEAT$ + text$
  NEXT i
END DEF

REM Prints a labelled value on one line. A SUB returns nothing.
SUB SHOW(label$, value)
  PRINT label$; " = "; value
END SUB

REM The sum of the first count elements of an array passed by name.
DEF SUM(values(), count)
  SUM = 0
  FOR i = 0 TO count - 1
    SUM = SUM + values(i)
  NEXT i
END DEF
