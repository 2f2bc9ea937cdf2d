// The board's screen: the canvas holds the board's own pixels and the page
// scales it by a whole factor with sharp pixels (KVX 4, Zorvandel 2).
const SCALE_FOR_WIDTH = { 160: 4, 320: 2 };

export class BoardScreen {
  constructor(canvas) {
    this.canvas = canvas;
    this.context = canvas.getContext('2d');
    this.resize(160, 120);
  }

  resize(width, height) {
    if (this.canvas.width === width && this.canvas.height === height) return;
    const scale = SCALE_FOR_WIDTH[width] || 1;
    this.canvas.width = width;
    this.canvas.height = height;
    this.canvas.style.width = `${width * scale}px`;
    this.canvas.style.height = `${height * scale}px`;
  }

  // rgb: three bytes a pixel, row by row.
  show(rgb, width, height) {
    this.resize(width, height);
    const picture = this.context.createImageData(width, height);
    for (let source = 0, target = 0; source < rgb.length; source += 3, target += 4) {
      picture.data[target] = rgb[source];
      picture.data[target + 1] = rgb[source + 1];
      picture.data[target + 2] = rgb[source + 2];
      picture.data[target + 3] = 255;
    }
    this.context.putImageData(picture, 0, 0);
  }

  clear() {
    this.context.fillStyle = '#000';
    this.context.fillRect(0, 0, this.canvas.width, this.canvas.height);
  }
}
