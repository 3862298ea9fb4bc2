#!/usr/bin/env bash
# The command, the menu entry and the service as installed, under two prefixes: nothing may carry
# the prefix the build was configured with (the package installs under /usr, a build is configured
# for /usr/local), and the command must find the programs wherever it was installed and however it
# is called. The programs themselves are stood in for by a script that reports how it was started.
#
#   install_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build="$1"
source="$2"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
passed=0
failed=0
check() { # DESCRIPTION COMMAND...: one case
  if "${@:2}"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: $1"
  fi
}

# The unit and the command under each prefix.
for prefix in /usr /opt/nvwm-test; do
  dest="$tmp/dest${prefix//\//_}"
  if ! DESTDIR="$dest" cmake --install "$build" --component integration --prefix "$prefix" >"$tmp/install.out" 2>&1; then
    cat "$tmp/install.out"
    check "$prefix: cmake --install --component integration" false
    continue
  fi
  unit="$dest$prefix/lib/systemd/system/nvwm-client.service"
  check "$prefix: the unit is installed" test -f "$unit"
  check "$prefix: the unit has every placeholder filled in" bash -c "! grep -n '@NV_' '$unit'"
  start=$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$unit")
  check "$prefix: ExecStart= is the installed command ($start)" test "$start" = "$prefix/bin/nvwm-client"
  check "$prefix: the command is installed and runs" test -x "$dest$prefix/bin/nvwm-client"
  check "$prefix: ExecStart= runs the client headless" grep -q '^ExecStart=[^ ]* --headless$' "$unit"
  for doc in $(sed -n 's/^Documentation=//p' "$unit"); do
    check "$prefix: $doc is in the documentation folder" test "${doc%/*}" = "file://$prefix/share/doc/nvwm"
    check "$prefix: $doc is one of the installed guides" test -f "$source/docs/${doc##*/}"
  done
  check "$prefix: o2o-sim on the PATH points at the program folder" \
    test "$(readlink "$dest$prefix/bin/o2o-sim")" = ../lib/nvwm/o2o-sim
  check "$prefix: the system user's entry is installed" test -f "$dest$prefix/lib/sysusers.d/nvwm.conf"
  check "$prefix: the menu entry runs the command" \
    grep -qx 'Exec=nvwm-client' "$dest$prefix/share/applications/nvwm.desktop"
done

# The command, installed under /usr in a staging folder, with a stand-in client and the package's
# upgrade packages and templates beside it.
usr="$tmp/dest_usr/usr"
programs="$usr/lib/nvwm"
mkdir -p "$programs/data/sqlite" "$programs/WMReport"
cat >"$programs/NVWMClient" <<'EOF'
#!/bin/sh
printf '%s\n' "$0" "$NV_APPDIR" "$@" >"$NV_TEST_OUT"
EOF
chmod +x "$programs/NVWMClient"
echo package-1 >"$programs/data/sqlite/99999.dat"
echo template >"$programs/WMReport/kitchen.fr3"

out="$tmp/started"
run() { # HOME ARGS...: the command's own way of being started is in $how
  local home="$1"
  shift
  rm -f "$out"
  env -i HOME="$home" PATH="$path" NV_TEST_OUT="$out" ${appdir:+NV_APPDIR="$appdir"} \
    ${xdg:+XDG_DATA_HOME="$xdg"} "$how" "$@" 2>"$tmp/stderr"
}
line() { sed -n "${1}p" "$out"; }

mkdir -p "$tmp/elsewhere" "$tmp/home" "$tmp/shop"
ln -s "$usr/bin/nvwm-client" "$tmp/elsewhere/nvwm-client"
# how the command is called | PATH | NV_APPDIR | XDG_DATA_HOME | the program folder it must give
cases=(
  "$usr/bin/nvwm-client|/usr/bin:/bin|||$tmp/home/.local/share/nvwm"
  "nvwm-client|$usr/bin:/usr/bin:/bin|||$tmp/home/.local/share/nvwm"
  "$tmp/elsewhere/nvwm-client|/usr/bin:/bin|||$tmp/home/.local/share/nvwm"
  "$usr/bin/nvwm-client|/usr/bin:/bin|$tmp/shop||$tmp/shop"
  "$usr/bin/nvwm-client|/usr/bin:/bin||$tmp/xdg|$tmp/xdg/nvwm"
)
for c in "${cases[@]}"; do
  IFS='|' read -r how path appdir xdg want <<<"$c"
  what="called as $how (NV_APPDIR=${appdir:-unset}, XDG_DATA_HOME=${xdg:-unset})"
  run "$tmp/home" --headless --save-account 100000
  check "$what: the packaged client starts" test "$(line 1)" = "$programs/NVWMClient"
  check "$what: program folder $want" test "$(line 2)" = "$want"
  check "$what: the arguments pass unchanged" test "$(line 3) $(line 4) $(line 5)" = "--headless --save-account 100000"
  check "$what: the upgrade packages are copied" test -f "$want/data/sqlite/99999.dat"
  check "$what: the templates are copied" test -f "$want/WMReport/kitchen.fr3"
done

# A newer package refreshes the program folder's copies; a copy the shop changed after the
# package's stays.
how="$usr/bin/nvwm-client" path=/usr/bin:/bin appdir="$tmp/shop" xdg=
echo shop-own >"$tmp/shop/WMReport/kitchen.fr3"
touch -d '2000-01-01' "$tmp/shop/data/sqlite/99999.dat"
echo package-2 >"$programs/data/sqlite/99999.dat"
run "$tmp/home"
check "a newer package's upgrade package replaces the older copy" \
  test "$(cat "$tmp/shop/data/sqlite/99999.dat")" = package-2
check "a template changed in the program folder after the package's is kept" \
  test "$(cat "$tmp/shop/WMReport/kitchen.fr3")" = shop-own

# Without the programs the command says so instead of failing somewhere inside.
rm "$programs/NVWMClient"
run "$tmp/home"
rc=$?
check "without the client the command ends with 2" test $rc -eq 2
check "without the client the command names what is missing" grep -q "$programs/NVWMClient is missing" "$tmp/stderr"
check "without the client nothing is started" test ! -e "$out"

echo "install_test: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
