REM Bubble sort of 400 pseudo-random numbers, 40 times; prints a checksum of the last order.
OPTION target = "kvx"
DIM numbers(400) AS INTEGER
seed = 1
FOR round = 1 TO 40
  FOR i = 0 TO 399
    seed = (seed * 75 + 74) & 32767
    numbers(i) = seed
  NEXT i
  FOR pass = 1 TO 399
    FOR i = 0 TO 399 - pass
      IF numbers(i) > numbers(i + 1) THEN
        t = numbers(i)
        numbers(i) = numbers(i + 1)
        numbers(i + 1) = t
      END IF
    NEXT i
  NEXT pass
NEXT round
check = 0
FOR i = 0 TO 399
  check = (check * 31 + numbers(i)) & 32767
NEXT i
PRINT numbers(0); " "; numbers(399); " "; check
