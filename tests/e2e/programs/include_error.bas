REM A run-time error inside an included file names that file and its line.
OPTION target = "kvx"
INCLUDE "divide_lib.bas"
PRINT share(10, 2)
PRINT share(10, 0)
