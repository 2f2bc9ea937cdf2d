REM loop.bas: loops and integer arithmetic. Numbers are 16 bits wide,
REM from -32768 to 32767, so the sums below stay small on purpose.
OPTION target = "kvx"

REM A small multiplication table, one row per line.
FOR row = 1 TO 5
  FOR column = 1 TO 5
    PRINT row * column,
  NEXT column
  PRINT
NEXT row

REM The squares below 200, counted with a DO loop.
n = 1
DO WHILE n * n < 200
  PRINT n * n; " ";
  n = n + 1
LOOP
PRINT

REM Primes up to 50: trial division, leaving the inner loop with GOTO.
FOR candidate = 2 TO 50
  divisor = 2
  DO WHILE divisor * divisor <= candidate
    IF candidate MOD divisor = 0 THEN GOTO composite
    divisor = divisor + 1
  LOOP
  PRINT candidate; " ";
composite:
NEXT candidate
PRINT

REM Counting down needs an explicit test: FOR only ever counts up to its limit.
count = 3
DO
  PRINT count; "...";
  count = count - 1
LOOP UNTIL count = 0
PRINT "lift-off"
