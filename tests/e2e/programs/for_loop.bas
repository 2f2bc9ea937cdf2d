OPTION target = "kvx"
REM the test is made before the first pass: variable <= limit, or >= limit for a negative step
FOR i = 1 TO 3
  PRINT "pass "; i
NEXT i
PRINT "i = "; i
FOR j = 3 TO 1 STEP -1
  PRINT "down "; j
NEXT j
PRINT "j = "; j
FOR k = 10 TO 20 STEP 5
  PRINT k; " ";
NEXT k
PRINT
d = -4
FOR m = 8 TO 0 STEP d
  PRINT m; " ";
NEXT m
PRINT
