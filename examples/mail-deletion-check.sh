# Sourced by scripts/demo after examples/mail-deletion.ums: carries out the
# administration requests, then checks the directory, the group, the mail
# files and the requests. $demo is the scenario's folder, $bin the build's
# programs.
failed=0
check() { if ! grep -qF -- "$2" <<<"$3"; then echo "check: $1: missing: $2"; failed=1; fi; }
absent() { if grep -qF -- "$2" <<<"$3"; then echo "check: $1: unexpected: $2"; failed=1; fi; }
corvel() { (cd "$demo" && WINEDEBUG=-all wine "$bin/corvel.exe" "$@" </dev/null 2>&1); }
adminp=$(CORVEL_PASSWORD=$DEMO_ADMIN_PASSWORD corvel adminp)
names=$(corvel dump names.vdb)
requests=$(corvel dump admin4.vdb)
check "adminp" "adminp: 3 request(s) carried out, 0 refused, 0 failed" "$adminp"
# The three are gone from the directory, and from Sales, which stays.
for name in "Anna Berg" "Łucja Nowak" "山田 太郎"; do
  check "requests" "ProxyNameList [type 0x0500, flags 0x0045]: \"CN=$name/O=Acme\"" "$requests"
  absent "directory" "\"CN=$name/O=Acme\"" "$names"
done
check "directory" 'ListName [type 0x0500, flags 0x0004]: "Sales"' "$names"
# Anna's request keeps her mail file; Łucja's and 山田's name theirs.
check "requests" 'ProxyDeleteMailfile [type 0x0500, flags 0x0205]: "0"' "$requests"
for option in '"1"' '"2"'; do
  check "requests" "ProxyDeleteMailfile [type 0x0500, flags 0x0205]: $option" "$requests"
done
for file in lnowak yamada; do
  check "requests" "ProxyDatabasePath [type 0x0500, flags 0x0045]: \"mail\\$file.vdb\"" "$requests"
  [ ! -e "$demo/corvel/data/mail/$file.vdb" ] || { echo "check: mail file $file.vdb is still there"; failed=1; }
done
[ -e "$demo/corvel/data/mail/aberg.vdb" ] || { echo "check: Anna's mail file is gone"; failed=1; }
[ $failed = 0 ] && echo "check: the directory, the group, the mail files and the requests are as expected"
[ $failed = 0 ]
