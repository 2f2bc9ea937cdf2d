REM zorvandel_graphics.bas: fills a tile map on a Zorvandel board.
REM The GFX routines and the COLOR constants belong to the board's runtime.
OPTION target = "zorvandel"

REM Four colours for palette 0, one byte each.
DIM palette(4) AS BYTE = {COLOR_BLACK, COLOR_WHITE, COLOR_RED, COLOR_BLUE}
REM One 8 x 8 tile, a row of eight 2-bit pixels in each word.
DIM checker(8) = {
  0x5555, 0xaaaa, 0x5555, 0xaaaa
  0x5555, 0xaaaa, 0x5555, 0xaaaa
}

GFX_LOAD_PALETTE(0, palette)
GFX_LOAD_TILE(1, checker)
GFX_DEFINE_TILE_MAP(0, 0, 40, 30)
FOR row = 0 TO 29
  FOR column = 0 TO 39
    IF (row + column) MOD 2 = 0 THEN GFX_WRITE_TILE(0, column, row, 1)
  NEXT column
NEXT row
GFX_DISPLAY_TILE_MAP(0, 0, 0)
GFX_SET_TERM_TILE_MAP(0)
PRINT "tile under the corner: "; GFX_READ_TILE(0, 0, 0, 0)
