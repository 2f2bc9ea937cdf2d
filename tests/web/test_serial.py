"""Program board in a real browser: the page's download, the kit's C++
protocol in WebAssembly, runs against the virtual board's boot loaders in
WebAssembly behind a stand-in for navigator.serial, and what it writes and
reports is compared with what zorvbasic sends to vboard and prints.

Run by scripts/test-web.sh, which builds the page (with its modules
serial_download.js and serial_double.js) and the native programs first.
"""
import functools
import http.server
import os
import shutil
import subprocess
import tempfile
import threading
import unittest
import urllib.parse

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select
from selenium.webdriver.support.ui import WebDriverWait

from page_session import CEILING, PAGE as WEB_OUT, ROOT, open_browser, tool

ZORVBASIC = tool("zorvbasic")
VBOARD = tool("vboard")
SERIAL_SOURCES = os.path.join(ROOT, "web", "serial")

# The page's waits (a download of a few pages, or one that waits out the
# protocol's one-second answer time, on a busy machine) and the console's.
PAGE_CEILING = PROCESS_CEILING = CEILING

AVR_BOARDS = ("za", "ka")


def program_source(board):
    """A program larger than one PIC block, so that both protocols send several pieces."""
    target = "kvx" if board.startswith("k") else "zorvandel"
    lines = ['OPTION target = "%s"' % target] + ['PRINT "line %d of the test program"' % n for n in range(60)]
    return "\n".join(lines + ["END"]) + "\n"


def pieces(size, board):
    piece = 128 if board in AVR_BOARDS else 1024
    return (size + piece - 1) // piece


class PageFiles(http.server.SimpleHTTPRequestHandler):
    """The test page at the top, the serial JavaScript under /src/, the
    test's images under /images/, and the WebAssembly modules from WEB_OUT."""

    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".js": "text/javascript", ".wasm": "application/wasm"}

    def __init__(self, *args, images, **kwargs):
        self.images = images
        super().__init__(*args, directory=WEB_OUT, **kwargs)

    def translate_path(self, path):
        path = urllib.parse.urlsplit(path).path
        name = os.path.basename(path)
        if path == "/test.html":
            return os.path.join(SERIAL_SOURCES, "test.html")
        if path.startswith("/src/"):
            return os.path.join(SERIAL_SOURCES, name)
        if path.startswith("/images/"):
            return os.path.join(self.images, name)
        return super().translate_path(path)

    def log_message(self, *args):
        pass


def trace_bytes(trace_path, direction):
    wire = bytearray()
    with open(trace_path) as trace:
        for line in trace:
            fields = line.split()
            if len(fields) > 1 and fields[1] == direction:
                wire += bytes(int(byte, 16) for byte in fields[2:])
    return bytes(wire)


def console_download(board, image_path, work, fault=None):
    """zorvbasic downloading the image to vboard: the bytes vboard received,
    the failure line on standard error ("" on success) and the device."""
    trace = os.path.join(work, "trace-%s-%s.txt" % (board, fault or "none"))
    command = [VBOARD, "-b", board, "--trace", trace] + (["--fault", fault] if fault else [])
    vboard = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        device = vboard.stdout.readline().strip()
        if not device:
            raise AssertionError("vboard %s printed no device" % board)
        run = subprocess.run([ZORVBASIC, "-b", board, "-p", device, image_path],
                             capture_output=True, text=True, timeout=PROCESS_CEILING)
    finally:
        vboard.terminate()
        vboard.wait(PROCESS_CEILING)
        vboard.stdout.close()
    errors = run.stderr.strip().splitlines()
    return trace_bytes(trace, "in"), errors[-1] if errors else "", device


