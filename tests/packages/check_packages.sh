#!/usr/bin/env bash
# Makes the packages with cpack and uses them:
#   bash check_packages.sh CPACK BUILD_DIR VERSION MODULE_DIR WINDOWS_X86_GAU EXPECTED_DRIVE_OUTPUT
# - drennomar-panel_VERSION_amd64.deb: unpacked into a temporary root with
#   dpkg -x (with CI=true as root: installed with apt, removed at the end);
#   from an unrelated folder, `drennomar-panel --version` names VERSION for
#   the program and the module it finds, and the default drive from the
#   installed examples prints the expected lines; its control fields, and
#   lintian (where installed) reports no error.
# - drennomar-VERSION-fs2004.zip: Gauges/Drennomar.gau is byte for byte the
#   windows-x86 build's, with the how-to and the panel.cfg example beside it.
set -euo pipefail
cpack=$1 build=$2 version=$3 module_dir=$4 windows_gau=$5 expected_drive=$6

work=$(mktemp -d)
installed=""
cleanup() {
  if [[ -n ${installed} ]]; then
    DEBIAN_FRONTEND=noninteractive dpkg -r drennomar-panel >/dev/null 2>&1 || true
  fi
  rm -rf "${work}"
}
trap cleanup EXIT
fail() {
  echo "packages: $*" >&2
  exit 1
}

# --- Making them ------------------------------------------------------------
zip_wanted=0
if [[ -f ${windows_gau} ]]; then zip_wanted=1; fi
generators=DEB
if ((zip_wanted)); then generators="DEB;ZIP"; fi
(cd "${build}" && "${cpack}" -G "${generators}" -B "${work}/made" >"${work}/cpack.log" 2>&1) ||
  fail "cpack failed: $(tail -n 20 "${work}/cpack.log")"
deb="${work}/made/drennomar-panel_${version}_amd64.deb"
zip="${work}/made/drennomar-${version}-fs2004.zip"
[[ -f ${deb} ]] || fail "no ${deb##*/}; cpack made: $(ls "${work}/made")"

# --- The .deb -------------------------------------------------------------------
field() { dpkg-deb -f "${deb}" "$1"; }
[[ $(field Package) == drennomar-panel ]] || fail "Package is '$(field Package)'"
[[ $(field Version) == "${version}" ]] || fail "Version is '$(field Version)', expected ${version}"
[[ $(field Architecture) == amd64 ]] || fail "Architecture is '$(field Architecture)'"
# dpkg-shlibdeps found the libraries the program and the module link.
for library in libc6 libcairo2 libstdc++6; do
  field Depends | grep -q "${library}" || fail "Depends lacks ${library}: $(field Depends)"
done
contents=$(dpkg-deb -c "${deb}")
for path in ./usr/bin/drennomar-panel "./usr/${module_dir}/Drennomar.gau" \
  ./usr/share/man/man1/drennomar-panel.1.gz ./usr/share/doc/drennomar-panel/copyright \
  ./usr/share/doc/drennomar-panel/changelog.gz ./usr/share/doc/drennomar-panel/README.md \
  ./usr/share/doc/drennomar-panel/examples/drive.panel \
  ./usr/share/doc/drennomar-panel/examples/panel.cfg; do
  grep -q " ${path}\$" <<<"${contents}" || fail "the .deb lacks ${path}"
done

if [[ ${CI:-} == true && $(id -u) -eq 0 ]]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${deb}" \
    >"${work}/apt.log" 2>&1 || fail "apt-get install failed: $(tail -n 20 "${work}/apt.log")"
  installed=1
  root=""
else
  root="${work}/root"
  dpkg -x "${deb}" "${root}"
fi
program="${root}/usr/bin/drennomar-panel"
module="${root}/usr/${module_dir}/Drennomar.gau"

mkdir -p "${work}/elsewhere"
cd "${work}/elsewhere"
"${program}" --version >version.out 2>version.err || fail "--version failed: $(cat version.err)"
expected_version="drennomar-panel ${version}
module ${module}: file ${version}.0, product ${version}.0, type 1, os 0x00010004"
[[ $(cat version.out) == "${expected_version}" ]] ||
  fail "--version printed
$(cat version.out)
expected
${expected_version}"

"${program}" --panel default "${root}/usr/share/doc/drennomar-panel/examples/drive.panel" \
  >drive.out 2>drive.err || fail "the default drive failed: $(cat drive.err)"
cmp -s drive.out "${expected_drive}" ||
  fail "the default drive printed other lines: $(diff "${expected_drive}" drive.out | head -n 20)"
[[ -z $(ls -A | grep -v -e '^version\.' -e '^drive\.') ]] || fail "the drive wrote into its folder"

# The manual page reads without warnings.
if command -v man >/dev/null; then
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "${root}/usr/share/man/man1/drennomar-panel.1.gz" \
    >/dev/null 2>man.err || true
  [[ ! -s man.err ]] || fail "the manual page has warnings: $(cat man.err)"
fi

if command -v lintian >/dev/null; then
  lintian --fail-on error --tag-display-limit 0 "${deb}" >lintian.out 2>&1 ||
    fail "lintian reports errors: $(cat lintian.out)"
  # Warnings are listed for the log; each known one is explained in
  # cmake/DrennomarPackage.cmake.
  cat lintian.out
fi

# --- The .zip -------------------------------------------------------------------
if ((zip_wanted)); then
  [[ -f ${zip} ]] || fail "no ${zip##*/}; cpack made: $(ls "${work}/made")"
  mkdir -p "${work}/zip"
  (cd "${work}/zip" && unzip -q "${zip}")
  for path in Gauges/Drennomar.gau Drennomar/README.txt Drennomar/panel.cfg; do
    [[ -f ${work}/zip/${path} ]] || fail "the .zip lacks ${path}: $(unzip -Z1 "${zip}")"
  done
  [[ $(unzip -Z1 "${zip}" | grep -vc /\$) -eq 3 ]] || fail "the .zip holds more: $(unzip -Z1 "${zip}")"
  cmp -s "${work}/zip/Gauges/Drennomar.gau" "${windows_gau}" ||
    fail "Gauges/Drennomar.gau differs from ${windows_gau}"
  grep -q $'\r$' "${work}/zip/Drennomar/README.txt" || fail "README.txt lacks Windows line ends"
  grep -q "Drennomar ${version}" "${work}/zip/Drennomar/README.txt" || fail "README.txt lacks the version"
fi
echo "packages: ${deb##*/}$( ((zip_wanted)) && echo " and ${zip##*/}") made and used"
