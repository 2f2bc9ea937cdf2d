// The source editor: the kit's BASIC highlighted, the compiler's reports as
// markers under the text.
import { EditorView, basicSetup } from 'codemirror';
import { setDiagnostics } from '@codemirror/lint';
import { zorvbasic } from './language.js';

export function createEditor(parent, text) {
  return new EditorView({ doc: text, extensions: [basicSetup, zorvbasic], parent });
}

export function setSource(view, text) {
  view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } });
}

// The document range of a report in the main source: columns count
// characters from 1; a report without an end marks one character.
export function rangeOf(doc, diagnostic) {
  const line = doc.line(Math.min(Math.max(diagnostic.line, 1), doc.lines));
  const from = Math.min(line.from + Math.max(diagnostic.column, 1) - 1, line.to);
  const end = diagnostic.end_column > diagnostic.column ? line.from + diagnostic.end_column - 1 : from + 1;
  return { from, to: Math.min(Math.max(end, from), line.to) };
}

export function showDiagnostics(view, diagnostics, mainFile) {
  const marks = diagnostics
    .filter((diagnostic) => diagnostic.file === mainFile && diagnostic.line > 0)
    .map((diagnostic) => ({ ...rangeOf(view.state.doc, diagnostic), severity: diagnostic.severity === "note" ? "info" : diagnostic.severity, message: diagnostic.message }));
  view.dispatch(setDiagnostics(view.state, marks));
}

export function goTo(view, diagnostic) {
  const { from } = rangeOf(view.state.doc, diagnostic);
  view.dispatch({ selection: { anchor: from }, scrollIntoView: true });
  view.focus();
}
