OPTION target = "kvx"
SUB countdown(n)
  IF n = 0 THEN PRINT "liftoff"
  IF n > 0 THEN
    PRINT n
    countdown(n - 1)
  END IF
END SUB
SUB hanoi(n, src, dst, spare)
  IF n > 0 THEN
    hanoi(n - 1, src, spare, dst)
    PRINT src; "->"; dst
    hanoi(n - 1, spare, dst, src)
  END IF
END SUB
countdown(3)
hanoi(3, 1, 3, 2)
