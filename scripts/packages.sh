# The Debian packages the build, the tests, the benchmarks and the fuzz targets need.
# Sourced by scripts/test and scripts/fuzz; each later layer adds its own here.
ZORVEL_PACKAGES=(
  cmake ninja-build g++ clang libclang-rt-14-dev ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev
  zlib1g-dev libicu-dev
  libmspack-dev gcab cabextract
  libasio-dev libsodium-dev
  qt6-base-dev qt6-charts-dev libgl-dev fonts-dejavu-core qt6-translations-l10n
  poppler-utils xvfb xauth
  python3 python3-xlrd python3-xlwt sqlite3
  postgresql-15 libpq-dev
)

# Installs whatever of ZORVEL_PACKAGES is missing (apt-get update first; sudo when not root).
zorvel_install_packages() {
  local missing=() p
  for p in "${ZORVEL_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
}
