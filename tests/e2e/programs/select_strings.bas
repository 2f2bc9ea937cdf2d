REM A string selector is compared by its text, also with strings built at run time.
OPTION target = "kvx"
DEF say$(word$)
  SELECT word$
  CASE "abc"
    say$ = "exactly abc"
  CASE "b" TO "bz", "q"
    say$ = "b to bz, or q"
  CASE ELSE
    say$ = "something else"
  END SELECT
END DEF
a$ = "ab"
PRINT say$(a$ + "c")
PRINT say$(LEFT$("bravo", 3))
PRINT say$(CHR$(113))
PRINT say$(a$)
