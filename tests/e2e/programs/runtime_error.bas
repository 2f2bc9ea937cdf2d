OPTION target = "kvx"
PRINT "before"
z = 0
PRINT 10 / z
PRINT "after"
