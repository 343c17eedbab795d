# Sourced by scripts/demo after examples/workstation.ums: waits until the
# hub's own task has carried out the deletion request, stops both servers
# (they must stop cleanly), then looks at the hub's directory, requests and
# certification log, at the servers' data directories, and at what the
# workstation holds.
# $demo is the scenario's folder, $bin the build's programs, $hub and
# $mailserver the servers' data directories.
failed=0
check() { if ! grep -qF -- "$2" <<<"$3"; then echo "check: $1: missing: $2"; failed=1; fi; }
absent() { if grep -qF -- "$2" <<<"$3"; then echo "check: $1: unexpected: $2"; failed=1; fi; }
corvel() { (cd "$demo" && WINEDEBUG=-all wine "$bin/corvel.exe" "$@" </dev/null 2>&1); }
# The hub's own databases, read with its own settings once it has stopped.
hubdump() { (CORVEL_INI=$(win "$hub/server.ini") && corvel dump "$1"); }
# The task runs every second; it logs each round that carried something out.
for _ in $(seq 100); do
  grep -q 'administration requests: [1-9][0-9]* carried out' "$hub/server.log" && break
  sleep 0.2
done
for server in "$hub" "$mailserver"; do
  corvel stop "$(win "$server")" >/dev/null || { echo "check: $server: the server did not stop"; failed=1; }
  grep -q 'stopped; every database closed' "$server/server.log" || { echo "check: $server: no clean stop logged"; failed=1; }
done
# The hub's data directory holds nothing half made (a mail server has no
# certification log, which the check asks for).
corvel check "$(win "$hub")" >/dev/null || { echo "check: hub: $(corvel check "$(win "$hub")")"; failed=1; }
names=$(hubdump names.vdb)
requests=$(hubdump admin4.vdb)
transcript=$(cat "$demo/transcript.txt")
# The lists in the dialogs came from the hub: its registration profile and,
# once registered, its groups.
check "setup dialog" 'combo 4105 "None" [*None, Standard]' "$transcript"
check "setup dialog" 'combo 4245 "None" [*None, Księgowość, Vertrieb]' "$transcript"
check "mail options" 'text "Mail/Acme"' "$transcript"
# Vertrieb stays with its members by their NT names; Księgowość is gone.
check "hub directory" 'ListName [type 0x0500, flags 0x0004]: "Vertrieb"' "$names"
check "hub directory" '"山田 太郎"; "أحمد حداد"' "$names"
absent "hub directory" '"Księgowość"' "$names"
# One request, for Księgowość, signed by the administrator and carried out.
check "hub requests" 'ProxyNameList [type 0x0500, flags 0x0045]: "Księgowość"' "$requests"
check "hub requests" 'ProxyStatus' "$requests"
check "hub requests" '"Done"' "$requests"
check "hub log" 'administration requests: 1 carried out, 0 refused, 0 failed' "$(cat "$hub/server.log")"
check "transcript" "Corvel Group 'Księgowość' successfully deleted from the Keldan Directory." "$transcript"
# The new users: person documents on the hub naming the mail server, their
# certifications in its log, their mail files on the mail server only, and
# their ID files on the workstation.
certlog=$(hubdump certlog.vdb)
for user in "zwojcik Zofia Wójcik" "hsato 佐藤 花子"; do
  account=${user%% *} fullname=${user#* }
  check "hub directory" "\"CN=$fullname/O=Acme\"; \"$account\"" "$names"
  check "hub certification log" "\"CN=$fullname/O=Acme\"" "$certlog"
  check "transcript" "NT user '$fullname' registered successfully in Corvel!" "$transcript"
  [ -s "$mailserver/mail/$account.vdb" ] || { echo "check: mail server: no mail file for $account"; failed=1; }
  [ ! -e "$hub/mail/$account.vdb" ] || { echo "check: hub: a mail file for $account"; failed=1; }
  [ -s "$demo/corvel/data/ids/people/$account.id" ] || { echo "check: workstation: no ID file for $account"; failed=1; }
done
check "hub directory" 'MailServer [type 0x0500, flags 0x0004]: "Mail/Acme"' "$names"
# The workstation keeps no directory or requests of its own.
for file in names.vdb admin4.vdb certlog.vdb; do
  [ ! -e "$demo/corvel/data/$file" ] || { echo "check: workstation: $file was made locally"; failed=1; }
done
[ $failed = 0 ] && echo "check: the hub's directory, requests and certifications, the mail server and the workstation are as expected"
[ $failed = 0 ]
