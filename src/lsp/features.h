// What the server answers about one document, as plain structs: places
// are byte ranges of the document's text and kinds are this server's own
// enums. lsp/to_proto turns them into the protocol's JSON, positions in
// the agreed encoding and kinds as the protocol numbers them; nothing here
// knows either. A request the document cannot answer gets nothing (an
// empty optional), a refusal throws request_refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lsp/document.h"

/// A request understood but refused (RequestFailed), with its reason.
struct request_refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// The bytes of `range` replaced by `text`.
struct text_edit {
    byte_range range;
    std::string text;
};

enum class markup_kind : std::uint8_t { plain_text, markdown };

/// A hover's text, and the bytes it is about when they are one token.
struct hover_answer {
    markup_kind kind = markup_kind::markdown;
    std::string text;
    std::optional<byte_range> range;
};

std::optional<hover_answer> hover(const document& doc, std::size_t offset);

/// A statement's written form (`addi rA, rB, value`), its operands as
/// ranges of bytes of that form, and the one being typed.
struct signature_answer {
    std::string_view form;
    std::string_view does;
    std::vector<byte_range> operands; // in `form`
    std::size_t active = 0;
};

/// The form of the statement whose operands are being typed at `offset`,
/// its operand there active; nothing elsewhere.
std::optional<signature_answer> signature_help(const document& doc, std::size_t offset);

/// A name defined in an included file: the file, and the place there
/// (0-based line; the column in bytes and in UTF-16 units).
struct file_place {
    std::string file;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    std::uint32_t column_utf16 = 0;
    std::string_view name;
};

/// The definition of a label: its bytes in the document, or its place in an
/// included file.
using definition_place = std::variant<byte_range, file_place>;

std::optional<definition_place> definition(const document& doc, std::size_t offset);

/// Every use of the label at `offset` (its definitions too when
/// `include_declaration`); nothing when no label is there.
std::optional<std::vector<byte_range>> references(const document& doc, std::size_t offset, bool include_declaration);

/// A definition is written, a reference read.
enum class highlight_kind : std::uint8_t { read, write };

struct highlight {
    byte_range range;
    highlight_kind kind;
};

std::optional<std::vector<highlight>> document_highlight(const document& doc, std::size_t offset);

/// The one kind of symbol a program defines: a label is a constant of it.
enum class symbol_kind : std::uint8_t { constant };

struct document_symbol {
    std::string name;
    std::string detail;
    symbol_kind kind;
    byte_range range;     // its whole line
    byte_range selection; // its name
};

std::vector<document_symbol> document_symbols(const document& doc);

enum class completion_kind : std::uint8_t { variable, keyword, constant };

struct completion_item {
    std::string label;
    completion_kind kind;
    std::string detail;
    std::optional<std::string> documentation;
    std::optional<std::string> filter_text;
    std::optional<text_edit> edit; // what replaces the typed text
};

/// The items, and whether the list was cut (the client asks again as more
/// is typed).
struct completion_list {
    std::vector<completion_item> items;
    bool incomplete = false;
};

completion_list completion(const document& doc, std::size_t offset);

/// The label at `offset` and its name, for the client to edit.
struct rename_place {
    byte_range range;
    std::string placeholder;
};

std::optional<rename_place> prepare_rename(const document& doc, std::size_t offset);

/// The edits that rename the label at `offset` to `new_name` everywhere;
/// throws request_refused when no label is there, the name is not valid or
/// another label has it.
std::vector<text_edit> rename(const document& doc, std::size_t offset, const std::string& new_name);

enum class code_action_kind : std::uint8_t { quick_fix };

/// An edit that mends one message of the document's last assembly.
struct code_action {
    std::string title;
    code_action_kind kind;
    const line_message* mends; // in the document's analysis
    text_edit edit;
    bool preferred;
};

/// Quick fixes for the messages on the lines of [start, end].
std::vector<code_action> code_actions(const document& doc, std::size_t start, std::size_t end);

/// A label shown before the byte at `offset`.
struct inlay_hint {
    std::size_t offset;
    std::string label;
    bool padding_right;
};

std::vector<inlay_hint> inlay_hints(const document& doc, std::size_t start, std::size_t end);

/// What a token is shown as.
enum class semantic_token_type : std::uint8_t { keyword, variable, function, number, macro, comment, enum_member };

/// A token to colour: its bytes, on its line, and whether it defines its
/// name.
struct semantic_token {
    std::size_t offset;
    std::uint32_t length; // bytes, within its line
    std::uint32_t line;   // 0-based
    semantic_token_type type;
    bool declaration;
};

/// Every token of the document with bytes, in order.
std::vector<semantic_token> semantic_tokens(const document& doc);
