OPTION target = "zorvandel"
PRINT COLOR_BLACK; " "; COLOR_WHITE; " "; COLOR_RED; " "; COLOR_GREEN; " "; COLOR_BLUE
PROP(1)
PROP_8_8(1, 2, 3)
PRINT PROP_RESULT
DISPLAY "on the display"
FOR i = 1 TO 100
  r = RND(6)
  IF r < 0 OR r > 5 THEN PRINT "out of range: "; r
NEXT i
PRINT ABS(-7)
