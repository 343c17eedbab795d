# Sourced by scripts/demo for examples/two-domains.ums: two NT domains,
# ACME (controller DC1) and OTHER (DC2), each with accounts of the same
# names. Only ACME's accounts are registered; OTHER's keep their passwords.
nt() { wine "$bin/ntaccounts.exe" "$@" </dev/null >/dev/null; }
ntpass() { printf '%s\n' "$1" | wine "$bin/ntaccounts.exe" "${@:2}" --password-stdin >/dev/null; }
for dc in DC1 DC2; do
  nt create-computer $dc --role pdc --min-password 8
  ntpass "Erik-Old-$dc" add-user $dc erik --full-name "Erik Łąkowski"
  ntpass "Joerg-Old-$dc" add-user $dc jörg --full-name "Jörg Müller"
  ntpass "Yamada-Old-$dc" add-user $dc yamada --full-name "山田 太郎"
  ntpass "Ali-Old-$dc" add-user $dc ali --full-name "علي حسن"
done
echo "demo: NT domains ACME on \\\\DC1 and OTHER on \\\\DC2, with the same account names"
