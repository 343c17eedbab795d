# Sourced by scripts/demo after examples/queue-changes.ums: the deleted
# account was never registered, the renamed one was registered under its
# new name, and the offer at unload counted the accounts NT still has.
fail() { echo "queue-changes: $*" >&2; queue_failed=1; }
queue_failed=0
dump=$(wine "$bin/corvel.exe" dump names.vdb </dev/null 2>&1)
transcript=$(cat "$demo/transcript.txt")
grep -qF "Register 3 NT user(s) in Corvel now?" <<<"$transcript" || fail "the unload did not offer the three users NT has"
grep -qF "You have 4 NT user(s)" <<<"$transcript" && fail "the deleted user was still offered"
for name in "Jörg Müller" "山田 太郎" "علي حسن"; do
  grep -qF "CN=$name/O=Acme" <<<"$dump" || fail "no person document for $name"
done
grep -qF "Łukasz" <<<"$dump" && fail "the deleted lzolc was registered"
[ -e corvel/data/mail/lzolc.vdb ] && fail "a mail file was made for the deleted lzolc"
grep -qF 'FullName [type 0x0501, flags 0x0004]: "CN=Jörg Müller/O=Acme"; "jürgen"' <<<"$dump" ||
  fail "Jörg Müller does not carry his new account name"
grep -qF 'NetUserName [type 0x0500, flags 0x0004]: "jürgen"' <<<"$dump" || fail "Jörg Müller has not the network account jürgen"
grep -qF '"jörg"' <<<"$dump" && fail "the old account name jörg reached the directory"
grep -qF "All NT users registered successfully in Corvel!" <<<"$transcript" || fail "the run did not register every user"
printf '%s\n' Joerg-New-1 | wine "$bin/ntaccounts.exe" check-password DC1 jürgen --password-stdin >/dev/null 2>&1 ||
  fail "jürgen has not the common password"
[ "$queue_failed" = 0 ]
