// A program in a link: its settings and its text, compressed with the
// browser's deflate-raw and written in base64url after "#p=" in the URL's
// fragment, which never leaves the browser. Copy link makes one of the
// page's program (link_sharing, which keeps the link last copied); a page
// opened at one, or sent to one, opens its program.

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

/// Copy link, and the program of a link the page is opened or sent to.
export class link_sharing {
  /// `button`: Copy link; `file`: the source_file; `settings`: the
  /// page_settings; `notice`: the notice line; `on_settings()`: the
  /// settings were set from a link's program.
  constructor(button, { file, settings, notice, on_settings }) {
    this.file = file;
    this.settings = settings;
    this.notice = notice;
    this.on_settings = on_settings;
    this.link = null; // the link last copied
    button.addEventListener("click", () => this.copy());
    window.addEventListener("hashchange", () => this.open_fragment());
  }

  async copy() {
    const fragment = await program_fragment({ text: this.file.text, ...this.settings.options, name: this.settings.source_name() });
    const url = location.href.replace(/#.*$/, "") + fragment;
    if (url.length > longest_link) {
      this.notice.say(`This program is too long to share by link: the link would take ${url.length.toLocaleString("en")} characters, and a browser takes ${longest_link.toLocaleString("en")}. Save it as a file instead.`, "link");
      return;
    }
    this.link = url;
    try {
      await navigator.clipboard.writeText(url);
      this.notice.say(`Link copied (${url.length.toLocaleString("en")} characters).`, "link");
    } catch {
      // The address bar then holds it. Only then: a link left there would
      // bring back this text over later edits at a reload.
      window.history.replaceState(null, "", url);
      this.notice.say(`The link is in the address bar (${url.length.toLocaleString("en")} characters): copy it from there.`, "link");
    }
  }

  /// Opens the program of the page's fragment, if it holds one; the
  /// fragment is then dropped, so that a reload opens the kept work.
  async open_fragment() {
    const fragment = location.hash;
    if (!fragment.startsWith(fragment_key))
      return;
    window.history.replaceState(null, "", location.href.replace(/#.*$/, ""));
    let program;
    try {
      program = await program_of_fragment(fragment);
    } catch (error) {
      if (!(error instanceof link_error))
        throw error;
      this.notice.say(`The program in this link could not be opened: ${error.message}. Your text is as it was.`, "link");
      return;
    }
    if (!this.settings.knows_format(program.format)) {
      this.notice.say("The program in this link could not be opened: it names no known format. Your text is as it was.", "link");
      return;
    }
    if (program.text !== this.file.text && !this.file.may_replace(`the program of the link (${program.name})`))
      return;
    this.notice.clear("link");
    this.settings.set_options(program);
    this.on_settings();
    // A link names a file only when its text came from one.
    this.file.load(program.text, program.name === "prog.s" ? null : program.name);
  }
}
