-- Headless Neovim with the README's snippet, against assemble-lsp (found
-- on PATH): diagnostics, hover, go to definition, completion, rename, and
-- diagnostics cleared once the text is fixed.
-- Run: README=README.md WORK=DIR nvim --headless --clean -c "luafile neovim_test.lua"
local failures = {}
local function check(condition, what)
  if not condition then
    table.insert(failures, what)
  end
end

local function readme_snippet(path, heading, language)
  local text = table.concat(vim.fn.readfile(path), "\n")
  local section = text:match(heading .. "\n(.-)\n## ") or text:match(heading .. "\n(.*)$")
  return section and section:match("```" .. language .. "\n(.-)\n```")
end

local function run()
  local snippet = readme_snippet(os.getenv("README"), "### Neovim", "lua")
  assert(snippet, "no Lua snippet under ### Neovim in the README")
  assert(loadstring(snippet))()

  local path = os.getenv("WORK") .. "/prog.s"
  vim.fn.writefile({
    "start:  addi $t0, $zero, 0x10",
    "loop:   beq $t0, $t1, done",
    "        beq $t0, $t0, loop",
    "done:   halt",
    "        add $t0, $t1, $t9",
    "        nop",
    "        beq $t0, $t0, nowhere",
  }, path)
  vim.cmd("filetype on")
  vim.cmd("edit " .. path)
  local buf = vim.api.nvim_get_current_buf()
  check(vim.bo[buf].filetype == "asm", "file type asm, got " .. vim.bo[buf].filetype)
  check(vim.wait(10000, function() return #vim.diagnostic.get(buf) == 4 end, 20), "diagnostics published")

  local got = {}
  for _, d in ipairs(vim.diagnostic.get(buf)) do
    table.insert(got, string.format("%d:%d:%d %s", d.lnum, d.col, d.severity, d.message))
  end
  table.sort(got)
  -- Three errors and a warning, each at its column with its code; the
  -- notes, which this client does not draw from the related information,
  -- are in the message too.
  local expected = {
    "0:25:2 '0x10' is not a decimal number; it reads as 0 [not-decimal]",
    "4:22:1 unknown register '$t9' [register-name]\nnote: did you mean '$t0', '$t1' or '$t2'?\n"
      .. "note: the registers are $zero $at $v0 $a0-$a2 $t0-$t2 $s0-$s2 $k0 $sp $pr $ra",
    "5:8:1 unknown instruction 'nop' [unknown-mnemonic]\nnote: did you mean 'noop'?",
    "6:22:1 undefined label 'nowhere' [unresolved-label]",
  }
  check(vim.deep_equal(got, expected), "diagnostics: " .. vim.inspect(got))

  local function request(method, line, character, extra)
    local params = { textDocument = { uri = vim.uri_from_bufnr(buf) }, position = { line = line, character = character } }
    for k, v in pairs(extra or {}) do params[k] = v end
    local responses = vim.lsp.buf_request_sync(buf, method, params, 5000) or {}
    for _, response in pairs(responses) do
      return response.result
    end
  end

  local hover = request("textDocument/hover", 2, 28)
  check(hover and hover.contents.value:find("address 0x0001 (1)", 1, true), "hover on a label: " .. vim.inspect(hover))

  local definition = request("textDocument/definition", 1, 23)
  if definition and definition[1] then definition = definition[1] end
  check(definition and definition.range.start.line == 3, "definition of done: " .. vim.inspect(definition))

  local completion = request("textDocument/completion", 4, 13)
  local labels = {}
  for _, item in ipairs(completion and (completion.items or completion) or {}) do
    labels[item.label] = true
  end
  check(labels["$zero"] and labels["$ra"] and labels["$t0"], "registers after $: " .. vim.inspect(completion))

  vim.api.nvim_win_set_cursor(0, { 2, 1 })
  vim.lsp.buf.rename("again")
  check(vim.wait(5000, function()
    local lines = vim.api.nvim_buf_get_lines(buf, 0, -1, false)
    return lines[2]:find("^again:") and lines[3]:find("again$")
  end, 20), "rename: " .. vim.inspect(vim.api.nvim_buf_get_lines(buf, 0, -1, false)))

  vim.api.nvim_buf_set_lines(buf, 0, -1, false, {
    "start:  addi $t0, $zero, 16",
    "again:  beq $t0, $t1, done",
    "        beq $t0, $t0, again",
    "done:   halt",
    "        add $t0, $t1, $t2",
  })
  check(vim.wait(10000, function() return #vim.diagnostic.get(buf) == 0 end, 20), "diagnostics cleared")
end

local ok, error = pcall(run)
if not ok then
  table.insert(failures, "error: " .. tostring(error))
end
if #failures > 0 then
  io.stderr:write("neovim test FAILED:\n  " .. table.concat(failures, "\n  ") .. "\n")
  vim.cmd("cquit 1")
end
io.stdout:write("neovim test passed\n")
vim.cmd("qall!")
