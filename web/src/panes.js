// The output panes: the listing, the symbol map, the image and its
// disassembly of the last assembly, as the worker made them.
//
// A pane's text is laid out only while its tab is shown, and always exactly
// the output. While the source has an error, the panes keep the last good
// assembly of the same text, dimmed, with a line saying when it was made;
// once the text is replaced (clear), they hold nothing until the new text
// assembles. The words of the source line under the cursor are highlighted
// in the listing and in the image, from the core's line table, never in a
// dimmed pane, and taken away while the source has changes not yet
// assembled; a click on a listing row or an image word goes to its source
// line.

// Pane text is put in blocks of this many lines, each laid out only when
// it scrolls into view (content-visibility), so that the listing of a
// program that fills memory does not stall the page: the core's
// text_block_lines, in which the worker hands over the texts, set when the
// panes are made.
let pane_block_lines = 0;
const pane_line_height_px = 18; // as .pane's line-height in style.css

const hex_group = 5; // "XXXX ": a word of the hex format and its space
const address_columns = 6; // as .image-row::before's width in style.css
const bin_bytes_per_row = 16;
const bin_address_columns = 8; // "000000: "
const utf8 = new TextDecoder();
// How long one task may spend on the blocks out of view.
const block_work_ms = 8;

/// The work on the panes' blocks out of view: done a few blocks a task,
/// after the blocks in view are drawn, so that no task of the page's
/// thread runs long on a program that fills memory (a full listing is 131
/// blocks). Each job is keyed by the block it fills.
class block_work {
  constructor() {
    this.jobs = new Map();
    this.queued = false;
    this.waiting = [];
    // Each run is a task of its own, asked for by a message rather than a
    // timer: a chain of timers is slowed to one every 4 ms.
    this.channel = new MessageChannel();
    this.channel.port1.onmessage = () => this.run();
  }

  add(element, job) {
    this.jobs.set(element, job);
    this.queue();
  }

  queue() {
    if (!this.queued) {
      this.queued = true;
      this.channel.port2.postMessage(null);
    }
  }

  cancel(element) {
    this.jobs.delete(element);
  }

  /// Does the job of `element` now, if it has one.
  finish(element) {
    const job = this.jobs.get(element);
    this.jobs.delete(element);
    job?.();
  }

  run() {
    this.queued = false;
    const until = performance.now() + block_work_ms;
    for (const [element, job] of this.jobs) {
      this.jobs.delete(element);
      job();
      if (performance.now() >= until)
        break;
    }
    if (this.jobs.size > 0)
      this.queue();
    else
      for (const done of this.waiting.splice(0))
        done();
  }

  get done() {
    return this.jobs.size === 0;
  }

  /// Resolves once no work is left.
  settled() {
    return this.done ? Promise.resolve() : new Promise((done) => this.waiting.push(done));
  }
}

export const later = new block_work();

/// True when rows [row, row + rows) of `pane` are in view or near it, as
/// far as its last scroll event told (reading its scroll offset now would
/// lay it out).
function near_view(pane, row, rows) {
  const top = (pane.view_top ?? 0) / pane_line_height_px;
  return row + rows > top - pane_block_lines && row < top + 2 * pane_block_lines;
}

function set_block_text(block, text, lines = text.split("\n").length) {
  block.textContent = text;
  block.pane_text = text;
  block.style.containIntrinsicHeight = `auto ${lines * pane_line_height_px}px`;
}

/// The pane's blocks of the kind `kind` ("text-block" or "hex-block").
function blocks_of(pane, kind) {
  return [...pane.children].filter((child) => child.classList.contains(kind));
}

function new_block(kind) {
  const block = document.createElement("div");
  block.className = `pane-block ${kind}`;
  return block;
}

/// Makes `blocks` the pane's content, unless they are already (the trace
/// marks aside).
function set_blocks(pane, blocks) {
  const now = [...pane.children].filter((child) => child.classList.contains("pane-block"));
  if (now.length !== blocks.length || now.some((block, index) => block !== blocks[index]))
    pane.replaceChildren(...blocks);
}

