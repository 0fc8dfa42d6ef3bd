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

function activate(context) {
  const script = vscode.Uri.joinPath(context.extensionUri, "dist", "web", "worker.js");
  const worker = new Worker(script.toString(true), { type: "module" });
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
