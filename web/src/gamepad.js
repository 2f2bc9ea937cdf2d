// The two gamepads on the keyboard, with the keys of vboard's window: the
// arrows, Space or Z, X, Enter and Tab for the first; W A S D, Q and E for
// the second. Keys count only while the screen has the focus, so that
// typing in the editor or the terminal presses nothing.
const FIRST_PAD = {
  ArrowLeft: 1, ArrowRight: 2, ArrowUp: 4, ArrowDown: 8,
  Space: 16, KeyZ: 16, KeyX: 32, Enter: 64, Tab: 128,
};
const SECOND_PAD = { KeyA: 1, KeyD: 2, KeyW: 4, KeyS: 8, KeyQ: 16, KeyE: 32 };

export class Gamepads {
  constructor(element) {
    this.held = new Set();
    element.addEventListener('keydown', (event) => this.press(event, true));
    element.addEventListener('keyup', (event) => this.press(event, false));
    element.addEventListener('blur', () => this.held.clear());
  }

  press(event, down) {
    if (!(event.code in FIRST_PAD) && !(event.code in SECOND_PAD)) return;
    event.preventDefault();
    if (down) this.held.add(event.code);
    else this.held.delete(event.code);
  }

  buttons() {
    let first = 0;
    let second = 0;
    for (const code of this.held) {
      first |= FIRST_PAD[code] || 0;
      second |= SECOND_PAD[code] || 0;
    }
    return [first, second];
  }
}
