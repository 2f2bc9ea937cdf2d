OPTION target = "kvx"
CLEAR(0x4F)
FILLRECT(10, 10, 20, 10, 0xFF)
TEXT(40, 40, "HI")
DISPLAY "drawn"
