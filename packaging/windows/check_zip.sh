#!/usr/bin/env bash
# Checks a Windows release zip: exactly the files of packaging/windows/files in its one folder
# (named as the zip), README.TXT, LICENSE.TXT and BRDSHUFL.DOC in DOS text (every line ending in
# CR LF), and brdshufl.exe a Windows program of the zip's kind.
# Usage: check_zip.sh ZIP
set -euo pipefail
zip=$1
name=$(basename "$zip" .zip)
here=$(dirname "$0")
fail() {
  echo "check_zip.sh: $zip: $*" >&2
  exit 1
}
[ -f "$zip" ] || fail "no such file"
listed=$(unzip -Z1 "$zip" | grep -v '/$' | sort)
expected=$(sed "s|^|$name/|" "$here/files" | sort)
[ "$listed" = "$expected" ] || fail "holds
$listed
not
$expected"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work"
for text in README.TXT LICENSE.TXT BRDSHUFL.DOC; do
  file=$work/$name/$text
  [ -s "$file" ] || fail "$text is empty"
  # Every line feed has its carriage return, and the file ends a line.
  lines=$(wc -l <"$file")
  dos_lines=$(LC_ALL=C grep -c $'\r$' "$file" || true)
  if [ "$lines" -ne "$dos_lines" ] || [ "$(tail -c 1 "$file" | od -An -tx1 | tr -d ' ')" != 0a ]; then
    fail "$text is not DOS text (CR LF)"
  fi
  if grep -q '@[A-Z_]*@' "$file"; then fail "$text holds a placeholder not filled in"; fi
done
case $name in
  *-win64) kind='PE32+ executable' ;;
  *-win32) kind='PE32 executable' ;;
  *) fail "neither win64 nor win32" ;;
esac
file -b "$work/$name/brdshufl.exe" | grep -q "^$kind" || fail "brdshufl.exe is not a $kind"
echo "$zip: $(wc -l <"$here/files") files, as listed; the texts DOS text"
