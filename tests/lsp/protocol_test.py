"""The language server through a pipe: every method it answers, its
lifecycle, and what bad input gets. Usage: protocol_test.py ASSEMBLE_LSP"""
import json
import shutil
import sys
import threading
import unittest

from lsp_client import Client
from record import recording_file

SERVER = sys.argv.pop(1) if len(sys.argv) > 1 else "assemble-lsp"
URI = "file:///work/prog.s"

PARSE_ERROR, INVALID_REQUEST, METHOD_NOT_FOUND, INVALID_PARAMS = -32700, -32600, -32601, -32602
NOT_INITIALIZED, REQUEST_FAILED, REQUEST_CANCELLED, CONTENT_MODIFIED = -32002, -32803, -32800, -32801

PROGRAM = """\
start:  addi $t0, $zero, 0x10   ; reads as 0
loop:   beq $t0, $t1, done
        la $a0, table
        beq $zero, $zero, loop
done:   halt
table:  .dw 7
"""


def doc(uri=URI):
    return {"textDocument": {"uri": uri}}


def at(line, character, uri=URI):
    return {"textDocument": {"uri": uri}, "position": {"line": line, "character": character}}


class ServerCase(unittest.TestCase):
    """A client that has initialized the server."""

    encodings = None
    related = False

    def setUp(self):
        self.client = Client(SERVER, record=recording_file(self.id().rsplit(".", 1)[-1]))
        capabilities = {}
        if self.encodings is not None:
            capabilities["general"] = {"positionEncodings": self.encodings}
        if self.related:
            capabilities["textDocument"] = {"publishDiagnostics": {"relatedInformation": True}}
        self.init = self.client.request("initialize", {"processId": None, "rootUri": None,
                                                       "capabilities": capabilities})
        self.client.notify("initialized", {})

    def tearDown(self):
        self.client.request("shutdown")
        self.client.notify("exit")
        self.assertEqual(self.client.close(), 0)

    def open(self, text, uri=URI, version=1):
        self.client.notify("textDocument/didOpen", {"textDocument": {
            "uri": uri, "languageId": "asm", "version": version, "text": text}})
        return self.client.diagnostics(uri)["diagnostics"]

    def change(self, changes, version=2, uri=URI):
        self.client.notify("textDocument/didChange", {
            "textDocument": {"uri": uri, "version": version}, "contentChanges": changes})
        return self.client.diagnostics(uri)

    def result(self, method, params):
        response = self.client.request(method, params)
        self.assertNotIn("error", response, response)
        return response["result"]

    def error_code(self, method, params):
        response = self.client.request(method, params)
        self.assertIn("error", response, response)
        return response["error"]["code"]


def spans(diagnostics):
    """Each diagnostic as (line, start, end, severity, headline): its message's first line, which ends with
    its code in brackets, without the code."""
    return [(d["range"]["start"]["line"], d["range"]["start"]["character"], d["range"]["end"]["character"],
             d["severity"], headline(d)) for d in diagnostics]


def headline(d):
    first = d["message"].split("\n")[0]
    suffix = " [%s]" % d["code"]
    assert first.endswith(suffix), first
    return first[:-len(suffix)]


class Diagnostics(ServerCase):
    related = True

    def test_sources_to_diagnostics(self):
        registers = "the registers are $zero $at $v0 $a0-$a2 $t0-$t2 $s0-$s2 $k0 $sp $pr $ra"
        cases = [
            ("halt\n", []),
            ("add $t0, $t1, $t3\n", [(0, 14, 17, 1, "register-name", "unknown register '$t3'",
                                     [(0, 14, "did you mean '$t0', '$t1' or '$t2'?"), (0, 14, registers)])]),
            ("  addi $t0, $t0, 0x10\nnoop\n", [(0, 17, 21, 2, "not-decimal",
                                                "'0x10' is not a decimal number; it reads as 0", [])]),
            ("  beq $t0, $t0, nowhere\n", [(0, 16, 23, 1, "unresolved-label",
                                          "undefined label 'nowhere'", [])]),
            ("loop :\n", [(0, 4, 5, 1, "label-colon", "blank between label 'loop' and its ':'",
                           [(0, 4, "a label's ':' follows its name with no blank: 'loop:'")])]),
            ("x: halt\nx: halt now\n", [
                (1, 0, 1, 2, "label-redefined", "label 'x' is defined again; its definition on line 1 stands", []),
                (1, 8, 11, 2, "ignored-text", "text 'now' after the last operand is ignored", [])]),
            ("\tnop\n", [(0, 1, 4, 1, "unknown-mnemonic", "unknown instruction 'nop'",
                          [(0, 1, "did you mean 'noop'?")])]),
            # No line end after the last line, and CRLF line ends.
            ("halt\r\n.word 128", [(1, 6, 9, 1, "data-range", "data value 128 out of range for .word",
                                    [(1, 6, ".word and .byte take -128..127, .dw takes -32768..32767; "
                                            "this value is 128")])]),
            # Every error, in line order, the unresolved label's last though found at the end.
            ("beq $t0, $t0, loop\nadd $t0 $t1, $t2\njalr $ra, $t0, 0\nlopo: halt\n", [
                (0, 14, 18, 1, "unresolved-label", "undefined label 'loop'",
                 [(0, 14, "did you mean 'lopo' (defined on line 4)?")]),
                (1, 7, 8, 1, "missing-comma", "missing ',' between '$t0' and '$t1'",
                 [(1, 7, "add takes three registers: add rA, rB, rC")]),
                (2, 15, 16, 1, "too-many-operands", "one operand too many for jalr",
                 [(2, 15, "jalr takes two registers: jalr rA, rB; found 3 operands")])]),
        ]
        for number, (source, expected) in enumerate(cases):
            with self.subTest(source=source):
                uri = "file:///case%d.s" % number
                got = []
                for d in self.open(source, uri):
                    self.assertEqual(d["source"], "assemble")
                    notes = [(r["location"]["range"]["start"]["line"], r["location"]["range"]["start"]["character"],
                              r["message"]) for r in d.get("relatedInformation", [])]
                    self.assertTrue(all(r["location"]["uri"] == uri for r in d.get("relatedInformation", [])))
                    got.append(spans([d])[0][:4] + (d["code"], headline(d), notes))
                    # Every client gets the notes in the message too, a line each.
                    self.assertEqual(d["message"].split("\n")[1:], ["note: " + n[2] for n in notes])
                self.assertEqual(got, expected)

    def test_lines_after_an_error_keep_their_addresses(self):
        # The bad line keeps the one word it would take; la keeps six.
        self.assertEqual(len(self.open("la $t0, nowhere\nnop\nhalt\nL: beq $t0, $t0, L\n")), 2)
        value = self.result("textDocument/hover", at(2, 1))["contents"]["value"]
        self.assertIn("Address 0007 (7): E000", value)
        self.assertNotIn("errors", value)
        self.assertIn("Label `L`: address 0x0008 (8), defined on line 4",
                      self.result("textDocument/hover", at(3, 17))["contents"]["value"])
        self.assertIn("Address 0000 (0), 6 words: not complete, since label 'nowhere' is never defined",
                      self.result("textDocument/hover", at(0, 1))["contents"]["value"])

    def test_hover_on_a_number_gives_the_warning_placed_on_it(self):
        self.open("addi $t0, $zero, 0x10\naddi $t1, $zero, 5\n")
        on_hex = self.result("textDocument/hover", at(0, 18))["contents"]["value"]
        self.assertIn("`0x10` reads as 0", on_hex)
        self.assertIn("warning: '0x10' is not a decimal number; it reads as 0", on_hex)
        self.assertNotIn("warning", self.result("textDocument/hover", at(1, 18))["contents"]["value"])

    def test_fixing_the_text_clears_the_diagnostics(self):
        self.assertEqual(len(self.open("add $t0, $t1, $t9\n")), 1)
        published = self.change([{"range": {"start": {"line": 0, "character": 15}, "end": {"line": 0, "character": 17}},
                                  "text": "t2"}], version=7)
        self.assertEqual(published["diagnostics"], [])
        self.assertEqual(published["version"], 7)

    def test_changes_of_one_notification_apply_in_order(self):
        self.open("halt\n")
        # The second change's range is in the text the first one made.
        published = self.change([
            {"range": {"start": {"line": 0, "character": 0}, "end": {"line": 0, "character": 0}}, "text": "x: nop\n"},
            {"range": {"start": {"line": 0, "character": 3}, "end": {"line": 0, "character": 6}}, "text": "noop"},
            {"range": {"start": {"line": 1, "character": 0}, "end": {"line": 1, "character": 4}}, "text": "beq $t0, $t0, y"},
        ])
        self.assertEqual(spans(published["diagnostics"]),
                         [(1, 14, 15, 1, "undefined label 'y'")])
        self.assertIn("Address 0000 (0): 0000", self.result("textDocument/hover", at(0, 4))["contents"]["value"])

    def test_closing_clears_the_diagnostics(self):
        self.open("nop\n")
        self.client.notify("textDocument/didClose", doc())
        self.assertEqual(self.client.diagnostics(URI)["diagnostics"], [])
        self.assertEqual(self.error_code("textDocument/hover", at(0, 0)), INVALID_PARAMS)


