// The worker that runs one program on the board's machine. The page talks
// to it by messages: 'run' starts the image, 'key' brings typed bytes,
// 'vsync' a vertical blank with the gamepads, 'pads' the gamepads alone.
// The page ends a program by ending this worker.
import createMachine from './zorv_machine.js';

const keys = [];
let keyWaiter = null;
let vsyncWaiter = null;
let pads = [0, 0];

// A turn of the event loop, so that the page's messages arrive; a message
// channel takes it without a timer's delay.
function nextTurn() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve(0);
    channel.port2.postMessage(0);
  });
}

const host = {
  readByte() {
    if (keys.length) return Promise.resolve(keys.shift());
    postMessage({ type: 'input' });
    return new Promise((resolve) => { keyWaiter = resolve; });
  },
  waitVsync() {
    postMessage({ type: 'vsync-wanted' });
    return new Promise((resolve) => { vsyncWaiter = resolve; });
  },
  yieldToPage: nextTurn,
  write(bytes) { postMessage({ type: 'output', bytes }, [bytes.buffer]); },
  show(rgb, width, height) { postMessage({ type: 'frame', rgb, width, height }, [rgb.buffer]); },
  gamepad: (pad) => (pad === 0 || pad === 1 ? pads[pad] : 0),
  sound(frequency) { postMessage({ type: 'sound', frequency }); },
  ended(status, error) { postMessage({ type: 'ended', status, error }); },
};

function takeKeys(bytes) {
  keys.push(...bytes);
  if (keyWaiter && keys.length) {
    const resolve = keyWaiter;
    keyWaiter = null;
    resolve(keys.shift());
  }
}

const machine = createMachine({ host });

onmessage = async ({ data }) => {
  if (data.type === 'run') {
    const module = await machine;
    const image = module._malloc(data.image.length);
    module.HEAPU8.set(data.image, image);
    postMessage({ type: 'started' });
    module.ccall('zorv_run', null, ['number', 'number', 'string'], [image, data.image.length, data.lineMap],
      { async: true });
  } else if (data.type === 'key') {
    takeKeys(data.bytes);
  } else if (data.type === 'vsync' || data.type === 'pads') {
    pads = data.pads;
    if (data.type === 'vsync' && vsyncWaiter) {
      const resolve = vsyncWaiter;
      vsyncWaiter = null;
      resolve(0);
    }
  }
};
postMessage({ type: 'ready' });
