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

# XDG_DATA_HOME, when set, holds the store instead.
xdg=$work/xdg
env -i PATH=/usr/bin:/bin HOME="$home" XDG_DATA_HOME="$xdg" LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen \
  "$root/usr/bin/perechen" export "$demo" -o "$out/xdg.xlsx" || fail "perechen export with XDG_DATA_HOME"
[ -f "$xdg/perechen/DATABASE.mdb" ] || fail "no store made under XDG_DATA_HOME"

after=$(snapshot)
[ "$before" = "$after" ] || { diff <(echo "$before") <(echo "$after") >&2 || true; fail "the unpacked tree changed"; }

if command -v lintian >/dev/null; then
  # Run as root, lintian only warns about that.
  lintian --fail-on error "$deb" || fail "lintian reports errors"
else
  echo "lintian is not installed: the package was not checked with it"
fi
echo "package test passed: $(basename "$deb")"
