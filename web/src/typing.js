// The pause in typing: the editor's text goes to the language server, and
// so to the assembler, once it has not changed for a moment; and the times
// from the last pause to the panes updated and to the diagnostics shown,
// which the browser tests and the page's benchmark read.
const pause_ms = 200;

export class typing_pause {
  /// `on_pause()` is called once the text has not changed for pause_ms,
  /// or at once by now().
  constructor(on_pause) {
    this.on_pause = on_pause;
    this.timer = null;
    this.paused_at = 0; // performance.now() of the last pause
    this.panes_ms = 0; // from it to the panes updated
    this.served_ms = 0; // from it to the server's diagnostics shown
  }

  /// The text changed: the pause starts again.
  soon() {
    clearTimeout(this.timer);
    this.timer = setTimeout(() => this.now(), pause_ms);
  }

  now() {
    clearTimeout(this.timer);
    this.timer = null;
    this.start_clock();
    this.on_pause();
  }

  /// True while a change waits for its pause.
  get pending() {
    return this.timer !== null;
  }

  /// An assembly is asked for now (at a pause, or for a setting it
  /// depends on): the times are from here.
  start_clock() {
    this.paused_at = performance.now();
  }

  panes_updated() {
    this.panes_ms = performance.now() - this.paused_at;
  }

  served_shown() {
    this.served_ms = performance.now() - this.paused_at;
  }
}