/// Puts `text` in the pane's blocks. A block whose text is unchanged is
/// left as it is: an edit of one line changes one block of a long listing.
function show_text(pane, text) {
  const old = blocks_of(pane, "text-block");
  const blocks = [];
  for (let start = 0; start < text.length;) {
    let end = start;
    for (let line = 0; line < pane_block_lines && end < text.length; line++) {
      const line_feed = text.indexOf("\n", end);
      end = line_feed < 0 ? text.length : line_feed + 1;
    }
    const piece = text.slice(start, end);
    const block = old[blocks.length] ?? new_block("text-block");
    if (block.pane_text !== piece)
      set_block_text(block, piece);
    blocks.push(block);
    start = end;
  }
  set_blocks(pane, blocks);
}

/// The lines of the UTF-8 text `bytes`, the last one with or without its
/// line feed.
function line_count(bytes) {
  let lines = bytes.length > 0 && bytes[bytes.length - 1] !== 10 ? 1 : 0;
  for (let at = bytes.indexOf(10); at >= 0; at = bytes.indexOf(10, at + 1))
    lines++;
  return lines;
}

/// Puts the text of `blocks` (the UTF-8 bytes of its blocks of
/// pane_block_lines lines, in order) in the pane's blocks, as show_text
/// does, decoding only the blocks that are not the ones shown at their
/// place: the worker hands over the same block again where it is
/// unchanged.
function show_blocks(pane, blocks) {
  const before = pane.shown_blocks?.every((block) => block.element.parentNode === pane) ? pane.shown_blocks : [];
  const shown = [];
  let row = 0;
  for (const [index, bytes] of blocks.entries()) {
    const lines = index + 1 < blocks.length ? pane_block_lines : line_count(bytes);
    const old = before[index];
    if (old?.bytes === bytes) {
      shown.push(old);
    } else {
      const element = old?.element ?? new_block("text-block");
      later.cancel(element);
      if (near_view(pane, row, lines)) {
        set_block_text(element, utf8.decode(bytes), lines);
      } else {
        set_block_text(element, "", lines);
        later.add(element, () => set_block_text(element, utf8.decode(bytes), lines));
      }
      shown.push({ bytes, element });
    }
    row += lines;
  }
  for (const { element } of before.slice(blocks.length)) {
    later.cancel(element);
    element.remove();
  }
  set_blocks(pane, shown.map((block) => block.element));
  pane.shown_blocks = shown;
}

