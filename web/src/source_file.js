// The source file's life: where the editor's text came from (an example,
// an opened or dropped file, a link) and whether it has edits since it was
// last loaded or saved, told by a fingerprint of that text. It owns the
// examples menu, Open and Save; a text with unsaved edits is replaced only
// once the user says so.
import examples from "playground-examples";
import { offer_download } from "./controls.js";
import { fingerprint } from "./storage.js";

const encoder = new TextEncoder();

/// The text the page opens with: the kept work's (see kept_work), or the
/// first example's.
export function opening_text(kept) {
  return kept?.text ?? examples[0]?.text ?? "";
}

export class source_file {
  /// `elements`: { examples (the menu), open, open_input (the file
  /// input), save }; `source`: the editor, opened with opening_text(kept);
  /// `settings`: the page_settings, which name the file; `notice`: the
  /// notice line; `kept`: the kept work, or null; `on_replaced()`: the text
  /// is another now; `on_loaded()`: a text was put in, to be assembled at
  /// once; `on_saved()`: the text was saved.
  constructor(elements, { source, settings, notice, kept, on_replaced, on_loaded, on_saved }) {
    this.source = source;
    this.settings = settings;
    this.notice = notice;
    this.on_replaced = on_replaced;
    this.on_loaded = on_loaded;
    // The fingerprint of the text as it was last loaded or saved: other
    // text has unsaved edits.
    this.clean = kept === null ? fingerprint(examples[0]?.text ?? "") : typeof kept.clean === "string" ? kept.clean : fingerprint(kept.text);

    const menu = elements.examples;
    this.menu = menu;
    menu.add(new Option("—", ""));
    menu.options[0].hidden = true;
    for (const [index, example] of examples.entries())
      menu.add(new Option(example.name, String(index)));
    const kept_example = examples.findIndex((example) => example.text === source.text);
    menu.value = kept === null ? "0" : kept_example >= 0 ? String(kept_example) : "";
    this.chosen_example = menu.value; // the menu's value before a choice
    menu.addEventListener("change", () => {
      const example = examples[Number(menu.value)];
      if (!this.may_replace(example.name)) {
        menu.value = this.chosen_example;
        return;
      }
      const index = menu.value;
      this.load(example.text, null);
      menu.value = this.chosen_example = index;
    });

    const open_input = elements.open_input;
    elements.open.addEventListener("click", () => open_input.click());
    open_input.addEventListener("change", () => {
      const file = open_input.files[0];
      open_input.value = "";
      if (file)
        this.open(file);
    });
    elements.save.addEventListener("click", () => {
      const text = source.text;
      offer_download(encoder.encode(text), settings.source_name());
      this.clean = fingerprint(text);
      on_saved();
    });
  }

  /// The editor's text now.
  get text() {
    return this.source.text;
  }

  /// The text is another now, from the file `file` (a name, or null): the
  /// names follow it, and it is none of the examples.
  replaced(file) {
    this.on_replaced();
    this.settings.set_source_file(file);
    this.menu.value = "";
  }

  /// True when the text may be replaced by `what`: it has no unsaved
  /// edits, or the user says so.
  may_replace(what) {
    return fingerprint(this.source.text) === this.clean || window.confirm(`Replace your edited text with ${what}? Ctrl-Z in the editor brings it back.`);
  }

  /// Puts `text` from `file` (a name, or null) in the editor.
  load(text, file) {
    this.source.replace(text);
    this.clean = fingerprint(text);
    this.replaced(file);
    this.on_loaded();
  }

  /// Opens `file` (a File, opened or dropped), if the text may be replaced.
  async open(file) {
    if (!this.may_replace(file.name))
      return;
    // Decoded as UTF-8, as the assembler reads the bytes; line ends are
    // kept as they are (see carriage_returns).
    const text = new TextDecoder().decode(await file.arrayBuffer());
    this.load(text, file.name);
    this.notice.clear("file");
  }
}
