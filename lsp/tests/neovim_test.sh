#!/bin/sh
# Headless Neovim with the kit's client lines (editors/neovim/zorvbasic.lua)
# opens a program with an error and writes down the diagnostics it received
# from zorvbasic-lsp; they must name the compiler's error at its place.
set -e
server=$1
client_lines=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'OPTION target = "kvx"\nx = 1\ny = = 2\n' > "$work/broken.bas"
cat > "$work/init.lua" <<LUA
vim.g.zorvbasic_lsp_cmd = "$server"
dofile("$client_lines")
LUA
cat > "$work/report.lua" <<LUA
local received = vim.wait(300000, function() return #vim.diagnostic.get(0) > 0 end, 20)
local found = {}
for _, d in ipairs(vim.diagnostic.get(0)) do
  table.insert(found, { line = d.lnum, column = d.col, message = d.message, severity = d.severity })
end
vim.fn.writefile({ received and vim.fn.json_encode(found) or "none" }, "$work/diagnostics.json")
vim.cmd("qa!")
LUA
cd "$work"
# The ceilings are generous (five minutes for the diagnostics): a busy
# machine is slow, not wrong.
timeout 360 nvim --headless --clean -u "$work/init.lua" -c "luafile $work/report.lua" broken.bas </dev/null >"$work/nvim.log" 2>&1 || true
if [ ! -f "$work/diagnostics.json" ] || [ "$(cat "$work/diagnostics.json")" = none ]; then
  echo "Neovim received no diagnostics within five minutes (waited for the first publishDiagnostics)"
  cat "$work/nvim.log"
  exit 1
fi
cat "$work/diagnostics.json"
jq -e 'length == 1 and .[0].line == 2 and .[0].column == 4 and .[0].severity == 1
       and (.[0].message | startswith("Expecting"))' "$work/diagnostics.json" >/dev/null ||
  { echo "not the compiler's error on line 3 at the second '='"; exit 1; }
echo "Neovim showed the compiler's error"
