// The extension in the browser build of VS Code: the language server runs
// in a Web Worker, the page's own worker module (web/src/worker.js), which
// takes and gives each message as its JSON text (and once, first, the
// core's facts, which the client has no use for). The commands need a file
// system and a process, so they are the desktop build's alone.
const vscode = require("vscode");
const { AbstractMessageReader, AbstractMessageWriter, LanguageClient } = require("vscode-languageclient/browser");
const { client_options } = require("./shared.js");

/// A client of a worker that speaks in JSON texts rather than objects.
class text_worker_client extends LanguageClient {
  createMessageTransports() {
    const worker = this.worker;
    const reader = new (class extends AbstractMessageReader {
      listen(callback) {
        const listener = (event) => {
          if (typeof event.data === "string")
            callback(JSON.parse(event.data));
          else
            for (const message of event.data?.messages ?? [])
              callback(JSON.parse(message));
        };
        worker.addEventListener("message", listener);
        return { dispose: () => worker.removeEventListener("message", listener) };
      }
    })();
    const writer = new (class extends AbstractMessageWriter {
      write(message) {
        worker.postMessage(JSON.stringify(message));
        return Promise.resolve();
      }
      end() {}
    })();
    return Promise.resolve({ reader, writer });
  }
}

let client = null;

/// Starts the worker. VS Code's web extension host starts no worker from an
/// extension's own address (vscode-remote: when a server holds the
/// extension), and the workers it starts load classic scripts, never
/// modules. So the worker starts from a copy of its script, fetched here
/// (this host's fetch finds an extension's files at the addresses of the
/// browser), and is told the browser's address of its WebAssembly, which it
/// may fetch, where a copy of it would be refused.
async function start_worker(extension_uri) {
  const fetch_file = async (name) => {
    const uri = vscode.Uri.joinPath(extension_uri, "dist", "web", name);
    const response = await fetch(uri.toString(true));
    if (!response.ok)
      throw new Error(`${uri}: ${response.status} ${response.statusText}`);
    return response;
  };
  const [script, wasm] = await Promise.all([fetch_file("worker.js"), fetch_file("worker.wasm")]);
  wasm.body?.cancel(); // only its address is wanted here
  const prelude = `self.assemble_wasm_url = ${JSON.stringify(wasm.url)};\n`;
  const copy = new Blob([prelude, await script.arrayBuffer()], { type: "text/javascript" });
  return new Worker(URL.createObjectURL(copy), { name: "assemble-lsp" });
}

async function activate(context) {
  const worker = await start_worker(context.extensionUri);
  const settings = () => vscode.workspace.getConfiguration("assemble");
  client = new text_worker_client("assemble", "Assemble language server",
                                  client_options(() => settings().get("warnings", true), () => settings().get("extended", false)), worker);
  context.subscriptions.push({ dispose: () => client?.stop() });
  return client.start();
}

function deactivate() {
  return client?.stop();
}

module.exports = { activate, deactivate };