/// The hex image (one line of "XXXX " groups) in rows that break only
/// between words, each with the address of its first word before it. The
/// address is drawn by CSS from data-address, so the pane's text stays
/// exactly the image. The rows drawn before are kept, and only those whose
/// text changed are set again: an edit of one word changes one row of a
/// full memory's thousands.
function show_hex_rows(pane, text, per_row) {
  const row_length = per_row * hex_group;
  const old = blocks_of(pane, "hex-block");
  const before = pane.hex_shown;
  if (before !== undefined && before.per_row === per_row && before.text.length === text.length && before.blocks === old.length) {
    // As many words as before, in as many a row: only the rows between
    // the first and the last changed character are set.
    let first = 0;
    while (first < text.length && text.charCodeAt(first) === before.text.charCodeAt(first))
      first++;
    let last = text.length;
    while (last > first && text.charCodeAt(last - 1) === before.text.charCodeAt(last - 1))
      last--;
    for (let row = Math.floor(first / row_length); row * row_length < last; row++) {
      const block = old[Math.floor(row / pane_block_lines)];
      later.finish(block);
      const element = block.children[row % pane_block_lines];
      element.textContent = text.slice(row * row_length, Math.min(text.length, (row + 1) * row_length));
    }
    pane.hex_shown = { text, per_row, blocks: old.length };
    return;
  }
  const blocks = [];
  for (let block_start = 0; block_start < text.length; block_start += row_length * pane_block_lines) {
    const block_end = Math.min(text.length, block_start + row_length * pane_block_lines);
    if (old[blocks.length] === undefined) {
      // A new block's rows are made in one go, from their markup: far
      // quicker than element by element for a full memory's rows; out of
      // view, in a later task.
      const block = new_block("hex-block");
      const rows = Math.ceil((block_end - block_start) / row_length);
      block.style.containIntrinsicHeight = `auto ${rows * pane_line_height_px}px`;
      const make = () => {
        const markup = [];
        for (let start = block_start; start < block_end; start += row_length)
          markup.push(`<div class="image-row" data-address="${(start / hex_group).toString(16).toUpperCase().padStart(4, "0")}">${text.slice(start, Math.min(start + row_length, block_end))}</div>`);
        // The text is hex digits and spaces only: nothing to escape.
        block.innerHTML = markup.join("");
      };
      if (near_view(pane, blocks.length * pane_block_lines, rows))
        make();
      else
        later.add(block, make);
      blocks.push(block);
      continue;
    }
    const block = old[blocks.length];
    later.finish(block);
    let row = block.firstElementChild;
    for (let start = block_start; start < block_end; start += row_length) {
      const address = (start / hex_group).toString(16).toUpperCase().padStart(4, "0");
      if (row === null) {
        row = document.createElement("div");
        row.className = "image-row";
        block.append(row);
      }
      if (row.dataset.address !== address)
        row.dataset.address = address;
      const row_text = text.slice(start, Math.min(start + row_length, block_end));
      if (row.textContent !== row_text)
        row.textContent = row_text;
      row = row.nextElementSibling;
    }
    while (row !== null) {
      const next = row.nextElementSibling;
      row.remove();
      row = next;
    }
    block.style.containIntrinsicHeight = `auto ${block.childElementCount * pane_line_height_px}px`;
    blocks.push(block);
  }
  set_blocks(pane, blocks);
  pane.hex_shown = { text, per_row, blocks: blocks.length };
}

/// The binary format as its bytes in hex, sixteen a row after their offset.
function bin_text(bytes) {
  const lines = [];
  for (let offset = 0; offset < bytes.length; offset += bin_bytes_per_row) {
    const row = Array.from(bytes.subarray(offset, offset + bin_bytes_per_row), (byte) => byte.toString(16).toUpperCase().padStart(2, "0"));
    lines.push(offset.toString(16).toUpperCase().padStart(6, "0") + ": " + row.join(" "));
  }
  return lines.join("\n");
}

/// The width of one character of `pane`'s font, in pixels.
function column_width(pane) {
  const probe = document.createElement("span");
  probe.textContent = "0".repeat(64);
  pane.append(probe);
  const width = probe.getBoundingClientRect().width / 64;
  probe.remove();
  return width;
}

function content_width(pane) {
  const style = getComputedStyle(pane);
  return pane.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
}

/// How many words of a hex image fit in a row `width` pixels wide beside the
/// address: a multiple of eight (or of four) where that many fit, so that
/// the addresses stay round; 0 while the pane is not laid out.
function words_per_row(width, column) {
  if (!(width > 0 && column > 0))
    return 0;
  const fit = Math.max(1, Math.floor((Math.floor(width / column) - address_columns) / hex_group));
  return fit >= 8 ? fit - (fit % 8) : fit >= 4 ? fit - (fit % 4) : fit;
}

/// The column where `line[index]` is drawn: a tab goes on to the next
/// multiple of eight, as the pane's tab-size has it.
function display_column(line, index) {
  if (!line.includes("\t"))
    return index;
  let column = 0;
  for (let i = 0; i < index; i++)
    column = line[i] === "\t" ? column - (column % 8) + 8 : column + 1;
  return column;
}

/// Where each word stands in a text image other than hex: [row, column]
/// pairs, in address order, or null where they cannot be told. A word is a
/// token of four hex digits between white space, commas and semicolons,
/// except an address, which a " :" follows (mif); the count must come out
/// as the image's, or nothing is traced.
function word_places(text, word_count) {
  const places = [];
  const token = /(?<![^\s,;])[0-9A-F]{4}(?=[\s,;]|$)(?! :)/g;
  let row = 0;
  let row_start = 0;
  for (let line_end = text.indexOf("\n"); row_start <= text.length; line_end = text.indexOf("\n", row_start)) {
    const line = text.slice(row_start, line_end < 0 ? text.length : line_end);
    for (const match of line.matchAll(token))
      places.push(row, display_column(line, match.index));
    if (line_end < 0)
      break;
    row_start = line_end + 1;
    row++;
  }
  return places.length === 2 * word_count ? places : null;
}

