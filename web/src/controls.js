// Small pieces of the page's controls: the output tabs, the notice line
// that says what became of storage, files and links, and downloads.

/// The output tabs as the tabs pattern has them: one tab in the Tab order;
/// the arrow keys, Home and End move between the tabs and show the pane of
/// the one reached. `on_select(name)` shows the pane.
export function setup_tabs(tabs, on_select) {
  function select(tab) {
    for (const other of tabs) {
      other.setAttribute("aria-selected", String(other === tab));
      other.tabIndex = other === tab ? 0 : -1;
    }
    on_select(tab.dataset.pane);
  }
  for (const [index, tab] of tabs.entries()) {
    tab.addEventListener("click", () => select(tab));
    tab.addEventListener("keydown", (event) => {
      const to = { ArrowRight: index + 1, ArrowLeft: index - 1, Home: 0, End: tabs.length - 1 }[event.key];
      if (to === undefined)
        return;
      event.preventDefault();
      const next = tabs[(to + tabs.length) % tabs.length];
      select(next);
      next.focus();
    });
  }
}

/// The one line that reports on storage, files and links.
export class notice_line {
  constructor(element) {
    this.element = element;
    this.kind = null;
  }

  /// Shows `text`; `kind` names its cause, so that a later success of the
  /// same kind clears it.
  say(text, kind = null) {
    this.element.textContent = text;
    this.element.hidden = false;
    this.kind = kind;
  }

  clear(kind) {
    if (this.kind === kind) {
      this.element.hidden = true;
      this.element.textContent = "";
      this.kind = null;
    }
  }
}

/// Offers `bytes` as a download named `name`.
export function offer_download(bytes, name) {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}
