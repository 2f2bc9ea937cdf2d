-- Twin of sieve.bas.
local composite = {}
local count = 0
for round = 1, 200 do
  for i = 0, 7999 do
    composite[i] = 0
  end
  count = 0
  for i = 2, 7999 do
    if composite[i] == 0 then
      count = count + 1
      if i <= 89 then
        for k = i * i, 7999, i do
          composite[k] = 1
        end
      end
    end
  end
end
print(count)
