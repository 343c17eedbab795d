# Sourced by scripts/demo after examples/workstation.ums: waits until the
# hub's own task has carried out the two deletion requests, stops both servers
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
# The task runs every second; it logs each round that carried something
# out, and each request it refused or failed.
carried() { awk -F'administration requests: ' 'NF > 1 { n += $2 + 0 } END { print n + 0 }' "$hub/server.log"; }
for _ in $(seq 100); do
  [ "$(carried)" -ge 2 ] && break
  grep -q ') refused: \|) failed: ' "$hub/server.log" && break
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
# Two requests, for Księgowość and for 佐藤 花子 with her mail file on the
# mail server, signed by the administrator and carried out by the hub.
check "hub requests" 'ProxyNameList [type 0x0500, flags 0x0045]: "Księgowość"' "$requests"
check "hub requests" 'ProxyNameList [type 0x0500, flags 0x0045]: "CN=佐藤 花子/O=Acme"' "$requests"
check "hub requests" 'ProxyDatabasePath [type 0x0500, flags 0x0045]: "mail\hsato.vdb"' "$requests"
check "hub requests" 'ProxyStatus' "$requests"
absent "hub requests" '"Failed"' "$requests"
absent "hub requests" '"Refused"' "$requests"
[ "$(carried)" = 2 ] || { echo "check: hub log: $(carried) requests carried out, not 2"; failed=1; }
absent "hub log" ') failed: ' "$(cat "$hub/server.log")"
check "transcript" "Corvel Group 'Księgowość' successfully deleted from the Keldan Directory." "$transcript"
# The new users: their certifications in the hub's log, no mail files on
# the hub, and their ID files on the workstation; Zofia's person document on
# the hub naming the mail server and her mail file on the mail server; of
# 佐藤 花子, deleted again, neither.
certlog=$(hubdump certlog.vdb)
for user in "zwojcik Zofia Wójcik" "hsato 佐藤 花子"; do
  account=${user%% *} fullname=${user#* }
  check "hub certification log" "\"CN=$fullname/O=Acme\"" "$certlog"
  check "transcript" "NT user '$fullname' registered successfully in Corvel!" "$transcript"
  [ ! -e "$hub/mail/$account.vdb" ] || { echo "check: hub: a mail file for $account"; failed=1; }
  [ -s "$demo/corvel/data/ids/people/$account.id" ] || { echo "check: workstation: no ID file for $account"; failed=1; }
done
check "hub directory" '"CN=Zofia Wójcik/O=Acme"; "zwojcik"' "$names"
[ -s "$mailserver/mail/zwojcik.vdb" ] || { echo "check: mail server: no mail file for zwojcik"; failed=1; }
absent "hub directory" '"CN=佐藤 花子/O=Acme"; "hsato"' "$names"
[ ! -e "$mailserver/mail/hsato.vdb" ] || { echo "check: mail server: the mail file of hsato stays"; failed=1; }
check "hub directory" 'MailServer [type 0x0500, flags 0x0004]: "Mail/Acme"' "$names"
# The workstation keeps no directory or requests of its own.
for file in names.vdb admin4.vdb certlog.vdb; do
  [ ! -e "$demo/corvel/data/$file" ] || { echo "check: workstation: $file was made locally"; failed=1; }
done
[ $failed = 0 ] && echo "check: the hub's directory, requests and certifications, the mail server and the workstation are as expected"
[ $failed = 0 ]
