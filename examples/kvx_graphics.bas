REM kvx_graphics.bas: draws on a KVX board's screen and moves a dot with
REM the gamepad. The drawing routines belong to the board's runtime.
OPTION target = "kvx"

CALL CLEAR(0)
CALL TEXT(2, 1, "KVX demo")
CALL LINE(0, 20, 159, 20, 1)
CALL CIRCLE(80, 60, 25, 2)
CALL FILLRECT(10, 90, 30, 20, 3)

x = 80
y = 60
DO
  CALL WAITFORVSYNC
  pad = GAMEPAD(0)
  CALL PLOT(x, y, 0)
  IF pad & 1 THEN x = x - 1
  IF pad & 2 THEN x = x + 1
  IF pad & 4 THEN y = y - 1
  IF pad & 8 THEN y = y + 1
  CALL PLOT(x, y, 1)
  IF pad & 16 THEN CALL SOUND(440)
LOOP
