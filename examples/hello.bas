REM hello.bas: asks for a name and greets its owner.
REM Compile and download:  zorvbasic -b ka -p COM3 -t hello.bas
OPTION target = "kvx"

INPUT "What is your name? "; name$
IF LEN(name$) = 0 THEN name$ = "stranger"
PRINT "Hello, "; name$; "!"

INPUT "How old are you? "; age
SELECT age
CASE 0 TO 12
  PRINT "Still time to grow."
CASE 13 TO 19
  PRINT "A teenager, then."
CASE ELSE
  PRINT "In "; 100 - age; " years you will be 100."
END SELECT
END
