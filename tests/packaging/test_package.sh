#!/usr/bin/env bash
# Packs this build as a Debian package, unpacks it into a temporary root and
# runs the packaged program from there as a user would after installing it:
# the unpacked tree read-only, HOME a temporary folder. The list of the
# packaged demo must be written, the store must appear in that home, and
# nothing may change inside the unpacked tree, whoever runs the test (root
# ignores the read-only modes, so the tree is compared before and after).
# Then lintian, when installed, must find no error in the package.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
debs=("$work"/pkg/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb: ${debs[*]}"
deb=${debs[0]}
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libqt6widgets6 libsqlite3 libxlsxwriter libc6; do
  [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib"
done

root=$work/root
dpkg-deb -x "$deb" "$root"
for f in usr/bin/perechen usr/bin/sch-host \
         usr/lib/perechen/DBX32.dll usr/lib/perechen/MSFLXGRD.OCX usr/lib/perechen/MSFLXGRD.OCA \
         usr/lib/perechen/MSFLXGRD.DEP usr/share/perechen/DATABASE.mdb usr/share/perechen/examples/demo.sch \
         usr/share/applications/org.example.perechen.desktop usr/share/mime/packages/perechen.xml \
         usr/share/icons/hicolor/scalable/apps/org.example.perechen.svg \
         usr/share/metainfo/org.example.perechen.metainfo.xml usr/share/doc/perechen/copyright; do
  [ -f "$root/$f" ] || fail "the package lacks /$f"
done
# The description holds the digest of the module as packed, not as built.
digest=$(sha256sum "$root/usr/lib/perechen/MSFLXGRD.OCX" | cut -d' ' -f1)
grep -qx "SHA256=$digest" "$root/usr/lib/perechen/MSFLXGRD.OCA" || fail "MSFLXGRD.OCA does not describe the packed module"

chmod -R a-w "$root"
snapshot() { (cd "$root" && find . -printf '%y %m %s %T@ %p\n' | sort && find . -type f -exec sha256sum {} + | sort); }
before=$(snapshot)

home=$work/home
out=$work/out
mkdir -p "$home" "$out"
run() {
  env -i PATH=/usr/bin:/bin HOME="$home" LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen "$@"
}
demo=$root/usr/share/perechen/examples/demo.sch
run "$root/usr/bin/perechen" --version | grep -q '^perechen ' || fail "perechen --version"
# Every command the overview names has its own help and its section in the
# manual page built from those texts.
for program in perechen sch-host; do
  usage=$(run "$root/usr/bin/$program" --help)
  manual=$(zcat "$root/usr/share/man/man1/$program.1.gz")
  commands=$(sed -n '/^Commands:$/,/^$/s/^  \([a-z][a-z-]*\).*/\1/p' <<<"$usage")
  [ -n "$commands" ] || fail "$program --help names no commands"
  for command in $commands; do
    help=$(run "$root/usr/bin/$program" "$command" --help) || fail "$program $command --help"
    [[ ${help,,} == "usage: $program $command"* ]] || fail "$program $command --help: $help"
    [[ $manual == *".SS \"$program $command\""* ]] || fail "the manual page has no section on $program $command"
  done
done

run "$root/usr/bin/perechen" export "$demo" -o "$out/demo.xlsx" --pdf "$out/demo.pdf" || fail "perechen export of the packaged demo"
[ "$(head -c 2 "$out/demo.xlsx")" = PK ] || fail "no workbook written"
[ "$(head -c 4 "$out/demo.pdf")" = %PDF ] || fail "no PDF written"
store=$home/.local/share/perechen/DATABASE.mdb
[ "$(head -c 15 "$store")" = "SQLite format 3" ] || fail "no store made under the home: $store"

# The store made in the home is the one the export reads.
sqlite3 "$store" "INSERT INTO DOCS (FILE, OBOZ) VALUES ('demo.sch', 'ПКГТ.000013.001 ПЭ3');"
run "$root/usr/bin/perechen" export "$demo" -o "$out/titled.xlsx" || fail "perechen export with a filled store"
python3 - "$out/titled.xlsx" <<'PY' || fail "the title block from the user's store is not in the list"
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    text = "".join(z.read(n).decode("utf-8") for n in z.namelist() if n.endswith(".xml"))
sys.exit(0 if "ПКГТ.000013.001 ПЭ3" in text else 1)
PY

# perechen check reads that same store: the record put in above is found
# (its empty product name is reported), so none says the record is missing.
findings=$(run "$root/usr/bin/perechen" check "$demo" --json) && fail "perechen check found nothing in the demo" || true
[[ $findings == *'"title-block-empty"'* && $findings != *'"no-title-block"'* ]] \
  || fail "perechen check does not read the user's store: $findings"

# XDG_DATA_HOME, when set, holds the store instead.
xdg=$work/xdg
env -i PATH=/usr/bin:/bin HOME="$home" XDG_DATA_HOME="$xdg" LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen \
  "$root/usr/bin/perechen" export "$demo" -o "$out/xdg.xlsx" || fail "perechen export with XDG_DATA_HOME"
[ -f "$xdg/perechen/DATABASE.mdb" ] || fail "no store made under XDG_DATA_HOME"
# check makes the store on first use too, and finds no record in a new one.
xdg2=$work/xdg2
findings=$(env -i PATH=/usr/bin:/bin HOME="$home" XDG_DATA_HOME="$xdg2" LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen \
  "$root/usr/bin/perechen" check "$demo" --json) && fail "perechen check found nothing in the demo" || true
[ -f "$xdg2/perechen/DATABASE.mdb" ] || fail "perechen check made no store under XDG_DATA_HOME"
[[ $findings == *'"no-title-block"'* ]] || fail "perechen check of a new store: $findings"

after=$(snapshot)
[ "$before" = "$after" ] || { diff <(echo "$before") <(echo "$after") >&2 || true; fail "the unpacked tree changed"; }

if command -v lintian >/dev/null; then
  # Run as root, lintian only warns about that.
  lintian --fail-on error "$deb" || fail "lintian reports errors"
else
  echo "lintian is not installed: the package was not checked with it"
fi
echo "package test passed: $(basename "$deb")"
