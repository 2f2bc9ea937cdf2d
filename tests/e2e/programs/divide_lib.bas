REM Included by include_error.bas.
DEF share(total, parts)
  share = total / parts
END DEF
