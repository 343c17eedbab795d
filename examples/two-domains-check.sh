# Sourced by scripts/demo after examples/two-domains.ums: each common
# password reached the account of the domain its user was queued from.
fail() { echo "two-domains: $*" >&2; two_domains_failed=1; }
two_domains_failed=0
dump=$(wine "$bin/corvel.exe" dump names.vdb </dev/null 2>&1)
for name in "Erik Łąkowski" "Jörg Müller" "山田 太郎" "علي حسن"; do
  grep -qF "CN=$name/O=Acme" <<<"$dump" || fail "no person document for $name"
done
check() { printf '%s\n' "$3" | wine "$bin/ntaccounts.exe" check-password "$1" "$2" --password-stdin >/dev/null 2>&1 ||
  fail "NT password of $2 on $1 is not the one it should be"; }
for pair in erik:Erik jörg:Joerg yamada:Yamada ali:Ali; do
  account=${pair%%:*} word=${pair#*:}
  check DC1 "$account" Queued-New-12
  check DC2 "$account" "$word-Old-DC2"
done
grep -qF "All NT users registered successfully in Corvel!" "$demo/transcript.txt" ||
  fail "the run did not report every user registered"
[ "$two_domains_failed" = 0 ]
