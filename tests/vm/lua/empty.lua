-- Twin of empty.bas.
print(0)
