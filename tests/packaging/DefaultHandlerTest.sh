#!/usr/bin/env bash
# With only the package's two desktop entries installed and no choice of the
# user's, the desktop opens a knowledge base with Ostrel; the editor offers
# to open one too. DefaultHandlerTest.sh PACKAGINGDIR BINDIR
set -uo pipefail
packaging=$1
# GIO offers only programs it finds on the search path.
export PATH="$2:$PATH"
for tool in update-desktop-database xdg-mime; do
  command -v $tool >/dev/null || { echo "$tool missing: not checked"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/share/applications" "$work/config" "$work/data"
cp "$packaging"/*.desktop "$work/share/applications/"
update-desktop-database "$work/share/applications" >/dev/null || exit 1
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_DATA_DIRS=$work/share
export XDG_CONFIG_DIRS=$work/config XDG_CURRENT_DESKTOP= DE=generic
failures=0
default=$(xdg-mime query default application/x-ostrel-knowledgebase)
if [ "$default" != io.github.ostrel.ostrel.desktop ]; then
  echo "FAIL: the default for knowledge bases is «$default»"
  failures=1
fi
if command -v gio >/dev/null; then
  default=$(gio mime application/x-ostrel-knowledgebase 2>/dev/null | sed -n '1s/.*: //p')
  if [ "$default" != io.github.ostrel.ostrel.desktop ]; then
    echo "FAIL: GIO's default for knowledge bases is «$default»"
    failures=1
  fi
fi
if ! grep -qx 'application/x-ostrel-knowledgebase=.*io.github.ostrel.ostrel.editor.desktop;.*' \
    "$work/share/applications/mimeinfo.cache"; then
  echo "FAIL: the editor does not offer to open knowledge bases"
  failures=1
fi
grep -qx 'Exec=OKBEditor %f' "$packaging/io.github.ostrel.ostrel.editor.desktop" || {
  echo "FAIL: the editor's entry does not pass the file"; failures=1; }
[ $failures -eq 0 ] && echo "Ostrel opens knowledge bases, the editor offers to"
exit $failures
