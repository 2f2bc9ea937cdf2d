// The kit's compiler in WebAssembly, called from the page: source text in,
// image bytes and the reports out.
import createCompiler from './zorv_compiler.js';
import mathlib from '../../examples/mathlib.bas';

// The kit's include folder, as a program's INCLUDE finds it on a disk.
const INCLUDE_FILES = { 'mathlib.bas': mathlib };
export const SOURCE_NAME = 'program.bas';

export async function loadCompiler() {
  const module = await createCompiler();
  return { compile: (source) => compileWith(module, source) };
}

function compileWith(module, source) {
  const sources = module._zorv_sources_new();
  const add = (name, text) => module.ccall('zorv_sources_add', null, ['number', 'string', 'string'], [sources, name, text]);
  for (const [name, text] of Object.entries(INCLUDE_FILES)) add(name, text);
  add(SOURCE_NAME, source);
  const compilation = module.ccall('zorv_compile', 'number', ['number', 'string'], [sources, SOURCE_NAME]);
  try {
    const text = (reader) => module.UTF8ToString(reader(compilation));
    const imageStart = module._zorv_compilation_image(compilation);
    const imageSize = module._zorv_compilation_image_size(compilation);
    return {
      ok: module._zorv_compilation_ok(compilation) === 1,
      image: module.HEAPU8.slice(imageStart, imageStart + imageSize),
      lineMap: text(module._zorv_compilation_line_map),
      diagnostics: JSON.parse(text(module._zorv_compilation_diagnostics)),
      rendered: text(module._zorv_compilation_rendered),
      sizeReport: text(module._zorv_compilation_size_report),
    };
  } finally {
    module._zorv_compilation_free(compilation);
    module._zorv_sources_free(sources);
  }
}
