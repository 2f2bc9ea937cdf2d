OPTION target = "kvx"
REM the test is made before the first pass, and always as variable <= limit
FOR i = 1 TO 3
  PRINT "pass "; i
NEXT i
PRINT "i = "; i
FOR j = 3 TO 1 STEP -1
  PRINT "never"
NEXT j
PRINT "j = "; j
FOR k = 10 TO 20 STEP 5
  PRINT k; " ";
NEXT k
PRINT
