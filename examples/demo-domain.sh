# Sourced by scripts/demo: the demo's NT domain ACME, whose primary domain
# controller DC1 already holds an administrator and two users. NTACCOUNTS_DIR
# names the folder; $bin the build's programs.
nt() { wine "$bin/ntaccounts.exe" "$@" </dev/null >/dev/null; }
ntpass() { printf '%s\n' "$1" | wine "$bin/ntaccounts.exe" "${@:2}" --password-stdin >/dev/null; }
nt create-computer DC1 --role pdc --min-password 8
ntpass 'Admin-Pass-1' add-user DC1 admin --full-name "Domain Administrator" --comment "Manages the domain"
ntpass 'Erik-Pass-1' add-user DC1 erik --full-name "Erik Lund" --comment "Accounts"
ntpass 'Maja-Pass-1' add-user DC1 maja --full-name "Maja Holm" --comment "Accounts"
nt add-group DC1 Accounting --comment "Accounting team" --member erik --member maja
nt add-local-group DC1 Administrators --comment "Administer the domain" --member admin
echo "demo: NT domain ACME seeded on \\\\DC1:"
wine "$bin/ntaccounts.exe" list DC1 </dev/null | sed 's/^/  /'
