#!/usr/bin/env bash
# check_links.sh <library> --with <program>... --without <program>...
# Fails unless every "--with" program needs the shared library (a NEEDED entry of its dynamic
# section, e.g. libQt6Gui.so.6) and no "--without" program does. The "--with" programs show that
# the check sees the library where it is.
set -uo pipefail
if [ $# -lt 3 ]; then
  echo "usage: $0 <library> --with <program>... --without <program>..." >&2
  exit 2
fi
lib="$1"
shift
mode=""
rc=0
for arg in "$@"; do
  case "$arg" in
    --with | --without)
      mode="$arg"
      continue
      ;;
  esac
  if [ -z "$mode" ]; then
    echo "check_links: $arg before --with or --without" >&2
    exit 2
  fi
  if ! out="$(readelf -d "$arg" 2>&1)"; then
    echo "check_links: cannot read $arg: $out" >&2
    exit 2
  fi
  if grep -qE "\(NEEDED\).*\[${lib}(\.so)?[].]" <<<"$out"; then
    needs=1
  else
    needs=0
  fi
  if [ "$mode" = "--with" ] && [ $needs -eq 0 ]; then
    echo "check_links: $arg does not need $lib"
    rc=1
  elif [ "$mode" = "--without" ] && [ $needs -eq 1 ]; then
    echo "check_links: $arg needs $lib"
    rc=1
  fi
done
[ $rc -eq 0 ] && echo "check_links: $lib where expected"
exit $rc