function same_bytes(a, b) {
  if (a.length !== b.length)
    return false;
  // Four bytes at a time where both are aligned, as the image of a full
  // memory is compared at every run.
  const whole = a.byteOffset % 4 === 0 && b.byteOffset % 4 === 0 ? a.length >> 2 : 0;
  const a32 = new Uint32Array(a.buffer, a.byteOffset, whole);
  const b32 = new Uint32Array(b.buffer, b.byteOffset, whole);
  for (let i = 0; i < whole; i++)
    if (a32[i] !== b32[i])
      return false;
  for (let i = whole * 4; i < a.length; i++)
    if (a[i] !== b[i])
      return false;
  return true;
}

/// The index of the last entry of the sorted `keys` at or below `key`, or -1.
function last_at_or_below(keys, key) {
  let low = 0;
  let high = keys.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (keys[middle] <= key)
      low = middle + 1;
    else
      high = middle;
  }
  return low - 1;
}

/// What a good run says of its source lines, from the core's table: as
/// many numbers a line as `facts.line_fields` names, in that order.
class line_table {
  constructor(table, facts) {
    const fields = facts.line_fields;
    this.width = fields.length;
    this.at = Object.fromEntries(fields.map((name, index) => [name, index]));
    this.no_address = facts.no_address;
    this.table = table;
    this.count = table.length / this.width;
    this.indexes = null;
  }

  /// The lines that made words, by address; and every line by its first
  /// listing row (both rise with the line number): made at the first click
  /// that needs them, not at every assembly.
  index() {
    if (this.indexes === null) {
      const worded = [];
      for (let line = 0; line < this.count; line++)
        if (this.field(line, "address") !== this.no_address && this.field(line, "words") > 0)
          worded.push(line);
      this.indexes = {
        worded_lines: worded,
        worded_addresses: worded.map((line) => this.field(line, "address")),
        rows: Array.from({ length: this.count }, (_, line) => this.field(line, "row")),
      };
    }
    return this.indexes;
  }

  field(line, name) {
    return this.table[line * this.width + this.at[name]];
  }

  /// { address, words, row, rows } of line `line` (from 1), or null;
  /// address is null for a line that shows none.
  line(line) {
    if (line < 1 || line > this.count)
      return null;
    const address = this.field(line - 1, "address");
    return {
      address: address === this.no_address ? null : address,
      words: this.field(line - 1, "words"),
      row: this.field(line - 1, "row"),
      rows: this.field(line - 1, "rows"),
    };
  }

  /// The line (from 1) that made the word at `address`, or null.
  line_of_address(address) {
    const { worded_addresses, worded_lines } = this.index();
    const index = last_at_or_below(worded_addresses, address);
    if (index < 0)
      return null;
    const line = worded_lines[index];
    return address < this.field(line, "address") + this.field(line, "words") ? line + 1 : null;
  }

  /// The line (from 1) whose rows hold listing row `row`, or null.
  line_of_row(row) {
    const line = last_at_or_below(this.index().rows, row);
    return line >= 0 && row < this.field(line, "row") + this.field(line, "rows") ? line + 1 : null;
  }
}

