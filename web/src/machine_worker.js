// The worker that runs programs on the board's machine, a slice at a time
// (see web/wasm/machine_api.cpp). The page talks to it by messages: 'run'
// starts an image, 'key' brings typed bytes, 'vsync' a frame of the page
// with the gamepads, 'pads' the gamepads alone. The page ends a program by
// ending this worker.
import createMachine from './zorv_machine.js';

const ENDED = 0;
const PAUSED = 1;
const WAIT_VSYNC = 1;
const WAIT_KEY = 2;

// What the page has sent that the program has not taken yet.
class PageInput {
  constructor() {
    this.keys = [];
    this.pads = [0, 0];
    this.wake = null;  // resolves the wait for the next message of the page
  }

  receive(data) {
    if (data.type === 'key') this.keys.push(...data.bytes);
    if (data.pads) this.pads = data.pads;
    this.vsync = this.vsync || data.type === 'vsync';
    if (this.wake) this.wake();
  }

  nextMessage() {
    return new Promise((resolve) => { this.wake = resolve; });
  }
}

// A turn of the event loop, so that the page's messages arrive; a message
// channel takes it without a timer's delay.
function nextTurn() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(0);
  });
}

const input = new PageInput();
const host = {
  key: () => (input.keys.length ? input.keys.shift() : -1),
  write(bytes) { postMessage({ type: 'output', bytes }, [bytes.buffer]); },
  show(rgb, width, height) { postMessage({ type: 'frame', rgb, width, height }, [rgb.buffer]); },
  gamepad: (pad) => (pad === 0 || pad === 1 ? input.pads[pad] : 0),
  sound(frequency) { postMessage({ type: 'sound', frequency }); },
};
const machine = createMachine({ host });

async function waitFor(module, session, waiting) {
  if (waiting === WAIT_VSYNC) {
    input.vsync = false;
    postMessage({ type: 'vsync-wanted' });
    while (!input.vsync) await input.nextMessage();
    module._zorv_session_vsync_came(session);
  } else if (waiting === WAIT_KEY) {
    postMessage({ type: 'input' });
    while (!input.keys.length) await input.nextMessage();
  } else {
    await nextTurn();
  }
}

async function run(image, lineMap) {
  const module = await machine;
  input.keys.length = 0;
  const bytes = module._malloc(image.length);
  module.HEAPU8.set(image, bytes);
  const session = module.ccall('zorv_session_new', 'number', ['number', 'number', 'string'],
    [bytes, image.length, lineMap]);
  module._free(bytes);
  const startedAt = performance.now();
  let end = module._zorv_session_resume(session);
  while (end === PAUSED) {
    await waitFor(module, session, module._zorv_session_waiting(session));
    end = module._zorv_session_resume(session);
  }
  const seconds = (performance.now() - startedAt) / 1000;
  postMessage({ type: 'ended', status: end === ENDED ? 0 : 1,
    error: module.UTF8ToString(module._zorv_session_error(session)), seconds });
  module._zorv_session_free(session);
}

onmessage = ({ data }) => {
  if (data.type === 'run') run(data.image, data.lineMap);
  else input.receive(data);
};
postMessage({ type: 'ready' });
