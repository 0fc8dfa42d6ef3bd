// The assembler's worker: the core, the language server and the page's
// outputs, compiled to WebAssembly in one module (worker.cpp), so that a
// source is assembled once per change and never on the page's thread.
//
// Its messages, in:
//   - a string: one JSON-RPC message body for the language server (as
//     @codemirror/lsp-client or any other client sends it);
//   - { configure: { uri, format, extended, warnings_are_errors } }: the
//     document whose outputs are wanted and what its runs make (the
//     language level among it); the open documents are assembled again.
// Out:
//   - { facts }: once, when the module is ready: what the core knows that
//     a page shows (see assembler_facts in worker.cpp);
//   - a string: one JSON-RPC message body of the server, when no outputs
//     go with it;
//   - { messages, outputs }: after a message that assembled the configured
//     document, the server's messages (its diagnostics among them) and the
//     outputs of that same run, in one message. `outputs` holds version,
//     status, word_count, image (its bytes), listing, symbol_map and
//     disassembly (each an array of blocks of facts' text_block_lines
//     lines, in UTF-8: a block's bytes, or null where the block is the
//     one at its place in the text of the outputs before), words
//     (Uint16Array) and lines (Uint32Array, see facts' line_fields);
//   - { tokens: { version, data } }: right after, the semantic tokens of
//     that run (data a Uint32Array, as the protocol encodes them in the
//     server's legend). They come second, as the panes wait for the
//     outputs and the editor's colours can wait for these.
// Nothing here touches a page: a web extension may run it as it is.
import create_worker_module from "worker-module";

const encoder = new TextEncoder();
const decoder = new TextDecoder();
let core = null;
const waiting = []; // messages that came before the module was ready

function c_string(address) {
  const heap = core.HEAPU8;
  let end = address;
  while (heap[end] !== 0)
    end++;
  return decoder.decode(heap.subarray(address, end));
}

/// Calls `entry(address, size)` with `text` in the module's memory; the
/// text it returns (messages a line) is read before the memory is freed.
function call_with_text(entry, text) {
  const bytes = encoder.encode(text);
  const address = core._malloc(Math.max(bytes.length, 1));
  try {
    core.HEAPU8.set(bytes, address);
    const reply = entry(address, bytes.length);
    return decoder.decode(core.HEAPU8.subarray(reply, reply + core._assembler_reply_size()));
  } finally {
    core._free(address);
  }
}

/// The outputs of a run that the module has not handed over yet, or null.
function take_outputs() {
  const header = c_string(core._assembler_outputs());
  if (header === "")
    return null;
  const { parts, ...outputs } = JSON.parse(header);
  // Texts go as their UTF-8 bytes, which are handed over, not copied: the
  // page decodes only the one it shows. The long ones go in blocks, null
  // where a block is the one at its place in the text handed over before.
  const bytes = ([address, size]) => core.HEAPU8.slice(address, address + size);
  const blocks = (ranges) => ranges.map((range) => (range === null ? null : bytes(range)));
  return {
    ...outputs,
    image: bytes(parts.image),
    listing: blocks(parts.listing),
    symbol_map: blocks(parts.symbol_map),
    disassembly: blocks(parts.disassembly),
    words: core.HEAPU16.slice(parts.words[0] >>> 1, (parts.words[0] >>> 1) + parts.words[1]),
    lines: words32(parts.lines),
  };
}

/// The buffers of `outputs`, to hand over rather than copy.
function buffers_of(outputs) {
  const texts = [outputs.listing, outputs.symbol_map, outputs.disassembly].flat().filter((block) => block !== null);
  return [outputs.image, outputs.words, outputs.lines, ...texts].map((array) => array.buffer);
}

/// A [address, count] range of 32-bit numbers of the module's memory, copied.
function words32([address, count]) {
  return core.HEAPU32.slice(address >>> 2, (address >>> 2) + count);
}

function handle(data) {
  const started = performance.now();
  const replies = typeof data === "string"
    ? call_with_text(core._assembler_handle, data)
    : data?.configure ? call_with_text(core._assembler_configure, JSON.stringify(data.configure)) : "";
  const messages = replies.split("\n").filter((message) => message !== "");
  const handled = performance.now();
  const outputs = take_outputs();
  if (outputs === null) {
    for (const message of messages)
      self.postMessage(message);
    return;
  }
  // How long the worker took: the server's handling (the assembly), then
  // the outputs read out.
  outputs.worker_ms = { assembly: handled - started, outputs: performance.now() - handled };
  self.postMessage({ messages, outputs }, buffers_of(outputs));
  const tokens = words32(JSON.parse(c_string(core._assembler_tokens())));
  self.postMessage({ tokens: { version: outputs.version, data: tokens } }, [tokens.buffer]);
}

self.onmessage = (event) => {
  if (core === null)
    waiting.push(event.data);
  else
    handle(event.data);
};

// The module's code lies beside this script, unless whoever started the
// worker from a copy of the script said where (a web extension does:
// its files are not at addresses a worker may load).
const wasm_url = self.assemble_wasm_url;
create_worker_module({ locateFile: (file) => wasm_url ?? new URL(file, import.meta.url).href }).then((module) => {
  core = module;
  self.postMessage({ facts: JSON.parse(c_string(core._assembler_facts())) });
  for (const data of waiting.splice(0))
    handle(data);
});
