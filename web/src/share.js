// A program in a link: its settings and its text, compressed with the
// browser's deflate-raw and written in base64url after "#p=" in the URL's
// fragment, which never leaves the browser.

export const fragment_key = "#p=";
// Chromium takes URLs of up to 2 MiB; a longer link would be cut short.
export const longest_link = 2 * 1024 * 1024;
// A fragment that would unpack to more than this is refused unread.
const longest_unpacked = 16 * 1024 * 1024;

const encoder = new TextEncoder();

async function through(stream, bytes, limit = Infinity) {
  const reader = new Blob([bytes]).stream().pipeThrough(stream).getReader();
  const pieces = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done)
      break;
    size += value.length;
    if (size > limit) {
      await reader.cancel();
      throw new link_error("it is too long");
    }
    pieces.push(value);
  }
  const out = new Uint8Array(size);
  let at = 0;
  for (const piece of pieces) {
    out.set(piece, at);
    at += piece.length;
  }
  return out;
}

function to_base64url(bytes) {
  let binary = "";
  for (let at = 0; at < bytes.length; at += 0x8000)
    binary += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

function from_base64url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1)
    throw new link_error("it is corrupt");
  const binary = atob(text.replace(/-/g, "+").replace(/_/g, "/") + "=".repeat((4 - (text.length % 4)) % 4));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++)
    bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/// Why a fragment could not be read, said in a few words.
export class link_error extends Error {}

/// The fragment ("#p=...") for `program`: { text, format, extended,
/// warnings, warnings_are_errors, name }.
export async function program_fragment(program) {
  const { text, ...settings } = program;
  // The settings on the first line, then the text, byte for byte.
  const bytes = encoder.encode(JSON.stringify(settings) + "\n" + text);
  return fragment_key + to_base64url(await through(new CompressionStream("deflate-raw"), bytes));
}

/// The program in `fragment`, as program_fragment takes it, or null for a
/// fragment that holds none. Throws link_error for one that is corrupt or
/// too long.
export async function program_of_fragment(fragment) {
  if (!fragment.startsWith(fragment_key))
    return null;
  const packed = fragment.slice(fragment_key.length);
  if (packed.length > longest_link)
    throw new link_error("it is too long");
  let bytes;
  try {
    bytes = await through(new DecompressionStream("deflate-raw"), from_base64url(packed), longest_unpacked);
  } catch (error) {
    throw error instanceof link_error ? error : new link_error("it is corrupt");
  }
  let text;
  try {
    text = new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  } catch {
    throw new link_error("it is corrupt");
  }
  const line_end = text.indexOf("\n");
  let settings;
  try {
    settings = JSON.parse(text.slice(0, line_end));
  } catch {
    throw new link_error("it is corrupt");
  }
  if (line_end < 0 || typeof settings !== "object" || settings === null || typeof settings.format !== "string")
    throw new link_error("it is corrupt");
  return {
    text: text.slice(line_end + 1),
    format: settings.format,
    warnings: settings.warnings === true,
    warnings_are_errors: settings.warnings_are_errors === true,
    extended: settings.extended === true,
    name: typeof settings.name === "string" ? settings.name : "prog.s",
  };
}