class StatementHelp(ServerCase):
    """The form of a statement where a student wants it: on a line with an error, and while its operands are typed."""

    def test_hover_on_a_line_with_an_error_shows_the_form(self):
        self.open("addi $t0, $t9, 1\nnop\n")
        for character in (1, 7, 11):
            with self.subTest(character=character):
                hover = self.result("textDocument/hover", at(0, character))
                self.assertIn("`addi rA, rB, value`: rA = rB + value", hover["contents"]["value"])
                self.assertEqual(hover["range"], {"start": {"line": 0, "character": 0}, "end": {"line": 0, "character": 4}})
        # A word that is no mnemonic has no form to show.
        self.assertIsNone(self.result("textDocument/hover", at(1, 1)))

    def test_signature_help_marks_the_operand_being_typed(self):
        self.assertIn("signatureHelpProvider", self.init["result"]["capabilities"])
        self.open("x: addi $t0, \n  lw $t0, 4($s\nhalt ; a, b\nhalt\nsw $t1 , 8 ( $s\naddi $t0, $t1#c, 1\n")
        cases = [(at(0, 8), 0), (at(0, 13), 1), (at(1, 7), 0), (at(1, 10), 1), (at(1, 13), 2),
                 (at(4, 8), 1), (at(4, 13), 2), (at(4, 15), 2)]
        for position, active in cases:
            with self.subTest(position=position):
                help_ = self.result("textDocument/signatureHelp", position)
                signature = help_["signatures"][0]
                label = signature["label"]
                self.assertEqual(help_["activeParameter"], active)
                words = [label[start:end] for start, end in (p["label"] for p in signature["parameters"])]
                self.assertEqual(words, ["rA", "rB", "value"] if label.startswith("addi") else ["rA", "value", "rB"])
        # In a comment, and on the mnemonic itself, there is none.
        self.assertIsNone(self.result("textDocument/signatureHelp", at(2, 10)))
        self.assertIsNone(self.result("textDocument/signatureHelp", at(3, 2)))
        # After a comment start glued to an operand, too.
        self.assertIsNone(self.result("textDocument/signatureHelp", at(5, 17)))


class NotesInTheMessage(ServerCase):
    """A client that takes no relatedInformation gets the notes in the message."""

    def test_notes_follow_the_message_a_line_each(self):
        self.assertEqual([d["message"] for d in self.open("  nop\n")],
                         ["unknown instruction 'nop' [unknown-mnemonic]\nnote: did you mean 'noop'?"])


