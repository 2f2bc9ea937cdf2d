REM kvx_graphics.bas: draws on a KVX board's screen and moves a dot with
REM the gamepad. The drawing routines belong to the board's runtime.
REM Colours are colour words: luma in the high nibble, hue in the low one;
REM hue 15 is the grey ramp, so 0x4F is black and 0xFF white.
OPTION target = "kvx"

DEF BLACK = 0x4F
DEF WHITE = 0xFF

CALL CLEAR(BLACK)
CALL LINE(0, 20, 159, 20, WHITE)
CALL CIRCLE(80, 60, 25, 0xA3)
CALL FILLRECT(10, 90, 30, 20, 0xC8)
CALL TEXT(2, 1, "KVX demo")

x = 80
y = 60
DO
  CALL WAITFORVSYNC
  pad = GAMEPAD(0)
  CALL PLOT(x, y, BLACK)
  IF pad & 1 THEN x = x - 1
  IF pad & 2 THEN x = x + 1
  IF pad & 4 THEN y = y - 1
  IF pad & 8 THEN y = y + 1
  CALL PLOT(x, y, WHITE)
  IF pad & 16 THEN CALL SOUND(440)
LOOP
