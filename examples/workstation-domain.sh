# Sourced by scripts/demo for examples/workstation.ums: the NT domain ACME
# on \\DC1 with the demo's accounts, colleagues named in Polish, German,
# Japanese and Arabic, and two groups of them. NTACCOUNTS_DIR names the
# folder; $bin the programs.
. "$here/examples/demo-domain.sh"
ntpass 'Lucja-Pass-1' add-user DC1 lnowak --full-name "Łucja Nowak"
ntpass 'Jurgen-Pass-1' add-user DC1 jgross --full-name "Jürgen Groß"
ntpass 'Taro-Pass-1' add-user DC1 yamada --full-name "山田 太郎"
ntpass 'Ahmad-Pass-1' add-user DC1 ahaddad --full-name "أحمد حداد"
nt add-group DC1 Księgowość --comment "Księgowość w Krakowie" --member lnowak --member jgross
nt add-group DC1 Vertrieb --comment "Vertrieb Süd" --member yamada --member ahaddad
