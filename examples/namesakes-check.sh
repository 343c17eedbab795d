# Sourced by scripts/demo after examples/namesakes.ums: carries out the
# administration requests, then checks the directory, the requests and the
# NT accounts. $demo is the scenario's folder, $bin the build's programs.
failed=0
check() { if ! grep -qF -- "$2" <<<"$3"; then echo "check: $1: missing: $2"; failed=1; fi; }
absent() { if grep -qF -- "$2" <<<"$3"; then echo "check: $1: unexpected: $2"; failed=1; fi; }
corvel() { (cd "$demo" && WINEDEBUG=-all wine "$bin/corvel.exe" "$@" </dev/null 2>&1); }
CORVEL_PASSWORD=$DEMO_ADMIN_PASSWORD corvel adminp
names=$(corvel dump names.vdb)
requests=$(corvel dump admin4.vdb)
accounts=$(WINEDEBUG=-all wine "$bin/ntaccounts.exe" list DC1 </dev/null 2>&1)
# Anna's person is gone, and with it her place in Sales; Łucja stays a
# member under her directory name, 山田 太郎 under his NT name.
absent "directory" '"CN=Anna Berg/O=Acme"' "$names"
check "directory" 'ListName [type 0x0500, flags 0x0004]: "Sales"' "$names"
check "group Sales" 'Members [type 0x0501, flags 0x0004]: "CN=Łucja Nowak/O=Acme"; "山田 太郎"' "$names"
# Łucja keeps her own account; the renamed nowak left no trace in her person.
check "directory" 'NetUserName [type 0x0500, flags 0x0004]: "lnowak"' "$names"
absent "directory" 'pnowak' "$names"
absent "directory" '"nowak"' "$names"
# One request, for Anna, carried out; none for the namesakes.
check "requests" 'ProxyNameList [type 0x0500, flags 0x0045]: "CN=Anna Berg/O=Acme"' "$requests"
[ "$(grep -c 'ProxyNameList \[' <<<"$requests")" = 1 ] || { echo "check: requests: not exactly one"; failed=1; }
for account in aberg anna2 berg; do
  absent "NT accounts" " $account " "$accounts"
done
check "NT accounts" "lnowak" "$accounts"
check "NT accounts" "pnowak" "$accounts"
[ $failed = 0 ] && echo "check: the directory, the requests and the NT accounts are as expected"
[ $failed = 0 ]
