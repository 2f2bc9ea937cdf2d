-- Twin of nested_for.bas.
local total = 0
for round = 1, 300 do
  for i = 1, 150 do
    for j = 1, 150 do
      total = (total + i * j) % 1000
    end
  end
end
print(total)