class Utf16Columns(ServerCase):
    """No encoding offered: UTF-16, where é is one unit and 😀 two."""

    def test_columns_after_non_ascii_text(self):
        self.assertEqual(self.init["result"]["capabilities"]["positionEncoding"], "utf-16")
        # "é" is 2 bytes and 1 unit; "😀" 4 bytes and 2 units.
        got = spans(self.open("é😀: add $t0, $t1, $t2\nü😀: add $t0, $t1, $t9\n"))
        self.assertEqual(got, [(1, 19, 22, 1, "unknown register '$t9'")])
        hover = self.result("textDocument/hover", at(0, 10))
        self.assertIn("Register `$t0`: number 6", hover["contents"]["value"])
        self.assertEqual(hover["range"], {"start": {"line": 0, "character": 9}, "end": {"line": 0, "character": 12}})

    def test_three_byte_characters_are_one_unit(self):
        # "€" is 3 bytes and 1 unit: "$t9" is at units 18-21 of line 1.
        got = spans(self.open("€€: add $t0, $t1, $t2\n€¢: add $t0, $t1, $t9\n"))
        self.assertEqual(got, [(1, 18, 21, 1, "unknown register '$t9'")])
        hover = self.result("textDocument/hover", at(0, 9))
        self.assertEqual(hover["range"], {"start": {"line": 0, "character": 8}, "end": {"line": 0, "character": 11}})
        published = self.change([{"range": {"start": {"line": 1, "character": 18}, "end": {"line": 1, "character": 21}},
                                  "text": "$t2"}])
        self.assertEqual(published["diagnostics"], [])

    def test_incremental_edits_after_non_ascii_text(self):
        self.open("; é\né: add $t0, $t1, $t9\n")
        # Units 17-20 of line 1 are "$t9": replaced by "$t2", the line is right.
        published = self.change([{"range": {"start": {"line": 1, "character": 17}, "end": {"line": 1, "character": 20}},
                                  "text": "$t2"}])
        self.assertEqual(published["diagnostics"], [])
        # An edit across lines, then a whole new text.
        published = self.change([{"range": {"start": {"line": 0, "character": 2}, "end": {"line": 1, "character": 3}},
                                  "text": "x\nlw $t0, 4($sp\n"}])
        self.assertEqual(spans(published["diagnostics"]), [(1, 10, 13, 2, "base register '$sp' lacks its closing ')'")])
        published = self.change([{"text": "halt\nnop\n"}])
        self.assertEqual(spans(published["diagnostics"]),
                         [(1, 0, 3, 1, "unknown instruction 'nop'")])


class Utf8Columns(ServerCase):
    encodings = ["utf-8", "utf-16"]

    def test_columns_count_bytes(self):
        self.assertEqual(self.init["result"]["capabilities"]["positionEncoding"], "utf-8")
        got = spans(self.open("é😀: add $t0, $t1, $t2\nü😀: add $t0, $t1, $t9\n"))
        self.assertEqual(got, [(1, 22, 25, 1, "unknown register '$t9'")])
        self.assertIn("$t0", self.result("textDocument/hover", at(0, 13))["contents"]["value"])


class Features(ServerCase):
    def setUp(self):
        super().setUp()
        self.assertEqual(spans(self.open(PROGRAM)), [(0, 25, 29, 2, "'0x10' is not a decimal number; it reads as 0")])

    def test_hover(self):
        cases = [
            (at(0, 9), ["`addi rA, rB, value`: rA = rB + value", "opcode 2 in bits 15-13",
                        "Address 0000 (0): 4C00"]),
            (at(0, 14), ["Register `$t0`: number 6"]),
            (at(0, 20), ["Register `$zero`: number 0"]),
            (at(0, 26), ["`0x10` reads as 0", "'0x10' is not a decimal number; it reads as 0"]),
            (at(1, 2), ["Label `loop`: address 0x0001 (1), defined on line 2"]),
            (at(3, 29), ["Label `loop`: address 0x0001 (1), defined on line 2"]),
            (at(1, 27), ["Label `done`: address 0x0009 (9), defined on line 5"]),
            (at(1, 9), ["if rA = rB, continue at target", "Address 0001 (1): ACE7 = `beq $t0, $t1, 7`"]),
            (at(2, 9), ["Address 0002 (2): 5C00 4601 0663 0663 0663 4662",
                        "- `5C00` addi $pr, $zero, 0: $pr = bits 11-8",
                        "- `4662` addi $a0, $a0, 2: r += bits 2-0"]),
            (at(2, 3), ["Address 0002 (2)"]),
            (at(5, 9), ["`.dw n`: stores n in one word, -32768 to 32767", "Address 000A (10): 0007"]),
            (at(4, 9), ["halts the machine", "the one word E000"]),
        ]
        for params, parts in cases:
            with self.subTest(position=params["position"]):
                value = self.result("textDocument/hover", params)["contents"]["value"]
                for part in parts:
                    self.assertIn(part, value)
        self.assertIsNone(self.result("textDocument/hover", at(6, 0)))

    def test_definition_references_and_highlight(self):
        definition = self.result("textDocument/definition", at(3, 30))
        self.assertEqual(definition, {"uri": URI, "range": {"start": {"line": 1, "character": 0},
                                                            "end": {"line": 1, "character": 4}}})
        self.assertIsNone(self.result("textDocument/definition", at(0, 9)))
        refs = self.result("textDocument/references", dict(at(1, 1), context={"includeDeclaration": True}))
        self.assertEqual([(r["range"]["start"]["line"], r["range"]["start"]["character"]) for r in refs],
                         [(1, 0), (3, 26)])
        refs = self.result("textDocument/references", dict(at(1, 1), context={"includeDeclaration": False}))
        self.assertEqual([r["range"]["start"]["line"] for r in refs], [3])
        # No context: the declaration is included.
        refs = self.result("textDocument/references", at(1, 1))
        self.assertEqual([(r["range"]["start"]["line"], r["range"]["start"]["character"]) for r in refs],
                         [(1, 0), (3, 26)])
        highlights = self.result("textDocument/documentHighlight", at(2, 17))
        self.assertEqual([(h["range"]["start"]["line"], h["kind"]) for h in highlights], [(2, 2), (5, 3)])

    def test_document_symbols(self):
        symbols = self.result("textDocument/documentSymbol", doc())
        self.assertEqual([(s["name"], s["detail"], s["selectionRange"]["start"]["line"]) for s in symbols],
                         [("start", "0x0000 (0)", 0), ("loop", "0x0001 (1)", 1), ("done", "0x0009 (9)", 4),
                          ("table", "0x000A (10)", 5)])

    def test_completion(self):
        def labels(line, character):
            return [item["label"] for item in self.result("textDocument/completion", at(line, character))]
        self.change([{"text": PROGRAM + "        \n  beq $t0, $\nlw $t0, \nla $t1, t\nx: h\n; com\n"
                                      "x: ;c\nadd $t0, $t1 # $\n  lw $t0, 8 ( \n"}])
        statement = labels(6, 8)
        self.assertIn("add", statement)
        self.assertIn("la", statement)
        self.assertIn(".dw", statement)
        self.assertEqual(labels(10, 4), statement)  # after a label
        registers = labels(7, 12)
        self.assertEqual(len(registers), 16)
        self.assertIn("$zero", registers)
        item = self.result("textDocument/completion", at(7, 12))[0]
        self.assertEqual(item["textEdit"], {"newText": "$zero", "range": {"start": {"line": 7, "character": 11},
                                                                        "end": {"line": 7, "character": 12}}})
        self.assertEqual(labels(8, 8), ["start", "loop", "done", "table", "x"])
        self.assertEqual(labels(9, 9), ["table"])  # those that begin with what is typed
        self.assertEqual(labels(11, 4), [])  # in a comment
        self.assertEqual(labels(12, 5), [])  # in a comment after a label
        self.assertEqual(labels(13, 16), [])  # in a comment after the operands
        # The base register after blanks: the name replaces nothing typed.
        item = self.result("textDocument/completion", at(14, 14))[0]
        self.assertEqual(item["textEdit"]["range"], {"start": {"line": 14, "character": 14},
                                                     "end": {"line": 14, "character": 14}})
        item = self.result("textDocument/completion", at(6, 8))[0]
        self.assertEqual((item["label"], item["detail"]), ("add", "add rA, rB, rC"))

    def test_a_long_list_of_labels_is_cut_and_marked_incomplete(self):
        source = "".join("l%d: .dw %d\n" % (i, i) for i in range(150)) + "la $t0, l\nla $t0, l14\n"
        self.change([{"text": source}])
        cut = self.result("textDocument/completion", at(150, 9))
        self.assertTrue(cut["isIncomplete"])
        self.assertEqual([item["label"] for item in cut["items"]], ["l%d" % i for i in range(100)])
        whole = self.result("textDocument/completion", at(151, 11))
        self.assertEqual([item["label"] for item in whole], ["l14"] + ["l14%d" % i for i in range(10)])
        self.assertEqual(whole[0]["detail"], "0x000E (14)")

    def test_rename(self):
        prepared = self.result("textDocument/prepareRename", at(3, 28))
        self.assertEqual(prepared["placeholder"], "loop")
        self.assertIsNone(self.result("textDocument/prepareRename", at(0, 9)))
        edit = self.result("textDocument/rename", dict(at(3, 28), newName="again"))
        self.assertEqual(sorted((e["range"]["start"]["line"], e["range"]["start"]["character"],
                                 e["range"]["end"]["character"], e["newText"]) for e in edit["changes"][URI]),
                         [(1, 0, 4, "again"), (3, 26, 30, "again")])
        refusals = [
            (at(3, 28), "done", "already defined, on line 5"),
            (at(3, 28), "1st", "not a valid label name"),
            (at(3, 28), "a b", "not a valid label name"),
            (at(3, 28), "x:y", "not a valid label name"),
            (at(3, 28), "", "not a valid label name"),
            (at(0, 9), "y", "Only a label can be renamed"),
        ]
        for params, name, reason in refusals:
            with self.subTest(name=name):
                response = self.client.request("textDocument/rename", dict(params, newName=name))
                self.assertEqual(response["error"]["code"], REQUEST_FAILED)
                self.assertIn(reason, response["error"]["message"])

    def test_inlay_hints(self):
        hints = self.result("textDocument/inlayHint", {"textDocument": {"uri": URI}, "range": {
            "start": {"line": 1, "character": 0}, "end": {"line": 3, "character": 0}}})
        self.assertEqual([(h["position"]["line"], h["label"]) for h in hints],
                         [(1, "0001:"), (2, "0002:"), (3, "0008:")])

    def test_semantic_tokens(self):
        legend = self.init["result"]["capabilities"]["semanticTokensProvider"]["legend"]
        data = self.result("textDocument/semanticTokens/full", doc())["data"]
        tokens, line, start = [], 0, 0
        for i in range(0, len(data), 5):
            line += data[i]
            start = data[i + 1] if data[i] else start + data[i + 1]
            kind = legend["tokenTypes"][data[i + 3]] + ("+declaration" if data[i + 4] & 1 else "")
            tokens.append((line, start, data[i + 2], kind))
        self.assertEqual(tokens[:7], [
            (0, 0, 5, "function+declaration"), (0, 8, 4, "keyword"), (0, 13, 3, "variable"),
            (0, 18, 5, "variable"), (0, 25, 4, "number"), (0, 32, 12, "comment"),
            (1, 0, 4, "function+declaration")])
        self.assertIn((5, 8, 3, "macro"), tokens)
        self.assertIn((5, 12, 1, "number"), tokens)
        self.assertIn((3, 26, 4, "function"), tokens)


