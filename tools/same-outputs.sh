# Sourced by the checks that compare two builds of the tools. same_outputs A B [SOURCE...]:
# A and B are shell functions that run one build's tool in the current directory, as
# `A orvanc ARGS...` or `A quarn ARGS...`. Checks that both write the same module for the
# same source and GUID (the bundled example, the identity sources and each SOURCE given)
# and the same language file of the identity project; each difference goes to `fail`,
# which the caller defines.
same_outputs() {
  local a=$1 b=$2 src name work guid=01234567-89ab-cdef-0123-456789abcdef
  shift 2
  work=$(mktemp -d)
  for src in examples/patrol.src tests/identity/guard.src tests/identity/simple.src "$@"; do
    name=$(basename "$src" .src)
    cp "$src" "$work/"
    (cd "$work" && "$a" orvanc -g $guid "$name.src" "$name.a" >/dev/null 2>&1) || true
    (cd "$work" && "$b" orvanc -g $guid "$name.src" "$name.b" >/dev/null 2>&1) || true
    [ -s "$work/$name.a" ] || fail "$a: no module for $src"
    cmp -s "$work/$name.a" "$work/$name.b" || fail "the modules of $src differ ($a, $b)"
  done
  for side in a b; do
    mkdir -p "$work/q-$side"
    cp -r tests/identity/. "$work/q-$side/"
  done
  (cd "$work/q-a" && "$a" quarn lang.ini >/dev/null) || true
  (cd "$work/q-b" && "$b" quarn lang.ini >/dev/null) || true
  [ -s "$work/q-a/out/lang.lan" ] || fail "$a: no language file"
  cmp -s "$work/q-a/out/lang.lan" "$work/q-b/out/lang.lan" ||
    fail "the language files differ ($a, $b)"
  rm -rf "$work"
}
