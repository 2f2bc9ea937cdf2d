-- Twin of fib.bas.
local calls = 0
local thousands = 0
local function walk(n)
  calls = calls + 1
  if calls == 1000 then
    calls = 0
    thousands = thousands + 1
  end
  if n > 1 then
    walk(n - 1)
    walk(n - 2)
  end
end
for round = 1, 1000 do
  walk(16)
end
print(thousands .. " " .. calls)
