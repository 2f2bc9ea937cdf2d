-- Twin of strings.bas.
local same = 0
local s
for round = 1, 20000 do
  s = ""
  for k = 1, 32 do
    s = (s .. string.char(65 + (round + k) % 26)):sub(1, 32)
  end
  if s == "BCDEFGHIJKLMNOPQRSTUVWXYZABCDEFG" then same = same + 1 end
end
print(same .. " " .. #s)
