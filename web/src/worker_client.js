// The page's side of the assembler's worker (worker.js): the facts of the
// core, a transport for the language server's client, the page's settings
// sent in, and the outputs of each assembly handed to whoever listens.
// The worker's messages that carry outputs also carry the server's
// messages of the same run: the outputs go out first, then the messages.

export class worker_client {
  /// Starts the worker at `url`.
  constructor(url) {
    this.worker = new Worker(url, { type: "module" });
    this.message_handlers = new Set();
    this.output_handlers = new Set();
    this.facts = new Promise((resolve) => { this.resolve_facts = resolve; });
    this.worker.addEventListener("message", (event) => this.received(event.data));
    this.transport = {
      send: (message) => this.worker.postMessage(message),
      subscribe: (handler) => this.message_handlers.add(handler),
      unsubscribe: (handler) => this.message_handlers.delete(handler),
    };
  }

  received(data) {
    if (typeof data === "string") {
      this.to_server_client(data);
      return;
    }
    if (data?.facts) {
      this.resolve_facts(data.facts);
      return;
    }
    if (data?.outputs)
      for (const handler of this.output_handlers)
        handler(data.outputs);
    for (const message of data?.messages ?? [])
      this.to_server_client(message);
  }

  to_server_client(message) {
    for (const handler of this.message_handlers)
      handler(message);
  }

  /// Sends the page's settings: { uri, format, warnings_are_errors }.
  configure(settings) {
    this.worker.postMessage({ configure: settings });
  }

  /// Calls `handler(outputs)` with the outputs of each assembly.
  on_outputs(handler) {
    this.output_handlers.add(handler);
  }
}
