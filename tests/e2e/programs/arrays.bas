OPTION target = "kvx"
DIM g(5) = {10, 20, 30}
DIM gb(4) AS BYTE = {1, 2, 255, 300}
DIM m(2, 3) = {1, 2
  3, 4
  5, 6
}
DIM names$(3)
DIM n = 7, small AS BYTE = 300
SUB show(a(), count)
  FOR i = 0 TO count - 1
    PRINT a(i); " ";
  NEXT i
  PRINT
END SUB
SUB locals()
  DIM t(4)
  DIM tb(3) AS BYTE
  DIM ts$(2)
  DIM tm(2, 2)
  FOR i = 0 TO 3
    t(i) = i * 10
  NEXT i
  tb(2) = 513
  ts$(1) = "local" + "!"
  tm(1, 1) = 11
  tm(0, 1) = 1
  show(t, 4)
  PRINT tb(0); " "; tb(2); " "; ts$(0); ts$(1); " "; tm(1, 1) + tm(0, 1)
END SUB
show(g, 5)
PRINT gb(0); " "; gb(1); " "; gb(2); " "; gb(3)
PRINT m(0, 0); " "; m(1, 0); " "; m(0, 1); " "; m(1, 2)
names$(0) = "ann"
names$(2) = "bo" + "b"
PRINT names$(0); ","; names$(1); ","; names$(2)
PRINT n; " "; small
gb(1) = gb(1) + 254
PRINT gb(1)
locals()
locals()
