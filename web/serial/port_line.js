// A Web Serial port as the byte line the download protocol reads and writes:
// a pump moves the port's readable stream into a queue that reads take from
// with a time limit, as the console's serial port does with its device.

const HUNG_UP = 'the line hung up';
const RECOVERABLE = ['BreakError', 'FramingError', 'ParityError', 'BufferOverrunError'];

// The words the console uses for the same failure where there are such.
export function lineFailureReason(error) {
  if (error && error.name === 'NetworkError') return HUNG_UP;
  return (error && error.message) || String(error);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export class PortLine {
  constructor(port, onProgress) {
    this.port = port;
    this.onProgress = onProgress;
    this.reader = port.readable.getReader();
    this.writer = port.writable.getWriter();
    this.queue = [];        // chunks received and not yet taken
    this.failure = null;    // the reason the readable side ended
    this.wake = null;       // resolves a read waiting for bytes
    this.sink = null;       // after the download: where received bytes go
    this.error = '';        // the reason of the last failing call, for the protocol
    this.closing = false;
    this.pumping = this.pump();
  }

  // A break, framing, parity or overrun error ends a readable stream but
  // not the port, which offers a fresh one: the console's line reads on past
  // such bytes too. Any other end of the stream is the line's.
  async pump() {
    for (;;) {
      try {
        const { value, done } = await this.reader.read();
        if (done) break;
        if (value && value.length) this.received(value);
      } catch (error) {
        this.reader.releaseLock();
        if (!this.closing && RECOVERABLE.includes(error && error.name) && this.port.readable) {
          this.reader = this.port.readable.getReader();
          continue;
        }
        this.failure = lineFailureReason(error);
        this.notify();
        return;
      }
    }
    this.failure = HUNG_UP;
    this.notify();
  }

  received(bytes) {
    if (this.sink) this.sink(bytes);
    else this.queue.push(bytes);
    this.notify();
  }

  notify() {
    if (this.wake) this.wake();
    this.wake = null;
  }

  // Up to `count` bytes as soon as the first is in, waiting at most
  // timeoutMs; an empty array when none came, null after the line failed.
  async read(count, timeoutMs) {
    if (!this.queue.length && !this.failure && timeoutMs > 0) {
      let timer;
      await new Promise((resolve) => {
        this.wake = resolve;
        timer = setTimeout(resolve, timeoutMs);
      });
      clearTimeout(timer);
      this.wake = null;
    }
    // Bytes that came before a hang-up are still read first.
    if (this.queue.length) return this.take(count);
    if (this.failure) {
      this.error = this.failure;
      return null;
    }
    return new Uint8Array(0);
  }

  take(count) {
    const first = this.queue[0];
    if (first.length <= count) {
      this.queue.shift();
      return first;
    }
    this.queue[0] = first.subarray(count);
    return first.subarray(0, count);
  }

  async write(bytes) {
    try {
      await this.writer.write(bytes);
      return true;
    } catch (error) {
      this.error = lineFailureReason(error);
      return false;
    }
  }

  // The console's pulse on DTR; a port that cannot set its lines is still
  // written to, as the console does.
  async resetPulse() {
    await this.signals({ dataTerminalReady: true });
    await sleep(100);
    await this.signals({ dataTerminalReady: false });
    await sleep(100);
  }

  async signals(lines) {
    try {
      await this.port.setSignals(lines);
    } catch (error) {
      // Adapters without modem lines reject this; the download goes on.
    }
  }

  progress(sent, total) {
    if (this.onProgress) this.onProgress(sent, total);
  }

  // From now on every byte received goes to `sink`, those queued first.
  forward(sink) {
    for (const bytes of this.queue) sink(bytes);
    this.queue = [];
    this.sink = sink;
  }

  // Lets go of the streams and closes the port.
  async close() {
    this.closing = true;
    try {
      await this.reader.cancel();
    } catch (error) {
      // A failed readable side is already done.
    }
    await this.pumping;
    this.reader.releaseLock();
    try {
      await this.writer.close();
    } catch (error) {
      // The writable side of a lost port cannot be closed; it is let go.
    }
    this.writer.releaseLock();
    try {
      await this.port.close();
    } catch (error) {
      // A lost port is closed already.
    }
  }
}