def apply_edits(text, edits):
    """The text with the edits (ASCII positions) made, last first."""
    lines = text.split("\n")
    offsets = [0]
    for line in lines:
        offsets.append(offsets[-1] + len(line) + 1)
    def offset(position):
        return offsets[position["line"]] + position["character"]
    for edit in sorted(edits, key=lambda e: offset(e["range"]["start"]), reverse=True):
        text = text[:offset(edit["range"]["start"])] + edit["newText"] + text[offset(edit["range"]["end"]):]
    return text



EXTENDED = """\
.equ N, 10
start:  addi $t0, $zero, N - 0x8
        beq $t0, $zero, .+2
        .dw N*2
"""


class ExtendedLevel(ServerCase):
    """The extended language, chosen by the initialization option."""

    def setUp(self):
        self.client = Client(SERVER, record=recording_file(self.id().rsplit(".", 1)[-1]))
        self.init = self.client.request("initialize", {"processId": None, "rootUri": None, "capabilities": {},
                                                       "initializationOptions": {"extended": True}})
        self.client.notify("initialized", {})

    def test_diagnostics_hover_and_tokens(self):
        self.assertEqual(self.open(EXTENDED), [])
        hover = lambda line, character: self.result("textDocument/hover", at(line, character))["contents"]["value"]
        self.assertEqual(hover(0, 5), "Constant `N`: value 10 (0x000A), defined on line 1")
        self.assertEqual(hover(1, 25), "Constant `N`: value 10 (0x000A), defined on line 1")
        self.assertIn("`0x8` reads as 8", hover(1, 30))
        self.assertEqual(hover(2, 24), "`.`: the address of this statement, 0x0001 (1)")
        definition = self.result("textDocument/definition", at(3, 12))
        self.assertEqual(definition["range"]["start"], {"line": 0, "character": 5})
        references = self.result("textDocument/references", {**at(0, 5), "context": {"includeDeclaration": True}})
        self.assertEqual([r["range"]["start"]["line"] for r in references], [0, 1, 3])
        edit = self.result("textDocument/rename", {**at(1, 25), "newName": "SIZE"})
        self.assertEqual(apply_edits(EXTENDED, edit["changes"][URI]),
                         EXTENDED.replace("N,", "SIZE,").replace("N -", "SIZE -").replace("N*", "SIZE*"))
        legend = self.init["result"]["capabilities"]["semanticTokensProvider"]["legend"]["tokenTypes"]
        data = self.result("textDocument/semanticTokens/full", doc())["data"]
        kinds, line = [], 0
        for i in range(0, len(data), 5):
            line += data[i]
            kinds.append((line, legend[data[i + 3]]))
        self.assertIn((0, "enumMember"), kinds)
        self.assertIn((1, "enumMember"), kinds)
        self.change([{"text": EXTENDED + "        addi $t1, $t1, \n"}])
        offered = self.result("textDocument/completion", at(4, 23))
        items = offered["items"] if isinstance(offered, dict) else offered
        self.assertIn({"label": "N", "kind": 21, "detail": "constant 10"}, items)

    def test_hover_on_directives_that_place_any_number_of_words(self):
        # .equ and .org place no word, .fill and .ascii several: each line's
        # hover names its own address and words, never a neighbour's.
        source = (".equ N, 3\n"           # 0
                  ".org 4\n"              # 1
                  "first: .fill N, 7\n"   # 2
                  ".ascii \"hi\"\n"       # 3
                  ".space 20\n"           # 4
                  "        halt\n")       # 5
        self.assertEqual(self.open(source), [])
        hover = lambda line, character: self.result("textDocument/hover", at(line, character))["contents"]["value"]
        self.assertIn("Address 0000 (0): no words", hover(0, 1))
        self.assertIn("Address 0004 (4): no words", hover(1, 1))
        self.assertIn("Address 0004 (4): 0007 0007 0007", hover(2, 8))
        self.assertIn("Address 0007 (7): 0068 0069", hover(3, 1))
        self.assertIn("Address 0009 (9): 0000 0000 0000 0000 0000 0000 0000 0000 ... (20 words)", hover(4, 1))
        self.assertIn("Address 001D (29): E000 = `halt`", hover(5, 9))
        self.assertTrue(hover(0, 1).startswith("`.equ NAME, value`: defines the constant NAME"))

    def test_definitions_in_included_files(self):
        import os
        import tempfile
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "lib.s"), "w") as f:
                f.write("; shared\n.equ SIZE, 4\nhelper: halt\n")
            uri = "file://" + os.path.join(folder, "prog.s")
            self.assertEqual(self.open('.include "lib.s"\n.dw SIZE\n.dw helper\n', uri=uri), [])
            found = self.result("textDocument/definition", at(1, 5, uri))
            self.assertEqual(found["uri"], "file://" + os.path.join(folder, "lib.s"))
            self.assertEqual(found["range"]["start"], {"line": 1, "character": 5})
            found = self.result("textDocument/definition", at(2, 5, uri))
            self.assertEqual(found["range"]["start"], {"line": 2, "character": 0})

    def test_quick_fixes_are_proved_at_the_level(self):
        # 'far' is at 40 or 20, as .org puts it: the low field of addi
        # takes it only at 31 or below. Read at the base level, .org would
        # place nothing and the fix would look right in both.
        for number, (at_address, titles) in enumerate([(40, []), (20, ["Replace with 'far'"])]):
            with self.subTest(at_address=at_address):
                uri = "file:///org%d.s" % number
                source = ".equ BASE, %d\n.org BASE\nfar:    halt\n        addi $t0, $t0, fra\n" % at_address
                diagnostics = self.open(source, uri)
                self.assertEqual([d["code"] for d in diagnostics], ["unresolved-label"])
                actions = self.result("textDocument/codeAction", {
                    "textDocument": {"uri": uri}, "range": {"start": {"line": 3, "character": 0},
                                                            "end": {"line": 3, "character": 0}},
                    "context": {"diagnostics": diagnostics}})
                self.assertEqual([a["title"] for a in actions], titles)

    def test_the_setting_changes_the_level(self):
        self.assertEqual(self.open(".dw 0x10\n"), [])
        self.client.notify("workspace/didChangeConfiguration", {"settings": {"assemble": {"extended": False}}})
        diagnostics = self.client.diagnostics(URI)["diagnostics"]
        self.assertEqual([d["severity"] for d in diagnostics], [2])  # 0x10 reads as 0 in the base language
        self.client.notify("workspace/didChangeConfiguration", {"settings": {"extended": True}})
        self.assertEqual(self.client.diagnostics(URI)["diagnostics"], [])


