// The last assembly as the page has it: the outputs the worker sent, with
// the text they are of and how many have come, shown in the panes as they
// come (or the panes dimmed, for a run that failed), the word count on the
// status line, and Download, which gives the image of the text as it is
// when clicked.
import { offer_download } from "./controls.js";

export class last_assembly {
  /// `elements`: { status (the status line), download (the button) };
  /// `server`: as start_language_server gives it; `source`: the editor;
  /// `panes`: the output_panes; `settings`: the page_settings; `typing`:
  /// the typing_pause.
  constructor(elements, { server, source, panes, settings, typing }) {
    this.elements = elements;
    this.server = server;
    this.source = source;
    this.panes = panes;
    this.settings = settings;
    this.typing = typing;
    this.outputs = null;
    this.doc = null; // the text they are of
    this.count = 0; // outputs shown so far
    this.waiting = [];
    elements.download.addEventListener("click", () => this.download());
  }

  /// Takes the outputs of an assembly (see worker_client.js) and shows
  /// them, if they are of the editor's text now.
  take(result) {
    const file = this.server.file;
    if (!file || result.version !== file.version)
      return; // of a text since changed again
    this.outputs = result;
    this.doc = file.doc;
    for (const done of this.waiting.splice(0))
      done();
    this.count++;
    if (result.status === 0) {
      this.panes.cursor_line = this.source.cursor_line;
      this.panes.show(result, this.settings.options.format);
    } else {
      this.panes.show_failure();
    }
    this.elements.download.disabled = result.status !== 0;
    this.elements.status.textContent = result.status === 0 ? `${result.word_count} words` : "Error: no output";
    this.typing.panes_updated();
  }

  /// Resolves once outputs of `doc` are in.
  of(doc) {
    return this.doc === doc ? Promise.resolve() : new Promise((done) => this.waiting.push(() => this.of(doc).then(done)));
  }

  async download() {
    // What is downloaded is what the text says now, not what it said at
    // the last pause in typing.
    if (this.typing.pending)
      this.typing.now();
    const doc = this.source.view.state.doc;
    await this.of(doc);
    if (this.outputs.status === 0)
      offer_download(this.outputs.image, this.settings.image_name());
  }
}
