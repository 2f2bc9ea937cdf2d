REM Nothing but one line of output: the start-up of each runner, subtracted in the net ratio.
OPTION target = "kvx"
PRINT 0