class Formatting(ServerCase):
    MESSY = "; sums\n  LOOP:ADD $t0,$t1,$t2 ;c\n        beq $t0, $t0, LOOP\n\n\n\n  nop\nhalt"
    LAID_OUT = "; sums\nLOOP:   add $t0, $t1, $t2       ;c\n        beq $t0, $t0, LOOP\n\n  nop\n        halt\n"

    def test_the_document_is_laid_out_by_the_lines_that_change(self):
        self.assertTrue(self.init["result"]["capabilities"]["documentFormattingProvider"])
        self.assertTrue(self.init["result"]["capabilities"]["documentRangeFormattingProvider"])
        self.open(self.MESSY)
        edits = self.result("textDocument/formatting", {**doc(), "options": {"tabSize": 4, "insertSpaces": True}})
        # Line 1 changes, 4 and 5 (blank lines) go, 7 gets its layout and a line end;
        # the comment, the laid-out beq, the kept blank line and the broken nop stay.
        self.assertEqual([e["range"]["start"]["line"] for e in edits], [1, 4, 5, 7])
        self.assertTrue(all(e["range"]["start"]["character"] == 0 for e in edits))
        self.assertEqual(edits[0]["range"]["end"], {"line": 2, "character": 0})
        self.assertEqual(edits[1]["newText"], "")
        self.assertEqual(edits[3]["range"]["end"], {"line": 7, "character": 4})
        self.assertEqual(apply_edits(self.MESSY, edits), self.LAID_OUT)
        self.open(self.LAID_OUT, URI + "2")
        self.assertEqual(self.result("textDocument/formatting", doc(URI + "2")), [])

    def test_a_range_is_laid_out_alone(self):
        self.open(self.MESSY)
        def lines_changed(start, end):
            edits = self.result("textDocument/rangeFormatting", {
                **doc(), "range": {"start": start, "end": end}, "options": {"tabSize": 8, "insertSpaces": True}})
            return [e["range"]["start"]["line"] for e in edits]
        self.assertEqual(lines_changed({"line": 1, "character": 3}, {"line": 1, "character": 5}), [1])
        self.assertEqual(lines_changed({"line": 2, "character": 0}, {"line": 5, "character": 0}), [4])
        self.assertEqual(lines_changed({"line": 7, "character": 2}, {"line": 3, "character": 0}), [4, 5, 7])
        self.assertEqual(lines_changed({"line": 2, "character": 0}, {"line": 3, "character": 0}), [])

    def test_crlf_stays_and_utf16_columns_end_the_last_line(self):
        self.open("x: HALT\r\n\r\n\r\n; é😀")
        edits = self.result("textDocument/formatting", doc())
        self.assertEqual([(e["range"]["start"]["line"], e["newText"]) for e in edits],
                         [(0, "x:      halt\r\n"), (2, ""), (3, "; é😀\r\n")])
        self.assertEqual(edits[2]["range"]["end"], {"line": 3, "character": 5})


