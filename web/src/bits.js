// The bit strip under the editor: the words of the statement under the
// cursor, each split into its fields (opcode, first register, second
// register, low field; a data word as its value), each field's bits with
// what they stand for there, in the order and colours of the language
// reference's table of an instruction word. The fields come from the
// language server ("assemble/wordFields"), which reads them from the words
// as assembled; a label not yet defined shows in the field that waits for
// it. Everything is text, so a screen reader reads it as it is drawn.
import { LSPPlugin } from "@codemirror/lsp-client";

const refresh_delay_ms = 60;

/// The class name of a field: "opcode", "first-register", ...
const field_class = (name) => name.replace(/ /g, "-");

function span(className, text) {
  return Object.assign(document.createElement("span"), { className, textContent: text });
}

export class bit_strip {
  /// `element`: the strip; `server`: as start_language_server gives it;
  /// `uri`: the editor's document.
  constructor(element, server, uri) {
    this.element = element;
    this.server = server;
    this.uri = uri;
    this.timer = null;
    this.asked = 0;
    this.shown = null; // the last answer drawn, and the text it is of
    this.shown_doc = null;
  }

  /// The answer drawn, if it is of `view`'s text and cursor now.
  answer_for(view) {
    return this.shown_doc === view.state.doc && this.shown_head === view.state.selection.main.head ? this.shown : undefined;
  }

  /// Draws the words of the statement under `view`'s cursor, soon: only
  /// once the server has the text (while typing, after the next pause).
  refresh(view) {
    clearTimeout(this.timer);
    this.timer = setTimeout(() => this.ask(view), refresh_delay_ms);
  }

  async ask(view) {
    const plugin = LSPPlugin.get(view);
    if (!plugin || !plugin.unsyncedChanges.empty)
      return;
    const asked = ++this.asked;
    const doc = view.state.doc;
    const head = view.state.selection.main.head;
    const position = plugin.toPosition(view.state.selection.main.head, plugin.syncedDoc);
    let answer;
    try {
      answer = await this.server.client.request("assemble/wordFields", { textDocument: { uri: this.uri }, position });
    } catch {
      return; // not connected yet, or the text changed meanwhile
    }
    if (asked === this.asked) {
      this.draw(answer);
      this.shown_doc = doc;
      this.shown_head = head;
    }
  }

  draw(answer) {
    this.shown = answer;
    if (!answer) {
      this.element.replaceChildren(span("bits-none", "The line under the cursor makes no word."));
      return;
    }
    const list = document.createElement("ol");
    list.className = "bits-words";
    for (const word of answer.words) {
      const item = document.createElement("li");
      item.className = "bits-word";
      item.append(span("bits-address", word.address.toString(16).toUpperCase().padStart(4, "0")), " ", span("bits-hex", word.word));
      for (const field of word.fields) {
        const part = span(`bits-field bits-${field_class(field.name)}` + (field.waiting ? " bits-waiting" : ""), "");
        part.title = `${field.name}, bits ${field.high}-${field.low}`;
        part.append(
          span("bits-name", `${field.name} ${field.high}-${field.low}: `),
          span("bits-bits", field.bits),
          " ",
          span("bits-meaning", field.meaning),
        );
        item.append(" ", part);
      }
      if (word.does !== "")
        item.append(" ", span("bits-does", word.does));
      list.append(item);
    }
    this.element.replaceChildren(list);
  }
}
