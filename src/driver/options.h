// What a run is asked to make, and the names of its outputs: the command
// line forms these, the run and the browser page read them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diagnose/diagnostics.h"
#include "output/image_format.h"

/// What to make besides the image.
struct assembly_options {
    image_format format = image_format::hex;
    bool listing = false;             // fill assembly_result::listing
    bool symbol_map = false;          // fill assembly_result::symbol_map
    bool warnings = false;            // -W: collect warnings
    bool warnings_are_errors = false; // -Werror: a warning fails the run (collects them too)
    bool extended = false;            // --extended: the extended language
    std::vector<std::string> include_dirs; // -I: where .include looks after the including file's folder
    std::string source_path;          // the source's name, beside which .include looks first
};

/// What a source's name holds (anywhere in it, as the command line tests).
inline constexpr std::string_view source_extension = ".s";

/// The two lines of usage text that follow every refusal.
inline constexpr std::string_view usage_text = "Usage: ./assemble file.s\n\tOutputs the assembled file.hex\n";

/// One run, as the command line asks for it. A path of "-" is standard
/// output; an empty listing or map path asks for none.
struct assemble_command {
    std::string source;
    assembly_options options;
    std::string image_path;
    std::string listing_path;
    std::string symbol_map_path;
    diagnostic_options diagnostics;
    bool show_version = false; // --version: say the version and the language level, assemble nothing
};

/// What --version prints: the version and the language level chosen.
std::string version_text(const assembly_options& options);

/// The output file name for a source argument: the directory part (up to
/// and including the last '/') kept, the last component cut at its first
/// '.', then `extension`.
std::string output_name_for(std::string_view argument, std::string_view extension = ".hex");
