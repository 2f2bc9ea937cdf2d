REM Bitwise, shift, sign and string ordering operators, on variables so that
REM nothing is folded at compile time.
OPTION target = "kvx"
a = 12
b = 10
PRINT a | b; " "; a ^ b; " "; a & b; " "; ~a
PRINT a << 2; " "; -a >> 1; " "; a >> 20; " "; 1 << b
PRINT -a; " "; NOT a; " "; NOT (a - 12)
x$ = "pear"
y$ = "apple"
PRINT x$ >= y$; " "; x$ > y$; " "; x$ <= y$; " "; y$ <= y$; " "; x$ >= x$; " "; y$ > x$
