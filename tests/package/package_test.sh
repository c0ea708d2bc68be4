#!/usr/bin/env bash
# The Debian package as a user gets it: built by CPack from this build (no
# new compilation), unpacked into a temporary root, its files and desktop
# entry checked, both programs started from the installed paths, and the
# installed window program seen to keep its data in the user's folder.
#   package_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2

fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in cpack dpkg dpkg-deb dpkg-shlibdeps desktop-file-validate lintian; do
  command -v "$tool" >/dev/null || fail "$tool is missing (./run installs it)"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrova-package-XXXXXX")
trap 'rm -rf "$work"' EXIT

# --- build the package into a folder of its own ---------------------------
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack"; }
arch=$(dpkg --print-architecture)
deb="$work/out/kestrova_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no $deb (made: $(ls "$work/out"))"

# Dependencies: the libraries from shlibdeps, the Korean fonts by hand.
depends=$(dpkg-deb -f "$deb" Depends)
for dep in fonts-nanum libqt6widgets6 libc6; do
  [[ ", $depends," == *", $dep"[\ ,]* ]] || fail "Depends lacks $dep: $depends"
done

# --- unpack into a temporary root ------------------------------------------
root="$work/root"
dpkg-deb -x "$deb" "$root"
for f in usr/bin/kestrova usr/bin/kestrova-batch \
         usr/share/applications/kestrova.desktop \
         usr/share/icons/hicolor/scalable/apps/kestrova.svg \
         usr/share/man/man1/kestrova.1.gz usr/share/man/man1/kestrova-batch.1.gz \
         usr/share/man/ko/man1/kestrova.1.gz usr/share/man/ko/man1/kestrova-batch.1.gz \
         usr/share/doc/kestrova/copyright usr/share/doc/kestrova/changelog.gz \
         usr/share/kestrova/ini/ZQwin.ini usr/share/kestrova/ini/documentInfo/documentForm01.xls \
         usr/share/kestrova/fonts/kestrova-fonts.conf usr/share/kestrova/demo/2025/raw.xlsx; do
  [ -f "$root/$f" ] || fail "the package lacks /$f"
done
for x in usr/bin/kestrova usr/bin/kestrova-batch; do [ -x "$root/$x" ] || fail "/$x is not executable"; done
# Every PNG has the size its folder names (width and height from the header).
for size in 16 22 24 32 48 64 128 256; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/kestrova.png"
  [ -f "$png" ] || fail "no ${size}x${size} icon"
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$w $h" = "$size $size" ] || fail "the ${size}x${size} icon is ${w}x${h}"
done

# --- the desktop entry -------------------------------------------------------
desktop="$root/usr/share/applications/kestrova.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
for line in 'Name=Kestrova' 'Name\[ko\]=.+' 'Categories=.*Office;' 'Exec=kestrova %f' 'Icon=kestrova' \
            'MimeType=.*text/csv;' 'MimeType=.*application/vnd.ms-excel;' \
            'MimeType=.*application/vnd.openxmlformats-officedocument.spreadsheetml.sheet;' \
            'MimeType=.*application/vnd.oasis.opendocument.spreadsheet;'; do
  grep -Eq "^$line" "$desktop" || fail "the desktop entry has no line $line"
done

# --- lintian: no error and no warning ----------------------------------------
lintian --fail-on error,warning --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1 \
  || { cat "$work/lintian.log" >&2; fail "lintian"; }

# --- the installed programs ----------------------------------------------------
home="$work/home"
mkdir -p "$home"
run() { env -i PATH=/usr/bin:/bin HOME="$home" XDG_DATA_HOME="$home/data" QT_QPA_PLATFORM=offscreen "$@"; }
out=$(run "$root/usr/bin/kestrova" --version) || fail "kestrova --version"
[ "$out" = "kestrova $version" ] || fail "kestrova --version printed '$out'"
out=$(run "$root/usr/bin/kestrova-batch" help) || fail "kestrova-batch help"
[[ "$out" == 사용법:* ]] || fail "kestrova-batch help printed '$out'"

# The window program starts, seeds ini/ in the user's data folder from the
# package's templates, and writes nothing beside itself (root could).
out=$(run timeout 60 env KESTROVA_REPORT_SHOWN=1 "$root/usr/bin/kestrova" 2>"$work/kestrova.err") \
  || { cat "$work/kestrova.err" >&2; fail "the installed kestrova did not start"; }
[[ "$out" == *KESTROVA_SHOWN* ]] || fail "the installed kestrova showed no window: $out"
data="$home/data/kestrova"
cmp "$root/usr/share/kestrova/ini/documentInfo/documentForm01.xls" "$data/ini/documentInfo/documentForm01.xls" \
  || fail "ini/ was not seeded from the package"
[ -f "$data/ini/ZQwin.ini" ] || fail "no settings file in $data/ini"
[ ! -e "$root/usr/ini" ] || fail "the installed program wrote beside itself: $root/usr/ini"
echo "package test: $deb passed"
