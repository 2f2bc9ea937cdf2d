REM A run-time error in the part of a long line past character 127 names the line itself.
OPTION target = "kvx"
z = 0
PRINT "first part"                                                                                                             PRINT 10 / z
PRINT "after"
