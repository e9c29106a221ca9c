# The set-up scripts/test and scripts/demo share, sourced in the repository's root with `root`
# set to it: installs
# what the build needs (as root) and fetches the SQLite source. Sets `tarball`, the SQLite
# tarball's path (QUILLAN_SQLITE_TARBALL when given).

# clang-14 does not pull in libFuzzer and the sanitizer runtimes: libclang-rt-14-dev has them.
pkgs=(cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev libexpat1-dev
      libicu-dev libroaring-dev nlohmann-json3-dev libblkid-dev libmagic-dev libjpeg-dev clang libclang-rt-14-dev python3)
command -v npm >/dev/null 2>&1 || pkgs+=(npm)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  else
    echo "Missing packages; run: sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
fi

if [ -z "${QUILLAN_SQLITE_TARBALL:-}" ]; then
  scripts/fetch-sqlite
  tarball="$root/.deps/sqlite-autoconf-3520000.tar.gz"
else
  tarball="$QUILLAN_SQLITE_TARBALL"
fi