export class output_panes {
  /// `panes`: the four pane elements by name; `notice`: the line above
  /// them that says where dimmed panes come from; `facts`: the core's
  /// (see assembler_facts); `pending()`: true while the source has
  /// changes that wait for the pause in typing; `go_to_line(line)` goes to
  /// source line `line` (from 1).
  constructor(panes, notice, facts, { pending, go_to_line }) {
    pane_block_lines = facts.text_block_lines;
    this.panes = panes;
    this.facts = facts;
    this.notice = notice;
    this.pending = pending;
    this.shown_pane = "listing";
    this.good = null; // { result, format, lines, when }
    this.filled = new Set(); // the panes whose text is that of `good`
    this.hex = null; // the hex image's text while the format is hex
    this.hex_per_row = 0; // words in each row drawn
    this.hex_fit = 8; // what fitted when the image pane was last laid out
    // The width of a character and of the image pane's content, measured
    // once and again only when the pane's size changes: a measure lays the
    // pane out, which for a fresh full memory costs more than the rest of
    // an update.
    this.column = 0;
    this.image_width = 0;
    this.cursor_line = null;
    this.traces = []; // the marks drawn by highlight
    this.stale = false;
    // The blocks of a pane hidden since its text changed, kept out of the
    // page: formed again from them when the pane is shown, only the
    // blocks whose text changed are set.
    this.spare = {};
    for (const pane of Object.values(panes))
      pane.addEventListener("scroll", () => { pane.view_top = pane.scrollTop; }, { passive: true });
    new ResizeObserver((entries) => {
      // A hidden pane has no size: its last width stays.
      const width = entries.at(-1).contentRect.width;
      if (width > 0 && width !== this.image_width) {
        this.column = 0;
        this.image_width = width;
      }
      if (this.shown_pane === "image" && this.hex !== null && this.filled.has("image"))
        this.fill("image");
    }).observe(panes.image);
    // A click on a listing row or an image word goes to its source line.
    for (const name of ["listing", "image"])
      panes[name].addEventListener("click", (event) => {
        if (!window.getSelection().isCollapsed)
          return; // text being selected, not a click
        const line = this.line_at(name, event.clientX, event.clientY);
        if (line !== null)
          go_to_line(line);
      });
  }

  /// The source changed: the line table is that of the text before the
  /// change. The marks go at the next frame: taken away now, the pane they
  /// are in would be laid out again before the editor draws the key typed.
  source_changed() {
    requestAnimationFrame(() => {
      if (this.pending())
        this.highlight(null);
    });
  }

  /// The cursor moved to source line `line`: its words are highlighted,
  /// unless the source has changes the line table is not of.
  cursor_moved(line) {
    if (!this.pending())
      this.highlight(line);
  }

  /// Shows a successful run's outputs (see worker.js), its image in
  /// `format`.
  show(result, format) {
    const previous = this.good;
    this.good = { result, format, lines: new line_table(result.lines, this.facts), when: new Date(), places: undefined };
    // An edit that leaves the words as they were (in a comment, say) leaves
    // the image and the disassembly as they are: the disassembly of a full
    // memory is the slowest pane to form.
    const same_words = previous !== null && previous.format === format && same_bytes(previous.result.image, result.image);
    const kept = same_words ? ["image", "disassembly"].filter((name) => this.filled.has(name)) : [];
    if (same_words)
      this.good.places = previous.places;
    else
      this.hex = null;
    // A hidden pane is formed again when it is shown; until then it holds
    // nothing, rather than an older run's text.
    for (const name of this.filled)
      if (name !== this.shown_pane && !kept.includes(name)) {
        this.spare[name] = blocks_of(this.panes[name], "pane-block");
        this.panes[name].replaceChildren();
      }
    this.filled = new Set(kept);
    this.set_stale(false, false);
    this.fill(this.shown_pane);
  }

  /// A failed run: the panes keep the last good assembly, dimmed.
  show_failure() {
    if (this.good === null) {
      this.empty("No output: the source has an error.");
      return;
    }
    this.set_stale(true);
  }

  /// The text was replaced by another: nothing of the old one is shown.
  clear() {
    this.good = null;
    this.hex = null;
    this.set_stale(false);
    this.empty("No output yet: the new text is being assembled.");
  }

  empty(why) {
    this.filled.clear();
    this.spare = {};
    for (const pane of Object.values(this.panes)) {
      pane.replaceChildren();
      pane.dataset.empty = why;
    }
  }

  /// True while the panes show the last good assembly of an earlier text.
  get dimmed() {
    return this.stale;
  }

