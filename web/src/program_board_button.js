// Program board: the current source compiled for the selected board and
// downloaded over Web Serial; the board's output then goes to the terminal
// and typed keys to the board. With ?serial-double=CODE in the page's URL a
// board in WebAssembly stands in for the port, for tests.
import { serialMissingReason, programBoard } from '../serial/program_board.js';

export async function wireProgramBoard({ button, board, compile, setStatus, terminal, setKeysTo }) {
  const doubleBoard = new URLSearchParams(location.search).get('serial-double');
  if (doubleBoard) {
    const { installSerialDouble } = await import('../serial/serial_double.js');
    await installSerialDouble(window, { board: doubleBoard });
  }
  const missing = serialMissingReason(navigator);
  if (missing) {
    button.disabled = true;
    button.title = missing;
    setStatus(missing);
    return;
  }
  let connection = null;
  button.addEventListener('click', async () => {
    if (connection) await connection.close();  // the port is free again before the next download opens it
    connection = null;
    setKeysTo(null);
    const result = compile();
    if (!result.ok) return;
    button.disabled = true;
    try {
      const outcome = await programBoard({
        serial: navigator.serial,
        board: board(),
        image: result.image,
        onProgress: (sent, total) => setStatus(`downloading: ${sent} of ${total}`),
        onOutput: (bytes) => terminal.write(bytes),
      });
      setStatus(outcome.text);
      if (outcome.ok) {
        connection = outcome.connection;
        setKeysTo((bytes) => connection.write(bytes));
        terminal.focus();
      }
    } catch (error) {
      setStatus(`Program board: ${error.message}`);
    } finally {
      button.disabled = false;
    }
  });
}
