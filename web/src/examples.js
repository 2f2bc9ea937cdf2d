// The kit's examples, for the page's menu (the function library is not a
// program of its own).
import hello from '../../examples/hello.bas';
import loop from '../../examples/loop.bas';
import functions from '../../examples/functions.bas';
import kvxGraphics from '../../examples/kvx_graphics.bas';
import zorvandelGraphics from '../../examples/zorvandel_graphics.bas';

export const EXAMPLES = [
  { name: 'hello.bas', source: hello },
  { name: 'loop.bas', source: loop },
  { name: 'functions.bas', source: functions },
  { name: 'kvx_graphics.bas', source: kvxGraphics },
  { name: 'zorvandel_graphics.bas', source: zorvandelGraphics },
];

// The board family a source asks for with OPTION target: "kvx", "zorvandel" or null.
export function targetOf(source) {
  const match = /^\s*OPTION\s+target\s*=\s*"(\w+)"/im.exec(source);
  return match ? match[1].toLowerCase() : null;
}
