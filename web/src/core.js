// The assembler core, compiled to WebAssembly, behind one call.
//
// Source text goes in as UTF-8 bytes, as a file would hold it; every part
// of the result comes back as bytes (the binary image format is not text)
// and is decoded here only where it is text.
import create_playground from "playground-module";

const parts = { image: 0, listing: 1, symbol_map: 2, warnings: 3, message: 4, disassembly: 5 };
const warnings_flag = 1;
const warnings_are_errors_flag = 2;
const extended_flag = 4; // options.extended: the extended language

const encoder = new TextEncoder();
const decoder = new TextDecoder();

/// Loads the module; resolves to { names, syntax, assemble, extension }.
export async function load_core() {
  const module = await create_playground({
    locateFile: (file) => new URL(file, import.meta.url).href,
  });

  function c_string(address) {
    const heap = module.HEAPU8;
    let end = address;
    while (heap[end] !== 0)
      end++;
    return decoder.decode(heap.subarray(address, end));
  }

  function part_bytes(which) {
    const address = module._playground_part_data(which);
    const size = module._playground_part_size(which);
    return module.HEAPU8.slice(address, address + size);
  }

  function with_bytes(bytes, use) {
    const address = module._malloc(Math.max(bytes.length, 1));
    try {
      module.HEAPU8.set(bytes, address);
      return use(address);
    } finally {
      module._free(address);
    }
  }

  let good_runs = 0; // successful runs so far, to tell the latest one

  /// Assembles `source` (a string) with { format, warnings,
  /// warnings_are_errors }. Returns { status, image (bytes), listing,
  /// symbol_map, warnings, message, disassembly, word_count, lines,
  /// assemble_ms }. The listing, the symbol map and the disassembly are
  /// text formed only when first read: the disassembly of a full memory
  /// takes a while. `lines` holds four numbers a source line: the address
  /// of its first word (0xFFFFFFFF for none), its word count, its first
  /// listing row and its number of rows.
  function assemble(source, options) {
    const flags = (options.warnings ? warnings_flag : 0) | (options.warnings_are_errors ? warnings_are_errors_flag : 0)
                  | (options.extended ? extended_flag : 0);
    const source_bytes = encoder.encode(source);
    const format_bytes = encoder.encode(options.format + "\0");
    const started = performance.now();
    const status = with_bytes(source_bytes, (source_address) =>
      with_bytes(format_bytes, (format_address) =>
        module._playground_assemble(source_address, source_bytes.length, format_address, flags),
      ),
    );
    const assemble_ms = performance.now() - started;
    const run = status === 0 ? ++good_runs : null;
    const lazy_text = (bytes) => {
      let text = null;
      return () => (text ??= decoder.decode(bytes));
    };
    const listing = lazy_text(part_bytes(parts.listing));
    const symbol_map = lazy_text(part_bytes(parts.symbol_map));
    let disassembly = status === 0 ? null : "";
    const table = module._playground_line_table() >>> 2;
    const lines = module.HEAPU32.slice(table, table + 4 * module._playground_line_count());
    return {
      status,
      image: part_bytes(parts.image),
      get listing() { return listing(); },
      get symbol_map() { return symbol_map(); },
      warnings: decoder.decode(part_bytes(parts.warnings)),
      message: status === -1 ? `Unknown image format '${options.format}'.\n` : decoder.decode(part_bytes(parts.message)),
      get disassembly() {
        // The core keeps the words of its latest good run only.
        if (disassembly === null && run === good_runs) {
          module._playground_disassemble();
          disassembly = decoder.decode(part_bytes(parts.disassembly));
        }
        return disassembly ?? "";
      },
      word_count: module._playground_word_count(),
      lines,
      assemble_ms,
    };
  }

  /// The extension of an image file in `format`, dot included.
  function extension(format) {
    const format_bytes = encoder.encode(format + "\0");
    return with_bytes(format_bytes, (address) => c_string(module._playground_extension(address)));
  }

  return {
    names: c_string(module._playground_names()),
    syntax: c_string(module._playground_syntax()),
    formats: c_string(module._playground_formats()).split(" ").filter((name) => name !== ""),
    assemble,
    extension,
  };
}