class CodeActions(ServerCase):
    def test_quick_fixes(self):
        # (source, the titles offered, the source once the first is taken)
        cases = [
            ("addi $t0, $t0, 0x10\n", ["Write 0x10 as 16"], "addi $t0, $t0, 16\n"),
            ("x: .dw 0x7FFF ; big\n", ["Write 0x7FFF as 32767"], "x: .dw 32767 ; big\n"),
            ("spop 0x3\n", ["Write 0x3 as 3"], "spop 3\n"),
            ("x:  .dw 1, 2, 3   ; three\n", ["Write one .dw for each of the 3 values"],
             "x:  .dw 1\n    .dw 2\n    .dw 3   ; three\n"),
            ("\t.word 4,5\n", ["Write one .word for each of the 2 values"], "\t.word 4\n\t.word 5\n"),
            ("lw $t0, 4($sp\n", ["Add the missing ')'"], "lw $t0, 4($sp)\n"),
            ("  sw $t0, 4($sp  ; c\n", ["Add the missing ')'"], "  sw $t0, 4($sp)  ; c\n"),
            ("loop  : halt\n", ["Put the ':' right after 'loop'"], "loop: halt\n"),
            # What the notes suggest.
            ("  nop\n", ["Replace with 'noop'"], "  noop\n"),
            (".wrod 5\n", ["Replace with '.word'"], ".word 5\n"),
            ("add $t0, $t1, $zer\n", ["Replace with '$zero'"], "add $t0, $t1, $zero\n"),
            # What a student forgets.
            ("loop    beq $t0, $zero, loop\n", ["Insert ':' after 'loop'"], "loop:    beq $t0, $zero, loop\n"),
            ("halt;done\n", ["Put a blank before the comment"], "halt ;done\n"),
            ("add $t0,, $t1, $t2\n", ["Remove the stray ','"], "add $t0, $t1, $t2\n"),
            ("add $t0, $t1, $t2,\n", ["Remove the stray ','"], "add $t0, $t1, $t2\n"),
            ("add $t0 $t1, $t2\n", ["Insert ','"], "add $t0, $t1, $t2\n"),
            ("beq $t0, $t0, lopo\nloop: halt\n", ["Replace with 'loop'"], "beq $t0, $t0, loop\nloop: halt\n"),
        ]
        for number, (source, titles, fixed) in enumerate(cases):
            with self.subTest(source=source):
                uri = "file:///fix%d.s" % number
                diagnostics = self.open(source, uri)
                actions = self.result("textDocument/codeAction", {
                    "textDocument": {"uri": uri}, "range": {"start": {"line": 0, "character": 0},
                                                            "end": {"line": 0, "character": 0}},
                    "context": {"diagnostics": diagnostics}})
                self.assertEqual([a["title"] for a in actions], titles)
                self.assertTrue(all(a["kind"] == "quickfix" for a in actions))
                self.assertEqual([a["isPreferred"] for a in actions], [len(titles) == 1] * len(titles))
                self.assertIn(actions[0]["diagnostics"][0], diagnostics)
                self.assertEqual(apply_edits(source, actions[0]["edit"]["changes"][uri]), fixed)
                self.assertEqual(self.open(fixed, uri + "x"), [])

    def test_no_fix_where_the_value_does_not_fit_or_nothing_is_wrong(self):
        # Nor where more than one name is near, nor for a word that reads as no mnemonic.
        for number, source in enumerate(["addi $t0, $t0, 0x20\n", "spop 0x4\n", ".dw 12abc\n", "halt\n",
                                         ".dw 1 2\n", "add $t0, $t1, $t3\n", "mov $t0, $t1\n"]):
            with self.subTest(source=source):
                uri = "file:///nofix%d.s" % number
                self.open(source, uri)
                actions = self.result("textDocument/codeAction", {
                    "textDocument": {"uri": uri}, "range": {"start": {"line": 0, "character": 0},
                                                            "end": {"line": 0, "character": 3}},
                    "context": {"diagnostics": []}})
                self.assertEqual(actions, [])


class SemanticComments(ServerCase):
    def test_comments_as_the_assembler_reads_them(self):
        source = "; top\n   # indented\nx: ! after a label\nhalt ; trailing\nhalt now ; not read\n\t!\n"
        self.open(source)
        legend = self.init["result"]["capabilities"]["semanticTokensProvider"]["legend"]["tokenTypes"]
        data = self.result("textDocument/semanticTokens/full", doc())["data"]
        comments, line, start = [], 0, 0
        for i in range(0, len(data), 5):
            line += data[i]
            start = data[i + 1] if data[i] else start + data[i + 1]
            if legend[data[i + 3]] == "comment":
                comments.append((line, start, data[i + 2]))
        self.assertEqual(comments, [(0, 0, 5), (1, 3, 10), (2, 3, 15), (3, 5, 10), (5, 1, 1)])


