-- zorvbasic-lsp from Neovim's built-in client (Neovim 0.7 and later): put
-- these lines in init.lua, or `dofile` this file from it. .bas files become
-- the kit's BASIC; g:zorvbasic_board picks the board (default ka) and
-- g:zorvbasic_lsp_cmd the server when it is not on the PATH.
vim.api.nvim_create_autocmd({ "BufRead", "BufNewFile" }, { pattern = "*.bas", command = "set filetype=zorvbasic" })
vim.api.nvim_create_autocmd("FileType", {
  pattern = "zorvbasic",
  callback = function(args)
    vim.g.zorvbasic_lsp_client = vim.g.zorvbasic_lsp_client or vim.lsp.start_client({
      name = "zorvbasic",
      cmd = { vim.g.zorvbasic_lsp_cmd or "zorvbasic-lsp" },
      init_options = { board = vim.g.zorvbasic_board or "ka" },
    })
    vim.lsp.buf_attach_client(args.buf, vim.g.zorvbasic_lsp_client)
  end,
})
