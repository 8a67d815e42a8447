#!/usr/bin/env bash
# package_test.sh install|deb BUILD_DIR VERSION
#   install: cmake --install into a staging root (DESTDIR)
#   deb:     the Debian package CPack makes, its control fields and file
#            list checked, then unpacked into a staging root
# Either way the installed programs then run from another working folder
# and must find their data files in the installed data folder.
set -euo pipefail
mode=$1 build=$2 version=$3
tmp=$(mktemp -d "${TMPDIR:-/tmp}/kiv-test-package-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# What the package holds, below /usr.
files=(
  bin/kiv-controller bin/kivctl bin/kivsim
  share/kiv/LeaDef.def share/kiv/LRegDef.def share/kiv/CasmDef.def share/kiv/Default.dim share/kiv/RamSample.dim
  share/kiv/Signals.dim share/kiv/user-guide.html share/kiv/control-window.png share/kiv/datamem-q15.png
  lib/kiv/kivctl-png.so
  share/kiv/agent/kiv_agent.c share/kiv/agent/kiv_agent.h share/kiv/agent/target-agent.md
  share/applications/kiv-controller.desktop
  share/icons/hicolor/scalable/apps/kiv-controller.svg share/icons/hicolor/48x48/apps/kiv-controller.png
  share/man/man1/kiv-controller.1.gz share/man/man1/kivctl.1.gz share/man/man1/kivsim.1.gz
)

root=$tmp/root
case $mode in
  install)
    DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
    ;;
  deb)
    cpack --config "$build/CPackConfig.cmake" -B "$tmp/pack" >"$tmp/cpack.log" 2>&1 || { cat "$tmp/cpack.log"; fail "cpack"; }
    deb=$tmp/pack/kiv_${version}_$(dpkg --print-architecture).deb
    [ -f "$deb" ] || fail "no package $deb: $(ls "$tmp/pack")"
    info=$(dpkg-deb --info "$deb")
    grep -qx " Package: kiv" <<<"$info" || fail "package name: $info"
    grep -qx " Version: $version" <<<"$info" || fail "version: $info"
    depends=$(sed -n 's/^ Depends: //p' <<<"$info")
    # Read from the libraries the programs link, not written by hand.
    for lib in libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6 libqt6charts6 libstdc++6 libc6; do
      grep -q "\b$lib (>= " <<<"$depends" || fail "Depends lacks $lib: $depends"
    done
    contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
    for f in "${files[@]}"; do
      grep -qx "./usr/$f" <<<"$contents" || fail "not in the package: /usr/$f"
    done
    grep -q '^./usr/bin/kiv-controller$' <<<"$(dpkg-deb --contents "$deb" | awk '$1 ~ /^-rwx/ {print $6}')" ||
      fail "kiv-controller is not executable"
    dpkg-deb -x "$deb" "$root"
    ;;
  *) fail "mode $mode" ;;
esac

usr=$root/usr
for f in "${files[@]}"; do [ -f "$usr/$f" ] || fail "not installed: /usr/$f"; done
desktop-file-validate "$usr/share/applications/kiv-controller.desktop" || fail "desktop entry"
for p in kiv-controller kivctl kivsim; do
  # Whole outputs into variables: grep -q ending a pipe early would fail it.
  man=$(zcat "$usr/share/man/man1/$p.1.gz")
  grep -q "^\.TH ${p^^} \"1\" .*\"$p $version\"" <<<"$man" || fail "man page of $p"
done
installed=$(cd "$usr/share/kiv" && pwd -P)

# Another working folder, holding none of the data files.
mkdir "$tmp/work"
cd "$tmp/work"
kivctl=$usr/bin/kivctl
help=$("$kivctl" --help) || fail "kivctl --help"
grep -q '^Usage: kivctl' <<<"$help" || fail "kivctl --help: $help"
[ "$("$kivctl" --version)" = "kivctl $version" ] || fail "kivctl --version"
[ "$("$kivctl" disasm 80001234)" = "MOVE.W{#0x1234,IR0}" ] || fail "kivctl disasm"

out=$("$kivctl" -v dim RamSample.dim 2>err) || fail "kivctl dim: $(cat err)"
grep -qx "title Code RAM sample" <<<"$out" || fail "kivctl dim printed: $out"
grep -qx "kivctl: RamSample.dim from $installed (installed data folder)" err || fail "kivctl -v dim said: $(cat err)"

out=$("$kivctl" -v asm --plain "MOVE.W  #0x1234,IR0" 2>err) || fail "kivctl asm: $(cat err)"
[ "$out" = 80001234 ] || fail "kivctl asm printed: $out"
grep -qx "kivctl: CasmDef.def from $installed (installed data folder)" err || fail "kivctl -v asm said: $(cat err)"

# kivctl draws a chart through its installed module.
QT_QPA_PLATFORM=offscreen "$kivctl" dim RamSample.dim --area "Ramp (1..8)" --png chart.png 2>err || fail "kivctl dim --png: $(cat err)"
[ "$(head -c 8 chart.png | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || fail "kivctl dim --png wrote no PNG"

# The controller says in its event log where its data files came from: a
# copy in the working folder wins over the installed file.
cp "$usr/share/kiv/LeaDef.def" .
work=$(pwd -P)
out=$(QT_QPA_PLATFORM=offscreen "$usr/bin/kiv-controller" --demo --screenshot "$work/demo.png" 2>err) ||
  fail "kiv-controller --demo: $(cat err)"$'\n'"$out"
grep -q ": Data files from $work (working folder): LeaDef.def$" <<<"$out" || fail "kiv-controller's event log: $out"
grep -q ": Data files from $installed (installed data folder): LRegDef.def, CasmDef.def, Default.dim, RamSample.dim, Signals.dim, user-guide.html$" <<<"$out" ||
  fail "kiv-controller's event log: $out"
grep -q "^Debugger: Cmd_End after" <<<"$out" || fail "kiv-controller --demo: $out"