class Lifecycle(unittest.TestCase):
    def test_requests_before_initialize_and_after_shutdown(self):
        client = Client(SERVER, record=recording_file("lifecycle"))
        self.assertEqual(client.request("textDocument/hover", at(0, 0))["error"]["code"], NOT_INITIALIZED)
        self.assertIn("result", client.request("initialize", {"capabilities": {}}))
        self.assertEqual(client.request("initialize", {"capabilities": {}})["error"]["code"], INVALID_PARAMS)
        self.assertIsNone(client.request("shutdown")["result"])
        self.assertEqual(client.request("textDocument/hover", at(0, 0))["error"]["code"], INVALID_REQUEST)
        client.notify("exit")
        self.assertEqual(client.close(), 0)

    def test_exit_without_shutdown_fails(self):
        client = Client(SERVER)
        client.request("initialize", {"capabilities": {}})
        client.notify("exit")
        self.assertEqual(client.close(), 1)

    def test_encoding_negotiation(self):
        cases = [(None, "utf-16"), ([], "utf-16"), (["utf-8"], "utf-8"), (["utf-16", "utf-8"], "utf-16"),
                 (["utf-32", "utf-8"], "utf-8"), (["utf-32"], "utf-16")]
        for offered, chosen in cases:
            with self.subTest(offered=offered):
                client = Client(SERVER)
                capabilities = {} if offered is None else {"general": {"positionEncodings": offered}}
                result = client.request("initialize", {"capabilities": capabilities})["result"]
                self.assertEqual(result["capabilities"]["positionEncoding"], chosen)
                client.request("shutdown")
                client.notify("exit")
                self.assertEqual(client.close(), 0)


class BadInput(ServerCase):
    def test_each_bad_message_gets_its_error_and_the_server_goes_on(self):
        self.open("halt\n")

        def framed(body):
            return b"Content-Length: %d\r\n\r\n" % len(body) + body
        cases = [
            ("malformed JSON", framed(b'{"jsonrpc": "2.0", "id": 1, "method"'), PARSE_ERROR),
            ("no Content-Length", b"Content-Type: x\r\n\r\n", PARSE_ERROR),
            ("Content-Length not a number", b"Content-Length: ten\r\n\r\n", PARSE_ERROR),
            # Read as 12, the body would be an array: InvalidRequest.
            ("Content-Length with trailing letters", b"Content-Length: 12xyz\r\n\r\n[1,2,3,4,56]", PARSE_ERROR),
            ("Content-Length too short", b"Content-Length: 10\r\n\r\n" + b'{"jsonrpc": "2.0", "id": 5, "method": "shutdown"}',
             PARSE_ERROR),
            ("an array", framed(b"[1, 2]"), INVALID_REQUEST),
            ("a number", framed(b"42"), INVALID_REQUEST),
            ("no jsonrpc", framed(b'{"id": 3, "method": "shutdown"}'), INVALID_REQUEST),
            ("an object as id", framed(b'{"jsonrpc": "2.0", "id": {}, "method": "shutdown"}'), INVALID_REQUEST),
            ("no method", framed(b'{"jsonrpc": "2.0", "id": 4}'), INVALID_REQUEST),
            ("a number as method", framed(b'{"jsonrpc": "2.0", "id": 4, "method": 7}'), INVALID_REQUEST),
        ]
        for name, data, code in cases:
            with self.subTest(name=name):
                self.client.send_raw(data)
                reply = self.client.read()
                self.assertEqual(reply["error"]["code"], code, reply)
                # The server still answers, and in step.
                self.assertIn("result", self.client.request("textDocument/hover", at(0, 1)))

    def test_bad_requests(self):
        self.open("halt\n")
        cases = [
            ("workspace/symbol", {"query": ""}, METHOD_NOT_FOUND),
            ("textDocument/hover", at(0, 0, uri="file:///not-open.s"), INVALID_PARAMS),
            ("textDocument/hover", {"textDocument": {"uri": URI}}, INVALID_PARAMS),
            ("textDocument/hover", {"textDocument": {"uri": URI}, "position": {"line": -1, "character": 0}},
             INVALID_PARAMS),
            ("textDocument/hover", {"textDocument": {"uri": URI}, "position": {"line": "0", "character": 0}},
             INVALID_PARAMS),
            ("textDocument/rename", at(0, 0), INVALID_PARAMS),
            ("textDocument/inlayHint", doc(), INVALID_PARAMS),
            ("textDocument/references", dict(at(0, 0), context={"includeDeclaration": 1}), INVALID_PARAMS),
        ]
        for method, params, code in cases:
            with self.subTest(method=method, params=params):
                self.assertEqual(self.error_code(method, params), code)
        # A position past the end is no error: it is the end.
        self.assertIsNone(self.result("textDocument/hover", at(99, 99)))
        # Unknown notifications and bad ones get no answer.
        self.client.notify("$/cancelRequest", {"id": 1})
        self.client.notify("textDocument/didChange", {"textDocument": {"uri": "file:///nope.s"}, "contentChanges": []})
        self.client.notify("textDocument/didOpen", {"textDocument": 5})
        response = self.client.request("textDocument/hover", at(0, 1))
        self.assertIn("result", response)
        self.assertEqual(self.client.notifications, [])

    def test_requests_made_stale_by_the_input_read_with_them_are_not_worked_out(self):
        # Read together (one write, under the size a pipe takes whole): a
        # request on a document that a later message changes is answered
        # as modified, one whose cancel follows it as cancelled, and the
        # rest as ever, in order.
        self.open("loop: beq $t0, $t1, loop\n")
        messages = [
            {"jsonrpc": "2.0", "id": 899, "method": "textDocument/documentSymbol", "params": doc()},
            {"jsonrpc": "2.0", "id": 898, "method": "textDocument/hover", "params": at(0, 1)},
            {"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {
                "textDocument": {"uri": URI, "version": 2},
                "contentChanges": [{"text": "loop: beq $t0, $t9, loop\n"}]}},
            {"jsonrpc": "2.0", "id": 900, "method": "textDocument/documentSymbol", "params": doc()},
            {"jsonrpc": "2.0", "id": 901, "method": "textDocument/documentSymbol", "params": doc()},
            {"jsonrpc": "2.0", "method": "$/cancelRequest", "params": {"id": 900}},
            # Another document's change makes no request on this one stale.
            {"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {
                "textDocument": {"uri": "file:///work/other.s", "version": 2}, "contentChanges": [{"text": ""}]}},
            # A cancel of a request answered already, or never sent, is no error.
            {"jsonrpc": "2.0", "method": "$/cancelRequest", "params": {"id": 1}},
        ]
        data = b"".join(b"Content-Length: %d\r\n\r\n" % len(body) + body
                        for body in (json.dumps(m).encode() for m in messages))
        self.assertLess(len(data), 4096)
        self.client.send_raw(data)
        replies = [self.client.read() for _ in range(5)]
        self.assertEqual((replies[0]["id"], replies[0]["error"]["code"]), (899, CONTENT_MODIFIED))
        self.assertEqual((replies[1]["id"], replies[1]["error"]["code"]), (898, CONTENT_MODIFIED))
        self.assertEqual(replies[2]["method"], "textDocument/publishDiagnostics")
        self.assertEqual(replies[2]["params"]["version"], 2)
        self.assertEqual(len(replies[2]["params"]["diagnostics"]), 1)
        self.assertEqual((replies[3]["id"], replies[3]["error"]["code"]), (900, REQUEST_CANCELLED))
        self.assertEqual(replies[4]["id"], 901)
        self.assertEqual([symbol["name"] for symbol in replies[4]["result"]], ["loop"])
        # A cancel read after its request was answered changes nothing.
        self.client.notify("$/cancelRequest", {"id": 901})
        self.assertIn("result", self.client.request("textDocument/hover", at(0, 1)))



