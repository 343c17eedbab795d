# Sourced by scripts/demo after examples/shared-members.ums, in the demo
# folder: every user registered once with one generated password, and both
# groups listing their members by directory name.
failed=0
fail() { echo "shared-members: $*" >&2; failed=1; }
corvel() { WINEDEBUG=-all wine "$bin/corvel.exe" "$@" </dev/null 2>&1; }
names=$(corvel dump names.vdb)
store=$(corvel dump NTSync45.vdb)
grep -qF 'You have 5 NT user(s) pending Corvel registration.' "$demo/transcript.txt" ||
  fail "the run was not offered five users"
grep -qF 'All NT users registered successfully in Corvel!' "$demo/transcript.txt" || fail "the run had failures"
for name in "Anna Berg" "Łucja Nowak" "Jürgen Groß" "山田 太郎" "أحمد حداد"; do
  [ "$(grep -cF "FullName [type 0x0501, flags 0x0004]: \"CN=$name/O=Acme\"" <<<"$names")" = 1 ] ||
    fail "not exactly one person document for $name"
done
for name in "Anna Berg" "Łucja Nowak" "Jürgen Groß" "山田 太郎" "أحمد حداد"; do
  [ "$(grep -cF "NewUser [type 0x0500, flags 0x0004]: \"$name\"" <<<"$store")" = 1 ] ||
    fail "not exactly one generated password for $name"
done
grep -qF 'Members [type 0x0501, flags 0x0004]: "CN=Anna Berg/O=Acme"; "Sales"' <<<"$names" ||
  fail "Staff does not list Anna by her directory name and Sales"
grep -qF 'Members [type 0x0501, flags 0x0004]: "CN=Anna Berg/O=Acme"; "CN=Łucja Nowak/O=Acme"; "CN=Jürgen Groß/O=Acme"; "CN=山田 太郎/O=Acme"; "CN=أحمد حداد/O=Acme"' <<<"$names" ||
  fail "Sales does not list its members by their directory names"
[ $failed = 0 ] && echo "shared-members: every user registered once, the groups list them by directory name"
[ $failed = 0 ]
