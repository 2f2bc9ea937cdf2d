OPTION target = "kvx"
DEF noisy(x)
  PRINT "evaluated ";
  noisy = x
END DEF
PRINT 0 OR 5
PRINT 3 OR noisy(5)
PRINT 0 AND noisy(7)
PRINT 2 AND noisy(7)
PRINT 0 OR noisy(0) OR 9
