# Sourced by scripts/demo for examples/synch.ums: the demo's domain ACME,
# and users named in Polish, German, Japanese and Arabic.
. "$here/examples/demo-domain.sh"
ntpass 'Lukasz-Start-1' add-user DC1 lzolc --full-name "Łukasz Żółć" --comment "Kraków"
ntpass 'Juergen-Start-1' add-user DC1 jgross --full-name "Jürgen Groß" --comment "Berlin"
ntpass 'Yamada-Start-1' add-user DC1 yamada --full-name "山田 太郎" --comment "Tokyo"
ntpass 'Ali-Start-1' add-user DC1 ali --full-name "علي حسن" --comment "Cairo"
