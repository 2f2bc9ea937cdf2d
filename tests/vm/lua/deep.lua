-- Twin of deep.bas.
local deepest = 0
local function down(n)
  if n > deepest then deepest = n end
  if n < 24 then down(n + 1) end
end
for thousand = 1, 100 do
  for round = 1, 1000 do
    down(1)
  end
end
print(deepest)
