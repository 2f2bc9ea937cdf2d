REM The benchmark's compiled loop: vm_bench bench_loop.bai
OPTION target = "kvx"
DIM counts(10)
SUB tally(n)
  counts(n MOD 10) = counts(n MOD 10) + 1
END SUB
total = 0
FOR i = 1 TO 30000
  FOR j = 1 TO 50
    total = total + (i * j) MOD 7
  NEXT j
  tally(i)
NEXT i
PRINT total; " "; counts(3)
