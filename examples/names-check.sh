# Sourced by scripts/demo after examples/names.ums: what the directory, NT and
# the transcript hold. $demo is the demo folder, $bin the build's programs;
# any check that fails makes the run fail.
fail() { echo "names: $*" >&2; names_failed=1; }
names_failed=0
dump=$(wine "$bin/corvel.exe" dump names.vdb </dev/null 2>&1)
for name in "Jan Ńowak" "Jörg Müller" "山田 太郎"; do
  grep -qF "CN=$name/O=Acme" <<<"$dump" || fail "no person document for $name"
done
grep -qF 'ŻżŻżŻżŻżŻżŻżŻżŻżŻżŻżŻżŻżŻżŻżŻżŻżŻżŻżŻżŻżŻżŻżŻżŻżŻżŻżŻżŻżŻżŻżŻżŻż' <<<"$dump" ||
  fail "the 60-letter last name was not kept whole"
grep -qF 'Łukasz Żółć' <<<"$dump" && fail "the deleted Łukasz Żółć is still in the directory"
# The password each account should have now.
check() { printf '%s\n' "$2" | wine "$bin/ntaccounts.exe" check-password DC1 "$1" --password-stdin >/dev/null 2>&1 ||
  fail "NT password of $1 is not the one it should be"; }
check "Ńowak" Nowak-New-1
check "Nowak" Nowak-Old-1
check "jörg" Joerg-New-1
check "yamada" Yamada-New-1
grep -qF 'Common &password for Ńowak:' "$demo/transcript.txt" || fail "the dialog did not show Ńowak's name"
grep -qF "NT user 'علي حسن' registered successfully in Corvel!" "$demo/transcript.txt" ||
  fail "the run did not report علي حسن"
[ "$names_failed" = 0 ]
