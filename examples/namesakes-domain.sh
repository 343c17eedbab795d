# Sourced by scripts/demo for examples/namesakes.ums: the NT domain ACME on
# \\DC1 with two accounts of one full name (aberg and anna2, both "Anna
# Berg"), two accounts without a full name (berg, nowak), and users with
# names in Polish and Japanese. NTACCOUNTS_DIR names the folder; $bin the
# programs.
nt() { wine "$bin/ntaccounts.exe" "$@" </dev/null >/dev/null; }
ntpass() { printf '%s\n' "$1" | wine "$bin/ntaccounts.exe" "${@:2}" --password-stdin >/dev/null; }
nt create-computer DC1 --role pdc --min-password 8
ntpass 'Anna-Pass-1' add-user DC1 aberg --full-name "Anna Berg" --comment "Sales"
ntpass 'Anna-Pass-2' add-user DC1 anna2 --full-name "Anna Berg" --comment "Temporary staff"
ntpass 'Berg-Pass-1' add-user DC1 berg
ntpass 'Lucja-Pass-1' add-user DC1 lnowak --full-name "Łucja Nowak" --comment "Sales, Kraków"
ntpass 'Nowak-Pass-1' add-user DC1 nowak
ntpass 'Taro-Pass-1' add-user DC1 yamada --full-name "山田 太郎" --comment "Sales, Tokyo"
echo "demo: NT domain ACME seeded on \\\\DC1:"
wine "$bin/ntaccounts.exe" list DC1 </dev/null | sed 's/^/  /'
