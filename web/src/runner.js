// Runs programs in a worker of their own, so that the page never waits for
// them: Stop ends the worker, whatever the program is doing, and the next
// Run starts a fresh one. Vertical blanks are paced by the page's frames.
export class Runner {
  // events: onOutput(bytes), onFrame(rgb, width, height), onSound(frequency),
  // onInputWanted(), onEnded(status, error); pads() the gamepads' buttons.
  constructor(events, pads) {
    this.events = events;
    this.pads = pads;
    this.worker = null;
    this.running = false;
    this.padTimer = null;
  }

  run(image, lineMap) {
    this.stop();
    const worker = new Worker(new URL('./machine_worker.js', import.meta.url), { type: 'module' });
    this.worker = worker;
    this.running = true;
    worker.onmessage = ({ data }) => this.receive(worker, data, image, lineMap);
    // A program that polls the gamepads without waiting for vertical blanks
    // gets their state when it lets the page in.
    this.padTimer = setInterval(() => this.post({ type: 'pads', pads: this.pads() }), 30);
  }

  stop() {
    if (!this.worker) return;
    this.worker.terminate();
    this.worker = null;
    clearInterval(this.padTimer);
    this.events.onSound(0);
    if (this.running) {
      this.running = false;
      this.events.onEnded(null, 'stopped');
    }
  }

  type(bytes) { this.post({ type: 'key', bytes: Array.from(bytes) }); }

  post(message) {
    if (this.worker) this.worker.postMessage(message);
  }

  receive(worker, data, image, lineMap) {
    if (worker !== this.worker) return;
    switch (data.type) {
      case 'ready': worker.postMessage({ type: 'run', image, lineMap }); break;
      case 'output': this.events.onOutput(data.bytes); break;
      case 'frame': this.events.onFrame(data.rgb, data.width, data.height); break;
      case 'sound': this.events.onSound(data.frequency); break;
      case 'input': this.events.onInputWanted(); break;
      case 'vsync-wanted':
        requestAnimationFrame(() => this.post({ type: 'vsync', pads: this.pads() }));
        break;
      case 'ended':
        this.running = false;
        clearInterval(this.padTimer);
        this.events.onSound(0);
        this.events.onEnded(data.status, data.error);
        break;
      default: break;
    }
  }
}
