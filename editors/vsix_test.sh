#!/bin/sh
# Builds the .vsix from a copy of the extension's files as a clean clone has
# them (no node_modules, no compiled code), and checks that it carries the
# manifest, the compiled client with its language client package, and the
# grammar the manifest names.
set -e
source_tree=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/editors/vscode" "$work/scripts"
cp -R "$source_tree/editors/textmate" "$work/editors/"
(cd "$source_tree/editors/vscode" && cp -R package.json package-lock.json tsconfig.json \
  language-configuration.json README.md .vscodeignore src "$work/editors/vscode/")
cp "$source_tree/scripts/build-vsix.sh" "$work/scripts/"
vsix=$(sh "$work/scripts/build-vsix.sh" "$work/out")
listing=$(unzip -l "$vsix")
for file in extension/package.json extension/out/extension.js \
    extension/syntaxes/zorvbasic.tmLanguage.json extension/language-configuration.json \
    extension/node_modules/vscode-languageclient/package.json; do
  echo "$listing" | grep -q " $file\$" || { echo "missing from the .vsix: $file"; exit 1; }
done
unzip -p "$vsix" extension/package.json > "$work/package.json"
grammar=$(node -p "require('$work/package.json').contributes.grammars[0].path.replace(/^\.\//, '')")
unzip -p "$vsix" "extension/$grammar" | cmp - "$source_tree/editors/textmate/zorvbasic.tmLanguage.json" ||
  { echo "the .vsix's grammar is not the kit's"; exit 1; }
echo "built and checked $(basename "$vsix")"
