# Debian packages the tools need, and those the tests need besides (mandoc
# checks the manual pages);
# installed when missing and root.
BUILD_PACKAGES="cmake g++ make zlib1g-dev"
TEST_PACKAGES="libgtest-dev libgmock-dev libcapstone-dev libunicorn-dev python3 clang-format mandoc"
# The 32-bit Linux build, whose tests run under qemu-i386 (GoogleTest from the
# sources of "googletest").
LINUX32_PACKAGES="g++-multilib lib32z1-dev qemu-user googletest"
# The Windows cross builds (GoogleTest from the sources of "googletest") and
# the 64-bit wine that runs their tests.
# python3 writes the zips.
WINDOWS_PACKAGES="g++-mingw-w64-i686 g++-mingw-w64-x86-64 libz-mingw-w64-dev python3 googletest wine wine64"

# install_missing PACKAGE...
install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]} (run as root to install them)" >&2
    return 0
  fi
  export DEBIAN_FRONTEND=noninteractive
  # A failed install is reported, not fatal here: the configure step then
  # fails and names what it could not find.
  if ! { apt-get update -qq </dev/null && \
         apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null >/dev/null; }; then
    echo "could not install: ${missing[*]}" >&2
  fi
}
