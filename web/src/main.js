// The page: the editor, the board select, Run and Stop, the terminal, the
// screen, the examples, Share, Download .bai and Program board.
import { Terminal } from '@xterm/xterm';
import { loadCompiler, SOURCE_NAME } from './compiler.js';
import { createEditor, setSource, showDiagnostics, goTo } from './editor.js';
import { EXAMPLES, targetOf } from './examples.js';
import { Gamepads } from './gamepad.js';
import { Runner } from './runner.js';
import { BoardScreen } from './screen.js';
import { fragmentFor, sourceFromFragment } from './share.js';
import { Speaker } from './sound.js';
import { wireProgramBoard } from './program_board_button.js';

const $ = (selector) => document.querySelector(selector);
const FAMILY_OF_BOARD = { za: 'zorvandel', zp: 'zorvandel', ka: 'kvx', kp: 'kvx' };

function setStatus(text) { $('#status').textContent = text; }

// Bytes typed in the terminal as the board's line takes them: one byte a character.
function bytesOf(text) { return Uint8Array.from(text, (ch) => ch.charCodeAt(0) & 0xFF); }

function showProblems(editor, diagnostics) {
  const list = $('#problems');
  list.replaceChildren();
  for (const diagnostic of diagnostics) {
    const item = document.createElement('li');
    item.className = diagnostic.severity;
    const where = diagnostic.line > 0 ? `${diagnostic.file}:${diagnostic.line}:${diagnostic.column}: ` : '';
    item.textContent = `${where}${diagnostic.severity}: ${diagnostic.message}`;
    if (diagnostic.file === SOURCE_NAME && diagnostic.line > 0) item.addEventListener('click', () => goTo(editor, diagnostic));
    list.append(item);
  }
  showDiagnostics(editor, diagnostics, SOURCE_NAME);
}

// Compiles the editor's source, showing its reports; a failed compile also
// prints them in the terminal as the console does.
function compileSource(page) {
  const result = page.compiler.compile(page.editor.state.doc.toString());
  showProblems(page.editor, result.diagnostics);
  if (!result.ok) {
    page.terminal.write(result.rendered.replace(/\n/g, '\r\n'));
    setStatus(`compile failed: ${result.diagnostics.filter((d) => d.severity === 'error').length} error(s)`);
  }
  return result;
}

function programEnded(page, status, error, seconds) {
  page.keysTo = null;
  $('#run').disabled = false;
  $('#stop').disabled = true;
  if (status === null) setStatus('stopped');
  else if (status === 0) setStatus(`program ended (${seconds.toFixed(3)} s)`);
  else {
    // On a line of its own, once the program's output is on show.
    page.terminal.write('', () => {
      const lead = page.terminal.buffer.active.cursorX === 0 ? '' : '\r\n';
      page.terminal.write(`${lead}${error}\r\n`);
    });
    setStatus(error);
  }
}

function createRunner(page, screen, gamepads) {
  const speaker = new Speaker();
  return new Runner({
    onOutput: (bytes) => page.terminal.write(bytes),
    onFrame: (rgb, width, height) => screen.show(rgb, width, height),
    onSound: (frequency) => speaker.play(frequency),
    onInputWanted: () => setStatus('running: waiting for input (type in the terminal)'),
    onEnded: (status, error, seconds) => programEnded(page, status, error, seconds),
  }, () => gamepads.buttons());
}

function wireRun(page) {
  $('#run').addEventListener('click', () => {
    page.runner.stop();
    page.terminal.reset();
    const result = compileSource(page);
    if (!result.ok) return;
    page.keysTo = (bytes) => page.runner.type(bytes);
    $('#run').disabled = true;
    $('#stop').disabled = false;
    setStatus('running');
    page.runner.run(result.image, result.lineMap);
    page.terminal.focus();
  });
  $('#stop').addEventListener('click', () => page.runner.stop());
  page.terminal.onData((text) => {
    if (!page.keysTo) return;
    page.keysTo(bytesOf(text));
    if (page.runner.running) setStatus('running');
  });
}

function wireExamples(page) {
  const examples = $('#examples');
  for (const example of EXAMPLES) examples.add(new Option(example.name, example.name));
  examples.addEventListener('change', () => {
    const example = EXAMPLES.find((candidate) => candidate.name === examples.value);
    if (!example) return;
    page.runner.stop();
    setSource(page.editor, example.source);
    const family = targetOf(example.source);
    if (family && FAMILY_OF_BOARD[$('#board').value] !== family) $('#board').value = family === 'kvx' ? 'ka' : 'za';
    examples.value = '';
    setStatus(`${example.name} loaded`);
  });
}

function wireShare(page) {
  $('#share').addEventListener('click', async () => {
    history.replaceState(null, '', await fragmentFor(page.editor.state.doc.toString()));
    try {
      await navigator.clipboard.writeText(location.href);
      setStatus('the link to this program is copied and in the address bar');
    } catch {
      setStatus('the link to this program is in the address bar');
    }
  });
  window.addEventListener('hashchange', async () => {
    const source = await sourceFromFragment(location.hash);
    if (source !== null) setSource(page.editor, source);
  });
}

function wireDownload(page) {
  $('#download').addEventListener('click', () => {
    const result = compileSource(page);
    if (!result.ok) return;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([result.image], { type: 'application/octet-stream' }));
    link.download = SOURCE_NAME.replace(/\.bas$/, '.bai');
    link.click();
    URL.revokeObjectURL(link.href);
    setStatus(`${link.download}: ${result.image.length} bytes`);
  });
}

async function main() {
  const fromLink = await sourceFromFragment(location.hash);
  const page = {
    compiler: await loadCompiler(),
    editor: createEditor($('#editor'), fromLink ?? EXAMPLES[0].source),
    terminal: new Terminal({ cols: 80, rows: 16, fontSize: 13, cursorBlink: true }),
    // Where typed keys go: the running program, or a board after Program board.
    keysTo: null,
  };
  page.terminal.open($('#output'));
  const screen = new BoardScreen($('#screen'));
  screen.clear();
  page.runner = createRunner(page, screen, new Gamepads($('#screen')));
  wireRun(page);
  wireExamples(page);
  wireShare(page);
  wireDownload(page);
  await wireProgramBoard({
    button: $('#program-board'),
    board: () => $('#board').value,
    compile: () => { page.runner.stop(); page.terminal.reset(); return compileSource(page); },
    setStatus,
    terminal: page.terminal,
    setKeysTo: (write) => { page.keysTo = write; },
  });
  document.body.dataset.ready = 'true';
}

main().catch((error) => setStatus(`the page could not start: ${error.message}`));
