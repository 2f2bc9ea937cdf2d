// A program as a link: the source, compressed with the browser's own
// deflate, in the URL's fragment as base64url after "#source=".
const PREFIX = '#source=';

async function streamBytes(bytes, transform) {
  const stream = new Blob([bytes]).stream().pipeThrough(transform);
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

function toBase64Url(bytes) {
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64Url(text) {
  const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
  return Uint8Array.from(binary, (ch) => ch.charCodeAt(0));
}

export async function fragmentFor(source) {
  const packed = await streamBytes(new TextEncoder().encode(source), new CompressionStream('deflate-raw'));
  return PREFIX + toBase64Url(packed);
}

// The source a fragment holds, or null when it holds none (or a damaged one).
export async function sourceFromFragment(fragment) {
  if (!fragment.startsWith(PREFIX)) return null;
  try {
    const packed = fromBase64Url(fragment.slice(PREFIX.length));
    return new TextDecoder().decode(await streamBytes(packed, new DecompressionStream('deflate-raw')));
  } catch {
    return null;
  }
}
