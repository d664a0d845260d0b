#!/usr/bin/env bash
# The menu entry, the file types and the AppStream metadata pass their
# validators, and the menu entry names what the package installs.
set -euo pipefail
dir=$1
desktop=$dir/org.example.perechen.desktop
desktop-file-validate "$desktop"
appstreamcli validate --no-net "$dir/org.example.perechen.metainfo.xml"
xmllint --noout "$dir/perechen-mime.xml" 2>/dev/null || python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' "$dir/perechen-mime.xml"
grep -qx 'Exec=perechen open %f' "$desktop"
grep -qx 'Icon=org.example.perechen' "$desktop"
grep -q '^Categories=.*Electronics;' "$desktop"
# Every type the entry opens is one the package defines.
for type in $(sed -n 's/^MimeType=//p' "$desktop" | tr ';' ' '); do
  grep -q "type=\"$type\"" "$dir/perechen-mime.xml" || { echo "FAIL: $type is not defined" >&2; exit 1; }
done
echo "desktop files valid"
