// A stand-in for navigator.serial in tests: one port whose far end is the
// virtual board's boot loader in WebAssembly (AVR for za and ka, PIC for zp
// and kp), with vboard's faults. It records what the page wrote and the
// signals it set, and keeps what the board was given and whether the boot
// loader started it.

const AVR_BOARDS = ['za', 'ka'];
const STARTS_PROGRAM = 1;
const HANGS_UP = 2;

async function loadBoards(win) {
  const url = new URL('serial_double.js', win.document.baseURI).href;
  const createModule = (await import(/* webpackIgnore: true */ url)).default;
  return createModule();
}

function cString(module, text) {
  const size = module.lengthBytesUTF8(text) + 1;
  const pointer = module._malloc(size);
  module.stringToUTF8(text, pointer, size);
  return pointer;
}

// The board end of the line: bytes in go to the boot loader, its answers
// come out of the port's readable stream.
class DoubleBoard {
  constructor(module, avr, fault) {
    const faultName = cString(module, fault);
    this.module = module;
    this.board = module._double_board_new(avr ? 1 : 0, faultName);
    module._free(faultName);
    if (!this.board) throw new Error(`unknown fault ${fault}`);
    this.hungUp = false;
    this.programStarted = false;
  }

  reset() {
    this.module._double_board_reset(this.board);
  }

  // The reply to the bytes; sets hungUp when the fault strikes.
  receive(bytes) {
    const module = this.module;
    const pointer = module._malloc(Math.max(bytes.length, 1));
    module.HEAPU8.set(bytes, pointer);
    const events = module._double_board_receive(this.board, pointer, bytes.length);
    module._free(pointer);
    if (events & STARTS_PROGRAM) this.programStarted = true;
    if (events & HANGS_UP) this.hungUp = true;
    const answer = module._double_board_answer(this.board);
    return module.HEAPU8.slice(answer, answer + module._double_board_answer_size(this.board));
  }

  // The image bytes in the flash's program area.
  program() {
    const module = this.module;
    const pointer = module._double_board_program(this.board);
    return module.HEAPU8.slice(pointer, pointer + module._double_board_program_size(this.board));
  }
}

class DoublePort {
  constructor(win, board) {
    this.win = win;
    this.board = board;
    this.readable = null;
    this.writable = null;
    this.signals = { dataTerminalReady: false, requestToSend: false };
  }

  getInfo() {
    return {};
  }

  async open({ baudRate }) {
    if (this.readable) throw new DOMException('The port is already open.', 'InvalidStateError');
    this.win.serialDoubleBaudRate = baudRate;
    // Opening the port resets the board, as vboard's device does.
    this.board.reset();
    this.readable = this.freshReadable();
    this.writable = new WritableStream({ write: (chunk) => this.fromPage(chunk) });
  }

  freshReadable() {
    return new ReadableStream({ start: (controller) => { this.controller = controller; } });
  }

  // A line error such as a framing error: the readable stream ends with it
  // and the port offers a new one, as a real port does.
  lineError(name) {
    this.controller.error(new DOMException(`A ${name} was detected.`, name));
    this.readable = this.freshReadable();
  }

  fromPage(chunk) {
    if (this.board.hungUp) throw new DOMException('The device has been lost.', 'NetworkError');
    const bytes = new Uint8Array(chunk);
    this.win.serialDoubleWire.push(...bytes);
    if (this.board.programStarted) return;
    const answer = this.board.receive(bytes);
    if (answer.length) this.controller.enqueue(answer);
    if (this.board.hungUp) this.controller.error(new DOMException('The device has been lost.', 'NetworkError'));
  }

  // What a running program would print: bytes from the board's side.
  fromBoard(bytes) {
    this.controller.enqueue(new Uint8Array(bytes));
  }

  async setSignals(lines) {
    this.win.serialDoubleSignals.push({ ...lines });
    const wasHigh = this.signals.dataTerminalReady;
    Object.assign(this.signals, lines);
    // The end of a DTR pulse restarts the board.
    if (wasHigh && lines.dataTerminalReady === false) this.board.reset();
  }

  async close() {
    this.readable = null;
    this.writable = null;
    this.win.serialDoubleClosed = true;
  }
}

export async function installSerialDouble(win, { board, fault = '' }) {
  const module = await loadBoards(win);
  const port = new DoublePort(win, new DoubleBoard(module, AVR_BOARDS.includes(board), fault));
  win.serialDoubleWire = [];
  win.serialDoubleSignals = [];
  win.serialDoubleClosed = false;
  win.serialDoubleProgram = () => Array.from(port.board.program());
  win.serialDoubleStarted = () => port.board.programStarted;
  win.serialDoubleSend = (bytes) => port.fromBoard(bytes);
  win.serialDoubleLineError = (name) => port.lineError(name);
  const serial = {
    async requestPort() {
      return port;
    },
    async getPorts() {
      return [port];
    },
  };
  Object.defineProperty(win.navigator, 'serial', { value: serial, configurable: true });
  return serial;
}
