// The editor's side of the language server: the server runs in the
// assembler's Web Worker (worker.js), and @codemirror/lsp-client speaks to
// it over postMessage (see worker_client.js). The client gives hover, completion, jump to definition and
// rename; what the server publishes (diagnostics), and what the client
// leaves to its user (semantic tokens, quick fixes), are asked for here and
// handed to the page.
import { LSPClient, LSPPlugin, hoverTooltips, jumpToDefinitionKeymap, renameKeymap, serverCompletion } from "@codemirror/lsp-client";
import { keymap } from "@codemirror/view";

export const document_uri = "file:///playground/prog.s";
const language_id = "assembly";

/// The server's published diagnostics, with what goes with them: the
/// semantic tokens and the quick fixes of the same text.
export class served_document {
  constructor(view, plugin, params, actions) {
    this.doc = plugin.syncedDoc; // the text these are about
    this.params = params;
    this.actions = actions;
    this.plugin = plugin;
    this.view = view;
  }

  /// A protocol position as an offset in the editor's text now.
  offset(position) {
    return this.plugin.unsyncedChanges.mapPos(this.plugin.fromPosition(position, this.doc));
  }
}

/// Starts a client for the server behind `transport`. `served` is called
/// with a served_document each time the server has published diagnostics
/// for the editor's text and the tokens and fixes of that text are in.
/// Returns { client, extensions (the editor's for the file), file (the
/// file as the client has it: its version and text), sync() }.
export function start_language_server(transport, served) {
  let view_of_plugin = null;
  // Diagnostics come after each change; only the latest are asked about.
  let latest = 0;

  async function published(client, params) {
    const file = client.workspace.getFile(params.uri);
    if (!file || (params.version != null && params.version !== file.version))
      return;
    const view = file.getView();
    const plugin = view && LSPPlugin.get(view);
    if (!plugin)
      return;
    const asked = ++latest;
    const text_document = { uri: params.uri };
    const end = plugin.toPosition(plugin.syncedDoc.length, plugin.syncedDoc);
    // The fixes for the whole text, ahead of need: the lint tooltip and
    // the Problems list offer them as buttons, which cannot wait.
    const actions = params.diagnostics.length === 0
      ? []
      : await client.request("textDocument/codeAction", {
        textDocument: text_document,
        range: { start: { line: 0, character: 0 }, end },
        context: { diagnostics: params.diagnostics, only: ["quickfix"] },
      }).catch(() => []);
    if (asked !== latest || file.version !== client.workspace.getFile(params.uri)?.version)
      return; // a newer text is on its way
    view_of_plugin = view;
    served(new served_document(view, plugin, params, actions ?? []));
  }

  const client = new LSPClient({
    // The wasm module loads before the first answer.
    timeout: 20000,
    extensions: [
      {
        clientCapabilities: {
          general: { positionEncodings: ["utf-16"] },
          textDocument: {
            publishDiagnostics: { versionSupport: true, relatedInformation: true },
            codeAction: { codeActionLiteralSupport: { codeActionKind: { valueSet: ["quickfix"] } } },
            semanticTokens: { requests: { full: true }, formats: ["relative"], tokenTypes: [], tokenModifiers: [] },
          },
        },
        notificationHandlers: {
          "textDocument/publishDiagnostics": (client, params) => {
            published(client, params);
            return true;
          },
        },
      },
      serverCompletion(),
      hoverTooltips(),
      keymap.of([...jumpToDefinitionKeymap, ...renameKeymap]),
    ],
  }).connect(transport);
  return {
    client,
    extensions: client.plugin(document_uri, language_id),
    get view() { return view_of_plugin; },
    get file() { return client.workspace.getFile(document_uri); },
    /// Sends the editor's changes to the server.
    sync() {
      try {
        client.sync();
      } catch {
        // not connected yet: the text is opened when it is
      }
    },
  };
}

/// Applies the text edits of `edit` (a WorkspaceEdit made for the text of
/// `served`) to the editor, as one change.
export function apply_workspace_edit(served, edit) {
  const changes = [];
  for (const [uri, edits] of Object.entries(edit?.changes ?? {}))
    if (uri === served.params.uri)
      for (const change of edits)
        changes.push({ from: served.offset(change.range.start), to: served.offset(change.range.end), insert: change.newText });
  if (changes.length > 0)
    served.view.dispatch({ changes, userEvent: "input.fix" });
}
