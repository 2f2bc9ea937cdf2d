#!/usr/bin/env python3
"""A whole compile as a process, side by side with `luac5.4 -p` on a Lua
program of the same shape and size: a 20-line program, 3,000 lines, the
largest constants-and-assignments program the code space takes, and a file of
a million comment lines. Rounds are interleaved; prints medians and ratios
(below 1 the compiler is faster).
    python3 compiler/tests/whole_compile_bench.py [BUILD_DIR] [ROUNDS]"""
import os, statistics, subprocess, sys, tempfile, time

build = sys.argv[1] if len(sys.argv) > 1 else "build"
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 15
zorvbasic = os.path.join(build, "cli", "zorvbasic")


def program(lines):
    """The same work in both languages: constants, then assignments that use them."""
    basic = ['OPTION target = "kvx"']
    lua = []
    for i in range(lines // 2):
        basic.append("DEF C%d = %d" % (i, i % 1000))
        lua.append("c%d = %d" % (i, i % 1000))
    for i in range(lines - len(basic)):
        basic.append("v%d = C%d + %d" % (i % 500, i % (lines // 2), i % 7))
        lua.append("v%d = c%d + %d" % (i % 500, i % (lines // 2), i % 7))
    return "\n".join(basic) + "\n", "\n".join(lua) + "\n"


def comments(lines):
    return ('OPTION target = "kvx"\n' + "REM a line of comment text\n" * lines,
            "-- a line of comment text\n" * lines)


def seconds(argv):
    start = time.perf_counter()
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


shapes = [("20 lines", program(20)), ("3,000 lines", program(3000)),
          ("10,000 lines (about the largest the code space takes)", program(10000)),
          ("1,000,000 comment lines", comments(1000000))]
with tempfile.TemporaryDirectory() as folder:
    print("%-55s %10s %10s %7s" % ("shape", "zorvbasic", "luac -p", "ratio"))
    for name, (basic, lua) in shapes:
        bas, luafile = os.path.join(folder, "p.bas"), os.path.join(folder, "p.lua")
        open(bas, "w").write(basic)
        open(luafile, "w").write(lua)
        ours, theirs = [], []
        for _ in range(rounds):
            ours.append(seconds([zorvbasic, "-b", "ka", "-c", bas]))
            theirs.append(seconds(["luac5.4", "-p", luafile]))
        a, b = statistics.median(ours), statistics.median(theirs)
        print("%-55s %8.2f ms %8.2f ms %7.2f" % (name, a * 1000, b * 1000, a / b))
