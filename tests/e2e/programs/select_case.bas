OPTION target = "kvx"
FOR n = 0 TO 10
  SELECT n
  CASE 1, 3 TO 5, 9
    PRINT n; " hit"
  CASE 2
    PRINT n; " two"
  CASE ELSE
    PRINT n; " miss"
  END SELECT
NEXT n
