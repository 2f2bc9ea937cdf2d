REM The primes below 8000 by the sieve of Eratosthenes on an INTEGER array, 200 times.
OPTION target = "kvx"
DIM composite(8000) AS INTEGER
FOR round = 1 TO 200
  FOR i = 0 TO 7999
    composite(i) = 0
  NEXT i
  count = 0
  FOR i = 2 TO 7999
    IF composite(i) = 0 THEN
      count = count + 1
      IF i <= 89 THEN
        FOR k = i * i TO 7999 STEP i
          composite(k) = 1
        NEXT k
      END IF
    END IF
  NEXT i
NEXT round
PRINT count
