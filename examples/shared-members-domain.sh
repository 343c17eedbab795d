# Sourced by scripts/demo for examples/shared-members.ums: the NT domain ACME
# on \\DC1 where the local group Staff holds Anna Berg and the global group
# Sales, and Sales holds Anna again with colleagues named in Polish,
# German, Japanese and Arabic. NTACCOUNTS_DIR names the folder; $bin the
# programs.
nt() { wine "$bin/ntaccounts.exe" "$@" </dev/null >/dev/null; }
ntpass() { printf '%s\n' "$1" | wine "$bin/ntaccounts.exe" "${@:2}" --password-stdin >/dev/null; }
nt create-computer DC1 --role pdc --min-password 8
ntpass 'Anna-Pass-1' add-user DC1 aberg --full-name "Anna Berg"
ntpass 'Lucja-Pass-1' add-user DC1 lnowak --full-name "Łucja Nowak"
ntpass 'Jurgen-Pass-1' add-user DC1 jgross --full-name "Jürgen Groß"
ntpass 'Taro-Pass-1' add-user DC1 yamada --full-name "山田 太郎"
ntpass 'Ahmad-Pass-1' add-user DC1 ahaddad --full-name "أحمد حداد"
nt add-group DC1 Sales --comment "Sales team" --member aberg --member lnowak --member jgross --member yamada \
  --member ahaddad
nt add-local-group DC1 Staff --comment "All staff" --member aberg --member Sales
echo "demo: NT domain ACME seeded on \\\\DC1:"
wine "$bin/ntaccounts.exe" list DC1 </dev/null | sed 's/^/  /'
