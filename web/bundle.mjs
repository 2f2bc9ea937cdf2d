// Bundles the page's JavaScript into the page folder (argument 1) and copies
// the page's static files beside the WebAssembly modules the build wrote there.
import { build } from 'esbuild';
import { copyFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';

const out = process.argv[2];
if (!out) throw new Error('usage: node bundle.mjs PAGE_FOLDER');
const here = new URL('.', import.meta.url).pathname;

// A page built without its Web Serial part says so on its Program board button.
const serialPart = existsSync(join(here, 'serial/program_board.js'));
const withoutSerial = {
  name: 'without-serial',
  setup(builder) {
    builder.onResolve({ filter: /\/serial\/(program_board|serial_double)\.js$/ }, (args) => ({ path: args.path, namespace: 'without-serial' }));
    builder.onLoad({ filter: /.*/, namespace: 'without-serial' }, () => ({
      contents: `export function serialMissingReason() { return 'this page was built without Program board'; }
        export async function programBoard() { throw new Error(serialMissingReason()); }
        export async function installSerialDouble() {}`,
      loader: 'js',
    }));
  },
};

await build({
  entryPoints: { page: join(here, 'src/main.js'), machine_worker: join(here, 'src/machine_worker.js') },
  bundle: true,
  format: 'esm',
  minify: true,
  outdir: out,
  loader: { '.bas': 'text' },
  // The WebAssembly modules load from the page's folder at run time.
  external: ['./zorv_*.js', './serial_*.js'],
  plugins: serialPart ? [] : [withoutSerial],
  logLevel: 'warning',
});
copyFileSync(join(here, 'index.html'), join(out, 'index.html'));
copyFileSync(join(here, 'page.css'), join(out, 'page.css'));
copyFileSync(join(here, 'node_modules/@xterm/xterm/css/xterm.css'), join(out, 'xterm.css'));
