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
  # fails and names what it could not find. Another install that holds the
  # package manager's locks (an unattended upgrade, a second test run) is
  # waited for, up to ten minutes, instead of failing at once.
  if ! apt_locked_retry apt-get update -qq || \
     ! apt_locked_retry apt-get install -y -qq --no-install-recommends "${missing[@]}"; then
    echo "could not install: ${missing[*]}" >&2
  fi
}

# apt_locked_retry COMMAND...: runs an apt command, again while it fails only
# because another process holds a lock of the package manager, for at most
# ten minutes (DEPS_LOCK_WAIT seconds).
apt_locked_retry() {
  local deadline=$((SECONDS + ${DEPS_LOCK_WAIT:-600})) err rc said=0
  err=$(mktemp)
  while :; do
    rc=0
    "$@" -o DPkg::Lock::Timeout=60 </dev/null >/dev/null 2>"$err" || rc=$?
    if [ $rc -eq 0 ] || ! grep -qiE 'could not get lock|unable to acquire|is held by process' "$err" || \
       [ $SECONDS -ge $deadline ]; then
      break
    fi
    if [ $said = 0 ]; then
      echo "waiting for another install to release the package manager's lock" >&2
      said=1
    fi
    sleep 5
  done
  [ $rc -eq 0 ] || cat "$err" >&2
  rm -f "$err"
  return $rc
}
