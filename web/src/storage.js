// The work kept in the browser's storage: the text, a fingerprint of the
// text as last loaded or saved (to tell unsaved edits without a second
// copy of a large text), the settings and the names; and when they are
// kept: a second after the last change, at once, or when the page goes.
const storage_key = "assemble-playground";
// The work is kept a second after the last change: a large text takes a
// while to store.
const keep_delay_ms = 1000;

/// A short fingerprint of `text`: its length and a 32-bit FNV-1a hash of
/// its UTF-16 units. Two texts that differ get the same one only by a
/// rare chance, which at worst skips one question before a replacement.
export function fingerprint(text) {
  let hash = 0x811c9dc5;
  for (let i = 0; i < text.length; i++)
    hash = Math.imul(hash ^ text.charCodeAt(i), 0x01000193);
  return `${text.length}:${(hash >>> 0).toString(16)}`;
}

/// The work kept in the browser's storage.
export class kept_work {
  /// `notice`: the notice line; `work()`: what is to be kept now.
  constructor(notice, work) {
    this.notice = notice;
    this.work = work;
    this.timer = null;
    window.addEventListener("pagehide", () => {
      clearTimeout(this.timer);
      this.keep();
    });
  }

  /// What was kept, or null.
  static load() {
    try {
      const kept = JSON.parse(localStorage.getItem(storage_key));
      return kept !== null && typeof kept === "object" && typeof kept.text === "string" ? kept : null;
    } catch {
      return null;
    }
  }

  /// Keeps the work now; a storage that refuses it is reported in one
  /// line, and the text on screen stays as it is.
  keep() {
    const work = this.work();
    try {
      localStorage.setItem(storage_key, JSON.stringify(work));
      this.notice.clear("storage");
    } catch (error) {
      this.notice.say(`Your text could not be kept in this browser (${error.name}): it is still here; Save keeps it in a file.`, "storage");
    }
  }

  /// Keeps the work keep_delay_ms after the last call.
  keep_soon() {
    clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      this.keep();
    }, keep_delay_ms);
  }
}
