REM Two-index BYTE and STRING arrays, and BYTE variables: global, local and parameter.
OPTION target = "kvx"
DIM cells(3, 2) AS BYTE
DIM words$(2, 2)
DIM level AS BYTE
SUB twice(v AS BYTE)
  DIM doubled AS BYTE
  doubled = v * 2
  PRINT v; " "; doubled
END SUB
FOR i = 0 TO 2
  FOR j = 0 TO 1
    cells(i, j) = 100 * i + j + 56 * j
  NEXT j
NEXT i
PRINT cells(0, 0); " "; cells(1, 1); " "; cells(2, 0); " "; cells(2, 1)
words$(0, 1) = "top"
words$(1, 1) = "right" + "!"
PRINT words$(0, 0); "|"; words$(0, 1); "|"; words$(1, 1)
level = 260 + i
PRINT level
twice(level)
twice(200)
