# Sourced by scripts/demo after examples/synch.ums: the NT passwords, the
# person documents and the transcript. $demo is the demo folder, $bin the
# build's programs; any check that fails makes the run fail.
failed=0
check() { if ! grep -qF -- "$2" <<<"$3"; then echo "check: $1: missing: $2"; failed=1; fi; }
password() { printf '%s\n' "$2" | wine "$bin/ntaccounts.exe" check-password DC1 "$1" --password-stdin >/dev/null 2>&1 ||
  { echo "check: NT password of $1 is not the one synchronised"; failed=1; }; }
password ali Ali-Synch-1
password jürgen Jürgen-Synch-1
password lzolc Żółć-Synch-1
password yamada 山田-Synch-1
names=$(cd "$demo" && WINEDEBUG=-all wine "$bin/corvel.exe" dump names.vdb </dev/null 2>&1)
transcript=$(cat "$demo/transcript.txt")
# Jürgen's person carries his new account and is found by his NT name.
check "directory" 'FullName [type 0x0501, flags 0x0004]: "CN=Jürgen Groß/O=Acme"; "jgross"; "Jürgen Groß"' "$names"
check "directory" 'NetUserName [type 0x0500, flags 0x0004]: "jürgen"' "$names"
for person in "ali علي حسن" "lzolc Łukasz Żółć" "yamada 山田 太郎"; do
  account=${person%% *} fullname=${person#* }
  check "directory" "FullName [type 0x0501, flags 0x0004]: \"CN=$fullname/O=Acme\"; \"$account\"" "$names"
  check "directory" "NetUserName [type 0x0500, flags 0x0004]: \"$account\"" "$names"
done
[ "$(grep -cE 'HTTPPassword \[type 0x0500, flags 0x0004\]: "\([0-9a-f]{32}\)"' <<<"$names")" = 4 ] ||
  { echo "check: directory: not every person has an internet password digest"; failed=1; }
check "transcript" 'Common &password for jürgen:' "$transcript"
check "transcript" "NT user 'yamada' successfully synchronized with Corvel." "$transcript"
check "transcript" "4 user(s) synchronized successfully.  0 attempt(s) with errors." "$transcript"
[ $failed = 0 ] && echo "check: NT and the directory are as expected"
[ $failed = 0 ]
