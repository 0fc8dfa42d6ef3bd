// The page's language server: the server's message handler, compiled to
// WebAssembly, in a Web Worker, so that a large source is assembled off
// the page's thread. Each message posted in is one JSON-RPC message body;
// each posted out is one the server sends.
import create_language_server from "language-server-module";

const encoder = new TextEncoder();
const decoder = new TextDecoder();
let server = null;
const waiting = []; // messages that came before the module was ready

function handle(body) {
  const bytes = encoder.encode(body);
  const address = server._malloc(Math.max(bytes.length, 1));
  let replies;
  try {
    server.HEAPU8.set(bytes, address);
    const reply = server._language_server_handle(address, bytes.length);
    replies = decoder.decode(server.HEAPU8.subarray(reply, reply + server._language_server_reply_size()));
  } finally {
    server._free(address);
  }
  for (const message of replies.split("\n"))
    if (message !== "")
      self.postMessage(message);
}

self.onmessage = (event) => {
  if (server === null)
    waiting.push(event.data);
  else
    handle(event.data);
};

create_language_server({ locateFile: (file) => new URL(file, import.meta.url).href }).then((module) => {
  server = module;
  for (const body of waiting.splice(0))
    handle(body);
});
