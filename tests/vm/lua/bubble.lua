-- Twin of bubble.bas (x % 2^k stands for the board's x & (2^k - 1), which LuaJIT lacks).
local numbers = {}
local seed = 1
for round = 1, 40 do
  for i = 0, 399 do
    seed = (seed * 75 + 74) % 32768
    numbers[i] = seed
  end
  for pass = 1, 399 do
    for i = 0, 399 - pass do
      if numbers[i] > numbers[i + 1] then
        local t = numbers[i]
        numbers[i] = numbers[i + 1]
        numbers[i + 1] = t
      end
    end
  end
end
local check = 0
for i = 0, 399 do
  check = (check * 31 + numbers[i]) % 32768
end
print(numbers[0] .. " " .. numbers[399] .. " " .. check)
