// Runs programs in a worker of their own, so that the page never waits for
// them: Stop ends the worker, whatever the program is doing, and a fresh one
// takes its place. A worker whose program ended runs the next one, with its
// machine already compiled. Vertical blanks are paced by the page's frames.
export class Runner {
  // events: onOutput(bytes), onFrame(rgb, width, height), onSound(frequency),
  // onInputWanted(), onEnded(status, error, seconds); pads() the gamepads' buttons.
  constructor(events, pads) {
    this.events = events;
    this.pads = pads;
    this.running = false;
    this.padTimer = null;
    this.spawn();
  }

  spawn() {
    const worker = new Worker(new URL('./machine_worker.js', import.meta.url), { type: 'module' });
    this.worker = worker;
    this.ready = false;
    this.waitingRun = null;
    worker.onmessage = ({ data }) => this.receive(worker, data);
  }

  run(image, lineMap) {
    if (this.running) this.stop();
    this.running = true;
    this.waitingRun = { type: 'run', image, lineMap };
    if (this.ready) this.startWaitingRun();
    // A program that polls the gamepads without waiting for vertical blanks
    // gets their state when it lets the page in.
    this.padTimer = setInterval(() => this.worker.postMessage({ type: 'pads', pads: this.pads() }), 30);
  }

  startWaitingRun() {
    this.worker.postMessage(this.waitingRun);
    this.waitingRun = null;
  }

  stop() {
    if (!this.running) return;
    this.worker.terminate();
    this.finish();
    this.events.onEnded(null, 'stopped');
    this.spawn();
  }

  finish() {
    this.running = false;
    clearInterval(this.padTimer);
    this.events.onSound(0);
  }

  type(bytes) {
    if (this.running) this.worker.postMessage({ type: 'key', bytes: Array.from(bytes) });
  }

  receive(worker, data) {
    if (worker !== this.worker) return;
    switch (data.type) {
      case 'ready':
        this.ready = true;
        if (this.waitingRun) this.startWaitingRun();
        break;
      case 'output': this.events.onOutput(data.bytes); break;
      case 'frame': this.events.onFrame(data.rgb, data.width, data.height); break;
      case 'sound': this.events.onSound(data.frequency); break;
      case 'input': this.events.onInputWanted(); break;
      case 'vsync-wanted':
        requestAnimationFrame(() => worker.postMessage({ type: 'vsync', pads: this.pads() }));
        break;
      case 'ended':
        this.finish();
        this.events.onEnded(data.status, data.error, data.seconds);
        break;
      default: break;
    }
  }
}
