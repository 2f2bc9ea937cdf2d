// The zorvbasic extension: the language client that starts zorvbasic-lsp,
// the commands that compile, download, open the board's terminal and run a
// program on the virtual board, and the debugger type "zorvbasic", whose
// adapter is `vboard --dap` (a .bas program is compiled before it starts).
import * as path from "path";
import { spawn } from "child_process";
import * as vscode from "vscode";
import { LanguageClient, LanguageClientOptions, ServerOptions } from "vscode-languageclient/node";

let client: LanguageClient | undefined;

function settings(): vscode.WorkspaceConfiguration {
  return vscode.workspace.getConfiguration("zorvbasic");
}

function startClient(context: vscode.ExtensionContext): void {
  const command = settings().get<string>("serverPath", "zorvbasic-lsp");
  const serverOptions: ServerOptions = { command, args: ["--stdio"] };
  const clientOptions: LanguageClientOptions = {
    documentSelector: [{ language: "zorvbasic" }],
    initializationOptions: { board: settings().get<string>("board", "ka") },
    // INCLUDEd files changed on disk are compiled again into the programs that use them.
    synchronize: {
      configurationSection: "zorvbasic",
      fileEvents: vscode.workspace.createFileSystemWatcher("**/*.{bas,BAS}"),
    },
  };
  client = new LanguageClient("zorvbasic", "zorvbasic language server", serverOptions, clientOptions);
  client.start().catch((error: unknown) => {
    vscode.window.showErrorMessage(`zorvbasic: cannot start ${command}: ${String(error)} (setting zorvbasic.serverPath)`);
  });
  context.subscriptions.push({ dispose: () => void client?.stop() });
}

// The source file of the active editor, saved first so that the compiler
// reads what the editor shows.
async function activeSource(): Promise<vscode.Uri | undefined> {
  const editor = vscode.window.activeTextEditor;
  if (!editor || editor.document.uri.scheme !== "file") {
    vscode.window.showErrorMessage("zorvbasic: open a .bas file first");
    return undefined;
  }
  if (editor.document.isDirty && !(await editor.document.save())) return undefined;
  return editor.document.uri;
}

// The compiler's report, five lines an error, as problems: the message, then
// the file and line, then the source line and the caret under the column.
export function reportProblems(report: string, folder: string): Map<string, vscode.Diagnostic[]> {
  const problems = new Map<string, vscode.Diagnostic[]>();
  const lines = report.split(/\r?\n/);
  for (let i = 0; i < lines.length; i++) {
    const message = /^error: (.*)$/.exec(lines[i]);
    if (!message) continue;
    const place = /^  file '(.*)', line (\d+)$/.exec(lines[i + 1] ?? "");
    const file = place ? path.resolve(folder, place[1]) : "";
    const line = place ? Math.max(Number(place[2]) - 1, 0) : 0;
    let column = 0;
    for (let j = i + 2; j < Math.min(i + 6, lines.length); j++) {
      const caret = /^( *)\^$/.exec(lines[j]);
      if (caret) {
        column = Math.max(caret[1].length - 4, 0);
        break;
      }
    }
    const range = new vscode.Range(line, column, line, column + 1);
    const list = problems.get(file) ?? [];
    list.push(new vscode.Diagnostic(range, message[1], vscode.DiagnosticSeverity.Error));
    problems.set(file, list);
  }
  return problems;
}

function runCompiler(args: string[], source: vscode.Uri, output: vscode.OutputChannel,
                     problems: vscode.DiagnosticCollection): Promise<boolean> {
  const compiler = settings().get<string>("compilerPath", "zorvbasic");
  const folder = path.dirname(source.fsPath);
  output.show(true);
  output.appendLine(`$ ${compiler} ${args.join(" ")}`);
  problems.clear();
  return new Promise((resolve) => {
    let report = "";
    const child = spawn(compiler, args, { cwd: folder });
    const take = (data: Buffer) => {
      report += data.toString();
      output.append(data.toString());
    };
    child.stdout.on("data", take);
    child.stderr.on("data", take);
    child.on("error", (error) => {
      output.appendLine(`cannot run ${compiler}: ${error.message} (setting zorvbasic.compilerPath)`);
      resolve(false);
    });
    child.on("close", (code) => {
      for (const [file, list] of reportProblems(report, folder)) {
        problems.set(file ? vscode.Uri.file(file) : source, list);
      }
      resolve(code === 0);
    });
  });
}

