OPTION target = "kvx"
INPUT "name? "; n$
INPUT "two numbers? "; a, b
PRINT "hello "; n$; ", sum "; a + b
INPUT x, y$
PRINT x; "/"; y$
DIM v(3)
INPUT v(1), v(2)
PRINT v(1) * v(2)
