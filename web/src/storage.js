// The work kept in the browser's storage: the text, the text as last
// loaded or saved (to tell unsaved edits), the settings and the names.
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