class ProgramBoard(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for needed in ("serial_download.js", "serial_double.js", "index.html"):
            if not os.path.exists(os.path.join(WEB_OUT, needed)):
                raise FileNotFoundError("%s is not built in %s: scripts/test-web.sh builds the page" % (needed, WEB_OUT))
        cls.work = tempfile.mkdtemp(prefix="zorv-serial-")
        cls.server = http.server.ThreadingHTTPServer(
            ("127.0.0.1", 0), functools.partial(PageFiles, images=cls.work))
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.base = "http://127.0.0.1:%d/" % cls.server.server_address[1]
        cls.driver = open_browser()
        cls.images = {}

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.shutdown()
        cls.server.server_close()
        shutil.rmtree(cls.work)

    def image(self, board):
        """The test program compiled by zorvbasic for the board: its name and bytes."""
        if board not in self.images:
            folder = os.path.join(self.work, board)
            os.makedirs(folder, exist_ok=True)
            source = os.path.join(folder, "program.bas")
            with open(source, "w") as out:
                out.write(program_source(board))
            subprocess.run([ZORVBASIC, "-b", board, "-c", source], check=True, capture_output=True,
                           timeout=PROCESS_CEILING)
            name = "program-%s.bai" % board
            shutil.copy(os.path.join(folder, "program.bai"), os.path.join(self.work, name))
            with open(os.path.join(self.work, name), "rb") as bai:
                self.images[board] = (name, bai.read())
        return self.images[board]

    def wait_for(self, script, what):
        try:
            return WebDriverWait(self.driver, PAGE_CEILING).until(lambda driver: driver.execute_script(script))
        except Exception as error:
            raise AssertionError("the page never showed %s (%s); status: %r, set-up: %r" % (
                what, script, self.driver.find_element(By.ID, "status").text,
                self.driver.execute_script("return window.setUpFailure"))) from error

    def program(self, board, image_name, fault=None):
        """Opens the test page with the double for the board and clicks Program board."""
        query = {"board": board, "image": "images/" + image_name}
        if fault:
            query["fault"] = fault
        self.driver.get(self.base + "test.html?" + urllib.parse.urlencode(query))
        self.wait_for("return window.testReady || window.setUpFailure", "its set-up")
        self.assertIsNone(self.driver.execute_script("return window.setUpFailure || null"))
        self.driver.find_element(By.ID, "program-board").click()
        return self.wait_for("return window.programResult", "the download's result")

    def page_wire(self):
        return bytes(self.driver.execute_script("return window.serialDoubleWire"))

    def test_download_is_the_consoles_on_the_wire(self):
        for board, baud, unit in (("za", 57600, "pages"), ("kp", 115200, "blocks")):
            with self.subTest(board=board):
                name, image = self.image(board)
                console_wire, console_failure, _ = console_download(board, os.path.join(self.work, name), self.work)
                self.assertEqual(console_failure, "")
                result = self.program(board, name)
                count = pieces(len(image), board)
                self.assertGreater(count, 1)
                self.assertTrue(result["ok"], result["text"])
                self.assertRegex(result["text"], r"^%d of %d %s sent, \d+\.\d s$" % (count, count, unit))
                self.assertEqual(self.driver.find_element(By.ID, "status").text, result["text"])
                self.assertEqual(self.driver.execute_script("return window.progressSeen"),
                                 [[n, count] for n in range(1, count + 1)])
                self.assertEqual(self.driver.execute_script("return window.serialDoubleBaudRate"), baud)
                signals = self.driver.execute_script("return window.serialDoubleSignals")
                self.assertEqual([s.get("dataTerminalReady") for s in signals], [True, True, False],
                                 "DTR raised at the open, then the reset pulse")
                wire = self.page_wire()
                self.assertEqual(wire.hex(" "), console_wire.hex(" "))
                program = bytes(self.driver.execute_script("return window.serialDoubleProgram()"))
                self.assertEqual(program[:len(image)], image, "the boot loader holds the image")

    def test_connection_carries_the_boards_output_and_keys(self):
        name, _ = self.image("ka")
        result = self.program("ka", name)
        self.assertTrue(result["connected"], result["text"])
        downloaded = len(self.page_wire())
        self.driver.execute_script("window.serialDoubleSend([72, 101, 108, 108, 111, 10])")
        self.wait_for("return document.getElementById('output').textContent === 'Hello\\n'", "the board's output")
        # A framing error ends the port's readable stream, not the connection.
        self.driver.execute_script("window.serialDoubleLineError('FramingError')")
        self.driver.execute_script("window.serialDoubleSend([111, 107])")
        self.wait_for("return document.getElementById('output').textContent === 'Hello\\nok'",
                      "the board's output after a framing error")
        self.driver.execute_script("window.connection.write(new Uint8Array([65, 66]))")
        self.wait_for("return window.serialDoubleWire.length === %d" % (downloaded + 2), "the keys on the wire")
        self.assertEqual(self.page_wire()[downloaded:], b"AB")
        # The port is still the connection's: a second download cannot open it.
        self.driver.execute_script("window.programResult = null")
        self.driver.find_element(By.ID, "program-board").click()
        again = self.wait_for("return window.programResult", "the second download's result")
        self.assertEqual(again["text"], "can't open the serial port: The port is already open.")
        self.driver.execute_script("window.connection.close().then(() => { window.connectionClosed = true; })")
        self.wait_for("return window.connectionClosed && window.serialDoubleClosed", "the port closed")

    def test_failing_board_gives_the_consoles_failure_text(self):
        oversized = "oversized.bai"
        with open(os.path.join(self.work, oversized), "wb") as out:
            out.write(bytes(n % 251 for n in range(40961)))
        cases = [("za", None, "no-answer"), ("ka", None, "hang-up:1"), ("zp", None, "no-answer"),
                 ("kp", None, "wrong-answer:2"), ("za", oversized, None)]
        for board, image_name, fault in cases:
            with self.subTest(board=board, fault=fault, image=image_name):
                image_name = image_name or self.image(board)[0]
                console_wire, console_failure, device = console_download(
                    board, os.path.join(self.work, image_name), self.work, fault)
                self.assertNotEqual(console_failure, "")
                result = self.program(board, image_name, fault)
                self.assertFalse(result["ok"])
                self.assertFalse(result["connected"])
                self.assertEqual(result["text"], console_failure.replace(device, "the serial port"))
                self.assertEqual(self.page_wire().hex(" "), console_wire.hex(" "))

    def test_page_sends_what_the_console_sends(self):
        """The page itself (built by scripts/build-web.sh into WEB_OUT): a
        program typed into its editor, Program board, the double's wire."""
        source = 'OPTION target = "kvx"\nPRINT "programmed from the page"\nEND\n'
        folder = os.path.join(self.work, "typed")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "typed.bas"), "w") as out:
            out.write(source)
        subprocess.run([ZORVBASIC, "-b", "ka", "-c", os.path.join(folder, "typed.bas")], check=True,
                       capture_output=True, timeout=PROCESS_CEILING)
        image_path = os.path.join(folder, "typed.bai")
        console_wire, console_failure, _ = console_download("ka", image_path, self.work)
        self.assertEqual(console_failure, "")

        self.driver.get(self.base + "index.html?serial-double=ka")
        self.wait_for("return window.serialDoubleWire !== undefined && "
                      "document.querySelector('#editor .cm-content') !== null", "the page with its serial double")
        Select(self.driver.find_element(By.ID, "board")).select_by_value("ka")
        editor = self.driver.find_element(By.CSS_SELECTOR, "#editor .cm-content")
        editor.click()
        editor.send_keys(Keys.CONTROL, "a")
        editor.send_keys(Keys.DELETE)
        editor.send_keys(source)
        self.driver.find_element(By.ID, "program-board").click()
        self.wait_for("return window.serialDoubleStarted()", "the board's boot loader starting the program")
        self.assertEqual(self.page_wire().hex(" "), console_wire.hex(" "))
        with open(image_path, "rb") as bai:
            image = bai.read()
        program = bytes(self.driver.execute_script("return window.serialDoubleProgram()"))
        self.assertEqual(program[:len(image)], image)

    def test_missing_web_serial_is_explained(self):
        self.driver.get(self.base + "test.html?no-serial")
        self.wait_for("return window.testReady", "its set-up")
        button = self.driver.find_element(By.ID, "program-board")
        self.assertFalse(button.is_enabled())
        reason = button.get_attribute("title")
        self.assertIn("Web Serial", reason)
        self.assertEqual(self.driver.find_element(By.ID, "status").text, reason)
        reasons = self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "import('./src/program_board.js').then((m) => done("
            "[m.serialMissingReason({}), m.serialMissingReason({ serial: {} })]));")
        self.assertEqual(reasons, [reason, None])


if __name__ == "__main__":
    unittest.main()
