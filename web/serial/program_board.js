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

export async function programBoard({ serial, board, image, onProgress = () => {}, onOutput = () => {} }) {
  const known = BOARDS[board];
  if (!known) return { ok: false, text: `unknown board ${board}`, connection: null };
  // Asked first, while the click that started this still counts as the user's.
  let port;
  try {
    port = await serial.requestPort();
  } catch (error) {
    const text = error && error.name === 'NotFoundError' ? 'no serial port chosen' : lineFailureReason(error);
    return { ok: false, text, connection: null };
  }
  const module = await loadProtocol();
  const refused = refusal(module, known.type, image.length);
  if (refused) return { ok: false, text: refused, connection: null };
  const label = portLabel(port);
  try {
    await port.open({ baudRate: module._serial_download_baud(known.type) });
  } catch (error) {
    return { ok: false, text: `can't open ${label}: ${lineFailureReason(error)}`, connection: null };
  }
  const started = performance.now();
  let sent = 0;
  let total = 0;
  const line = new PortLine(port, (count, of) => {
    sent = count;
    total = of;
    onProgress(count, of);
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
    return { ok: false, text: failure, connection: null };
  }
  const seconds = ((performance.now() - started) / 1000).toFixed(1);
  const text = `${sent} of ${total} ${known.unit} sent, ${seconds} s`;
  return { ok: true, text, connection: connect(line, onOutput) };
}
