// Program board: the kit's download to a board on a Web Serial port, with
// the protocol in WebAssembly (the console's own C++), then the board's
// output while the page stays connected. Only the standard API is used, so
// that a stand-in for navigator.serial can take the port's place in tests.
import { PortLine, lineFailureReason } from './port_line.js';

// The console's -b codes and the board types the protocol knows them by.
const BOARDS = {
  za: { type: 1, unit: 'pages' },
  zp: { type: 2, unit: 'blocks' },
  ka: { type: 3, unit: 'pages' },
  kp: { type: 4, unit: 'blocks' },
};

export function serialMissingReason(nav = navigator) {
  if (nav && nav.serial) return null;
  return 'Program board needs Web Serial, which this browser does not offer: use a desktop Chromium, ' +
    'Chrome, Edge or Opera, with the page on https or on this computer (localhost).';
}

// The WebAssembly module lies in the page's folder, beside the page.
async function loadProtocol() {
  const url = new URL('serial_download.js', document.baseURI).href;
  const createModule = (await import(/* webpackIgnore: true */ url)).default;
  return createModule();
}

// How the failure texts name the port: the browser tells no device name.
function portLabel(port) {
  const info = (port.getInfo && port.getInfo()) || {};
  if (info.usbVendorId === undefined) return 'the serial port';
  const hex = (n) => n.toString(16).padStart(4, '0');
  return `the USB serial port ${hex(info.usbVendorId)}:${hex(info.usbProductId || 0)}`;
}

function takeText(module, pointer) {
  const text = module.UTF8ToString(pointer);
  module._free(pointer);
  return text;
}

function refusal(module, type, size) {
  return takeText(module, module._serial_download_refusal(type, size));
}

async function runDownload(module, line, type, image, label) {
  const imagePointer = module._malloc(Math.max(image.length, 1));
  module.HEAPU8.set(image, imagePointer);
  const labelSize = module.lengthBytesUTF8(label) + 1;
  const labelPointer = module._malloc(labelSize);
  module.stringToUTF8(label, labelPointer, labelSize);
  module.serialLine = line;
  try {
    const textPointer = await module.ccall('serial_download', 'number',
      ['number', 'number', 'number', 'number'], [type, imagePointer, image.length, labelPointer], { async: true });
    return takeText(module, textPointer);
  } finally {
    module._free(imagePointer);
    module._free(labelPointer);
  }
}

// The connection left after a download: the board's bytes go to onOutput
// until close(); write() sends the user's keys to the board.
function connect(line, onOutput) {
  line.forward((bytes) => onOutput(bytes));
  return {
    write: (bytes) => line.write(bytes),
    close: () => line.close(),
  };
}

// A step that cannot go on, with the text the caller shows.
class Failure extends Error {}

async function choosePort(serial) {
  try {
    return await serial.requestPort();
  } catch (error) {
    throw new Failure(error && error.name === 'NotFoundError' ? 'no serial port chosen' : lineFailureReason(error));
  }
}

async function openPort(port, baudRate, label) {
  try {
    await port.open({ baudRate });
  } catch (error) {
    throw new Failure(`can't open ${label}: ${lineFailureReason(error)}`);
  }
}

// The download over the open port: the line, kept open, and the success
// text; on a failure the port is closed again.
async function sendImage(module, port, known, image, label, onProgress) {
  const started = performance.now();
  let pieces = [0, 0];
  const line = new PortLine(port, (sent, total) => {
    pieces = [sent, total];
    onProgress(sent, total);
  });
  let failure;
  try {
    // An open raises DTR and keeps RTS low, as the console's does.
    await line.signals({ dataTerminalReady: true, requestToSend: false });
    failure = await runDownload(module, line, known.type, image, label);
  } catch (error) {
    failure = lineFailureReason(error);
  }
  if (failure) {
    await line.close();
    throw new Failure(failure);
  }
  const seconds = ((performance.now() - started) / 1000).toFixed(1);
  return { line, text: `${pieces[0]} of ${pieces[1]} ${known.unit} sent, ${seconds} s` };
}

export async function programBoard({ serial, board, image, onProgress = () => {}, onOutput = () => {} }) {
  try {
    const known = BOARDS[board];
    if (!known) throw new Failure(`unknown board ${board}`);
    // Asked first, while the click that started this still counts as the user's.
    const port = await choosePort(serial);
    const module = await loadProtocol();
    const refused = refusal(module, known.type, image.length);
    if (refused) throw new Failure(refused);
    const label = portLabel(port);
    await openPort(port, module._serial_download_baud(known.type), label);
    const { line, text } = await sendImage(module, port, known, image, label, onProgress);
    return { ok: true, text, connection: connect(line, onOutput) };
  } catch (error) {
    if (error instanceof Failure) return { ok: false, text: error.message, connection: null };
    throw error;
  }
}
