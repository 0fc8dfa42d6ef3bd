// The page's controls apart from the editor: the output tabs, the kept
// work, the files opened, dropped and saved, and the notice line that says
// what became of them.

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

const storage_key = "assemble-playground";

/// The work kept in the browser's storage: the text, the text as last
/// loaded or saved (to tell unsaved edits), the settings and the names.
export class kept_work {
  constructor(notice) {
    this.notice = notice;
  }

  /// What was kept, or null.
  load() {
    try {
      const kept = JSON.parse(localStorage.getItem(storage_key));
      return kept !== null && typeof kept === "object" && typeof kept.text === "string" ? kept : null;
    } catch {
      return null;
    }
  }

  /// Keeps `work`; a storage that refuses it is reported in one line, and
  /// the text on screen stays as it is.
  keep(work) {
    try {
      localStorage.setItem(storage_key, JSON.stringify(work));
      this.notice.clear("storage");
    } catch (error) {
      this.notice.say(`Your text could not be kept in this browser (${error.name}): it is still here; Save keeps it in a file.`, "storage");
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

/// The name of the image made from the source `source_name`, as the
/// command line names its output: cut at the first '.', then `extension`.
export function image_name(source_name, extension) {
  const dot = source_name.indexOf(".");
  return (dot > 0 ? source_name.slice(0, dot) : source_name || "prog") + extension;
}
