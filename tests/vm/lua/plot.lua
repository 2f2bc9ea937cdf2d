-- Twin of plot.bas: the screen is a table of 160 by 120 pixels, and plot
-- checks its bounds as the board's PLOT does (x % 16 for x & 15, as in bubble.lua).
local width, height = 160, 120
local screen = {}
local function plot(x, y, colour)
  if x >= 0 and x < width and y >= 0 and y < height then screen[y * width + x] = colour end
end
local round = 1
while round <= 100 do
  for y = 0, 119 do
    for x = 0, 159 do
      plot(x, y, (x + y + round) % 16)
    end
  end
  round = round + 1
end
print(round)
