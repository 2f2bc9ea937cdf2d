OPTION target = "kvx"
DEF twice$(s$)
  DIM t AS STRING
  t = s$ + s$
  twice$ = t
END DEF
a$ = "Hello"
b$ = a$ + ", " + "world"
PRINT b$
PRINT LEN(b$)
PRINT LEFT$(b$, 5); "|"; RIGHT$(b$, 5); "|"; MID$(b$, 8, 3)
PRINT CHR$(65) + CHR$(66); STR$(-42); VAL("123") + 1; ASC("a")
IF a$ < "World" THEN PRINT "less"
IF a$ = "Hello" THEN PRINT "equal"
IF a$ <> "hello" THEN PRINT "case counts"
c$ = ""
FOR i = 1 TO 5
  c$ = c$ + STR$(i)
NEXT i
PRINT c$
PRINT twice$("ab")
REM a thousand calls fit the default heap only if every string is released
FOR i = 1 TO 1000
  x$ = twice$(STR$(i))
NEXT i
PRINT x$
