-- Twin of calls.bas (x % 2^k for the board's x & (2^k - 1), as in bubble.lua).
local total = 0
local function mix(a, b)
  return (a * 3 + b) % 1024
end
local function add(v)
  total = (total + v) % 8192
end
for thousand = 1, 900 do
  for round = 1, 1000 do
    add(mix(round, total))
  end
end
print(total)
