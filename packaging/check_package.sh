#!/usr/bin/env bash
# Checks the Debian package that `make package` left in BUILD_DIR: its files are those of
# packaging/files under /usr (the manual page compressed), owned by root with the modes Debian
# wants; its control fields; and lintian, with overrides ignored, finds no error (its warnings
# are shown). Without lintian the last check is skipped, except in CI, where it fails.
#   packaging/check_package.sh BUILD_DIR
set -euo pipefail
build_dir=${1:?usage: check_package.sh BUILD_DIR}
source_dir=$(cd "$(dirname "$0")/.." && pwd)

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
debs=("$build_dir"/brdshufl_"$version"_*.deb)
[ -f "${debs[0]}" ] || { echo "no brdshufl_${version}_*.deb in $build_dir" >&2; exit 1; }
deb=${debs[0]}
problems=0
fail() {
  echo "$deb: $*" >&2
  problems=$((problems + 1))
}

# The files, with their owner and mode.
expected=$(sed -e 's|^|./usr/|' -e 's|^\(\./usr/share/man/.*\)$|\1.gz|' "$source_dir/packaging/files" |
  while read -r path; do
    case $path in
      ./usr/bin/*) echo "-rwxr-xr-x root/root $path" ;;
      *) echo "-rw-r--r-- root/root $path" ;;
    esac
  done | sort)
actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sort)
if [ "$actual" != "$expected" ]; then
  fail "files differ from packaging/files:"
  diff <(echo "$expected") <(echo "$actual") >&2 || true
fi
if dpkg-deb -c "$deb" | awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root")' | grep .; then
  fail "a directory is not drwxr-xr-x root/root"
fi

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = brdshufl ] || fail "Package is not brdshufl"
[ "$(field Version)" = "$version" ] || fail "Version is not $version"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ "$(field Section)" = utils ] || fail "Section is not utils"
[ "$(field Priority)" = optional ] || fail "Priority is not optional"
[[ "$(field Depends)" == *libc6* ]] || fail "Depends does not name libc6: shared-library dependencies not computed"
description=$(field Description)
[ "$(echo "$description" | wc -l)" -gt 3 ] || fail "no long description"

if command -v lintian >/dev/null; then
  echo "== lintian $deb"
  lintian --no-override --fail-on error --display-info "$deb" || fail "lintian reports errors"
elif [ "${CI:-}" = true ]; then
  fail "lintian is not installed"
else
  echo "lintian is not installed: the package was not linted" >&2
fi

[ "$problems" -eq 0 ] || exit 1
echo "$deb checked"
