// SOUND(f) as a square tone of f hertz until the next SOUND; 0 is silence.
// The audio starts on the first tone, after the user pressed Run.
const TONE_LEVEL = 0.09;  // a tone that does not startle
const HIGHEST = 20000;

export class Speaker {
  constructor() {
    this.context = null;
    this.oscillator = null;
  }

  play(frequency) {
    if (frequency <= 0 || frequency > HIGHEST) {
      this.silence();
      return;
    }
    if (!this.context) this.context = new AudioContext();
    if (!this.oscillator) {
      const gain = this.context.createGain();
      gain.gain.value = TONE_LEVEL;
      gain.connect(this.context.destination);
      this.oscillator = this.context.createOscillator();
      this.oscillator.type = 'square';
      this.oscillator.connect(gain);
      this.oscillator.start();
    }
    this.oscillator.frequency.setValueAtTime(frequency, this.context.currentTime);
  }

  silence() {
    if (!this.oscillator) return;
    this.oscillator.stop();
    this.oscillator = null;
  }
}