def nested(depth):
    return "[" * depth + "]" * depth


class HostileInput(ServerCase):
    """Input meant to break the server: each gets its answer, and the server
    goes on, answering from the text it holds."""

    def raw(self, body):
        self.client.send_raw(b"Content-Length: %d\r\n\r\n" % len(body) + body.encode())

    def test_deep_nesting_is_refused_and_a_plain_id_answered(self):
        self.open("x: halt\n")
        deep = nested(200000)
        cases = [
            # (the message, the id of its answer; None: no answer)
            ('{"jsonrpc": "2.0", "id": %s, "method": "shutdown"}' % deep, None),
            ('{"jsonrpc": "2.0", "id": 9, "method": "textDocument/hover", "params": {"x": %s}}' % deep, 9),
            ('{"jsonrpc": "2.0", "id": "s", "method": "shutdown", "params": %s}' % nested(256), "s"),
            ('{"jsonrpc": "2.0", "method": "textDocument/didChange", "params": %s}' % deep, "no answer"),
            (deep, None),
        ]
        for body, id_ in cases:
            with self.subTest(body=body[:60], id=id_):
                self.raw(body)
                if id_ != "no answer":
                    reply = self.client.read()
                    self.assertEqual(reply["error"]["code"], INVALID_REQUEST, reply)
                    self.assertEqual(reply["id"], id_)
                # Nothing was shut down or changed, and the server answers in step.
                self.assertIn("x", self.result("textDocument/hover", at(0, 0))["contents"]["value"])
        # As deep as allowed is no error: the message and 255 arrays in it.
        self.raw('{"jsonrpc": "2.0", "id": 10, "method": "workspace/nothing", "params": %s}' % nested(255))
        self.assertEqual(self.client.read()["error"]["code"], METHOD_NOT_FOUND)

    def test_a_batch_with_a_bad_change_changes_nothing(self):
        self.open("x: halt\n")
        good = {"range": {"start": {"line": 0, "character": 0}, "end": {"line": 0, "character": 1}}, "text": "y"}
        bad_changes = [
            {"range": {"start": {"line": -1, "character": 0}, "end": {"line": 0, "character": 0}}, "text": "z"},
            {"range": {"start": {"line": 0, "character": 0}, "end": {"line": 0, "character": 1e40}}, "text": "z"},
            {"range": {"start": {"line": 0, "character": 0}}, "text": "z"},
            {"range": {"start": {"line": 0, "character": 0}, "end": {"line": 0, "character": 0}}},
            {"text": 5},
        ]
        for bad in bad_changes:
            with self.subTest(bad=bad):
                self.client.notify("textDocument/didChange", {
                    "textDocument": {"uri": URI, "version": 5}, "contentChanges": [good, good, bad]})
                symbols = self.result("textDocument/documentSymbol", doc())
                self.assertEqual([s["name"] for s in symbols], ["x"])
                self.assertIn("Label `x`", self.result("textDocument/hover", at(0, 0))["contents"]["value"])
                self.assertEqual(self.client.notifications, [])
        # A good batch after them is made whole, on the text as it was.
        published = self.change([good, {"range": {"start": {"line": 0, "character": 0},
                                                  "end": {"line": 0, "character": 1}}, "text": "zz"}], version=6)
        self.assertEqual((published["version"], published["diagnostics"]), (6, []))
        symbols = self.result("textDocument/documentSymbol", doc())
        self.assertEqual([s["name"] for s in symbols], ["zz"])


def sanitized(program):
    """True when the program is built with AddressSanitizer, which takes
    more address space than any limit here allows."""
    with open(shutil.which(program) or program, "rb") as binary:
        data = binary.read()
    return b"AddressSanitizer" in data or b"libasan" in data


@unittest.skipIf(shutil.which("prlimit") is None or sanitized(SERVER), "needs prlimit and a build without sanitizers")
class UnderAMemoryLimit(unittest.TestCase):
    """Messages larger than the server can hold, under 256 MB of address space."""

    limit = 256 * 1024 * 1024

    def setUp(self):
        self.client = Client("prlimit", "--as=%d" % self.limit, "--", SERVER)
        self.client.request("initialize", {"capabilities": {}})
        self.client.notify("initialized", {})

    def test_a_large_content_length_alone_takes_no_room(self):
        # Were room for a gigabyte taken at the header, the server would abort.
        self.client.send_raw(b"Content-Length: 1000000000\r\n\r\n" + b" " * 1000)
        self.assertEqual(self.client.close(), 1)  # the input ended without exit

    def test_a_body_too_large_to_hold_is_skipped_and_the_server_goes_on(self):
        size = 2 * self.limit
        self.client.send_raw(b"Content-Length: %d\r\n\r\n" % size)
        replies = []
        reader = threading.Thread(target=lambda: replies.append(self.client.read()))
        reader.start()
        chunk = b" " * (1 << 20)
        for _ in range(size // len(chunk)):
            self.client.send_raw(chunk)
        reader.join(timeout=30)
        self.assertEqual(replies[0]["error"]["code"], -32603, replies)
        self.client.notify("textDocument/didOpen", {"textDocument": {
            "uri": URI, "languageId": "asm", "version": 1, "text": "x: halt\n"}})
        self.assertEqual(self.client.diagnostics(URI)["diagnostics"], [])
        self.assertIn("x", self.client.request("textDocument/hover", at(0, 0))["result"]["contents"]["value"])
        self.client.request("shutdown")
        self.client.notify("exit")
        self.assertEqual(self.client.close(), 0)


if __name__ == "__main__":
    unittest.main()
