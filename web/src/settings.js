// The settings of the toolbar: the image format, the language level
// (Extended language), Warnings, Warnings are errors, and the names that
// downloads and Save take.
//
// A name follows the source: one typed into the field wins; otherwise an
// opened or dropped file names the image and the saved text; otherwise
// they are `prog`. Any other text put in (an example, a link, a paste over
// most of the text) names no file.

const default_stem = "prog";

/// The part of a file name before its first '.', as the command line cuts
/// it to name its output ("sum.test.s" -> "sum").
function stem_of(name) {
  const dot = name.indexOf(".");
  return dot > 0 ? name.slice(0, dot) : name;
}

export class page_settings {
  /// `elements`: { format, extended, warnings, warnings_are_errors,
  /// file_name };
  /// `formats`: the core's, [{ name, extension }]; `on_change(what)` is
  /// called with "run" for a change the assembly depends on, "shown" for
  /// one only the display does, and "name" for a name typed in.
  constructor(elements, formats, on_change) {
    this.elements = elements;
    this.extensions = Object.fromEntries(formats.map(({ name, extension }) => [name, extension]));
    for (const { name } of formats)
      elements.format.add(new Option(name, name));
    this.file = null; // the name of the file the text came from, if it did
    this.name_typed = false;
    // Warnings are on unless the user turns them off.
    elements.warnings.checked = true;
    elements.format.addEventListener("change", () => {
      this.follow_file_name();
      on_change("run");
    });
    elements.extended.addEventListener("change", () => on_change("run"));
    // -Werror reports the warnings too: the boxes say so.
    elements.warnings.addEventListener("change", () => {
      if (!elements.warnings.checked && elements.warnings_are_errors.checked) {
        elements.warnings_are_errors.checked = false;
        on_change("run");
      }
      on_change("shown");
    });
    elements.warnings_are_errors.addEventListener("change", () => {
      if (elements.warnings_are_errors.checked)
        elements.warnings.checked = true;
      on_change("run");
    });
    elements.file_name.addEventListener("input", () => {
      // An emptied field goes back to following the source and the format.
      this.name_typed = elements.file_name.value.trim() !== "";
      on_change("name");
    });
    this.follow_file_name();
  }

  /// { format, extended, warnings, warnings_are_errors }, as the boxes
  /// have them.
  get options() {
    return {
      format: this.elements.format.value,
      extended: this.elements.extended.checked,
      warnings: this.elements.warnings.checked,
      warnings_are_errors: this.elements.warnings_are_errors.checked,
    };
  }

  /// True when `format` is one of the core's.
  knows_format(format) {
    return format in this.extensions;
  }

  /// Sets the boxes from `options` (as `options` gives them), leaving out
  /// what it lacks or the core does not know.
  set_options(options) {
    if (this.knows_format(options.format))
      this.elements.format.value = options.format;
    if (typeof options.extended === "boolean")
      this.elements.extended.checked = options.extended;
    if (typeof options.warnings === "boolean" || typeof options.warnings_are_errors === "boolean") {
      this.elements.warnings.checked = options.warnings === true || options.warnings_are_errors === true;
      this.elements.warnings_are_errors.checked = options.warnings_are_errors === true;
    }
    this.follow_file_name();
  }

  /// The text now comes from the file `name`, or (null) from no file.
  set_source_file(name) {
    this.file = typeof name === "string" && name !== "" ? name : null;
    this.follow_file_name();
  }

  follow_file_name() {
    if (!this.name_typed)
      this.elements.file_name.value = this.image_name();
  }

  /// The name of the image's download.
  image_name() {
    const typed = this.elements.file_name.value.trim();
    if (this.name_typed && typed !== "")
      return typed;
    return stem_of(this.file ?? default_stem) + this.extensions[this.elements.format.value];
  }

  /// The name Save gives the text: the file's it came from, or the typed
  /// image name's stem, or prog, with ".s".
  source_name() {
    if (this.name_typed && this.elements.file_name.value.trim() !== "")
      return stem_of(this.elements.file_name.value.trim()) + ".s";
    return this.file ?? default_stem + ".s";
  }

  /// What is kept of these between visits.
  kept() {
    return { ...this.options, file: this.file, file_name: this.elements.file_name.value, name_typed: this.name_typed };
  }

  /// Takes back what kept() gave.
  restore(kept) {
    this.set_options(kept);
    this.file = typeof kept.file === "string" ? kept.file : null;
    this.name_typed = kept.name_typed === true && typeof kept.file_name === "string" && kept.file_name.trim() !== "";
    if (this.name_typed)
      this.elements.file_name.value = kept.file_name;
    this.follow_file_name();
  }
}
