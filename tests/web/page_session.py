"""The page served on 127.0.0.1 and opened in Debian's headless chromium,
for the browser tests and the benchmark."""
import functools
import http.server
import os
import shutil
import threading

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

# The longest any wait of the tests lasts before it gives up, saying what it waited for.
CEILING = float(os.environ.get('WEB_TEST_CEILING', '120'))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PAGE = os.environ.get('WEB_OUT', os.path.join(ROOT, 'build-web', 'page'))


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class PageServer:
    """A static file server for the page folder on a free port of 127.0.0.1."""

    def __init__(self, folder=PAGE):
        handler = functools.partial(QuietHandler, directory=folder)
        self.server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        self.url = 'http://127.0.0.1:%d/' % self.server.server_address[1]

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def open_browser(download_folder=None):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which('chromium') or '/usr/bin/chromium'
    for argument in ('--headless=new', '--no-sandbox', '--disable-gpu', '--window-size=1400,1000',
                     '--autoplay-policy=no-user-gesture-required', '--disable-dev-shm-usage'):
        options.add_argument(argument)
    if download_folder:
        options.add_experimental_option('prefs', {'download.default_directory': download_folder,
                                                  'download.prompt_for_download': False})
    service = Service(shutil.which('chromedriver') or '/usr/bin/chromedriver')
    driver = webdriver.Chrome(options=options, service=service)
    if download_folder:
        driver.execute_cdp_cmd('Page.setDownloadBehavior', {'behavior': 'allow', 'downloadPath': download_folder})
    return driver


def wait_for(driver, what, condition, ceiling=CEILING):
    """Waits until condition(driver) is true; fails naming `what` after the ceiling."""
    return WebDriverWait(driver, ceiling, poll_frequency=0.05).until(
        lambda d: condition(d), message='gave up after %.0f s waiting for %s' % (ceiling, what))


def open_page(driver, url):
    driver.get(url)
    wait_for(driver, 'the page to start', lambda d: d.execute_script('return document.body.dataset.ready') == 'true')


def terminal_text(driver):
    """The terminal's text as the page shows it, one line per row, trailing blanks cut."""
    rows = driver.find_elements(By.CSS_SELECTOR, '#output .xterm-rows > div')
    return '\n'.join(row.text.rstrip() for row in rows).rstrip()


def status_text(driver):
    return driver.find_element(By.ID, 'status').text


def tool(name):
    """A native program of the kit, from the build test-web.sh made (or $ZORV_BIN)."""
    folder = os.environ.get('ZORV_BIN', os.path.join(ROOT, 'build-web', 'native'))
    for place in (os.path.join(folder, name), os.path.join(folder, 'cli', name),
                  os.path.join(folder, 'tools', 'vboard', name)):
        if os.path.exists(place):
            return place
    raise FileNotFoundError('%s is not built under %s' % (name, folder))


def set_editor_text(driver, text):
    """Types text into the editor as a user does, replacing what it held."""
    from selenium.webdriver.common.keys import Keys
    content = driver.find_element(By.CSS_SELECTOR, '#editor .cm-content')
    content.click()
    content.send_keys(Keys.CONTROL, 'a')
    content.send_keys(Keys.DELETE)
    content.send_keys(text)


def editor_text(driver):
    return driver.execute_script(
        "return Array.from(document.querySelectorAll('#editor .cm-line'), l => l.textContent).join('\\n')")


def choose_example(driver, name):
    from selenium.webdriver.support.ui import Select
    Select(driver.find_element(By.ID, 'examples')).select_by_value(name)


def canvas_rgb(driver):
    """The screen canvas's own pixels as RGB bytes, row by row, with its size."""
    width, height, data = driver.execute_script("""
        const canvas = document.querySelector('#screen');
        const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        let binary = '';
        for (let i = 0; i < pixels.length; i += 4)
          binary += String.fromCharCode(pixels[i], pixels[i + 1], pixels[i + 2]);
        return [canvas.width, canvas.height, btoa(binary)];""")
    import base64
    return width, height, base64.b64decode(data)
