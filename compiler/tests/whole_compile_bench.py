#!/usr/bin/env python3
"""A whole compile as a process, side by side with `luac5.4` on a Lua
program of the same shape and size: a 20-line program, 3,000 lines, the
largest constants-and-assignments program the code space takes, and a file of
a million comment lines. Rounds are interleaved (zorvbasic, luac -p,
luac -o, ...); prints medians and ratios (below 1 the compiler is faster).

Three ratios for each shape:
  wall -p  wall-clock time against `luac5.4 -p`, which only parses;
  wall -o  wall-clock time against `luac5.4 -o`, which also writes its output
           (without flushing it to the disk);
  cpu -p   processor time (user and system) against `luac5.4 -p`: the
           compile's own work, without the waits for the disk.
The compiler flushes its image and both maps to the disk before they take
their names, and the folder after; the column "flush" is the median
wall-clock time those waits add (wall less processor time, less luac's own).

    python3 compiler/tests/whole_compile_bench.py [BUILD_DIR] [ROUNDS] [FOLDER]

FOLDER (default: the system's temporary folder) is where the programs and the
outputs go: its file system decides what a flush to the disk costs."""
import os, statistics, sys, tempfile, time

build = sys.argv[1] if len(sys.argv) > 1 else "build"
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 15
place = sys.argv[3] if len(sys.argv) > 3 else None
zorvbasic = os.path.abspath(os.path.join(build, "cli", "zorvbasic"))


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


def run(argv):
    """Wall-clock and processor seconds of one whole process."""
    null = os.open(os.devnull, os.O_WRONLY)
    start = time.perf_counter()
    pid = os.posix_spawnp(argv[0], argv, os.environ,
                          file_actions=[(os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)])
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    os.close(null)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s failed" % " ".join(argv))
    return wall, usage.ru_utime + usage.ru_stime


shapes = [("20 lines", program(20)), ("3,000 lines", program(3000)),
          ("10,000 lines (about the largest the code space takes)", program(10000)),
          ("1,000,000 comment lines", comments(1000000))]
with tempfile.TemporaryDirectory(dir=place) as folder:
    print("%-32s %9s %9s %9s %9s %9s %8s %8s %8s %8s" %
          ("shape", "zorvbasic", "cpu", "luac -p", "cpu", "luac -o", "wall -p", "wall -o", "cpu -p", "flush"))
    for name, (basic, lua) in shapes:
        bas, luafile = os.path.join(folder, "p.bas"), os.path.join(folder, "p.lua")
        open(bas, "w").write(basic)
        open(luafile, "w").write(lua)
        commands = [[zorvbasic, "-b", "ka", "-c", bas], ["luac5.4", "-p", luafile],
                    ["luac5.4", "-o", os.path.join(folder, "p.luac"), luafile]]
        times = [[] for _ in commands]
        for _ in range(rounds):
            for command, taken in zip(commands, times):
                taken.append(run(command))
        wall = [statistics.median(t[0] for t in taken) for taken in times]
        cpu = [statistics.median(t[1] for t in taken) for taken in times]
        flush = statistics.median(w - c for w, c in times[0]) - statistics.median(w - c for w, c in times[1])
        print("%-32s %6.2f ms %6.2f ms %6.2f ms %6.2f ms %6.2f ms %8.2f %8.2f %8.2f %5.2f ms" %
              (name.split(" (")[0], wall[0] * 1e3, cpu[0] * 1e3, wall[1] * 1e3, cpu[1] * 1e3, wall[2] * 1e3,
               wall[0] / wall[1], wall[0] / wall[2], cpu[0] / cpu[1], flush * 1e3))