  /// Dims the panes or not; then highlights the cursor's line again,
  /// unless `highlight` is false.
  set_stale(stale, highlight = true) {
    this.stale = stale;
    for (const pane of Object.values(this.panes))
      pane.classList.toggle("stale", stale);
    this.notice.hidden = !stale;
    if (stale && this.good !== null) {
      const time = this.good.when.toLocaleTimeString("en-GB");
      this.notice.textContent = `Dimmed: the output of the text as it was at ${time}, when it last assembled. The text now has an error.`;
    }
    if (highlight)
      this.highlight(stale ? null : this.cursor_line);
  }

  /// Shows the pane `name`, forming its text if it is not yet that of the
  /// last good run.
  select(name) {
    this.shown_pane = name;
    for (const [other, pane] of Object.entries(this.panes))
      pane.hidden = other !== name;
    this.fill(name);
  }

  fill(name) {
    if (this.good === null)
      return;
    const pane = this.panes[name];
    const { result, format } = this.good;
    if (this.spare[name] !== undefined) {
      if (!this.filled.has(name))
        pane.replaceChildren(...this.spare[name]);
      delete this.spare[name];
    }
    this.column ||= column_width(pane);
    if (name === "image" && format === "hex") {
      this.hex ??= utf8.decode(result.image);
      this.hex_fit = words_per_row(this.image_width || content_width(pane), this.column) || this.hex_fit;
      if (this.filled.has(name) && this.hex_fit === this.hex_per_row)
        return;
      this.hex_per_row = this.hex_fit;
      show_hex_rows(pane, this.hex, this.hex_per_row);
    } else {
      if (this.filled.has(name))
        return;
      if (name === "image")
        show_text(pane, format === "bin" ? bin_text(result.image) : utf8.decode(result.image));
      else
        show_blocks(pane, result.text_blocks[{ listing: "listing", symbols: "symbol_map", disassembly: "disassembly" }[name]]);
    }
    pane.classList.toggle("rows", name === "image" && format === "hex");
    pane.dataset.empty = "The program is empty.";
    this.filled.add(name);
    this.highlight(this.stale ? null : this.cursor_line, false);
  }

  /// Highlights the rows and words of source line `line` in the listing
  /// and the image (none for null), and scrolls them into view unless
  /// `scroll` is false.
  highlight(line, scroll = true) {
    if (!this.stale)
      this.cursor_line = line;
    // Only marks that are there are taken away: a pane left untouched is
    // not laid out again, which for a long listing costs a frame.
    for (const old of this.traces.splice(0))
      old.remove();
    // A dimmed pane is of an earlier text: its rows are no line's now.
    const entry = line === null || this.good === null || this.stale ? null : this.good.lines.line(line);
    if (entry === null)
      return;
    const boxes = { listing: [], image: [] };
    boxes.listing.push({ row: entry.row, rows: entry.rows, from: 0, to: null });
    if (entry.address !== null && entry.words > 0 && this.filled.has("image"))
      boxes.image = this.image_boxes(entry.address, entry.words);
    for (const [name, list] of Object.entries(boxes)) {
      const pane = this.panes[name];
      if (!this.filled.has(name) || list.length === 0)
        continue;
      const { top, left } = this.padding(name);
      for (const box of list) {
        const mark = document.createElement("div");
        mark.className = "trace";
        mark.style.top = `${top + box.row * pane_line_height_px}px`;
        mark.style.height = `${box.rows * pane_line_height_px}px`;
        mark.style.left = box.to === null ? "0" : `${left + box.from * this.column}px`;
        mark.style.width = box.to === null ? "100%" : `${(box.to - box.from) * this.column}px`;
        pane.append(mark);
        this.traces.push(mark);
        // A row's mark spans the longest row: measured at the next frame,
        // which lays the pane out anyway, rather than now, which would lay
        // it out once more.
        if (box.to === null)
          requestAnimationFrame(() => {
            if (mark.isConnected)
              mark.style.width = `${pane.scrollWidth}px`;
          });
      }
      if (scroll && !pane.hidden) {
        const first = top + list[0].row * pane_line_height_px;
        const last = top + (list[list.length - 1].row + list[list.length - 1].rows) * pane_line_height_px;
        if (first < pane.scrollTop || last > pane.scrollTop + pane.clientHeight)
          pane.scrollTop = Math.max(0, (first + last) / 2 - pane.clientHeight / 2);
      }
    }
  }

