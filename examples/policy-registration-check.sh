# Sourced by scripts/demo after examples/policy-registration.ums: each user
# has a person document with the names, account, mail file and ID the
# policy gives, no internet password digest, and its common NT password.
fail() { echo "policy-registration: $*" >&2; policy_failed=1; }
policy_failed=0
dump=$(wine "$bin/corvel.exe" dump names.vdb </dev/null 2>&1)
for user in "lwas:Łucja Wąs" "sato:佐藤 花子" "fatima:فاطمة علي"; do
  account=${user%%:*} name=${user#*:}
  grep -qF "CN=$name/O=Acme" <<<"$dump" || fail "no person document for $name"
  grep -qF "mail\\$account.vdb" <<<"$dump" || fail "$name has not the policy's mail file"
  [ -f "corvel/data/mail/$account.vdb" ] || fail "the mail file of $name was not made"
  [ -f "corvel/data/ids/people/$account.id" ] || fail "the ID file of $name was not made"
  grep -qF "NT user '$name' registered successfully in Corvel!" "$demo/transcript.txt" ||
    fail "the run did not report $name"
done
grep -qF "Jan Kowalczyk" <<<"$dump" && fail "a user was registered without a certifier"
grep -qF HTTPPassword <<<"$dump" && fail "an internet password digest was stored though none was given"
check() { printf '%s\n' "$2" | wine "$bin/ntaccounts.exe" check-password DC1 "$1" --password-stdin >/dev/null 2>&1 ||
  fail "NT password of $1 is not the common one"; }
check lwas Lucja-New-1
check sato Hanako-New-1
check fatima Fatima-New-1
[ "$policy_failed" = 0 ]
