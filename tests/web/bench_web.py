"""The machine in the page beside native `vboard --run` on the nested-loop
benchmark (tests/vm/lua/nested_for.bas): the median of several runs of
each, interleaved, and their ratio. Prints figures; asserts nothing.

    /usr/bin/python3 tests/web/bench_web.py [ROUNDS]   (after scripts/test-web.sh)
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from page_session import (By, PageServer, ROOT, open_browser, open_page, set_editor_text, status_text, tool,
                          wait_for)

PROGRAM = os.path.join(ROOT, 'tests', 'vm', 'lua', 'nested_for.bas')


def native_seconds(image):
    start = time.perf_counter()
    subprocess.run([tool('vboard'), '--run', image], check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def page_seconds(driver):
    """One Run: the time the page's worker took from the start of the machine to the program's end."""
    driver.find_element(By.ID, 'run').click()
    ended = wait_for(driver, 'the program to end', lambda d: re.search(r'program ended \(([\d.]+) s\)', status_text(d)))
    return float(ended.group(1))


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 7
    with open(PROGRAM) as file:
        source = file.read()
    server = PageServer()
    driver = open_browser()
    with tempfile.TemporaryDirectory() as folder:
        copy = os.path.join(folder, 'nested_for.bas')
        shutil.copyfile(PROGRAM, copy)
        subprocess.run([tool('zorvbasic'), '-b', 'ka', '-c', 'nested_for.bas'], cwd=folder, check=True,
                       stdout=subprocess.DEVNULL)
        image = os.path.join(folder, 'nested_for.bai')
        try:
            open_page(driver, server.url)
            set_editor_text(driver, source)
            native, page = [], []
            for _ in range(rounds):
                native.append(native_seconds(image))
                page.append(page_seconds(driver))
        finally:
            driver.quit()
            server.close()
    native_median, page_median = statistics.median(native), statistics.median(page)
    print('nested_for, median of %d interleaved rounds' % rounds)
    print('  vboard --run (whole process): %.1f ms' % (native_median * 1000))
    print('  the page (the machine in its worker): %.1f ms' % (page_median * 1000))
    print('  page / native: %.2f' % (page_median / native_median))


if __name__ == '__main__':
    main()