  /// The padding of pane `name` at its top and left, in pixels, read once.
  padding(name) {
    this.paddings ??= {};
    if (this.paddings[name] === undefined) {
      const style = getComputedStyle(this.panes[name]);
      this.paddings[name] = { top: parseFloat(style.paddingTop), left: parseFloat(style.paddingLeft) };
    }
    return this.paddings[name];
  }

  /// The places of the words in a text image other than hex (word_places),
  /// found once per run.
  places() {
    if (this.good.places === undefined)
      this.good.places = word_places(this.panes.image.textContent, this.good.result.word_count);
    return this.good.places;
  }

  /// The boxes of the words [address, address + words) in the image pane:
  /// { row, rows: 1, from, to } in columns, one per row they lie on (one
  /// per word in the formats of a word a line).
  image_boxes(address, words) {
    const boxes = [];
    const format = this.good.format;
    if (format === "hex") {
      for (let word = address; word < address + words;) {
        const row = Math.floor(word / this.hex_per_row);
        const column = word % this.hex_per_row;
        const count = Math.min(address + words - word, this.hex_per_row - column);
        boxes.push({ row, rows: 1, from: address_columns + column * hex_group, to: address_columns + (column + count) * hex_group - 1 });
        word += count;
      }
    } else if (format !== "bin") {
      const places = this.places();
      for (let word = address; places !== null && word < address + words; word++)
        boxes.push({ row: places[2 * word], rows: 1, from: places[2 * word + 1], to: places[2 * word + 1] + 4 });
    } else {
      for (let byte = address * 2; byte < (address + words) * 2;) {
        const row = Math.floor(byte / bin_bytes_per_row);
        const column = byte % bin_bytes_per_row;
        const count = Math.min((address + words) * 2 - byte, bin_bytes_per_row - column);
        boxes.push({ row, rows: 1, from: bin_address_columns + column * 3, to: bin_address_columns + (column + count) * 3 - 1 });
        byte += count;
      }
    }
    return boxes;
  }

  /// The source line (from 1) of what a click at (x, y), in client
  /// coordinates, hit in pane `name`: a listing row or an image word.
  line_at(name, x, y) {
    if (this.good === null || this.stale || !this.filled.has(name))
      return null;
    const pane = this.panes[name];
    const box = pane.getBoundingClientRect();
    const style = getComputedStyle(pane);
    const row = Math.floor((y - box.top - pane.clientTop + pane.scrollTop - parseFloat(style.paddingTop)) / pane_line_height_px);
    const column = Math.floor((x - box.left - pane.clientLeft + pane.scrollLeft - parseFloat(style.paddingLeft)) / this.column);
    if (row < 0)
      return null;
    const lines = this.good.lines;
    if (name === "listing")
      return lines.line_of_row(row);
    if (name !== "image")
      return null;
    let address = null;
    if (this.good.format === "hex") {
      const word = Math.floor((column - address_columns) / hex_group);
      if (column >= address_columns && word < this.hex_per_row)
        address = row * this.hex_per_row + word;
    } else if (this.good.format === "bin") {
      const byte = Math.floor((column - bin_address_columns) / 3);
      if (column >= bin_address_columns && byte < bin_bytes_per_row)
        address = Math.floor((row * bin_bytes_per_row + byte) / 2);
    } else {
      // The first word at or past the row, then along it.
      const places = this.places();
      if (places === null)
        return null;
      let low = 0;
      let high = places.length / 2;
      while (low < high) {
        const middle = (low + high) >> 1;
        if (places[2 * middle] < row)
          low = middle + 1;
        else
          high = middle;
      }
      for (let word = low; word < places.length / 2 && places[2 * word] === row; word++)
        if (column >= places[2 * word + 1] && column < places[2 * word + 1] + 4)
          address = word;
    }
    return address === null || address >= this.good.result.word_count ? null : lines.line_of_address(address);
  }
}
