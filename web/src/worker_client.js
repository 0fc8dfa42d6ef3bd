// The page's side of the assembler's worker (worker.js): the facts of the
// core, a transport for the language server's client, the page's settings
// sent in, and the outputs of each assembly handed to whoever listens.
// The worker's messages that carry outputs also carry the server's
// messages of the same run: the outputs go out first, then the messages; the tokens of that run
// follow in a message of their own.

const decoder = new TextDecoder();

const text_names = ["listing", "symbol_map", "disassembly"];

/// The outputs with their texts (listing, symbol_map, disassembly) decoded
/// when first read: a pane not shown costs nothing. Their blocks of bytes
/// stay in text_blocks, each block the same object for as long as its
/// bytes are the same, for a pane that decodes only what changed.
function with_texts(outputs, text_blocks) {
  const texts = {};
  const result = { ...outputs, text_blocks };
  for (const name of text_names)
    Object.defineProperty(result, name, {
      get: () => (texts[name] ??= text_blocks[name].map((block) => decoder.decode(block)).join("")),
    });
  return result;
}

export class worker_client {
  /// Starts the worker at `url`.
  constructor(url) {
    this.worker = new Worker(url, { type: "module" });
    this.message_handlers = new Set();
    this.output_handlers = new Set();
    this.token_handlers = new Set();
    this.facts = new Promise((resolve) => { this.resolve_facts = resolve; });
    // The texts' blocks of the last outputs: the worker sends a block only
    // where it changed since those.
    this.text_blocks = { listing: [], symbol_map: [], disassembly: [] };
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
    if (data?.outputs) {
      const text_blocks = {};
      for (const name of text_names)
        text_blocks[name] = data.outputs[name].map((block, index) => block ?? this.text_blocks[name][index]);
      this.text_blocks = text_blocks;
      const outputs = with_texts(data.outputs, text_blocks);
      for (const handler of this.output_handlers)
        handler(outputs);
      // The server's messages in a task of their own: the panes' update
      // and the diagnostics' each stay short on a large program.
      if (data.messages.length > 0)
        setTimeout(() => this.received({ messages: data.messages }), 0);
      return;
    }
    for (const message of data?.messages ?? [])
      this.to_server_client(message);
    if (data?.tokens)
      for (const handler of this.token_handlers)
        handler(data.tokens);
  }

  to_server_client(message) {
    for (const handler of this.message_handlers)
      handler(message);
  }

  /// Sends the page's settings: { uri, format, extended,
  /// warnings_are_errors }.
  configure(settings) {
    this.worker.postMessage({ configure: settings });
  }

  /// Calls `handler(outputs)` with the outputs of each assembly.
  on_outputs(handler) {
    this.output_handlers.add(handler);
  }

  /// Calls `handler({ version, data })` with the semantic tokens of each
  /// assembly, which follow its outputs.
  on_tokens(handler) {
    this.token_handlers.add(handler);
  }
}
