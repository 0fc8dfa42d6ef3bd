// The Format button and Shift+Alt+F: the editor's text laid out in the one
// layout of assemble-format, by the language server's own formatting in
// the worker. The edits come as one transaction of the editor's history,
// so Ctrl-Z takes the whole layout back.
import { formatDocument, formatKeymap } from "@codemirror/lsp-client";
import { keymap } from "@codemirror/view";

/// The editor's extension for Shift+Alt+F.
export const format_keys = keymap.of(formatKeymap);

/// Wires `button` to lay out the text of the view that `view()` gives.
export function format_button(button, view) {
  button.addEventListener("click", () => {
    const target = view();
    if (target) {
      formatDocument(target);
      target.focus();
    }
  });
}
