"""The page in headless chromium: a typed program with INPUT, a run-time
error and compile errors as the native programs report them, the graphics
examples' screens against vboard's, gamepad keys, WAITFORVSYNC and SOUND,
Stop on an endless loop, Share and Download .bai."""
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

from page_session import (By, CEILING, PageServer, ROOT, canvas_rgb, choose_example, editor_text,
                          open_browser, open_page, set_editor_text, status_text, terminal_text, tool,
                          wait_for)


def compile_natively(source_path, folder):
    """The image the console compiler makes of a copy of the source in folder."""
    copy = os.path.join(folder, os.path.basename(source_path))
    shutil.copyfile(source_path, copy)
    subprocess.run([tool('zorvbasic'), '-b', 'ka', '-c', os.path.basename(copy)], cwd=folder, check=True,
                   stdout=subprocess.DEVNULL)
    return copy[:-len('.bas')] + '.bai'


def processor_seconds(pid):
    with open('/proc/%d/stat' % pid) as stat:
        fields = stat.read().rsplit(')', 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')


def vboard_screen(image, folder):
    """The screen `vboard --run --screen` writes, as RGB bytes with its size.
    A program that never ends is stopped once it has surely drawn (a fifth
    of a second of processor time)."""
    png = os.path.join(folder, 'screen.png')
    run = subprocess.Popen([tool('vboard'), '--run', image, '--screen', png],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + CEILING
    while run.poll() is None and processor_seconds(run.pid) < 0.2:
        if time.monotonic() > deadline:
            run.kill()
            raise AssertionError('vboard neither ended nor ran its program for 0.2 s of processor time')
        time.sleep(0.02)
    if run.poll() is None:
        run.send_signal(signal.SIGINT)
    run.wait(CEILING)
    size = subprocess.run(['identify', '-format', '%w %h', png], check=True, capture_output=True, text=True)
    width, height = map(int, size.stdout.split())
    rgb = subprocess.run(['convert', png, '-depth', '8', 'rgb:-'], check=True, capture_output=True).stdout
    return width, height, rgb


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = PageServer()
        cls.downloads = tempfile.TemporaryDirectory()
        cls.driver = open_browser(cls.downloads.name)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.close()
        cls.downloads.cleanup()

    def setUp(self):
        open_page(self.driver, self.server.url)

    def run_program(self):
        self.driver.find_element(By.ID, 'run').click()

    def wait_status(self, word):
        return wait_for(self.driver, 'the status line to say "%s"' % word, lambda d: word in status_text(d))

    def type_into_terminal(self, text):
        self.driver.find_element(By.CSS_SELECTOR, '#output textarea').send_keys(text)

    def test_typed_program_reads_input_and_prints(self):
        set_editor_text(self.driver, 'OPTION target = "kvx"\nINPUT "number? "; n\nPRINT "twice:"; n * 2\n')
        self.run_program()
        self.wait_status('waiting for input')
        self.assertEqual(terminal_text(self.driver), 'number?')
        self.type_into_terminal('21' + Keys.ENTER)
        self.wait_status('program ended')
        self.assertEqual(terminal_text(self.driver), 'number? 21\ntwice:42')

    def test_run_time_error_is_the_one_vboard_reports(self):
        source = 'OPTION target = "kvx"\nPRINT "before"\na = 0\nPRINT 10 / a\n'
        with tempfile.TemporaryDirectory() as folder, tempfile.TemporaryDirectory() as build:
            path = os.path.join(folder, 'program.bas')
            with open(path, 'w') as file:
                file.write(source)
            native = subprocess.run([tool('vboard'), '--run', compile_natively(path, build)],
                                    capture_output=True, text=True)
        self.assertEqual(native.returncode, 1)
        error = native.stderr.strip().replace('vboard: ', '', 1)
        self.assertIn('line 4', error)
        set_editor_text(self.driver, source)
        self.run_program()
        self.wait_status(error)
        wait_for(self.driver, 'the error in the terminal', lambda d: error in terminal_text(d))
        self.assertEqual(terminal_text(self.driver), 'before\n' + error)

    def test_compile_errors_are_marked_at_their_line(self):
        # (source, its line in error, the problem the console compiler reports for it)
        cases = [
            ('OPTION target = "kvx"\nx = 1\nPRINT x +\n', 3),
            ('OPTION target = "kvx"\nFOR i = 1 TO 3\nPRINT i\nNEXT j\n', 4),
            ('x = 1\nPRINT x\n', 0),
        ]
        with tempfile.TemporaryDirectory() as folder:
            for source, line in cases:
                with self.subTest(source=source):
                    path = os.path.join(folder, 'program.bas')
                    with open(path, 'w') as file:
                        file.write(source)
                    native = subprocess.run([tool('zorvbasic'), '-b', 'ka', '-c', 'program.bas'], cwd=folder,
                                            capture_output=True, text=True)
                    self.assertNotEqual(native.returncode, 0)
                    set_editor_text(self.driver, source)
                    self.run_program()
                    self.wait_status('compile failed')
                    problems = self.driver.find_elements(By.CSS_SELECTOR, '#problems li')
                    self.assertTrue(problems, 'no problem listed')
                    first = problems[0].text
                    # The problem's message is the console compiler's.
                    message = first.split('error: ', 1)[1]
                    self.assertIn(message, native.stdout + native.stderr)
                    if line:
                        self.assertTrue(first.startswith('program.bas:%d:' % line), first)
                        marked = self.driver.execute_script("""
                            const lines = Array.from(document.querySelectorAll('#editor .cm-line'));
                            return lines.findIndex(l => l.querySelector('.cm-lintRange-error, .cm-lintPoint-error')) + 1;""")
                        self.assertEqual(marked, line)

    def test_graphics_example_screen_equals_vboard_and_the_gamepad_moves_the_dot(self):
        with tempfile.TemporaryDirectory() as folder:
            expected = vboard_screen(compile_natively(os.path.join(ROOT, 'examples', 'kvx_graphics.bas'), folder),
                                     folder)
        choose_example(self.driver, 'kvx_graphics.bas')
        self.assertIn('CALL CIRCLE(80, 60, 25, 0xA3)', editor_text(self.driver))
        self.run_program()
        # The program redraws its dot at (80, 60) in every frame: vboard's
        # picture, taken wherever the stop lands in the loop, shows it white
        # or black; the canvas shows whole frames, the dot white.
        white, black = bytes([255, 255, 255]), bytes([0, 0, 0])
        dot = (60 * 160 + 80) * 3
        self.assertIn(expected[2][dot:dot + 3], (white, black))
        expected = (expected[0], expected[1], expected[2][:dot] + white + expected[2][dot + 3:])
        try:
            wait_for(self.driver, "the canvas to show vboard's screen", lambda d: canvas_rgb(d) == expected)
        except Exception:
            width, height, shown = canvas_rgb(self.driver)
            differing = [(i // 3 % width, i // 3 // width) for i in range(0, min(len(shown), len(expected[2])), 3)
                         if shown[i:i + 3] != expected[2][i:i + 3]]
            self.fail('canvas %dx%d, vboard %dx%d, %d pixels differ, the first at %s' % (
                width, height, expected[0], expected[1], len(differing), differing[:1]))
        canvas = self.driver.find_element(By.ID, 'screen')
        self.assertEqual((canvas.size['width'], canvas.size['height']), (640, 480))
        background = expected[2][:dot] + black + expected[2][dot + 3:]

        def dot_at(driver):
            """Where the one white pixel the background lacks is, or None."""
            shown = canvas_rgb(driver)[2]
            moved = [i // 3 for i in range(0, len(shown), 3) if shown[i:i + 3] != background[i:i + 3]]
            if len(moved) != 1 or shown[moved[0] * 3:moved[0] * 3 + 3] != white:
                return None
            return moved[0] % 160, moved[0] // 160

        # Held keys move the dot a pixel a frame: (key, the axis it moves along).
        canvas.click()
        for key, axis in ((Keys.ARROW_RIGHT, 0), (Keys.ARROW_DOWN, 1)):
            with self.subTest(key=key):
                start = wait_for(self.driver, 'the dot on the screen', dot_at)
                ActionChains(self.driver).key_down(key).perform()
                try:
                    wait_for(self.driver, 'the dot to move 5 pixels from %s' % (start,),
                             lambda d: (dot_at(d) or start)[axis] >= start[axis] + 5)
                finally:
                    ActionChains(self.driver).key_up(key).perform()

    def test_vsync_waits_for_frames_and_sound_plays_through_web_audio(self):
        # The page's frames and the tones its audio nodes are given, counted from before the page's script.
        counting = self.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': """
            window.framesSeen = 0;
            (function tick() { window.framesSeen++; requestAnimationFrame(tick); })();
            window.tones = [];
            const setValue = AudioParam.prototype.setValueAtTime;
            AudioParam.prototype.setValueAtTime = function (value, time) {
              window.tones.push(value);
              return setValue.call(this, value, time);
            };
            const stop = OscillatorNode.prototype.stop;
            OscillatorNode.prototype.stop = function (...args) {
              window.tones.push('stop');
              return stop.apply(this, args);
            };"""})
        self.addCleanup(self.driver.execute_cdp_cmd, 'Page.removeScriptToEvaluateOnNewDocument', counting)
        open_page(self.driver, self.server.url)
        set_editor_text(self.driver, 'OPTION target = "kvx"\nCALL SOUND(440)\nFOR i = 1 TO 30\n'
                                     'CALL WAITFORVSYNC\nNEXT i\nCALL SOUND(0)\nPRINT "done"\n')
        before = self.driver.execute_script('return window.framesSeen')
        self.run_program()
        self.wait_status('program ended')
        self.assertEqual(terminal_text(self.driver), 'done')
        # Each of the 30 waits lasted until a frame of the page.
        self.assertGreaterEqual(self.driver.execute_script('return window.framesSeen') - before, 30)
        self.assertEqual(self.driver.execute_script('return window.tones'), [440, 'stop'])

    def test_zorvandel_example_screen_equals_vboard_at_twice_its_size(self):
        with tempfile.TemporaryDirectory() as folder:
            expected = vboard_screen(
                compile_natively(os.path.join(ROOT, 'examples', 'zorvandel_graphics.bas'), folder), folder)
        self.assertEqual(expected[:2], (320, 240))
        choose_example(self.driver, 'zorvandel_graphics.bas')
        self.run_program()
        self.wait_status('program ended')
        wait_for(self.driver, "the canvas to show vboard's screen", lambda d: canvas_rgb(d) == expected)
        canvas = self.driver.find_element(By.ID, 'screen')
        self.assertEqual((canvas.size['width'], canvas.size['height']), (640, 480))

    def test_stop_ends_an_endless_loop(self):
        set_editor_text(self.driver, 'OPTION target = "kvx"\nPRINT "looping"\nagain:\nx = x + 1\nGOTO again\n')
        self.run_program()
        wait_for(self.driver, 'the program to print', lambda d: 'looping' in terminal_text(d))
        self.assertEqual(status_text(self.driver), 'running')
        # The page answers while the program runs.
        self.assertEqual(self.driver.execute_script('return 6 * 7'), 42)
        self.driver.find_element(By.ID, 'stop').click()
        self.wait_status('stopped')
        self.assertTrue(self.driver.find_element(By.ID, 'run').is_enabled())
        self.assertFalse(self.driver.find_element(By.ID, 'stop').is_enabled())
        # A stopped program leaves the page ready for the next.
        set_editor_text(self.driver, 'OPTION target = "kvx"\nPRINT "next"\n')
        self.run_program()
        self.wait_status('program ended')
        self.assertEqual(terminal_text(self.driver), 'next')

    def test_share_link_restores_the_source(self):
        source = 'OPTION target = "kvx"\nREM shared ' + 'x' * 200 + '\nPRINT "shared"\n'
        set_editor_text(self.driver, source)
        self.driver.find_element(By.ID, 'share').click()
        link = wait_for(self.driver, 'the link in the address bar',
                        lambda d: '#source=' in d.current_url and d.current_url)
        fragment = link.split('#', 1)[1]
        self.assertNotIn('shared', fragment)
        self.assertLess(len(fragment), len(source))
        self.driver.get('about:blank')
        open_page(self.driver, link)
        self.assertEqual(editor_text(self.driver), source.rstrip('\n') + '\n')

    def test_download_is_the_console_compilers_image(self):
        for name in os.listdir(self.downloads.name):
            os.remove(os.path.join(self.downloads.name, name))
        choose_example(self.driver, 'loop.bas')
        self.driver.find_element(By.ID, 'download').click()
        downloaded = os.path.join(self.downloads.name, 'program.bai')
        wait_for(self.driver, 'program.bai in the download folder', lambda d: os.path.exists(downloaded))
        with tempfile.TemporaryDirectory() as folder:
            with open(compile_natively(os.path.join(ROOT, 'examples', 'loop.bas'), folder), 'rb') as file:
                expected = file.read()
        with open(downloaded, 'rb') as file:
            self.assertEqual(file.read(), expected)


if __name__ == '__main__':
    unittest.main()
