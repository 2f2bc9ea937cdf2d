#!/bin/sh
# Builds the Visual Studio Code extension editors/vscode into a .vsix: the
# npm packages from the lockfile, the TextMate grammar from editors/textmate,
# the TypeScript compiled. The .vsix goes to the folder given (default: the
# extension's own folder); its path is printed.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
extension="$here/editors/vscode"
out=${1:-$extension}
mkdir -p "$out"
out=$(cd "$out" && pwd)
cd "$extension"
npm ci --no-audit --no-fund --loglevel=error >&2
mkdir -p syntaxes
cp "$here/editors/textmate/zorvbasic.tmLanguage.json" syntaxes/
npx --no-install tsc -p ./ >&2
version=$(node -p "require('./package.json').version")
vsix="$out/zorvbasic-$version.vsix"
npx --no-install vsce package --allow-missing-repository --skip-license --out "$vsix" >&2
echo "$vsix"