function boardArgs(): string[] {
  return ["-b", settings().get<string>("board", "ka")];
}

function portArgs(): string[] {
  const port = settings().get<string>("port", "");
  return port ? ["-p", port] : [];
}

function quoted(text: string): string {
  return `'${text.replace(/'/g, "'\\''")}'`;
}

// The image that compiling a source gives: the same name with .bai.
function imageOf(source: string): string {
  return source.replace(/\.[^./\\]*$/, "") + ".bai";
}

// A launch of a .bas program compiles it first; a failed compile shows its
// problems and starts no session.
class DebugConfigurations implements vscode.DebugConfigurationProvider {
  constructor(private output: vscode.OutputChannel, private problems: vscode.DiagnosticCollection) {}

  resolveDebugConfiguration(folder: vscode.WorkspaceFolder | undefined,
                            config: vscode.DebugConfiguration): vscode.DebugConfiguration {
    if (!config.type && !config.request && !config.name) {
      config.type = "zorvbasic";
      config.request = "launch";
      config.name = "Debug on the virtual board";
      config.program = "${file}";
    }
    return config;
  }

  async resolveDebugConfigurationWithSubstitutedVariables(
      folder: vscode.WorkspaceFolder | undefined,
      config: vscode.DebugConfiguration): Promise<vscode.DebugConfiguration | undefined> {
    const program = String(config.program ?? "");
    if (!/\.bas$/i.test(program)) return config;
    const source = vscode.Uri.file(program);
    const open = vscode.workspace.textDocuments.find((document) => document.uri.fsPath === source.fsPath);
    if (open?.isDirty && !(await open.save())) return undefined;
    const compiled = await runCompiler([...boardArgs(), "-c", path.basename(program)], source, this.output, this.problems);
    if (!compiled) {
      vscode.window.showErrorMessage(`zorvbasic: ${path.basename(program)} did not compile; see the problems`);
      return undefined;
    }
    return { ...config, program: imageOf(program) };
  }
}

class DebugAdapters implements vscode.DebugAdapterDescriptorFactory {
  createDebugAdapterDescriptor(): vscode.DebugAdapterDescriptor {
    return new vscode.DebugAdapterExecutable(settings().get<string>("vboardPath", "vboard"), ["--dap"]);
  }
}

export function activate(context: vscode.ExtensionContext): void {
  const output = vscode.window.createOutputChannel("zorvbasic");
  const problems = vscode.languages.createDiagnosticCollection("zorvbasic-compile");
  context.subscriptions.push(output, problems);
  startClient(context);
  context.subscriptions.push(
      vscode.debug.registerDebugConfigurationProvider("zorvbasic", new DebugConfigurations(output, problems)),
      vscode.debug.registerDebugAdapterDescriptorFactory("zorvbasic", new DebugAdapters()));

  const command = (name: string, run: () => Promise<void>) =>
    context.subscriptions.push(vscode.commands.registerCommand(name, run));

  command("zorvbasic.compile", async () => {
    const source = await activeSource();
    if (source) await runCompiler([...boardArgs(), "-c", path.basename(source.fsPath)], source, output, problems);
  });
  command("zorvbasic.download", async () => {
    const source = await activeSource();
    if (source) await runCompiler([...boardArgs(), ...portArgs(), path.basename(source.fsPath)], source, output, problems);
  });
  command("zorvbasic.openTerminal", async () => {
    const compiler = settings().get<string>("compilerPath", "zorvbasic");
    const terminal = vscode.window.createTerminal("zorvbasic terminal");
    terminal.show();
    terminal.sendText([compiler, ...boardArgs(), ...portArgs(), "-t"].map(quoted).join(" "));
  });
  command("zorvbasic.runOnVirtualBoard", async () => {
    const source = await activeSource();
    if (!source) return;
    if (!(await runCompiler([...boardArgs(), "-c", path.basename(source.fsPath)], source, output, problems))) return;
    const image = imageOf(source.fsPath);
    const vboard = settings().get<string>("vboardPath", "vboard");
    const terminal = vscode.window.createTerminal({ name: "zorvbasic virtual board", cwd: path.dirname(image) });
    terminal.show();
    terminal.sendText([vboard, "--run", image].map(quoted).join(" "));
  });
}

export function deactivate(): Thenable<void> | undefined {
  return client?.stop();
}
